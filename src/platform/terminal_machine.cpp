#include "platform/terminal_machine.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/printer.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_output.h"

namespace trovian {
namespace {

// How long an Esc may wait for the rest of an escape sequence.
constexpr int kEscapeDelayMs = 25;

constexpr std::string_view kTooSmallNotice =
    "Please make this terminal at least 80 columns by 25 rows.";

// What a signal handler needs to give the terminal back: it may not call
// ncurses, so the bytes and the terminal modes are prepared beforehand.
struct RestoreData {
    int fd = -1;
    int modesFd = -1;  // the terminal whose modes are kept, -1 if none
    termios modes{};
    std::array<char, 256> bytes{};
    std::size_t length = 0;
};
RestoreData gRestore;
volatile sig_atomic_t gStopSignal = 0;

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

void RestoreTerminalNow() {
    int fd = gRestore.fd;
    if (fd < 0) return;
    gRestore.fd = -1;
    [[maybe_unused]] ssize_t written = write(fd, gRestore.bytes.data(), gRestore.length);
    if (gRestore.modesFd >= 0) tcsetattr(gRestore.modesFd, TCSANOW, &gRestore.modes);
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

void AppendCapability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
    std::size_t length = std::strlen(value);
    if (gRestore.length + length > gRestore.bytes.size()) return;
    std::memcpy(gRestore.bytes.data() + gRestore.length, value, length);
    gRestore.length += length;
}

bool Usable(const char* capability) {
    return capability != nullptr && capability != reinterpret_cast<char*>(-1);
}

bool TooSmall() {
    return LINES < kScreenRows || COLS < kScreenColumns;
}

// Reads the rest of an escape sequence that ncurses did not know, so its
// characters do not arrive as typed keys: after "[", parameters up to a
// final character; after "O", one character.
void SkipEscapeSequence(wint_t introducer) {
    wint_t ch = 0;
    while (get_wch(&ch) == OK) {
        if (introducer == 'O' || (ch >= 0x40 && ch <= 0x7E)) return;
    }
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
    bool tooSmall = false;
    bool stalled = false;  // a stop came while the terminal took no output
    bool inputEnded = false;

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

    // True when the input was readable but nothing is there to read: the
    // end of input, or the terminal hung up.
    bool InputEnded(const pollfd& input) const {
        int available = 0;
        bool counted = ioctl(input.fd, FIONREAD, &available) == 0;
        if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return !counted || available == 0;
        return (input.revents & POLLIN) != 0 && (!counted || available == 0);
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
    if (!Usable(tigetstr("cup"))) {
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
    impl_->decoder = std::make_unique<TerminalKeyDecoder>();
    impl_->output = std::make_unique<TerminalOutput>();

    gRestore.modesFd = haveModes ? fd : -1;
    gRestore.modes = modes;
    gRestore.length = 0;
    AppendCapability("sgr0");
    AppendCapability("cnorm");
    AppendCapability("Se");
    AppendCapability("rmkx");
    AppendCapability("rmcup");
    gRestore.fd = fileno(out);
}

TerminalMachine::~TerminalMachine() {
    Impl& t = *impl_;
    gRestore.fd = -1;
    set_term(t.screen);
    std::string bytes;
    t.output->Release(bytes);
    t.WriteAtExit(bytes);
    endwin();
    t.decoder.reset();
    delscreen(t.screen);
}

void TerminalMachine::Present() {
    Impl& t = *impl_;
    set_term(t.screen);
    std::string bytes;
    if (TooSmall()) {
        if (!t.tooSmall) t.output->ShowNotice(kTooSmallNotice, LINES, COLS, bytes);
        t.tooSmall = true;
    } else {
        t.tooSmall = false;
        t.output->Present(Screen(), Cursor(), LINES, COLS, bytes);
    }
    t.Write(bytes);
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
                untouchwin(stdscr);
                t.tooSmall = false;
                t.output->Invalidate();
                Present();
                continue;
            }
            auto key = t.decoder->FromKeyCode(static_cast<int>(ch),
                                              (LockFlags() & lock_bits::kNumLock) != 0);
            if (key && !TooSmall()) return key;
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
                    key = TerminalKeyDecoder::FromCharacter(next);
                    key.alt = true;
                } else if (nextResult == KEY_CODE_YES) {
                    ungetch(static_cast<int>(next));  // a plain Esc, then that key
                }
            }
            if (TooSmall()) continue;  // the screen cannot be seen: the key is dropped
            return key;
        }
        // Nothing to read. Stop requests are served here, at every check
        // point, as well as in the wait.
        if (int signal = TakeStopSignal()) throw StopRequested{signal};
        if (!wait) return std::nullopt;
        // Only a real end of input ends the program; keys read and dropped
        // do not.
        if (t.inputEnded) throw StopRequested{SIGHUP};
        Present();
        pollfd input{fileno(t.in), POLLIN, 0};
        int ready = ppoll(&input, 1, nullptr, &t.signals.WaitMask());
        if (ready < 0 && errno != EINTR) throw std::runtime_error(std::strerror(errno));
        if (ready > 0 && t.InputEnded(input)) t.inputEnded = true;
    }
}

void TerminalMachine::Sound(std::span<const Tone>, bool ringBell) {
    if (!ringBell) return;
    set_term(impl_->screen);
    const char* sequence = tigetstr("bel");
    impl_->Write(Usable(sequence) ? sequence : "\a");
}

std::tm TerminalMachine::LocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

Printer& TerminalMachine::LinePrinter() {
    if (!printer_) printer_ = MakeSystemPrinter();
    return *printer_;
}

}  // namespace trovian
