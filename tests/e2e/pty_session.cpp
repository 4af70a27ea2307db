/*
 * Runs a program on a pseudo-terminal of 80 by 25 and lets a test type to it, read its raw output
 * and watch its state. A reader thread moves everything from the master side into a buffer under a
 * mutex, and the waiting methods poll that buffer, /proc and waitpid. The parent keeps the slave
 * side open too, to query modes and unread input and to keep the terminal alive after the program
 * ends. The exit status is stored once the child is reaped, and later calls rely on it.
 */
#include "e2e/pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include "e2e/tmux_session.h"

namespace trovian::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The condition is tested before each sleep and not again after the deadline, so a timeout of 0
// returns false without testing it.
template <class Condition>
bool WaitUntil(Condition condition, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Fields of /proc/<pid>/stat after the command name.
std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    std::vector<std::string> fields;
    // The name stands in parentheses and may itself hold spaces or parentheses, so the last one is
    // sought: "7 (a) b) S 1" gives "S" and "1".
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream rest(line.substr(close + 2));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;  // [0] is the state, [11] utime, [12] stime
}

}  // namespace

PtySession::PtySession(const std::filesystem::path& directory, const std::string& program,
                       const std::string& term) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &before_);
    // Everything the child needs is made before the fork.
    std::vector<std::string> env = {"TERM=" + term, "LANG=C.UTF-8", "HOME=" + directory.string(),
                                    "PATH=/usr/bin:/bin"};
    // The child gets this list in place of the tests' environment, so sanitizer settings must be
    // copied over by hand.
    for (const char* name : {"LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    // These point into the strings of env, which must not grow or change from here on.
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    std::string where = directory.string();
    pid_ = fork();
    if (pid_ == 0) {
        close(master_);
        // Starts a new session with the slave as its controlling terminal and as standard input,
        // output and error, so keys such as Ctrl-C can raise signals.
        if (login_tty(slave_) != 0 || chdir(where.c_str()) != 0) _exit(126);
        // As a terminal's shell starts a program: every signal at its default
        // and none blocked, even where the tests run as a background job
        // (which ignores SIGINT and SIGQUIT).
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        // The calls for SIGKILL and SIGSTOP fail, which does no harm: their action cannot be
        // changed.
        for (int signal = 1; signal < NSIG; ++signal)
            sigaction(signal, &standard, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv, envp.data());
        // _exit skips the exit handlers and stream buffers copied from the test process.
        _exit(127);
    }
    reader_ = std::thread([this] { ReadLoop(); });
}

// The child ends first, while the reader still drains its output; the reader is joined before the
// descriptor it polls is closed.
PtySession::~PtySession() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        WaitExit();
    }
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

void PtySession::ReadLoop() {
    char buffer[4096];
    while (!stop_) {
        pollfd ready{master_, POLLIN, 0};
        // The 20 ms limit lets the loop notice stop_ even when no output comes.
        if (poll(&ready, 1, 20) <= 0) continue;
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) continue;
        std::lock_guard lock(mutex_);
        output_.append(buffer, static_cast<std::size_t>(got));
    }
}

void PtySession::Send(std::string_view bytes) {
    // A write may take just part of the bytes; the rest is sent in the next round. An error drops
    // what is left without a report.
    while (!bytes.empty()) {
        ssize_t put = write(master_, bytes.data(), bytes.size());
        if (put <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

std::string PtySession::Output() {
    std::lock_guard lock(mutex_);
    return output_;
}

std::size_t PtySession::OutputSize() {
    std::lock_guard lock(mutex_);
    return output_.size();
}

bool PtySession::WaitFor(std::string_view text, int timeoutMs) {
    // Searches everything since the start, so text that was shown earlier matches at once.
    return WaitUntil([&] { return Output().find(text) != std::string::npos; }, timeoutMs);
}

bool PtySession::WaitIdle(int timeoutMs) {
    // Asleep with no input left and no output for longer than the escape
    // delay: the program waits for a key.
    constexpr auto kQuiet = std::chrono::milliseconds(40);
    auto quietSince = Clock::now();
    std::size_t seen = 0;
    return WaitUntil(
        [&] {
            int pending = 0;
            ioctl(slave_, FIONREAD, &pending);
            std::vector<std::string> stat = StatFields(pid_);
            std::size_t written = OutputSize();
            // True therefore does not prove that the program still runs.
            if (stat.empty() || stat[0] == "Z") return true;  // it has ended
            bool asleep = stat[0] == "S";
            // Any sign of activity restarts the quiet time: output noticed at 30 ms puts the
            // earliest success at 70 ms.
            if (pending > 0 || !asleep || written != seen) {
                seen = written;
                quietSince = Clock::now();
                return false;
            }
            return Clock::now() - quietSince >= kQuiet;
        },
        timeoutMs);
}

std::optional<int> PtySession::WaitExit(int timeoutMs) {
    // A child can be reaped just once, so a second waitpid would find nothing.
    if (status_) return status_;
    int status = 0;
    bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs);
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        // The caller that timed out gets no value, but later calls return 128 + 9 = 137.
        status_ = 128 + SIGKILL;
        return std::nullopt;
    }
    // An exit code is kept as it is, and a signal is added to 128 as shells do: SIGTERM, 15, gives
    // 143.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    SettleOutput();
    return status_;
}

// What the program wrote last is still on its way to us when it has ended:
// wait until the reader has taken everything the terminal holds.
void PtySession::SettleOutput() {
    std::size_t seen = OutputSize();
    for (int tries = 0; tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int pending = 0;
        ioctl(master_, FIONREAD, &pending);
        std::size_t now = OutputSize();
        // Both must hold over a 20 ms step; output that keeps coming ends the wait after 100
        // steps, about 2 seconds.
        if (pending == 0 && now == seen) return;
        seen = now;
    }
}

bool PtySession::Running() {
    if (status_) return false;
    int status = 0;
    // This also reaps a child that has ended, so its status has to be stored here for WaitExit.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    SettleOutput();
    return false;
}

long PtySession::CpuTicks() {
    std::vector<std::string> stat = StatFields(pid_);
    // Too few fields means the process entry is gone, as after reaping.
    if (stat.size() < 13) return -1;
    return std::stol(stat[11]) + std::stol(stat[12]);
}

termios PtySession::Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
}

void PtySession::Resize(int columns, int rows) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // When the size really changes, the kernel sends SIGWINCH to the terminal's foreground process
    // group.
    ioctl(master_, TIOCSWINSZ, &size);
}

// Googletest takes letters, digits and underscores in parameter names: "xterm-256color" becomes
// "xterm_256color".
std::string TestNameOf(std::string term) {
    std::replace_if(
        term.begin(), term.end(), [](char ch) { return ch == '-' || ch == '.'; }, '_');
    return term;
}

std::string Capability(const std::string& term, const std::string& name) {
    CommandResult result = RunCommand({"tput", "-T", term, name});
    // An empty result can mean that tput failed or that it printed nothing.
    return result.status == 0 ? result.output : "";
}

}  // namespace trovian::testing
