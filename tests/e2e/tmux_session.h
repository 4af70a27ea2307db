// The real executable in a real terminal: a tmux server of its own on a
// private socket, at 80x25, for one test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trovian::testing {

struct CommandResult {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // standard output and error together
};

// Runs a program with arguments, no shell between; stdin is /dev/null.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::filesystem::path& directory = ".");

class TmuxSession {
  public:
    // Starts the program in directory; when it ends, the pane prints
    // "EXIT=<status>" and whether the terminal modes came back.
    TmuxSession(const std::filesystem::path& directory, const std::string& program,
                const std::string& socketName = "tmux.sock");
    ~TmuxSession();

    // tmux key names: "Up", "Enter", "F1", "C-c", or literal text with -l.
    void Keys(const std::vector<std::string>& keys);
    void Type(const std::string& text);
    // Sends keys and waits until the program has read them and waits for
    // the next key, for keys that show nothing to wait for; false if it
    // never does.
    bool KeysTaken(const std::vector<std::string>& keys);
    std::string Screen();
    // The screen with its colours, as escape sequences.
    std::string StyledScreen();
    // Waits until the screen shows text; false if it never does.
    bool WaitFor(std::string_view text, int timeoutMs = 10000);
    // Waits until text stands in black on white, as a highlighted entry.
    bool WaitForHighlight(std::string_view text);
    // Waits until the cursor shows at a row and column counted from 1.
    bool WaitForCursor(int row, int col);
    // Waits until the pane shows its alternate screen, or its normal one.
    bool WaitForAlternateScreen(bool on);
    void Resize(int columns, int rows);
    // Closes the pane, as when its window is closed: the terminal goes away.
    void ClosePane();
    // The program's process, a child of the pane's shell.
    int ProgramPid();

  private:
    CommandResult Tmux(std::vector<std::string> args);
    template <class Condition>
    bool WaitUntil(Condition condition, int timeoutMs = 10000);
    std::filesystem::path socket_;
};

// From the title page to the first item of all items sorted by sortKey, an
// entry of the sort menu; asserts each screen on the way.
void OpenItemDisplay(TmuxSession& tmux, std::string_view sortKey = "Category");

}  // namespace trovian::testing
