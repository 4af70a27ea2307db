#include "platform/terminal_machine.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <signal.h>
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

namespace trovian {
namespace {

// How long an Esc may wait for the rest of an escape sequence.
constexpr int kEscapeDelayMs = 25;

constexpr std::string_view kTooSmallNotice =
    "Please make this terminal at least 80 columns by 25 rows.";

// PC colour numbers to curses colours: the PC has blue at 1, curses red.
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};

// What a signal handler needs to give the terminal back: it may not call
// ncurses, so the bytes and the terminal modes are prepared beforehand.
struct RestoreData {
    int fd = -1;
    termios modes{};
    std::array<char, 256> bytes{};
    std::size_t length = 0;
};
RestoreData gRestore;
volatile sig_atomic_t gStopSignal = 0;

void RestoreTerminalNow() {
    if (gRestore.fd < 0) return;
    [[maybe_unused]] ssize_t written = write(gRestore.fd, gRestore.bytes.data(), gRestore.length);
    tcsetattr(gRestore.fd, TCSANOW, &gRestore.modes);
}

void OnCrash(int signal) {
    RestoreTerminalNow();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void OnStop(int signal) {
    gStopSignal = signal;
}

constexpr std::array kStopSignals = {SIGTERM, SIGHUP, SIGINT};
constexpr std::array kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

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

}  // namespace

struct TerminalMachine::Impl {
    SCREEN* screen = nullptr;
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    std::unique_ptr<TerminalKeyDecoder> decoder;
    ScreenBuffer shown;
    bool shownValid = false;
    bool tooSmall = false;
    bool brightColours = false;
    std::array<std::array<int, 8>, 16> pairs{};
    CursorState shownCursor;
    bool cursorShown = false;
    const char* setCursorStyle = nullptr;  // DECSCUSR, where the terminal has it
    sigset_t waitMask{};

    // A sequence ncurses does not send itself, straight to the terminal.
    void Send(const char* sequence) {
        std::fputs(sequence, out);
        std::fflush(out);
    }

    int Pair(int fg, int bg) {
        int& pair = pairs[fg][bg];
        if (pair == 0)
            pair =
                alloc_pair(kCursesColour[fg & 7] + (brightColours ? fg & 8 : 0), kCursesColour[bg]);
        return pair < 0 ? 0 : pair;
    }

    void Draw(int row, int col, const Cell& cell) {
        attr_t attrs = A_NORMAL;
        int pair = 0;
        if (has_colors()) {
            pair = Pair(cell.Foreground(), cell.Background());
            if (!brightColours && cell.Foreground() >= 8) attrs |= A_BOLD;
        } else {
            if (cell.Background() != 0) attrs |= A_REVERSE;
            if (cell.Foreground() >= 8) attrs |= A_BOLD;
        }
        if (cell.Blinking()) attrs |= A_BLINK;
        wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
        cchar_t wide;
        setcchar(&wide, text, attrs, static_cast<short>(pair), nullptr);
        mvadd_wch(row - 1, col - 1, &wide);
    }
};

TerminalMachine::TerminalMachine(std::FILE* in, std::FILE* out, const char* termType)
    : impl_(std::make_unique<Impl>()) {
    impl_->in = in;
    impl_->out = out;
    termios modes{};
    int fd = fileno(in);
    bool haveModes = tcgetattr(fd, &modes) == 0;

    set_escdelay(kEscapeDelayMs);
    impl_->screen = newterm(termType, out, in);
    if (impl_->screen == nullptr) throw std::runtime_error("cannot set up the terminal");
    // Signals that ask us to stop wait until the next key wait, where the
    // program can leave in order; until then they are held back.
    sigset_t stopSet;
    sigemptyset(&stopSet);
    for (int signal : kStopSignals) {
        sigaddset(&stopSet, signal);
        struct sigaction action {};
        action.sa_handler = OnStop;
        sigaction(signal, &action, nullptr);
    }
    sigprocmask(SIG_BLOCK, &stopSet, &impl_->waitMask);
    sigdelset(&impl_->waitMask, SIGTERM);
    sigdelset(&impl_->waitMask, SIGHUP);
    sigdelset(&impl_->waitMask, SIGINT);
    ::signal(SIGPIPE, SIG_IGN);

    set_term(impl_->screen);
    raw();  // Ctrl-C, Ctrl-Z and the like are keys like any other
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    curs_set(0);
    if (has_colors()) {
        start_color();
        impl_->brightColours = COLORS >= 16;
    }
    if (Usable(tigetstr("Ss"))) impl_->setCursorStyle = tigetstr("Ss");
    impl_->decoder = std::make_unique<TerminalKeyDecoder>();

    if (haveModes) {
        gRestore.fd = fileno(out);
        gRestore.modes = modes;
        gRestore.length = 0;
        AppendCapability("sgr0");
        AppendCapability("cnorm");
        AppendCapability("Se");
        AppendCapability("rmkx");
        AppendCapability("rmcup");
        for (int signal : kCrashSignals)
            ::signal(signal, OnCrash);
    }
}

TerminalMachine::~TerminalMachine() {
    set_term(impl_->screen);
    if (impl_->setCursorStyle != nullptr && Usable(tigetstr("Se"))) impl_->Send(tigetstr("Se"));
    curs_set(1);
    endwin();
    impl_->decoder.reset();
    delscreen(impl_->screen);
    gRestore.fd = -1;
    for (int signal : kCrashSignals)
        ::signal(signal, SIG_DFL);
    sigset_t stopSet;
    sigemptyset(&stopSet);
    for (int signal : kStopSignals)
        sigaddset(&stopSet, signal);
    sigprocmask(SIG_UNBLOCK, &stopSet, nullptr);
}

void TerminalMachine::Present() {
    Impl& t = *impl_;
    set_term(t.screen);
    if (TooSmall()) {
        if (!t.tooSmall) {
            t.tooSmall = true;
            t.cursorShown = false;
        }
        curs_set(0);
        attrset(A_NORMAL);
        erase();
        int length = static_cast<int>(kTooSmallNotice.size());
        int col = COLS > length ? (COLS - length) / 2 : 0;
        mvaddnstr(LINES / 2, col, kTooSmallNotice.data(), length);
        refresh();
        return;
    }
    if (t.tooSmall) {
        t.tooSmall = false;
        t.shownValid = false;
        clearok(curscr, TRUE);
    }
    const ScreenBuffer& screen = Screen();
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenColumns; ++col) {
            const Cell& cell = screen.At(row, col);
            if (t.shownValid && t.shown.At(row, col) == cell) continue;
            t.Draw(row, col, cell);
        }
    }
    t.shown = screen;
    t.shownValid = true;

    const CursorState& cursor = Cursor();
    if (cursor.visible) {
        if (t.setCursorStyle != nullptr &&
            (!t.cursorShown || cursor.shape != t.shownCursor.shape)) {
            // Blinking underline for overwrite, blinking block for insert.
            t.Send(tiparm(t.setCursorStyle, cursor.shape == CursorShape::Insert ? 1 : 3));
        }
        move(cursor.row - 1, cursor.col - 1);
        curs_set(t.setCursorStyle == nullptr && cursor.shape == CursorShape::Insert ? 2 : 1);
    } else {
        curs_set(0);
    }
    t.shownCursor = cursor;
    t.cursorShown = cursor.visible;
    refresh();
}

std::optional<KeyEvent> TerminalMachine::ReadInput(bool wait) {
    Impl& t = *impl_;
    set_term(t.screen);
    int emptyReads = 0;
    for (;;) {
        wint_t ch = 0;
        int result = get_wch(&ch);
        if (result == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                Present();
                continue;
            }
            auto key = t.decoder->FromKeyCode(static_cast<int>(ch));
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
        if (!wait) return std::nullopt;
        if (gStopSignal != 0) {
            int signal = gStopSignal;
            gStopSignal = 0;
            throw StopRequested{signal};
        }
        Present();
        pollfd input{fileno(t.in), POLLIN, 0};
        int ready = ppoll(&input, 1, nullptr, &t.waitMask);
        if (ready < 0 && errno != EINTR) throw std::runtime_error(std::strerror(errno));
        // Readable twice with nothing to read is the end of the input.
        emptyReads = ready > 0 ? emptyReads + 1 : 0;
        if (ready > 0 &&
            ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 || emptyReads > 2)) {
            throw StopRequested{SIGHUP};  // the terminal has gone
        }
    }
}

void TerminalMachine::Sound(std::span<const Tone>, bool ringBell) {
    if (!ringBell) return;
    set_term(impl_->screen);
    beep();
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
