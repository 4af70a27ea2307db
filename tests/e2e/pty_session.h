// The real executable in a pseudo-terminal of our own: bytes in, the bytes
// it writes out, its terminal modes and its CPU time read back.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace trovian::testing {

class PtySession {
  public:
    // Starts program in directory at 80x25 with the given terminal type.
    PtySession(const std::filesystem::path& directory, const std::string& program,
               const std::string& term = "xterm-256color");
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    pid_t Pid() const { return pid_; }
    void Send(std::string_view bytes);
    // Everything the program wrote so far.
    std::string Output();
    std::size_t OutputSize();
    // Waits until the output holds text; false if it never does.
    bool WaitFor(std::string_view text, int timeoutMs = 10000);
    // Waits until the program has read all its input and sleeps, writing
    // nothing, as it does while it waits for a key, or until it has ended;
    // false if neither happens.
    bool WaitIdle(int timeoutMs = 10000);
    // Waits for the program to end: its exit status, or 128 + signal;
    // nothing if it does not end in time (it is then killed).
    std::optional<int> WaitExit(int timeoutMs = 10000);
    bool Running();
    // User and system CPU time so far, in clock ticks.
    long CpuTicks();
    // The terminal's modes now, and as they were before the program started.
    termios Modes() const;
    const termios& ModesBefore() const { return before_; }
    void Resize(int columns, int rows);

  private:
    void SettleOutput();
    void ReadLoop();

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    termios before_{};
    std::mutex mutex_;
    std::string output_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// A terminfo string capability of a terminal type, as tput gives it.
std::string Capability(const std::string& term, const std::string& name);

// A terminal type as a test name: "screen.xterm-256color" as screen_xterm_256color.
std::string TestNameOf(std::string term);

}  // namespace trovian::testing
