// The real executable in a real xterm at 80x25, on a virtual X server of its
// own for one test: keys typed as X key events, the screen read back as
// xterm itself holds it, through its printer.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trovian::testing {

class XtermSession {
  public:
    // The first of Xvfb, xterm and xdotool that is not installed, or "".
    static std::string Missing();

    // Starts program in directory with the terminal type term.
    XtermSession(const std::filesystem::path& directory, const std::string& program,
                 const std::string& term);
    ~XtermSession();
    XtermSession(const XtermSession&) = delete;
    XtermSession& operator=(const XtermSession&) = delete;

    // Whether xterm's window shows; what the server and xterm said if not.
    bool Started() const { return xterm_ > 0; }
    std::string Log() const;
    // X key names as xdotool takes them: "Down", "shift+F1", "x".
    void Keys(const std::vector<std::string>& keys);
    // The rows of the screen, each cell with its SGR sequence, as tmux's
    // capture-pane -e gives them; "" when xterm did not print in time.
    std::string StyledScreen();
    // The same without the sequences.
    std::string Screen();
    // Waits until the screen shows text; false if it never does.
    bool WaitFor(std::string_view text, int timeoutMs = 10000);

  private:
    std::string Printed();

    std::filesystem::path directory_;
    std::filesystem::path printed_;  // where xterm's printer writes
    std::size_t read_ = 0;           // the bytes of the pages taken from it
    std::string display_;
    pid_t server_ = -1;
    pid_t xterm_ = -1;
};

}  // namespace trovian::testing
