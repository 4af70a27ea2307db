// The real program started in a pseudo-terminal of its own, for benchmarks
// that measure it from outside.
#pragma once

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace trovian {

class ProgramInPty {
  public:
    // Starts the program (or another, by path and arguments) at 80x25 in
    // directory, which it may use as its own.
    explicit ProgramInPty(const std::filesystem::path& directory,
                          std::vector<std::string> command = {TROVIAN_EXECUTABLE}) {
        std::vector<char*> argv;
        for (std::string& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        winsize size{25, 80, 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~ProgramInPty() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    ProgramInPty(const ProgramInPty&) = delete;
    ProgramInPty& operator=(const ProgramInPty&) = delete;

    pid_t Pid() const { return pid_; }

    bool Type(const std::string& keys) {
        return write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }

    // Reads what the program sends until text appears; false at its end.
    bool ReadUntil(const std::string& text) {
        std::string seen;
        char buffer[4096];
        while (seen.find(text) == std::string::npos) {
            ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

  private:
    int master_ = -1;
    pid_t pid_ = -1;
};

}  // namespace trovian
