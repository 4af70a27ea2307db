// A stand-in for the spooler's lp: writes its arguments, the signals it
// found blocked or ignored, and its input into the directory that
// STAND_IN_LP_RECORD names, then exits 0.
#include <signal.h>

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

    std::ofstream signals(dir + "/signals");
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    for (int sig = 1; sig < 32; ++sig) {
        struct sigaction action {};
        sigaction(sig, nullptr, &action);
        if (sigismember(&blocked, sig)) signals << "blocked " << sig << '\n';
        if (action.sa_handler == SIG_IGN) signals << "ignored " << sig << '\n';
    }

    std::ofstream input(dir + "/input", std::ios::binary);
    input << std::cin.rdbuf();
    return 0;
}
