// The terminal backend: the CP437 table, and keys decoded from the bytes
// real terminals send, through ncurses, with the Esc delay on both sides.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/terminal_machine.h"
#include "support/session.h"

namespace trovian::testing {
namespace {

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
        close(writeFd_);
    }
    void Send(std::string_view bytes) {
        ASSERT_EQ(write(writeFd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    KeyEvent Next() { return machine_->ReadInput(true).value(); }

    std::unique_ptr<TerminalMachine> machine_;

  private:
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
    int writeFd_ = -1;
};

KeyEvent Key(int code) {
    return Char(code);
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
        {"\xc3\xa9", Key(130)},      // é
        {"\xe2\x82\xac", Key(254)},  // € is not in the code page
        {"\x1bx", WithAlt(Key('x'))},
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

TEST_P(TerminalKeysTest, NothingWaitingReturnsAtOnce) {
    EXPECT_EQ(machine_->ReadInput(false), std::nullopt);
    Send("a");
    EXPECT_EQ(machine_->ReadInput(false), Key('a'));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeysTest,
                         ::testing::Values("xterm", "xterm-256color", "tmux-256color"));

}  // namespace
}  // namespace trovian::testing
