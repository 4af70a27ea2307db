// Seeded random key streams through the whole program, from the title page
// on, over inventories of 0, 1, 12 and 999 items. At every key wait the data
// file, ItemCount and the screen are checked; a failure names its seed.
//
// Replay one stream:  TROVIAN_FUZZ_SEED=<seed> build/test/tests/fuzz_test
// A long run:         TROVIAN_FUZZ_KEYS=1000000 build/test/tests/fuzz_test (make fuzz)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "data/data_file.h"
#include "shell/shell_state.h"
#include "support/faulty_file_system.h"
#include "support/invariants.h"
#include "support/session.h"

namespace trovian::testing {
namespace {

constexpr int kInventorySizes[] = {0, 1, 12, 999};
constexpr int kSizeCount = std::size(kInventorySizes);
constexpr long kStreamKeys = 2000;
constexpr long kDefaultKeys = 4 * 4 * kStreamKeys;  // a few seconds in all
// A key wait may poll the keyboard between steps of a long loop; far more
// polls than any loop has steps means the program spins instead of waiting.
constexpr long kMostPollsPerWait = 200000;

long EnvNumber(const char* name, long otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : otherwise;
}

// Keys as a user, a cat on the keyboard or a broken terminal might type them.
class KeySource {
  public:
    explicit KeySource(std::uint64_t seed) : rng_(seed) {}

    KeyEvent Next() {
        if (runLeft_ > 0) return --runLeft_, runKey_;
        if (Chance(2)) {  // a long run of one key
            runKey_ = Pick();
            runLeft_ = Between(5, 60);
            return runKey_;
        }
        return Pick();
    }
    // A burst typed while the program was busy.
    int Burst() { return Chance(3) ? Between(1, 12) : 0; }

  private:
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    int Between(int low, int high) { return std::uniform_int_distribution(low, high)(rng_); }
    KeyEvent Modify(KeyEvent key) {
        if (Chance(8)) key.shift = true;
        if (Chance(5)) key.ctrl = true;
        if (Chance(5)) key.alt = true;
        return key;
    }
    KeyEvent Pick() {
        static const KeyEvent kKnown[] = {
            keys::Down,    keys::Down,    keys::Up,        keys::Space,    keys::PgUp,
            keys::PgDn,    keys::Home,    keys::End,       keys::Left,     keys::Right,
            keys::Ins,     keys::Del,     keys::Backspace, keys::Tab,      Extended(kF2),
            Extended(kF4), Extended(kF8), Extended(kF10),  Extended(kF11), Char('<'),
            Char('>'),     Char('y'),     Char('n'),       Char('Y'),      Char('N'),
        };
        // Enter often and Esc seldom enough that forms get finished as well
        // as abandoned.
        int roll = Between(1, 100);
        if (roll <= 14) return keys::Enter;
        if (roll <= 44) return Modify(kKnown[Between(0, std::size(kKnown) - 1)]);
        if (roll <= 47) return keys::Esc;
        if (roll <= 48) return Modify(keys::Esc);
        if (roll <= 50) return Modify(keys::F1);
        if (roll <= 60) return Char(Between('0', '9'));
        if (roll <= 84) return Char(Between(32, 126));
        if (roll <= 92) return Char(Between(0, 255));
        return Modify(Extended(Between(0, 255)));
    }

    std::mt19937_64 rng_;
    KeyEvent runKey_;
    int runLeft_ = 0;
};

// Counts the keyboard polls between two key waits.
class FuzzMachine : public HeadlessMachine {
  public:
    std::optional<KeyEvent> ReadInput(bool wait) override {
        if (!wait && ++polls > kMostPollsPerWait) {
            ADD_FAILURE() << "the program polls the keyboard without waiting";
            throw ScriptEnded{};
        }
        if (wait) polls = 0;
        return HeadlessMachine::ReadInput(wait);
    }
    long polls = 0;
};

// Counts the calls and fails none. Flushes to disk are skipped: they cost
// time and change nothing that a key stream can show.
class CountingFileSystem : public FaultyFileSystem {
  public:
    int Flush(int) override { return 0; }
};

std::atomic<long> Progress{0};

// A stream that stops making key waits is a hang: say which, and stop.
void StartWatchdog() {
    static std::atomic<std::uint64_t> current{0};
    static bool started = false;
    if (started) return;
    started = true;
    std::thread([] {
        long seen = -1;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(30));
            long now = Progress.load();
            if (now == seen) {
                std::fprintf(stderr, "fuzz: no key wait for 30 s at key %ld; hung\n", now);
                std::abort();
            }
            seen = now;
        }
    }).detach();
}

// The screen as text for a failure's report.
std::string ScreenText(const ScreenBuffer& screen) {
    std::string text;
    for (int row = 1; row <= kScreenRows; ++row) {
        text += "  |";
        for (int col = 1; col <= kScreenColumns; ++col) {
            std::uint8_t ch = screen.At(row, col).ch;
            text += ch >= 32 && ch < 127 ? static_cast<char>(ch) : ch == 205 ? '=' : '.';
        }
        text += "|\n";
    }
    return text;
}

class FuzzStream {
  public:
    FuzzStream(std::uint64_t seed, int items, long keys)
        : seed_(seed), keysLeft_(keys), source_(seed), items_(items) {}

    // Runs the stream to its end; returns what went wrong, or nothing.
    std::string Run() {
        WriteBytes(std::string(kDataFileName), BytesOf(MakeInventory(items_)));
        records_ = items_;
        machine_.AddStep(Probe([this](HeadlessMachine& m) { Wait(m); }));
        // Quitting ends a run; the stream goes on in a new one, as a user
        // starting the program again would.
        while (failure_.empty() && keysLeft_ > 0) {
            ResetInventoryState();
            if (std::error_code error = OpenDataFile()) return "cannot open: " + error.message();
            StartOptions options;
            options.helpPlaces = {std::filesystem::path(TROVIAN_SOURCE_DIR) / "Trovian.Hlp"};
            try {
                RunTrovian(machine_, options);
            } catch (const ScriptEnded&) {
                break;
            } catch (const std::exception& error) {
                return std::string("exception: ") + error.what();
            }
            Fail(CheckDataFile(kDataFileName, Inventory.ItemCount));
        }
        if (failure_.empty()) Fail(CheckDataFile(kDataFileName, Inventory.ItemCount));
        ResetInventoryState();
        return failure_;
    }

  private:
    void Fail(const std::string& wrong) {
        if (wrong.empty() || !failure_.empty()) return;
        failure_ = wrong + "\n" + ScreenText(machine_.Screen()) + "\n  after key " +
                   std::to_string(keyNumber_) + " of seed " + std::to_string(seed_) +
                   "; the last keys:" + recent_ +
                   "\n  replay: TROVIAN_FUZZ_SEED=" + std::to_string(seed_) + " fuzz_test";
    }

    // At every key wait: check, then hand over the next key.
    void Wait(HeadlessMachine& m) {
        ++Progress;
        Check(m);
        if (!failure_.empty() || keysLeft_ <= 0) return;  // ends the script
        for (int n = source_.Burst(); n > 0; --n)
            m.TypeAhead(source_.Next());
        KeyEvent key = source_.Next();
        Remember(key);
        --keysLeft_;
        ++keyNumber_;
        m.AddStep(key);
        m.AddStep(Probe([this](HeadlessMachine& next) { Wait(next); }));
    }

    void Check(HeadlessMachine& m) {
        Fail(CheckScreen(m.Screen()));
        const CursorState& cursor = m.Cursor();
        if (cursor.visible && (cursor.row < 1 || cursor.row > kScreenRows || cursor.col < 1 ||
                               cursor.col > kScreenColumns))
            Fail("cursor outside the screen");
        std::error_code error;
        auto size = std::filesystem::file_size(kDataFileName, error);
        if (error) return Fail("data file gone: " + error.message());
        if (static_cast<long>(size) != Inventory.ItemCount * long{InventoryRecord::Size})
            return Fail("data file of " + std::to_string(size) + " bytes, ItemCount " +
                        std::to_string(Inventory.ItemCount));
        // The records themselves only when the file was written to.
        int changes = 0;
        for (auto call : {FaultyFileSystem::Call::Write, FaultyFileSystem::Call::Rename,
                          FaultyFileSystem::Call::Truncate, FaultyFileSystem::Call::Unlink})
            changes += files_.Calls(call);
        if (changes == changes_) return;
        changes_ = changes;
        Fail(CheckDataFile(kDataFileName, Inventory.ItemCount));
        // One operation adds or removes one record at most: none vanish.
        if (std::abs(Inventory.ItemCount - records_) > 1)
            Fail(std::to_string(records_) + " records became " +
                 std::to_string(Inventory.ItemCount));
        records_ = Inventory.ItemCount;
    }

    void Remember(const KeyEvent& key) {
        char text[24];
        std::snprintf(text, sizeof text, " %s%s%s%s%d", key.shift ? "S-" : "", key.ctrl ? "C-" : "",
                      key.alt ? "A-" : "", key.extended ? "x" : "", key.code);
        recent_ += text;
        if (recent_.size() > 160) recent_.erase(0, recent_.find(' ', recent_.size() - 160));
    }

    std::uint64_t seed_;
    long keysLeft_;
    long keyNumber_ = 0;
    KeySource source_;
    int items_;
    int records_ = 0;
    int changes_ = 0;
    std::string recent_;
    std::string failure_;
    CountingFileSystem files_;
    FuzzMachine machine_;
};

class FuzzTest : public ::testing::TestWithParam<int> {};

TEST_P(FuzzTest, NoKeyStreamBreaksTheFileOrTheScreen) {
    StartWatchdog();
    int sizeIndex = GetParam();
    long replay = EnvNumber("TROVIAN_FUZZ_SEED", -1);
    if (replay >= 0 && replay % kSizeCount != sizeIndex) GTEST_SKIP() << "another stream";
    long keys = EnvNumber("TROVIAN_FUZZ_KEYS", kDefaultKeys);
    long streams = replay >= 0 ? 1 : std::max(1L, keys / kStreamKeys / kSizeCount);
    long fuzzed = 0;
    for (long n = 0; n < streams; ++n) {
        std::uint64_t seed = replay >= 0 ? replay : n * kSizeCount + sizeIndex;
        int items = kInventorySizes[seed % kSizeCount];
        std::fprintf(stderr, "fuzz: seed %llu over %d items\n",
                     static_cast<unsigned long long>(seed), items);
        TempDir dir;
        long before = Progress;
        std::string failure = FuzzStream(seed, items, kStreamKeys).Run();
        fuzzed += Progress - before;
        ASSERT_EQ(failure, "") << "over " << items << " items";
    }
    RecordProperty("KeyWaits", std::to_string(fuzzed));
}

INSTANTIATE_TEST_SUITE_P(Inventories, FuzzTest, ::testing::Range(0, kSizeCount),
                         [](const auto& info) {
                             return "Items" + std::to_string(kInventorySizes[info.param]);
                         });

}  // namespace
}  // namespace trovian::testing
