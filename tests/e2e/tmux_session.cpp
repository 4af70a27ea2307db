/*
 * Drives a program in a detached tmux server through tmux commands: each action runs one or more
 * tmux processes to their end through RunCommand, and what the screen holds comes back as such a
 * command's output. The constructor starts the server, the destructor kills it, and the socket
 * path is the only state kept between calls. Sending a key says nothing about when the program has
 * acted on it, so the waits ask again and again through WaitUntil until the screen, cursor or
 * process shows the effect. A test therefore sends, waits, and only then sends the next key.
 */
#include "e2e/tmux_session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/unique_fd.h"

namespace trovian::testing {
namespace {

// The bytes a process has read so far, by the kernel's count; 0 once it
// has gone.
std::uint64_t BytesReadBy(int pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string field;
    std::uint64_t count = 0;
    // Each line is a name with its colon and a number, so "rchar: 512" gives the field "rchar:"
    // and the count 512. A file that cannot be opened ends the loop at once.
    while (io >> field >> count) {
        if (field == "rchar:") return count;
    }
    return 0;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::filesystem::path& directory) {
    // Output goes to a file, not a pipe: a tmux server started by the
    // command keeps its descriptors open for as long as it runs.
    char outputName[] = "/tmp/trovian-output-XXXXXX";
    int output = mkstemp(outputName);
    if (output < 0) return {};
    // Without its name the file lives only as long as a descriptor to it is open, so nothing is
    // left to clean up on any path.
    unlink(outputName);
    pid_t pid = fork();
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        // As in a shell, 126 and 127 tell a command that could not be run from one that ran and
        // failed. _exit leaves out the exit handlers and buffered output the child copied from the
        // test.
        if (chdir(directory.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    CommandResult result;
    // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char buffer[4096];
    ssize_t got;
    off_t offset = 0;
    // The child shares this file's offset, which its writes have moved to the end, so read would
    // find nothing. pread starts from an offset of its own.
    while ((got = pread(output, buffer, sizeof buffer, offset)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    close(output);
    return result;
}

TmuxSession::TmuxSession(const std::filesystem::path& directory, const std::string& program,
                         const std::string& socketName)
    : socket_(directory / socketName) {
    // The pane's shell reports how the program ended and whether the
    // terminal modes are as they were before it started.
    std::string script =
        "before=$(stty -g); \"$0\"; echo \"EXIT=$?\"; "
        "[ \"$(stty -g)\" = \"$before\" ] && echo TERMINAL-RESTORED; exec sleep 600";
    const char* lsan = std::getenv("LSAN_OPTIONS");
    // The argument after the script becomes its $0, so the program's path needs no quoting.
    // /dev/null as configuration keeps the user's tmux settings out, and the script's last sleep
    // keeps the pane open so that its report can still be read.
    Tmux({"-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "-c", directory.string(),
          "-e", "LANG=C.UTF-8", "-e", std::string("LSAN_OPTIONS=") + (lsan ? lsan : ""), "/bin/sh",
          "-c", script, program});
    // The status line would take a row from the terminal.
    Tmux({"set-option", "-g", "status", "off"});
}

TmuxSession::~TmuxSession() {
    Tmux({"kill-server"});
}

CommandResult TmuxSession::Tmux(std::vector<std::string> args) {
    // The socket goes into every command, so none reaches a tmux server of the user's.
    args.insert(args.begin(), {"tmux", "-S", socket_.string()});
    return RunCommand(args);
}

void TmuxSession::Keys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        Tmux({"send-keys", key});
}

void TmuxSession::Type(const std::string& text) {
    // With -l the text "Enter" is typed as five letters, not pressed as a key.
    Tmux({"send-keys", "-l", text});
}

bool TmuxSession::KeysTaken(const std::vector<std::string>& keys) {
    int pid = ProgramPid();
    std::string tty = Tmux({"display-message", "-p", "#{pane_tty}"}).output;
    if (pid <= 0 || tty.empty()) return false;
    tty.pop_back();  // newline
    // Opened only to ask how much input is queued; O_NOCTTY keeps it from becoming the test's
    // controlling terminal.
    UniqueFd terminal(open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
    // Counted before the keys go out, or a quick program's reads would already be in the count and
    // never show as new.
    std::uint64_t before = BytesReadBy(pid);
    Keys(keys);
    // Waiting for a key: all input read, more than before, and asleep in the
    // key wait, with nothing read while we looked.
    return WaitUntil([&] {
        std::uint64_t read = BytesReadBy(pid);
        int pending = 0;
        if (read <= before || ioctl(terminal.Get(), FIONREAD, &pending) != 0 || pending > 0)
            return false;
        long call = -1;
        // The file starts with the system call's number while the process sleeps in one. For a
        // running process it holds a word instead, which does not parse and so does not match.
        std::ifstream("/proc/" + std::to_string(pid) + "/syscall") >> call;
        return call == SYS_ppoll && BytesReadBy(pid) == read;
    });
}

std::string TmuxSession::Screen() {
    return Tmux({"capture-pane", "-p"}).output;
}

std::string TmuxSession::StyledScreen() {
    return Tmux({"capture-pane", "-p", "-e"}).output;
}

template <class Condition>
bool TmuxSession::WaitUntil(Condition condition, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // The deadline is looked at only between tries, so a condition that comes true late in its
        // last try still counts.
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool TmuxSession::WaitFor(std::string_view text, int timeoutMs) {
    return WaitUntil([&] { return Screen().find(text) != std::string::npos; }, timeoutMs);
}

bool TmuxSession::WaitForHighlight(std::string_view text) {
    std::string styled = "\x1b[30m\x1b[47m" + std::string(text);
    return WaitUntil([&] { return StyledScreen().find(styled) != std::string::npos; });
}

bool TmuxSession::WaitForCursor(int row, int col) {
    // tmux counts from 0 and gives the column first: row 3, column 10 is "9,2,1", the last 1 for a
    // visible cursor.
    std::string expected = std::to_string(col - 1) + "," + std::to_string(row - 1) + ",1\n";
    return WaitUntil([&] {
        return Tmux({"display-message", "-p", "#{cursor_x},#{cursor_y},#{cursor_flag}"}).output ==
               expected;
    });
}

bool TmuxSession::WaitForAlternateScreen(bool on) {
    std::string expected = on ? "1\n" : "0\n";
    return WaitUntil([&] {
        return Tmux({"display-message", "-p", "#{alternate_on}"}).output == expected;
    });
}

void TmuxSession::Resize(int columns, int rows) {
    Tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::ClosePane() {
    Tmux({"kill-pane"});
}

// Reads the first child of the pane's shell from /proc; 0 when there is none, as after the program
// has ended and sleep has taken the shell's place.
int TmuxSession::ProgramPid() {
    std::string panePid = Tmux({"display-message", "-p", "#{pane_pid}"}).output;
    int shell = std::stoi(panePid);
    std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                           "/children");
    int pid = 0;
    children >> pid;
    return pid;
}

void OpenItemDisplay(TmuxSession& tmux, std::string_view sortKey) {
    // The sort menu's entries as Up reaches them from the first.
    constexpr std::array<std::string_view, 4> upwards = {"Category", "Value", "Purchase Date",
                                                         "Brand Name"};
    ASSERT_TRUE(tmux.WaitFor("Title Page")) << tmux.Screen();
    tmux.Keys({"x"});
    ASSERT_TRUE(tmux.WaitForHighlight("See current inventory")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitForHighlight("All items")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitForHighlight(upwards[0])) << tmux.Screen();
    // "Category" needs no Up. For "Purchase Date" the loop presses Up twice, seeing "Value" and
    // then "Purchase Date" highlighted, and stops at i = 3. Waiting for each highlight keeps a key
    // from being sent ahead of the screen it is meant for.
    for (std::size_t i = 1; i < upwards.size() && upwards[i - 1] != sortKey; ++i) {
        tmux.Keys({"Up"});
        ASSERT_TRUE(tmux.WaitForHighlight(upwards[i])) << tmux.Screen();
    }
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Displaying 1 of")) << tmux.Screen();
}

}  // namespace trovian::testing
