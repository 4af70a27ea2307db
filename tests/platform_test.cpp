// The terminal backend: the CP437 table; keys decoded from the bytes real
// terminals send, through ncurses, with the Esc delay on both sides; the
// bytes it sends for a screen; and the signals it takes over.
#include <gtest/gtest.h>

#include <ncursesw/curses.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/tmux_session.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/terminal_machine.h"
#include "platform/unique_fd.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

// Each descriptor is closed once: by the owner that holds it last, or by a
// reset, never by an owner it was moved out of.
TEST(UniqueFdTest, ClosesEachDescriptorOnce) {
    static std::vector<int> closed;
    auto recordClose = [](int fd) {
        closed.push_back(fd);
        return ::close(fd);
    };
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    {
        UniqueFd first(pipeFds[0], recordClose);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first.IsOpen());
        UniqueFd third;
        third = std::move(second);
        EXPECT_EQ(third.Get(), pipeFds[0]);
        EXPECT_TRUE(closed.empty());
        UniqueFd other(pipeFds[1], recordClose);
        EXPECT_EQ(other.Reset(), 0);
        EXPECT_EQ(closed, std::vector<int>{pipeFds[1]});
    }
    EXPECT_EQ(closed, (std::vector<int>{pipeFds[1], pipeFds[0]}));
}

TEST(Cp437Test, EveryByteRoundTrips) {
    for (int byte = 1; byte < 256; ++byte) {
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte))), byte);
    }
    EXPECT_EQ(Cp437ToUnicode(0), U' ');
    EXPECT_EQ(Cp437ToUnicode(201), U'\u2554');
    EXPECT_EQ(Cp437ToUnicode(205), U'\u2550');
    EXPECT_EQ(Cp437ToUnicode(24), U'\u2191');
    EXPECT_EQ(Cp437ToUnicode(130), U'\u00E9');
    EXPECT_EQ(Cp437ToUnicode(255), U'\u00A0');
    EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);
}

// Ends a key wait that outlasts a generous deadline with a stop request,
// so that a key that never comes fails the test instead of hanging it;
// a wait that not even that ends aborts the run.
class WaitDeadline {
  public:
    static constexpr auto kDeadline = std::chrono::seconds(10);

    WaitDeadline() : reader_(pthread_self()), watchdog_([this] { Watch(); }) {}
    ~WaitDeadline() {
        {
            std::lock_guard lock(mutex_);
            over_ = true;
        }
        ended_.notify_one();
        watchdog_.join();
        // A request that came after the wait ended is still held back.
        if (passed_) {
            sigset_t stop;
            sigemptyset(&stop);
            sigaddset(&stop, kSignal);
            timespec now{};
            sigtimedwait(&stop, nullptr, &now);
        }
    }
    WaitDeadline(const WaitDeadline&) = delete;
    WaitDeadline& operator=(const WaitDeadline&) = delete;

    bool Passed() const { return passed_; }

  private:
    static constexpr int kSignal = SIGTERM;

    void Watch() {
        std::unique_lock lock(mutex_);
        if (ended_.wait_for(lock, kDeadline, [this] { return over_; })) return;
        passed_ = true;
        pthread_kill(reader_, kSignal);
        // A wait that a stop cannot end either: end the run, not hang it.
        if (ended_.wait_for(lock, kDeadline, [this] { return over_; })) return;
        std::fputs("a key wait outlasted its deadline and a stop request\n", stderr);
        std::abort();
    }

    pthread_t reader_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::atomic<bool> passed_ = false;
    std::thread watchdog_;
};

// A terminal on a pipe: the test writes what the keyboard would send.
class TerminalKeysTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");  // as the program runs
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        in_ = fdopen(fds[0], "r");
        writeFd_ = fds[1];
        out_ = std::fopen("/dev/null", "w");
        machine_ = std::make_unique<TerminalMachine>(in_, out_, GetParam());
    }
    void TearDown() override {
        machine_.reset();
        std::fclose(in_);
        std::fclose(out_);
        if (writeFd_ >= 0) close(writeFd_);
    }
    void Send(std::string_view bytes) {
        ASSERT_EQ(write(writeFd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Sends bytes and waits until the program has read them all, so that
    // each arrives in a read of its own.
    void SendAndWaitTillRead(std::string_view bytes, const std::atomic<bool>& reading) {
        Send(bytes);
        int waiting = 1;
        while (reading && ioctl(writeFd_, FIONREAD, &waiting) == 0 && waiting > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void CloseInput() {
        close(writeFd_);
        writeFd_ = -1;
    }
    // The next key, as the program waits for one; none within the
    // deadline fails the test.
    KeyEvent Next() {
        WaitDeadline deadline;
        try {
            if (std::optional<KeyEvent> key = machine_->ReadInput(true)) return *key;
        } catch (const StopRequested&) {
            if (!deadline.Passed()) throw;
        }
        throw std::runtime_error("no key came");
    }

    std::unique_ptr<TerminalMachine> machine_;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;

  private:
    int writeFd_ = -1;
};

KeyEvent Key(int code) {
    return Char(code);
}
KeyEvent NotInCodePage() {
    KeyEvent key;
    key.notInCodePage = true;
    return key;
}
KeyEvent Ext(int code, bool shift = false, bool ctrl = false, bool alt = false) {
    return KeyEvent{true, static_cast<std::uint8_t>(code), shift, ctrl, alt};
}

TEST_P(TerminalKeysTest, SequencesBecomeKeys) {
    const bool isTmux = std::string_view(GetParam()).starts_with("tmux");
    const std::vector<std::pair<std::string, KeyEvent>> cases = {
        {"\x1bOP", Ext(kF1)},
        {"\x1b[1;2P", Ext(kF1, true)},
        {"\x1b[1;5P", Ext(kF1, false, true)},
        {"\x1b[1;3P", Ext(kF1, false, false, true)},
        {"\x1bOQ", Ext(kF2)},
        {"\x1bOS", Ext(kF4)},
        {"\x1b[19~", Ext(kF8)},
        {"\x1b[21~", Ext(kF10)},
        {"\x1b[19;2~", Ext(kF8, true)},
        {"\x1bOA", Ext(kUp)},
        {"\x1bOB", Ext(kDown)},
        {"\x1bOD", Ext(kLeft)},
        {"\x1bOC", Ext(kRight)},
        {isTmux ? "\x1b[1~" : "\x1bOH", Ext(kHome)},
        {isTmux ? "\x1b[4~" : "\x1bOF", Ext(kEnd)},
        {"\x1b[5~", Ext(kPgUp)},
        {"\x1b[6~", Ext(kPgDn)},
        {"\x1b[2~", Ext(kIns)},
        {"\x1b[3~", Ext(kDel)},
        {"\x1b[1;5A", Ext(kUp, false, true)},
        {"\x1b[1;2B", Ext(kDown, true)},
        {"\x1b[Z", Ext(kShiftTab, true)},
        {"\x7f", Key(kBackspace)},
        {"\x08", Key(kBackspace)},
        {"\r", Key(kEnter)},
        {"\t", Key(kTab)},
        {"\x03", Key(3)},
        {"y", Key('y')},
        {"Y", Key('Y')},
        {"\xc3\xa9", Key(130)},             // é
        {"\xe2\x82\xac", NotInCodePage()},  // €
        {"\xe2\x98\xba", NotInCodePage()},  // ☺ stands for code 1 there
        // Alt with a letter or digit gives no character, as on the PC.
        {"\x1bx", Ext(kAltCharacter, false, false, true)},
        {"\x1bY", Ext(kAltCharacter, true, false, true)},
        {std::string("\x1b") + "5", Ext(kAltCharacter, false, false, true)},
        {"\x1b.", WithAlt(Key('.'))},
        {"\x1b\x1b", WithAlt(Key(kEsc))},
        {"\x1b[99;9~\r", Key(kEnter)},  // a sequence no terminal type lists is dropped
    };
    for (const auto& [bytes, key] : cases) {
        Send(bytes);
        EXPECT_EQ(Next(), key) << "sequence " << ::testing::PrintToString(bytes);
    }
}

TEST_P(TerminalKeysTest, EscOnBothSidesOfTheDelay) {
    // The rest of a sequence that is there within the delay makes one key.
    Send("\x1bOA");
    EXPECT_EQ(Next(), Ext(kUp));
    // An Esc with nothing behind it is Esc once the delay has passed, and
    // what comes later is keys of its own.
    Send("\x1b");
    EXPECT_EQ(Next(), Key(kEsc));
    Send("OA");
    EXPECT_EQ(Next(), Key('O'));
    EXPECT_EQ(Next(), Key('A'));
}

TEST_P(TerminalKeysTest, ASequenceSplitAcrossReadsIsOneKey) {
    // Over ssh or a slow pty the tail of a sequence comes a little later
    // than its head; within the Esc delay it is still one key. A tail that
    // comes later than that, as on a loaded machine too, may come as the
    // keys it is made of or be dropped with its head; either way it holds up
    // nothing typed after it.
    const auto escDelay = std::chrono::milliseconds(get_escdelay());
    const std::vector<std::tuple<std::string, std::string, KeyEvent>> cases = {
        {"\x1b", "OA", Ext(kUp)},     {"\x1b[1;5", "A", Ext(kUp, false, true)},
        {"\x1b[", "6~", Ext(kPgDn)},  {"\x1b[57;", "5uy", Key('y')},  // unknown, then dropped whole
        {"\x1b[200", "~y", Key('y')}, {"\x1bO", "@y", Key('y')},
    };
    constexpr char kTypedAfter = 'z';
    for (const auto& [head, tail, key] : cases) {
        for (auto pause : {std::chrono::milliseconds(0), 2 * escDelay}) {
            std::atomic<bool> reading = true;
            std::chrono::steady_clock::duration gap{};
            std::thread typist([&] {
                auto start = std::chrono::steady_clock::now();
                SendAndWaitTillRead(head, reading);
                std::this_thread::sleep_for(pause);
                Send(tail);
                gap = std::chrono::steady_clock::now() - start;
                Send(std::string(1, kTypedAfter));
            });
            std::vector<KeyEvent> keys;
            bool allCame = true;
            try {
                for (KeyEvent next = Next(); next != Key(kTypedAfter); next = Next())
                    keys.push_back(next);
            } catch (const std::runtime_error&) {
                allCame = false;
            }
            reading = false;
            typist.join();
            const std::string what = ::testing::PrintToString(head) + " then " +
                                     ::testing::PrintToString(tail) + " after " +
                                     std::to_string(pause.count()) + " ms";
            EXPECT_TRUE(allCame) << what << ": the key typed after it never came";
            // The head was read no earlier than the start: a tail sent within
            // the delay of that came in time; one sent later still may have.
            if (gap < escDelay) {
                EXPECT_EQ(keys, std::vector<KeyEvent>{key}) << what;
                continue;
            }
            for (const KeyEvent& got : keys) {
                bool typed = (head + tail).find(static_cast<char>(got.code)) != std::string::npos;
                EXPECT_TRUE(got == key || (got == Key(got.code) && typed))
                    << what << ": " << ::testing::PrintToString(got);
            }
        }
    }
}

TEST_P(TerminalKeysTest, NothingWaitingReturnsAtOnce) {
    EXPECT_EQ(machine_->ReadInput(false), std::nullopt);
    Send("a");
    EXPECT_EQ(machine_->ReadInput(false), Key('a'));
}

TEST_P(TerminalKeysTest, AStopIsServedAtACheckPoint) {
    // Held back outside the key wait, a stop request is still seen where
    // the program looks for keys without waiting.
    raise(SIGTERM);
    try {
        machine_->ReadInput(false);
        FAIL() << "no stop request";
    } catch (const StopRequested& stop) {
        EXPECT_EQ(stop.signal, SIGTERM);
    }
    EXPECT_EQ(machine_->ReadInput(false), std::nullopt) << "served once";
}

TEST_P(TerminalKeysTest, TheEscDelayIsOurOwn) {
    machine_.reset();
    setenv("ESCDELAY", "600000", 1);
    machine_ = std::make_unique<TerminalMachine>(in_, out_, GetParam());
    unsetenv("ESCDELAY");
    EXPECT_EQ(get_escdelay(), 25);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeysTest,
                         ::testing::Values("xterm", "xterm-256color", "tmux-256color"));

// Key sequences of the terminals the program meets most.
using KeySequenceTest = TerminalKeysTest;

// Sequences that no terminal type here lists, as terminals send them for
// keys the program has no use for.
const std::vector<std::string> kUnknownSequences = {"\x1b[200~", "\x1b[57;5u", "\x1b[1;9Z",
                                                    "\x1bO@"};

TEST_P(KeySequenceTest, UnknownSequencesAreDropped) {
    for (const std::string& first : kUnknownSequences) {
        for (const std::string& second : kUnknownSequences) {
            Send(first + second + "y");
            EXPECT_EQ(Next(), Key('y')) << ::testing::PrintToString(first + second);
        }
    }
}

TEST_P(KeySequenceTest, DroppedKeysAreNoHangUp) {
    // Each dropped key wakes the wait on its own; only the end of the input
    // ends it.
    std::atomic<bool> reading = true;
    std::thread typist([&] {
        for (int i = 0; i < 4 && reading; ++i)
            SendAndWaitTillRead(kUnknownSequences[i], reading);
        if (reading) SendAndWaitTillRead("y", reading);
    });
    std::optional<KeyEvent> key;
    try {
        WaitDeadline deadline;
        key = machine_->ReadInput(true);
    } catch (const StopRequested&) {
    }
    reading = false;
    EXPECT_EQ(key, Key('y'));
    typist.join();
    CloseInput();
    try {
        WaitDeadline deadline;
        machine_->ReadInput(true);
        FAIL() << "the end of input was not seen";
    } catch (const StopRequested& stop) {
        EXPECT_EQ(stop.signal, SIGHUP);
    }
}

TEST_P(KeySequenceTest, KeypadInApplicationMode) {
    struct Case {
        const char* bytes;
        KeyEvent numLockOn;
        KeyEvent numLockOff;
    };
    const std::vector<Case> cases = {
        {"\x1bOp", Key('0'), Ext(kIns)},      {"\x1bOq", Key('1'), Ext(kEnd)},
        {"\x1bOr", Key('2'), Ext(kDown)},     {"\x1bOs", Key('3'), Ext(kPgDn)},
        {"\x1bOt", Key('4'), Ext(kLeft)},     {"\x1bOv", Key('6'), Ext(kRight)},
        {"\x1bOw", Key('7'), Ext(kHome)},     {"\x1bOx", Key('8'), Ext(kUp)},
        {"\x1bOy", Key('9'), Ext(kPgUp)},     {"\x1bOn", Key('.'), Ext(kDel)},
        {"\x1bOM", Key(kEnter), Key(kEnter)}, {"\x1bOk", Key('+'), Key('+')},
        {"\x1bOm", Key('-'), Key('-')},       {"\x1bOj", Key('*'), Key('*')},
        {"\x1bOo", Key('/'), Key('/')},
    };
    for (bool numLock : {true, false}) {
        machine_->SetLockFlags(numLock ? lock_bits::kNumLock : 0);
        for (const Case& key : cases) {
            Send(key.bytes);
            EXPECT_EQ(Next(), numLock ? key.numLockOn : key.numLockOff)
                << ::testing::PrintToString(std::string(key.bytes)) << " NumLock " << numLock;
        }
    }
}

TEST_P(KeySequenceTest, KeysWhateverTheTerminalTypeSays) {
    // TERM often names another terminal than the one in use (xterm-256color
    // inside tmux, xterm for PuTTY); each of these is the key on some terminal.
    const std::vector<std::pair<std::string, KeyEvent>> cases = {
        {"\x1b[1~", Ext(kHome)}, {"\x1b[H", Ext(kHome)}, {"\x1bOH", Ext(kHome)},
        {"\x1b[7~", Ext(kHome)}, {"\x1b[4~", Ext(kEnd)}, {"\x1b[F", Ext(kEnd)},
        {"\x1bOF", Ext(kEnd)},   {"\x1b[8~", Ext(kEnd)}, {"\x1b[11~", Ext(kF1)},
        {"\x1b[12~", Ext(kF2)},  {"\x1b[14~", Ext(kF4)}, {"\x1b[[A", Ext(kF1)},
        {"\x1b[[B", Ext(kF2)},   {"\x1b[[D", Ext(kF4)},  {"\x1bOP", Ext(kF1)},
        {"\x1b[A", Ext(kUp)},    {"\x1bOA", Ext(kUp)},   {"\x1b[B", Ext(kDown)},
        {"\x1bOB", Ext(kDown)},  {"\x1b[D", Ext(kLeft)}, {"\x1bOC", Ext(kRight)},
    };
    for (const auto& [bytes, key] : cases) {
        // The y behind it keeps a dropped sequence from waiting for ever.
        Send(bytes + "y");
        KeyEvent got = Next();
        EXPECT_EQ(got, key) << "sequence " << ::testing::PrintToString(bytes);
        if (got != Key('y')) {
            EXPECT_EQ(Next(), Key('y'));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeySequenceTest,
                         ::testing::Values("xterm", "tmux-256color", "screen", "linux"));

TEST(TerminalTypeTest, OnlyATerminalThatPlacesTheCursor) {
    std::FILE* in = std::fopen("/dev/null", "r");
    std::FILE* out = std::fopen("/dev/null", "w");
    for (const char* type : {"dumb", "no-such-terminal"}) {
        EXPECT_THROW(TerminalMachine(in, out, type), std::runtime_error) << type;
        struct sigaction action {};
        sigaction(SIGTERM, nullptr, &action);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << "signals put back after " << type;
    }
    std::fclose(in);
    std::fclose(out);
}

// The terminal's output in a file: what the program sends for a screen.
class TerminalOutputTest : public ::testing::Test {
  protected:
    void Open(const char* type) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        in_ = std::fopen("/dev/null", "r");
        out_ = std::tmpfile();
        machine_ = std::make_unique<TerminalMachine>(in_, out_, type);
        Sent();
    }
    void TearDown() override { Close(); }
    void Close() {
        machine_.reset();
        if (in_ != nullptr) std::fclose(in_);
        if (out_ != nullptr) std::fclose(out_);
        in_ = nullptr;
        out_ = nullptr;
        read_ = 0;
    }
    // The bytes sent since the last call.
    std::string Sent() {
        std::fflush(out_);
        long end = std::ftell(out_);
        std::string bytes(static_cast<std::size_t>(end - read_), '\0');
        std::fseek(out_, read_, SEEK_SET);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), out_), bytes.size());
        read_ = end;
        return bytes;
    }
    std::string Present() {
        machine_->Present();
        return Sent();
    }
    Cell& At(int row, int col) { return machine_->Screen().At(row, col); }

    std::unique_ptr<TerminalMachine> machine_;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    long read_ = 0;
};

constexpr std::uint8_t Attr(int fg, int bg, bool blink = false) {
    return static_cast<std::uint8_t>(fg | bg << 4 | (blink ? 0x80 : 0));
}

TEST_F(TerminalOutputTest, SixteenColours) {
    Open("xterm-256color");
    At(1, 1) = Cell{'A', Attr(4, 1)};   // PC red on blue
    At(1, 2) = Cell{'B', Attr(12, 1)};  // light red
    // The first screen: plain black, cleared, then the cells.
    EXPECT_EQ(Present(),
              "\x1b(B\x1b[m\x1b[30m\x1b[40m\x1b[H\x1b[2J"
              "\x1b[31m\x1b[44mA\x1b[91mB\x1b[?25l");
    // Only the changed cells, each attribute once, and no reset after them.
    At(3, 5) = Cell{'C', Attr(14, 0, true)};
    At(3, 6) = Cell{'D', Attr(14, 0, true)};
    At(3, 7) = Cell{'E', Attr(7, 0)};
    EXPECT_EQ(Present(), "\x1b[3;5H\x1b[5m\x1b[93m\x1b[40mCD\x1b(B\x1b[m\x1b[37m\x1b[40mE");
    EXPECT_EQ(Present(), "") << "nothing changed";
    At(3, 8) = Cell{'F', Attr(7, 0)};
    EXPECT_EQ(Present(), "F") << "the terminal kept its colours";
    // A cell in other colours between two changed ones is moved over; a
    // short run in the same colours is cheaper sent again.
    At(3, 5) = Cell{'c', Attr(7, 0)};
    At(3, 7) = Cell{'e', Attr(7, 0)};
    EXPECT_EQ(Present(), "\x1b[5Gc\x1b[7Ge");
    At(3, 6) = Cell{'d', Attr(7, 0)};
    Present();
    At(3, 5) = Cell{'x', Attr(7, 0)};
    At(3, 8) = Cell{'z', Attr(7, 0)};
    EXPECT_EQ(Present(), "\x1b[5Gxdez");
}

TEST_F(TerminalOutputTest, BrightColoursAsTheTerminalHasThem) {
    // A type of exactly 16 colours, made here from xterm's: bright colours
    // are colours of their own there, as with more.
    TempDir dir;
    std::string source = RunCommand({"infocmp", "-x", "xterm-256color"}).output;
    std::size_t colours = source.find("colors#");
    ASSERT_NE(colours, std::string::npos);
    source.replace(colours, source.find(',', colours) - colours, "colors#16");
    source.replace(0, source.find('|'), "test-16color");
    WriteBytes(dir.Path() / "test-16color.src",
               std::vector<unsigned char>(source.begin(), source.end()));
    ASSERT_EQ(
        RunCommand({"tic", "-x", "-o", dir.Path().string(), "test-16color.src"}, dir.Path()).status,
        0);
    setenv("TERMINFO", dir.Path().c_str(), 1);
    const std::string plainClear = "\x1b(B\x1b[m\x1b[30m\x1b[40m\x1b[H\x1b[2J";
    struct Case {
        const char* type;
        const char* noColour;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"test-16color", nullptr, plainClear + "\x1b[91m\x1b[44mA\x1b[31mB\x1b[?25l"},
        {"xterm", nullptr,
         plainClear + "\x1b[1m\x1b[31m\x1b[44mA\x1b(B\x1b[m\x1b[31m\x1b[44mB\x1b[?25l"},
        {"xterm", "",
         plainClear + "\x1b[1m\x1b[31m\x1b[44mA\x1b(B\x1b[m\x1b[31m\x1b[44mB\x1b[?25l"},
        // NO_COLOR: the terminal's own colours; a background shows reversed,
        // bright as bold, blinking kept.
        {"xterm-256color", "1",
         "\x1b(B\x1b[m\x1b[H\x1b[2J\x1b[1m\x1b[7mA\x1b(B\x1b[m\x1b[7mB\x1b[5mC\x1b[?25l"},
    };
    for (const Case& c : cases) {
        if (c.noColour != nullptr) setenv("NO_COLOR", c.noColour, 1);
        Open(c.type);
        At(1, 1) = Cell{'A', Attr(12, 1)};  // light red on blue
        At(1, 2) = Cell{'B', Attr(4, 1)};   // red on blue
        if (c.noColour != nullptr && *c.noColour != '\0') At(1, 3) = Cell{'C', Attr(7, 1, true)};
        EXPECT_EQ(Present(), c.sent)
            << c.type << " NO_COLOR " << (c.noColour ? c.noColour : "unset");
        unsetenv("NO_COLOR");
        Close();
    }
    unsetenv("TERMINFO");
}

TEST_F(TerminalOutputTest, LongWorkShowsTheScreenAtItsCheckPoints) {
    Open("xterm-256color");
    Present();
    At(25, 2) = Cell{'S', Attr(14, 0, true)};
    // A check point long enough after the last showing sends the change.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    EXPECT_EQ(machine_->ReadInput(false), std::nullopt);
    EXPECT_NE(Sent().find('S'), std::string::npos);
}

TEST_F(TerminalOutputTest, CursorShapes) {
    Open("xterm-256color");
    Present();
    machine_->Cursor() = CursorState{5, 10, true, CursorShape::Insert};
    EXPECT_EQ(Present(), "\x1b[?12l\x1b[?25h\x1b[1 q\x1b[5;10H");
    machine_->Cursor().shape = CursorShape::Normal;
    EXPECT_EQ(Present(), "\x1b[3 q");
    machine_->Cursor().visible = false;
    EXPECT_EQ(Present(), "\x1b[?25l");
    machine_.reset();
    std::string released = Sent();
    // The screen cleared in light grey on black, then the cursor as usual.
    EXPECT_EQ(released.find("\x1b[37m\x1b[H\x1b[2J\x1b(B\x1b[m\x1b[2 q\x1b[?12l\x1b[?25h"), 0u)
        << ::testing::PrintToString(released);
    EXPECT_NE(released.find("\x1b[?1049l"), std::string::npos) << "the normal screen back";
}

TEST_F(TerminalOutputTest, TheCursorComesBackOnEveryType) {
    // Types without a cursor style, as GNU screen sets them: their "very
    // visible" does not undo a hidden cursor, so the normal one goes first.
    for (const char* type : {"screen", "screen-256color", "linux"}) {
        Open(type);
        Present();
        std::string normal = tigetstr("cnorm");
        std::string veryVisible = tigetstr("cvvis");
        machine_->Cursor() = CursorState{5, 10, true, CursorShape::Insert};
        std::string sent = Present();
        EXPECT_EQ(sent.find(normal + veryVisible), 0u)
            << type << ": " << ::testing::PrintToString(sent);
        machine_->Cursor().visible = false;
        Present();
        machine_->Cursor().visible = true;
        sent = Present();
        EXPECT_EQ(sent.find(normal + veryVisible), 0u) << type << " after hiding";
        machine_->Cursor().shape = CursorShape::Normal;
        EXPECT_EQ(Present().find(normal), 0u) << type;
        Close();
    }
}

TEST_F(TerminalOutputTest, TheLastCellNeverScrolls) {
    // Where writing the last cell leaves the cursor waiting at it, the
    // cell is written, and the next output moves anew.
    Open("xterm-256color");
    Present();
    At(25, 80) = Cell{'Z', Attr(7, 0)};
    EXPECT_EQ(Present(), "\x1b[25;80H\x1b[37mZ");
    At(25, 79) = Cell{'Y', Attr(7, 0)};
    EXPECT_EQ(Present(), "\x1b[25;79HY");
    Close();
    // Where it would scroll the screen and cannot be switched off, the
    // last cell is left alone.
    Open("ansi");
    At(25, 80) = Cell{'Z', Attr(7, 0)};
    std::string bytes = Present();
    EXPECT_EQ(bytes.find('Z'), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[25;1H"), std::string::npos);
}

// A handler that was there before the terminal, to see that it still runs.
std::atomic<int> gPreviousHandlerCalls = 0;
void CountCall(int) {
    ++gPreviousHandlerCalls;
}

TEST(TerminalSignalsTest, TerminalGivenBackThenThePreviousActionRuns) {
    struct sigaction mine {};
    mine.sa_handler = CountCall;
    struct sigaction saved {};
    sigaction(SIGUSR1, &mine, &saved);
    sigset_t maskBefore;
    sigprocmask(SIG_SETMASK, nullptr, &maskBefore);
    const std::vector<int> others = {SIGXFSZ, SIGTERM, SIGHUP, SIGSEGV, SIGQUIT};
    std::vector<struct sigaction> othersBefore(others.size());
    for (std::size_t i = 0; i < others.size(); ++i)
        sigaction(others[i], nullptr, &othersBefore[i]);
    std::FILE* in = std::fopen("/dev/null", "r");
    std::FILE* out = std::tmpfile();
    {
        TerminalMachine machine(in, out, "xterm-256color");
        struct sigaction action {};
        sigaction(SIGXFSZ, nullptr, &action);
        EXPECT_EQ(action.sa_handler, SIG_IGN) << "a write past the size limit fails instead";
        std::fflush(out);
        long before = std::ftell(out);
        raise(SIGUSR1);
        EXPECT_EQ(gPreviousHandlerCalls, 1);
        std::fflush(out);
        std::string sent(static_cast<std::size_t>(std::ftell(out) - before), '\0');
        std::fseek(out, before, SEEK_SET);
        EXPECT_EQ(std::fread(sent.data(), 1, sent.size(), out), sent.size());
        EXPECT_NE(sent.find("\x1b[?1049l"), std::string::npos) << "the terminal was given back";
    }
    struct sigaction after {};
    sigaction(SIGUSR1, nullptr, &after);
    EXPECT_EQ(after.sa_handler, CountCall);
    for (std::size_t i = 0; i < others.size(); ++i) {
        sigaction(others[i], nullptr, &after);
        EXPECT_EQ(after.sa_handler, othersBefore[i].sa_handler) << others[i];
    }
    sigset_t maskAfter;
    sigprocmask(SIG_SETMASK, nullptr, &maskAfter);
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        EXPECT_EQ(sigismember(&maskAfter, signal), sigismember(&maskBefore, signal)) << signal;
    sigaction(SIGUSR1, &saved, nullptr);
    std::fclose(in);
    std::fclose(out);
}

TEST(TerminalSignalsTest, AStopIsServedWhileOutputStalls) {
    // A terminal that reads nothing: the pseudo-terminal's other side is
    // never read, so writes block once its buffer is full.
    int masterFd = -1;
    int slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&masterFd, &slave, nullptr, nullptr, &size), 0);
    std::atomic<int> master = masterFd;
    auto closeMaster = [&] {
        if (int fd = master.exchange(-1); fd >= 0) close(fd);
    };
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::FILE* in = std::fopen("/dev/null", "r");
    std::FILE* out = fdopen(slave, "w");
    {
        TerminalMachine machine(in, out, "xterm-256color");
        std::atomic<bool> stopped = false;
        // Asks again and again: the request must be served whenever it
        // comes, also with the program stuck in a write.
        std::thread asker([&] {
            for (int n = 0; !stopped; ++n) {
                kill(getpid(), SIGTERM);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Never served: end the test with the terminal gone, not a hang.
                if (n == 2000) closeMaster();
            }
        });
        int served = 0;
        try {
            for (int n = 0;; ++n) {
                for (Cell& cell : machine.Screen().cells)
                    cell = Cell{static_cast<std::uint8_t>('A' + n % 26), Attr(n % 16, n % 8)};
                machine.Present();
            }
        } catch (const StopRequested& stop) {
            served = stop.signal;
        }
        stopped = true;
        asker.join();
        EXPECT_EQ(served, SIGTERM);
        // Requests that came after the first are served too, before the
        // signal mask is put back.
        for (;;) {
            try {
                if (!machine.ReadInput(false)) break;
            } catch (const StopRequested&) {
            }
        }
    }
    std::fclose(out);
    std::fclose(in);
    closeMaster();
}

}  // namespace
}  // namespace trovian::testing
