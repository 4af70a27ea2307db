// The real executable in a pseudo-terminal, fed random bytes and real key
// sequences, broken ones among them: it never spins, and however it ends it
// gives the terminal back as it found it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "e2e/pty_session.h"
#include "support/invariants.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

// Each test case runs the program twice on a fresh inventory, with seeds 0 and 1. ByteSource mixes
// the terminal type's own key sequences with broken and random bytes, and the test sends them
// chunk by chunk through a PtySession, letting the program settle in between. A program still
// alive after that must use almost no CPU while idle and is then ended with SIGTERM. The checks on
// exit status, terminal modes, last output and data file come after the exit, so they cover both
// ways of ending.
const std::string kProgram = TROVIAN_EXECUTABLE;
constexpr int kChunks = 40;  // short runs: each waits for the program to settle

// The key capabilities that a terminal type may send.
const char* const kKeyCapabilities[] = {
    "kf1",  "kf2",  "kf3",   "kf4",   "kf5",   "kf6",   "kf7",   "kf8",   "kf9",   "kf10",
    "kf11", "kf12", "kf13",  "kf25",  "kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend",
    "kpp",  "knp",  "kich1", "kdch1", "kbs",   "kcbt",  "kent",  "ka1",   "ka3",   "kb2",
    "kc1",  "kc3",  "kUP",   "kDN",   "kLFT5", "kRIT3", "kHOM",  "kEND5", "kDC",   "kNXT5",
};

// Bytes as a terminal, a user and line noise might send them.
class ByteSource {
  public:
    ByteSource(std::uint64_t seed, const std::string& term) : rng_(seed) {
        // Capabilities this terminal type lacks are left out, so Sequence picks only among keys it
        // has.
        for (const char* name : kKeyCapabilities) {
            std::string sequence = Capability(term, name);
            if (!sequence.empty()) sequences_.push_back(sequence);
        }
    }
    bool HasSequences() const { return !sequences_.empty(); }

    std::string Chunk() {
        std::string chunk;
        // The pieces are joined without a gap, so an unfinished sequence runs into whatever the
        // next piece holds.
        for (int n = Between(1, 4); n > 0; --n)
            chunk += Piece();
        return chunk;
    }

  private:
    int Between(int low, int high) { return std::uniform_int_distribution(low, high)(rng_); }
    // Needs at least one sequence: with none the range would be 0 to -1, which the distribution
    // does not allow.
    std::string Sequence() { return sequences_[Between(0, sequences_.size() - 1)]; }
    std::string Piece() {
        // No entry in this table or the next holds a zero byte, as the conversion to std::string
        // would stop there.
        static const char* const kBroken[] = {
            "\x1b[",
            "\x1b[1;",
            "\x1bO",
            "\x1b[99999999999999999999~",
            "\x1b]0;title\x07",
            "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16A",
            "\x1b[M",
            "\x1b[<0;1;1M",
            "\x1bP",
            "\x1b\x1b\x1b",
        };
        static const char* const kBadUtf8[] = {
            "\xc3", "\xff\xfe", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"};
        switch (Between(0, 11)) {
            case 0:
            case 1:
            case 2:
                return Sequence();
            // A three-byte sequence keeps 1, 2 or 3 bytes, so it may also stay whole. The
            // recursion ends because only one draw in twelve comes back here.
            case 3: {  // a sequence cut short, then something else
                std::string sequence = Sequence();
                return sequence.substr(0, Between(1, sequence.size())) + Piece();
            }
            case 4:
                return kBroken[Between(0, std::size(kBroken) - 1)];
            case 5:
                return kBadUtf8[Between(0, std::size(kBadUtf8) - 1)];
            case 6:
                // Built by count, since the literal "\0" would convert to an empty string.
                return std::string(1, '\0');
            case 7:
                return "\r";
            case 8:
                return "\x1b";
            case 9:
                return std::string(1, static_cast<char>(Between(0, 255)));
            case 10:
                return "\xc3\xa9";  // a real letter with an accent
            default:
                return std::string(1, static_cast<char>(Between(32, 126)));
        }
    }

    std::mt19937_64 rng_;
    std::vector<std::string> sequences_;
};

bool SameModes(const termios& a, const termios& b) {
    // Compared field by field, because a memcmp of the whole struct could also trip over padding.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Whether the last of one capability comes after the last of another.
bool LastAfter(const std::string& output, const std::string& later, const std::string& earlier) {
    if (later.empty()) return true;  // the terminal has no such thing
    std::size_t end = output.rfind(later);
    // If the earlier one was never written, it is enough that the later one was. With the earlier
    // at 10 and 400 and the later at 300, the result is false: it was switched on again and left
    // so.
    std::size_t begin = earlier.empty() ? 0 : output.rfind(earlier);
    return end != std::string::npos && (begin == std::string::npos || end > begin);
}

class PtyFuzzTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PtyFuzzTest, RandomBytesLeaveTheTerminalAsItWas) {
    const std::string term = GetParam();
    for (std::uint64_t seed = 0; seed < 2; ++seed) {
        SCOPED_TRACE("TERM=" + term + ", seed " + std::to_string(seed));
        TempDir dir;
        WriteBytes(dir.Path() / "Trovian.Dat", BytesOf(MakeInventory(12)));
        ByteSource bytes(seed, term);
        // Must hold before the first Chunk, which may call Sequence.
        ASSERT_TRUE(bytes.HasSequences());
        PtySession pty(dir.Path(), kProgram, term);
        ASSERT_TRUE(pty.WaitFor("Title Page")) << pty.Output();
        // Random keys may quit the program, so the loop also stops once it has ended.
        for (int n = 0; n < kChunks && pty.Running(); ++n) {
            pty.Send(bytes.Chunk());
            pty.WaitIdle();
        }
        if (pty.Running()) {
            // Waiting for a key costs nothing.
            ASSERT_TRUE(pty.WaitIdle());
            long before = pty.CpuTicks();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // At the usual 100 ticks a second, 5 ticks are 50 ms of CPU in the 500 ms slept, while
            // a spinning loop would use about 50 ticks.
            EXPECT_LE(pty.CpuTicks() - before, 5) << "busy while idle";
            kill(pty.Pid(), SIGTERM);
        }
        std::optional<int> status = pty.WaitExit();
        ASSERT_TRUE(status) << "it did not end";
        // 0 if the keys made it quit, 143 (128 + 15) if SIGTERM ended it; a crash such as SIGSEGV
        // gives 139 and fails.
        EXPECT_TRUE(*status == 0 || *status == 128 + SIGTERM) << *status;
        EXPECT_TRUE(SameModes(pty.Modes(), pty.ModesBefore())) << "terminal modes not restored";
        // Read only after the exit, so that what the program writes while closing down is
        // included.
        std::string output = pty.Output();
        EXPECT_TRUE(LastAfter(output, Capability(term, "rmcup"), Capability(term, "smcup")))
            << "the alternate screen was not left";
        EXPECT_TRUE(LastAfter(output, Capability(term, "cnorm"), Capability(term, "civis")))
            << "the cursor was left hidden";
        std::vector<unsigned char> data = ReadBytes(dir.Path() / "Trovian.Dat");
        // The count comes from the file's present size, not from the 12 items it began with, as
        // random keys may have added or deleted some. The division rounds down: 2300 bytes give
        // 12.
        EXPECT_EQ(CheckDataBytes(data, static_cast<int>(data.size() / 190)), "");
    }
}

// GoogleTest does not accept a hyphen in a test name, so TestNameOf turns xterm-256color into
// xterm_256color.
INSTANTIATE_TEST_SUITE_P(Terminals, PtyFuzzTest,
                         ::testing::Values("xterm-256color", "xterm", "linux", "tmux-256color",
                                           "screen"),
                         [](const auto& info) { return TestNameOf(info.param); });

}  // namespace
}  // namespace trovian::testing
