#include "e2e/xterm_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "e2e/tmux_session.h"

extern char** environ;

namespace trovian::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Starts a program with our environment and the given variables over it;
// it dies with the test, should the test die first. keepFd stays open in it.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& variables,
            const std::filesystem::path& directory, const std::filesystem::path& log,
            int keepFd = -1) {
    std::vector<std::string> env = variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view name(*entry, std::string_view(*entry).find('='));
        bool replaced = std::any_of(variables.begin(), variables.end(), [&](const auto& v) {
            return v.compare(0, name.size() + 1, std::string(name) + "=") == 0;
        });
        if (!replaced) env.push_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);
    std::string where = directory.string();
    std::string logName = log.string();
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(125);
        int devNull = open("/dev/null", O_RDONLY);
        int out = open(logName.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(devNull, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        for (int fd = 3; fd < 64; ++fd)
            if (fd != keepFd) close(fd);
        if (chdir(where.c_str()) != 0) _exit(126);
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Ends a process started here: asked first, then killed.
void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    auto deadline = Clock::now() + std::chrono::seconds(3);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The display number the server writes to its -displayfd, or "".
std::string ReadDisplay(int fd) {
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char ch;
        if (read(fd, &ch, 1) != 1) return "";
        if (ch == '\n') return number;
        number += ch;
    }
    return "";
}

}  // namespace

std::string XtermSession::Missing() {
    for (const char* tool : {"Xvfb", "xterm", "xdotool"}) {
        if (RunCommand({"sh", "-c", std::string("command -v ") + tool}).status != 0) return tool;
    }
    return "";
}

XtermSession::XtermSession(const std::filesystem::path& directory, const std::string& program,
                           const std::string& term)
    : directory_(directory), printed_(directory / "xterm.printed") {
    // A display of its own, so that tests can run side by side; no reset
    // when the last client leaves, or the pointer would move.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "640x480x24",
                     "-nolisten", "tcp", "-noreset"},
                    {}, directory, directory / "xvfb.log", pipeFds[1]);
    close(pipeFds[1]);
    std::string number = ReadDisplay(pipeFds[0]);
    close(pipeFds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    // Without a window manager the keyboard follows the pointer: it rests
    // where the xterm window will be.
    RunCommand({"env", "DISPLAY=" + display_, "xdotool", "mousemove", "40", "40"});
    // The printer takes the screen with its colours, a page at a time,
    // when asked by a key the program never sees.
    std::string quoted = "'" + printed_.string() + "'";
    xterm_ =
        Spawn({"xterm", "-u8", "-geometry", "80x25+0+0", "-tn", term, "-xrm",
               "XTerm*printerCommand: cat >> " + quoted, "-xrm", "XTerm*printAttributes: 2", "-xrm",
               "XTerm*printerFormFeed: true", "-xrm",
               "XTerm*VT100.translations: #override Ctrl Shift <Key>F12: print()", "-e", program},
              {"DISPLAY=" + display_, "LC_ALL=C.UTF-8"}, directory, directory / "xterm.log");
}

XtermSession::~XtermSession() {
    Stop(xterm_);
    Stop(server_);
}

std::string XtermSession::Log() const {
    std::string log;
    for (const char* name : {"xvfb.log", "xterm.log"}) {
        std::ifstream in(directory_ / name);
        log += std::string(name) + ":\n" +
               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return log;
}

void XtermSession::Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> command = {"env", "DISPLAY=" + display_, "xdotool", "key"};
    command.insert(command.end(), keys.begin(), keys.end());
    RunCommand(command);
}

std::string XtermSession::Printed() {
    std::ifstream in(printed_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(read_));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string XtermSession::StyledScreen() {
    if (xterm_ < 0) return "";
    // Pages asked for earlier and come late are passed over. A key pressed
    // as the window first shows can go astray: it is pressed again while
    // no page comes.
    if (std::size_t last = Printed().rfind('\f'); last != std::string::npos) read_ += last + 1;
    auto deadline = Clock::now() + std::chrono::seconds(3);
    std::string printed;
    for (auto again = Clock::now(); (printed = Printed()).find('\f') == std::string::npos;) {
        if (Clock::now() > deadline) return "";
        if (Clock::now() >= again) {
            Keys({"ctrl+shift+F12"});
            again = Clock::now() + std::chrono::milliseconds(500);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The last whole page, without the line-size codes (ESC # 5) and the
    // carriage returns of each line.
    std::size_t end = printed.rfind('\f');
    std::size_t start = end == 0 ? std::string::npos : printed.rfind('\f', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    read_ += end + 1;
    std::string screen;
    for (std::size_t at = start; at < end; ++at) {
        if (printed[at] == '\x1b' && at + 1 < end && printed[at + 1] == '#')
            at += 2;
        else if (printed[at] != '\r')
            screen += printed[at];
    }
    return screen;
}

std::string XtermSession::Screen() {
    std::string styled = StyledScreen();
    std::string plain;
    for (std::size_t at = 0; at < styled.size(); ++at) {
        if (styled[at] == '\x1b')
            at = styled.find('m', at);
        else
            plain += styled[at];
        if (at == std::string::npos) break;
    }
    return plain;
}

bool XtermSession::WaitFor(std::string_view text, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Screen().find(text) == std::string::npos) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace trovian::testing
