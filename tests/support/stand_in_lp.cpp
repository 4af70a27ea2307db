// A stand-in for the spooler's lp: writes its arguments, what it inherited
// that it should not have (blocked or ignored signals, the program's
// session), and its input into the directory that STAND_IN_LP_RECORD names,
// then exits 0.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("STAND_IN_LP_RECORD");
    if (record == nullptr) return 1;
    const std::string dir(record);

    std::ofstream args(dir + "/args");
    for (int i = 1; i < argc; ++i)
        args << argv[i] << '\n';

    std::ofstream state(dir + "/inherited");
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    for (int sig = 1; sig < 32; ++sig) {
        struct sigaction action {};
        sigaction(sig, nullptr, &action);
        if (sigismember(&blocked, sig)) state << "blocked " << sig << '\n';
        if (action.sa_handler == SIG_IGN) state << "ignored " << sig << '\n';
    }

    if (getsid(0) != getpid()) state << "the program's session\n";

    std::ofstream input(dir + "/input", std::ios::binary);
    input << std::cin.rdbuf();
    return 0;
}
