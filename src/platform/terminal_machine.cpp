#include "platform/terminal_machine.h"

#include <malloc.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/printer.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_output.h"
#include "platform/terminfo.h"

namespace trovian {
namespace {

// How long an Esc may wait for the rest of an escape sequence.
constexpr int kEscapeDelayMs = 25;

// How often long work shows the screen at its check points.
constexpr auto kShowInterval = std::chrono::milliseconds(100);

constexpr std::string_view kTooSmallNotice =
    "Please make this terminal at least 80 columns by 25 rows.";

// Bytes prepared for a signal handler, which may not call ncurses.
struct PreparedBytes {
    std::array<char, 256> bytes{};
    std::size_t length = 0;

    void Append(const char* capability) {
        const char* value = StringCapability(capability);
        if (value == nullptr) return;
        std::size_t size = std::strlen(value);
        if (length + size > bytes.size()) return;
        std::memcpy(bytes.data() + length, value, size);
        length += size;
    }
    void Write(int fd) const { [[maybe_unused]] ssize_t written = write(fd, bytes.data(), length); }
};

// What a signal handler needs to give the terminal back and to take it again.
struct RestoreData {
    int fd = -1;
    int modesFd = -1;         // the terminal whose modes are kept, -1 if none
    termios modes{};          // as the program found them
    termios programModes{};   // as the program runs
    PreparedBytes giveBack;   // plain attributes, the cursor, the normal screen
    PreparedBytes takeAgain;  // the alternate screen and the keypad
};
RestoreData gRestore;
volatile sig_atomic_t gStopSignal = 0;
volatile sig_atomic_t gResumed = 0;  // continued after a suspension: show the screen anew

// Signals that ask us to stop: served where the program can leave in order.
constexpr std::array kStopSignals = {SIGTERM, SIGHUP, SIGINT};
// Signals whose default action ends the process at once: the terminal is
// given back first, then the action that was there before runs.
constexpr std::array kFatalSignals = {SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                      SIGSEGV,   SIGUSR1, SIGUSR2, SIGALRM, SIGSTKFLT, SIGXCPU,
                                      SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
// A write past the file-size limit fails with EFBIG instead, and a closed
// pipe with EPIPE: the program reports those itself.
constexpr std::array kIgnoredSignals = {SIGXFSZ, SIGPIPE};

std::array<struct sigaction, NSIG> gPreviousAction{};

void GiveTerminalBack() {
    if (gRestore.fd < 0) return;
    gRestore.giveBack.Write(gRestore.fd);
    if (gRestore.modesFd >= 0) tcsetattr(gRestore.modesFd, TCSANOW, &gRestore.modes);
}

void RestoreTerminalNow() {
    GiveTerminalBack();
    gRestore.fd = -1;
}

// Ctrl-Z is a key here, but a suspension sent from outside leaves the
// terminal usable while the program is stopped and takes it again after.
void OnSuspend(int signal) {
    int savedErrno = errno;
    GiveTerminalBack();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    struct sigaction ours {};
    sigaction(signal, &byDefault, &ours);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    sigset_t mask;
    raise(signal);
    sigprocmask(SIG_UNBLOCK, &one, &mask);  // stopped here until continued
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    sigaction(signal, &ours, nullptr);
    if (gRestore.fd >= 0) {
        if (gRestore.modesFd >= 0) tcsetattr(gRestore.modesFd, TCSANOW, &gRestore.programModes);
        gRestore.takeAgain.Write(gRestore.fd);
        gResumed = 1;
    }
    errno = savedErrno;
}

void OnFatal(int signal) {
    RestoreTerminalNow();
    // Held back while this handler runs, the signal goes to the action that
    // was there before (the default, or a sanitizer's report) on return.
    sigaction(signal, &gPreviousAction[signal], nullptr);
    raise(signal);
}

void OnStop(int signal) {
    gStopSignal = signal;
}

// A stop signal that came in, caught or still held back; 0 if none.
int TakeStopSignal() {
    if (gStopSignal != 0) {
        int signal = gStopSignal;
        gStopSignal = 0;
        return signal;
    }
    sigset_t pending;
    sigpending(&pending);
    for (int signal : kStopSignals) {
        if (sigismember(&pending, signal) != 1) continue;
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        timespec now{};
        sigtimedwait(&one, nullptr, &now);
        return signal;
    }
    return 0;
}

// The terminal's size, as ncurses found it at the start and at each resize.
struct TerminalSize {
    int height = 0;
    int width = 0;
    bool TooSmall() const { return height < kScreenRows || width < kScreenColumns; }
};

// ncurses keeps three windows of the terminal's size (some 160 kB at 80x25)
// that this program never draws into: the screen goes out through
// TerminalOutput. Once ncurses has set the terminal up, or has taken a new
// size, they shrink to one cell and the memory goes back to the system;
// the size is kept here.
TerminalSize ShrinkCursesWindows() {
    TerminalSize size{LINES, COLS};
    resize_term(1, 1);
    untouchwin(stdscr);
    malloc_trim(0);
    return size;
}

// Reads the rest of an escape sequence that ncurses did not know, so its
// characters do not arrive as typed keys: after "[", parameters up to a
// final character; after "O", one character. A tail split off into a
// later read is waited for, up to the Esc delay per byte.
void SkipEscapeSequence(wint_t introducer) {
    timeout(kEscapeDelayMs);
    wint_t ch = 0;
    while (get_wch(&ch) == OK) {
        if (introducer == 'O' || (ch >= 0x40 && ch <= 0x7E)) break;
    }
    nodelay(stdscr, TRUE);
}

// The signal actions and mask the terminal changes, put back when it goes.
class SignalGuard {
  public:
    SignalGuard() {
        sigset_t stopSet;
        sigemptyset(&stopSet);
        for (int signal : kStopSignals)
            sigaddset(&stopSet, signal);
        sigprocmask(SIG_BLOCK, &stopSet, &previousMask_);
        waitMask_ = previousMask_;
        for (int signal : kStopSignals) {
            sigdelset(&waitMask_, signal);
            Install(signal, OnStop, 0);
        }
        for (int signal : kFatalSignals)
            Install(signal, OnFatal, SA_ONSTACK);
        for (int signal : kIgnoredSignals)
            Install(signal, SIG_IGN, 0);
        Install(SIGTSTP, OnSuspend, 0);
    }
    ~SignalGuard() {
        for (int signal = 1; signal < NSIG; ++signal) {
            if (changed_[signal]) sigaction(signal, &gPreviousAction[signal], nullptr);
        }
        sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // The mask under which a wait or a write can be interrupted by a stop.
    const sigset_t& WaitMask() const { return waitMask_; }

  private:
    void Install(int signal, void (*handler)(int), int flags) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        // What the program was started with ignoring stays ignored.
        if (handler != SIG_IGN && previous.sa_handler == SIG_IGN) return;
        gPreviousAction[signal] = previous;
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
        changed_[signal] = true;
    }

    sigset_t previousMask_{};
    sigset_t waitMask_{};
    std::array<bool, NSIG> changed_{};
};

}  // namespace

struct TerminalMachine::Impl {
    // First in, last out: ncurses leaves signals alone that have a handler.
    SignalGuard signals;
    SCREEN* screen = nullptr;
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    std::unique_ptr<TerminalKeyDecoder> decoder;
    std::unique_ptr<TerminalOutput> output;
    TerminalSize size;
    bool tooSmall = false;
    bool stalled = false;  // a stop came during a write: what is queued may never go
    bool inputEnded = false;
    std::chrono::steady_clock::time_point lastShown{};

    // Writes bytes to the terminal. A stop request is served even while the
    // terminal takes nothing; a terminal that has gone ends the program.
    void Write(const std::string& bytes) {
        int fd = fileno(out);
        std::size_t done = 0;
        while (done < bytes.size()) {
            sigset_t mask;
            pthread_sigmask(SIG_SETMASK, &signals.WaitMask(), &mask);
            ssize_t written = -1;
            errno = EINTR;
            if (gStopSignal == 0) written = write(fd, bytes.data() + done, bytes.size() - done);
            int error = errno;
            pthread_sigmask(SIG_SETMASK, &mask, nullptr);
            if (written > 0) {
                done += static_cast<std::size_t>(written);
            } else if (error == EINTR) {
                if (int signal = TakeStopSignal()) {
                    stalled = true;
                    throw StopRequested{signal};
                }
            } else if (error == EAGAIN) {
                pollfd output{fd, POLLOUT, 0};
                ppoll(&output, 1, nullptr, &signals.WaitMask());
            } else {
                throw StopRequested{SIGHUP};  // the terminal has gone
            }
        }
    }

    // The last bytes, at the exit: they must not hold the program up.
    void WriteAtExit(const std::string& bytes) {
        int fd = fileno(out);
        if (stalled) tcflush(fd, TCOFLUSH);
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
            if (written <= 0) return;
            done += static_cast<std::size_t>(written);
        }
    }

    // After the wait said the input is ready or hung up: true when nothing
    // is there to read, the end of the input.
    bool InputEnded() const {
        int available = 0;
        return ioctl(fileno(in), FIONREAD, &available) != 0 || available == 0;
    }
};

TerminalMachine::TerminalMachine(std::FILE* in, std::FILE* out, const char* termType)
    : impl_(std::make_unique<Impl>()) {
    impl_->in = in;
    impl_->out = out;
    termios modes{};
    int fd = fileno(in);
    bool haveModes = tcgetattr(fd, &modes) == 0;

    impl_->screen = newterm(termType, out, in);
    if (impl_->screen == nullptr) throw std::runtime_error("cannot set up the terminal");
    set_term(impl_->screen);
    // A terminal that cannot place the cursor cannot show the screen.
    if (StringCapability("cup") == nullptr) {
        endwin();
        delscreen(impl_->screen);
        throw std::runtime_error("the terminal cannot place the cursor");
    }
    // Our own delay, whatever ESCDELAY says.
    set_escdelay(kEscapeDelayMs);
    raw();  // Ctrl-C, Ctrl-Z and the like are keys like any other
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    // ncurses reads the keys; the screen goes out through TerminalOutput,
    // so its own window must never be refreshed over it.
    untouchwin(stdscr);
    impl_->size = ShrinkCursesWindows();
    impl_->decoder = std::make_unique<TerminalKeyDecoder>();
    impl_->output = std::make_unique<TerminalOutput>();

    gRestore.modesFd = haveModes ? fd : -1;
    gRestore.modes = modes;
    tcgetattr(fd, &gRestore.programModes);
    gRestore.giveBack = PreparedBytes{};
    for (const char* capability : {"sgr0", "cnorm", "Se", "rmkx", "rmcup"})
        gRestore.giveBack.Append(capability);
    gRestore.takeAgain = PreparedBytes{};
    for (const char* capability : {"smcup", "smkx"})
        gRestore.takeAgain.Append(capability);
    gRestore.fd = fileno(out);
}

TerminalMachine::~TerminalMachine() {
    Impl& t = *impl_;
    gRestore.fd = -1;
    set_term(t.screen);
    std::string bytes;
    t.output->Release(bytes);
    t.WriteAtExit(bytes);
    // ncurses leaves the cursor on the bottom row of the size it knows.
    resize_term(t.size.height, t.size.width);
    untouchwin(stdscr);
    endwin();
    t.decoder.reset();
    delscreen(t.screen);
}

void TerminalMachine::Present() {
    Impl& t = *impl_;
    set_term(t.screen);
    std::string bytes;
    if (t.size.TooSmall()) {
        if (!t.tooSmall) t.output->ShowNotice(kTooSmallNotice, t.size.height, t.size.width, bytes);
        t.tooSmall = true;
    } else {
        t.tooSmall = false;
        t.output->Present(Screen(), Cursor(), t.size.height, t.size.width, bytes);
    }
    t.Write(bytes);
    t.lastShown = std::chrono::steady_clock::now();
}

std::optional<KeyEvent> TerminalMachine::ReadInput(bool wait) {
    Impl& t = *impl_;
    set_term(t.screen);
    for (;;) {
        wint_t ch = 0;
        int result = get_wch(&ch);
        if (result == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                // Whatever the terminal shows now, it is shown anew.
                t.size = ShrinkCursesWindows();
                t.tooSmall = false;
                t.output->Invalidate();
                Present();
                continue;
            }
            auto key = t.decoder->FromKeyCode(static_cast<int>(ch),
                                              (LockFlags() & lock_bits::kNumLock) != 0);
            if (key && !t.size.TooSmall()) return key;
            continue;  // a key the program has no use for, or one typed blind
        }
        if (result == OK) {
            KeyEvent key = TerminalKeyDecoder::FromCharacter(ch);
            if (ch == 27) {
                // An Esc that ncurses could not match to a key and that has
                // another character right behind it is that character with
                // Alt held, as terminals send it.
                wint_t next = 0;
                int nextResult = get_wch(&next);
                if (nextResult == OK && (next == '[' || next == 'O')) {
                    SkipEscapeSequence(next);  // a key this terminal type does not list
                    continue;
                }
                if (nextResult == OK) {
                    key = TerminalKeyDecoder::WithAlt(next);
                } else if (nextResult == KEY_CODE_YES) {
                    ungetch(static_cast<int>(next));  // a plain Esc, then that key
                }
            }
            if (t.size.TooSmall()) continue;  // the screen cannot be seen: the key is dropped
            return key;
        }
        // Nothing to read. Stop requests are served here, at every check
        // point, as well as in the wait.
        if (int signal = TakeStopSignal()) throw StopRequested{signal};
        if (!wait) {
            // Long work shows what it writes, such as a notice, as it goes.
            if (std::chrono::steady_clock::now() - t.lastShown >= kShowInterval) Present();
            return std::nullopt;
        }
        // Only a real end of input ends the program; keys read and dropped
        // do not.
        if (t.inputEnded) throw StopRequested{SIGHUP};
        if (gResumed != 0) {
            gResumed = 0;
            t.output->Invalidate();
        }
        Present();
        pollfd input{fileno(t.in), POLLIN, 0};
        int ready = ppoll(&input, 1, nullptr, &t.signals.WaitMask());
        if (ready < 0 && errno != EINTR) throw std::runtime_error(std::strerror(errno));
        if (ready > 0 && t.InputEnded()) t.inputEnded = true;
    }
}

void TerminalMachine::Sound(std::span<const Tone>, bool ringBell) {
    if (!ringBell) return;
    set_term(impl_->screen);
    const char* ring = StringCapability("bel");
    impl_->Write(ring != nullptr ? ring : "\a");
}

std::tm TerminalMachine::LocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

void TerminalMachine::Repaint() {
    impl_->output->Invalidate();
}

Printer& TerminalMachine::LinePrinter() {
    if (!printer_) printer_ = MakeSystemPrinter();
    return *printer_;
}

bool AreTerminals(std::FILE* in, std::FILE* out) {
    return isatty(fileno(in)) && isatty(fileno(out));
}

}  // namespace trovian
