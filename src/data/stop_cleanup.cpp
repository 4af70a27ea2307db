#include "data/stop_cleanup.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace trovian {
namespace {

// Scratch files one change can have at once: the rebuild's, the backup's
// copy, with room to spare.
constexpr int kRemembered = 4;
constexpr std::size_t kPathRoom = 4096;

struct ScratchEntry {
    std::atomic<bool> inUse{false};
    char path[kPathRoom] = {};
    dev_t device = 0;
    std::atomic<ino_t> inode{0};  // 0 while the entry is being filled
};
std::array<ScratchEntry, kRemembered> gScratch;

// Every signal whose default ends the process and that a handler can
// catch: those sent from outside, which can be held back for a moment, and
// those a fault raises, which cannot.
constexpr std::array kSentSignals = {SIGHUP,    SIGINT,  SIGQUIT, SIGABRT,   SIGUSR1,
                                     SIGUSR2,   SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                     SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
constexpr std::array kFaultSignals = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
std::array<struct sigaction, NSIG> gBefore{};

void OnEndingSignal(int signal) {
    const int savedErrno = errno;
    RemoveScratchFilesNow();
    // Held back while this runs, the signal goes to what was there before
    // (the default: the process ends by it, as the shell then reports) on return.
    sigaction(signal, &gBefore[signal], nullptr);
    raise(signal);
    errno = savedErrno;
}

void Install(int signal) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    if (before.sa_handler == SIG_IGN) return;
    gBefore[signal] = before;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallStopCleanup() {
    for (int signal : kSentSignals)
        Install(signal);
    for (int signal : kFaultSignals)
        Install(signal);
}

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kSentSignals)
        sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

int RememberScratchFile(const std::string& path, dev_t device, ino_t inode) {
    if (path.size() >= kPathRoom) return -1;
    for (int token = 0; token < kRemembered; ++token) {
        ScratchEntry& entry = gScratch[token];
        bool free = false;
        if (!entry.inUse.compare_exchange_strong(free, true)) continue;
        // Filled while a handler still passes over it: in use, but no inode yet.
        entry.inode = 0;
        std::memcpy(entry.path, path.c_str(), path.size() + 1);
        entry.device = device;
        entry.inode = inode;
        return token;
    }
    return -1;
}

void ForgetScratchFile(int token) {
    if (token < 0 || token >= kRemembered) return;
    gScratch[token].inode = 0;
    gScratch[token].inUse = false;
}

void RemoveScratchFilesNow() {
    for (ScratchEntry& entry : gScratch) {
        if (!entry.inUse || entry.inode == 0) continue;
        struct stat named {};
        // Only while the name still holds our file (lstat and unlink are
        // safe in a signal handler).
        if (lstat(entry.path, &named) == 0 && named.st_dev == entry.device &&
            named.st_ino == entry.inode)
            unlink(entry.path);
    }
}

}  // namespace trovian
