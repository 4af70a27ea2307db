// A program killed while adding, modifying or deleting: the file always
// holds the old inventory or the new one, never less, never a half record,
// and the backup, where there is one, a whole earlier inventory.
// First at every file call of each operation, as a kill just before that
// call would leave the file; then the real executable killed with SIGKILL
// at random moments, over a file of 998 or 999 records.
//
// More kills: TROVIAN_KILL_RUNS=<per operation> build/test/tests/kill_test
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "data/data_file.h"
#include "data/extras_store.h"
#include "data/inventory_backup.h"
#include "data/inventory_extras.h"
#include "data/item_key.h"
#include "e2e/pty_session.h"
#include "support/faulty_file_system.h"
#include "support/invariants.h"
#include "support/next_start.h"
#include "support/operations.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

const std::string kProgram = TROVIAN_EXECUTABLE;

using Call = FaultyFileSystem::Call;

// A file's bytes in one read, or nothing when it is not there.
std::optional<std::vector<unsigned char>> WholeFile(std::string_view name) {
    std::ifstream file{std::string(name), std::ios::binary | std::ios::ate};
    if (!file) return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The program writes nothing it keeps in memory: what the files hold just
// before any file call is what a kill at that moment leaves, and the next
// start reads the data file alone.
class KillPointTest : public SessionTest {
  protected:
    // The backup of some change before, unlike the inventory of any operation.
    const std::vector<unsigned char> earlier = BytesOf({MakeItem("Cash", "Earlier", 1)});
};

// The file systems the kill points run on: with hard links and the exchange
// of two names (ext4, tmpfs), with links but no exchange (NFS), with
// neither (FAT, exFAT).
struct FileSystemKind {
    const char* name;
    bool exchange;
    bool hardLinks;
};
constexpr FileSystemKind kFileSystemKinds[] = {
    {"links and exchange", true, true},
    {"no exchange", false, true},
    {"no exchange, no hard links", false, false},
};

TEST_F(KillPointTest, EveryFileCallOfEachOperation) {
    int points = 0;
    int starts = 0;
    for (const FileSystemKind& kind : kFileSystemKinds) {
        for (const Operation& operation : Operations()) {
            SCOPED_TRACE(std::string(kind.name) + ", " + operation.name);
            // The inventory as large as the program lets it grow.
            int count = operation.items == 1 ? 1 : operation.change == Change::Add ? 998 : 999;
            const std::vector<InventoryRecord> items = MakeInventory(count);
            WriteItems(items);
            WriteBytes(std::string(kBackupFileName), earlier);
            FaultyFileSystem files;
            if (!kind.exchange) files.Lack(Call::Exchange, EINVAL);
            if (!kind.hardLinks) files.Lack(Call::Link, EPERM);
            bool armed = false;
            int calls = 0;
            std::string failure;
            // The next start finishes or rolls back what the stop interrupted:
            // then the data file is the old inventory or the new, and the backup
            // is there, the one before or the old inventory.
            std::string namesJudged;
            auto judgeNextStart = [&] {
                std::optional<std::vector<unsigned char>> bytes = WholeFile(kDataFileName);
                std::string verdict =
                    bytes ? Judge(items, *bytes, operation.change) : "no data file";
                if (verdict != "old" && verdict != "new") return verdict;
                std::optional<std::vector<unsigned char>> backup = WholeFile(kBackupFileName);
                if (!backup) return std::string("no backup");
                if (*backup != earlier && *backup != BytesOf(items))
                    return std::string("a backup of neither earlier state");
                return std::string();
            };
            // The file changes seldom: a verdict holds until it does.
            std::vector<unsigned char> judged;
            std::string verdict;
            auto look = [&](const char* where) {
                std::optional<std::vector<unsigned char>> bytes = WholeFile(kDataFileName);
                if (!bytes) {
                    verdict = "no data file";
                } else if (verdict.empty() || *bytes != judged) {
                    verdict = Judge(items, *bytes, operation.change);
                    judged = std::move(*bytes);
                }
                if (verdict != "old" && verdict != "new" && failure.empty())
                    failure = verdict + " " + where + " call " + std::to_string(calls);
                // The backup, where there is one, is the one before or the old inventory.
                std::optional<std::vector<unsigned char>> backup = WholeFile(kBackupFileName);
                if (backup && *backup != earlier &&
                    Judge(items, *backup, operation.change) != "old" && failure.empty())
                    failure = "a backup of neither earlier state " + std::string(where) + " call " +
                              std::to_string(calls);
                if (const std::string names = NamesNow(); names != namesJudged && failure.empty()) {
                    namesJudged = names;
                    ++starts;
                    if (std::string wrong = AtTheNextStart(judgeNextStart); !wrong.empty())
                        failure = wrong + " at the next start, " + std::string(where) + " call " +
                                  std::to_string(calls);
                }
                ++points;
            };
            // Reads change nothing on disk: they need no look of their own.
            files.before = [&](Call call, const char*) {
                if (!armed) return;
                ++calls;
                if (call != Call::Read) look("before");
            };
            Run(Keys(operation.lead, Probe([&](HeadlessMachine&) { armed = true; }), operation.last,
                     Probe([&](HeadlessMachine&) {
                         armed = false;
                         look("after the last");
                     })));
            EXPECT_EQ(failure, "");
            EXPECT_EQ(Judge(items, DataBytes(), operation.change), "new");
            EXPECT_EQ(WholeFile(kBackupFileName), BytesOf(items));
            EXPECT_GT(calls, 0);
        }
    }
    std::printf("kill points: %d, %d of them also started again\n", points, starts);
}

const std::string kTerm = "xterm-256color";

struct KillOperation {
    const char* name;
    int items;
    Change change;
    int windowMs;  // kills are spread over this time after the last key
};

const KillOperation kOperations[] = {
    {"Adding", 998, Change::Add, 1},
    {"Modifying", 999, Change::Modify, 1},
    {"Deleting", 999, Change::Delete, 15},
};

// The keys up to the operation's last one, each sent when the program waits.
std::vector<std::string> Lead(Change change) {
    const std::string down = Capability(kTerm, "kcud1");
    const std::string up = Capability(kTerm, "kcuu1");
    // All items, sorted by category: the first one on screen.
    const std::vector<std::string> browse = {"x", "\r", "\r", "\r"};
    std::vector<std::string> keys;
    switch (change) {
        case Change::Add:
            keys = {"x", down, "\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r", "killed"};
            break;
        case Change::Modify:
            keys = browse;
            keys.insert(keys.end(), {Capability(kTerm, "kf4"), up, up, "\r", "25000"});
            break;
        case Change::Delete:
            keys = browse;
            keys.push_back(Capability(kTerm, "kf8"));
            break;
    }
    return keys;
}

std::string LastKey(Change change) {
    return change == Change::Delete ? "y" : "\r";
}

// From the title page, each key of the change's lead sent as the program
// waits: false where it never waits.
bool ReadyForLastKey(PtySession& pty, Change change) {
    if (!pty.WaitFor("Title Page")) return false;
    for (const std::string& key : Lead(change)) {
        if (!pty.WaitIdle()) return false;
        pty.Send(key);
    }
    return pty.WaitIdle();
}

// The program in the folder led to the operation and killed a random delay
// within its window after the last key; the first run (run 0) is killed only
// once the program waits again, so the operation is done.
void RunAndKill(const std::filesystem::path& folder, const KillOperation& operation,
                std::mt19937& rng, int run, int& delayUs) {
    PtySession pty(folder, kProgram, kTerm);
    ASSERT_TRUE(ReadyForLastKey(pty, operation.change)) << pty.Output();
    delayUs = std::uniform_int_distribution(0, operation.windowMs * 1000)(rng);
    pty.Send(LastKey(operation.change));
    if (run == 0) {
        ASSERT_TRUE(pty.WaitIdle());
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    }
    kill(pty.Pid(), SIGKILL);
    pty.WaitExit();
}

class KillTest : public ::testing::TestWithParam<KillOperation> {};

TEST_P(KillTest, AKillLeavesTheOldInventoryOrTheNew) {
    const KillOperation& operation = GetParam();
    const std::vector<InventoryRecord> items = MakeInventory(operation.items);
    const char* runsText = std::getenv("TROVIAN_KILL_RUNS");
    int runs = runsText ? std::atoi(runsText) : 6;
    std::mt19937 rng(static_cast<unsigned>(operation.items) + static_cast<unsigned>(runs));
    int outcomes[2] = {0, 0};
    // The first run is not killed: the operation must then be done.
    for (int run = 0; run <= runs; ++run) {
        TempDir dir;
        WriteBytes(dir.Path() / "Trovian.Dat", BytesOf(items));
        const std::vector<unsigned char> earlier = BytesOf(MakeInventory(1));
        WriteBytes(dir.Path() / "Trovian.Bak", earlier);
        int delayUs = 0;
        ASSERT_NO_FATAL_FAILURE(RunAndKill(dir.Path(), operation, rng, run, delayUs));
        std::string verdict = Judge(items, ReadBytes(dir.Path() / "Trovian.Dat"), operation.change);
        if (run == 0) {
            ASSERT_EQ(verdict, "new") << "the operation itself";
            continue;
        }
        ASSERT_TRUE(verdict == "old" || verdict == "new")
            << verdict << ", killed " << delayUs << " us after the last key";
        const std::vector<unsigned char> backup = ReadBytes(dir.Path() / "Trovian.Bak");
        ASSERT_TRUE(backup == earlier || backup == BytesOf(items))
            << "a backup of neither earlier state, killed " << delayUs << " us after the last key";
        ++outcomes[verdict == "new"];
    }
    std::printf("%s: %d kills, %d left the old inventory, %d the new\n", operation.name, runs,
                outcomes[0], outcomes[1]);
}

INSTANTIATE_TEST_SUITE_P(Operations, KillTest, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

// Asked to stop (SIGTERM, SIGHUP) at random moments of a rebuild of 999
// records: the program leaves in order, with the old inventory or the new
// and no scratch file behind.
TEST(StopDuringRebuildTest, AStopLeavesNoScratchFile) {
    const std::vector<InventoryRecord> items = MakeInventory(999);
    const char* runsText = std::getenv("TROVIAN_KILL_RUNS");
    int runs = runsText ? std::atoi(runsText) : 6;
    std::mt19937 rng(static_cast<unsigned>(runs));
    for (int run = 0; run < runs; ++run) {
        const int signal = run % 2 == 0 ? SIGTERM : SIGHUP;
        TempDir dir;
        WriteBytes(dir.Path() / "Trovian.Dat", BytesOf(items));
        PtySession pty(dir.Path(), kProgram, kTerm);
        ASSERT_TRUE(ReadyForLastKey(pty, Change::Delete)) << pty.Output();
        int delayUs = std::uniform_int_distribution(0, 15000)(rng);
        pty.Send(LastKey(Change::Delete));
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        kill(pty.Pid(), signal);
        pty.WaitExit();
        const std::string when = std::to_string(delayUs) + " us after the last key";
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / kTempFileName)) << when;
        std::string verdict = Judge(items, ReadBytes(dir.Path() / "Trovian.Dat"), Change::Delete);
        EXPECT_TRUE(verdict == "old" || verdict == "new") << verdict << ", " << when;
    }
}

// Every item with extras, each room naming its item's place in items.
void GiveEveryItemARoom(const std::vector<InventoryRecord>& items) {
    ExtrasStore store;
    ASSERT_FALSE(store.Open(true));
    // The set-up needs no flush per item.
    ASSERT_FALSE(store.Database().Execute("PRAGMA synchronous=OFF"));
    const std::vector<ItemKey> keys = KeysOf(items);
    for (std::size_t i = 0; i < items.size(); ++i) {
        ItemExtras extras;
        extras.room = "Room " + std::to_string(i);
        ASSERT_FALSE(store.WriteExtras(keys[i], items[i], extras));
    }
}

// What the next program finds in the folder: "" when every record has the
// room of the item it is (an unchanged record by its bytes, the changed one
// as the one item missing), with nothing orphaned or pending.
std::string WrongRooms(const std::vector<InventoryRecord>& items) {
    std::vector<InventoryRecord> records;
    if (std::string failed = RecordsAtOpening(records); !failed.empty()) return failed;
    ExtrasStore store;
    InventoryExtras matched;
    if (store.Open(false) || MatchExtras(store, records, matched)) return "no extras";
    bool pending = false;
    if (store.HasPending(pending) || pending) return "a change still pending";
    if (!matched.orphans.empty()) return std::to_string(matched.orphans.size()) + " orphans";
    std::map<InventoryRecord::Bytes, std::size_t> placeOf;
    for (std::size_t i = 0; i < items.size(); ++i)
        placeOf[items[i].AllBytes()] = i;
    std::set<std::size_t> missing;
    for (std::size_t i = 0; i < items.size(); ++i)
        missing.insert(i);
    for (const InventoryRecord& record : records)
        missing.erase(placeOf.contains(record.AllBytes()) ? placeOf[record.AllBytes()]
                                                          : items.size());
    for (std::size_t n = 0; n < records.size(); ++n) {
        auto found = placeOf.find(records[n].AllBytes());
        std::size_t place = found != placeOf.end() ? found->second
                            : missing.size() == 1  ? *missing.begin()
                                                   : items.size();
        const StoredItem* item = matched.ForRecord(static_cast<int>(n) + 1);
        const std::string expected = "Room " + std::to_string(place);
        if (item == nullptr || item->extras.room != expected)
            return "record " + std::to_string(n + 1) + " has " +
                   (item ? item->extras.room : std::string("none")) + ", not " + expected;
    }
    return "";
}

// The real program killed at random moments of a change to an item with
// extras, or of a deletion among items with extras: the next program finds
// every item with its own extras.
class KillWithExtrasTest : public ::testing::TestWithParam<KillOperation> {};

TEST_P(KillWithExtrasTest, AKillLeavesEveryItemWithItsOwnExtras) {
    const KillOperation& operation = GetParam();
    const std::vector<InventoryRecord> items = MakeInventory(operation.items);
    const char* runsText = std::getenv("TROVIAN_KILL_RUNS");
    int runs = runsText ? std::atoi(runsText) : 6;
    std::mt19937 rng(static_cast<unsigned>(operation.items) + static_cast<unsigned>(runs) + 1);
    int outcomes[2] = {0, 0};
    for (int run = 0; run <= runs; ++run) {
        TempDir dir;
        WriteBytes(dir.Path() / "Trovian.Dat", BytesOf(items));
        GiveEveryItemARoom(items);
        int delayUs = 0;
        ASSERT_NO_FATAL_FAILURE(RunAndKill(dir.Path(), operation, rng, run, delayUs));
        const std::string verdict = Judge(items, ReadBytes("Trovian.Dat"), operation.change);
        if (run == 0) {
            ASSERT_EQ(verdict, "new") << "the operation itself";
        }
        ASSERT_TRUE(verdict == "old" || verdict == "new") << verdict;
        EXPECT_EQ(WrongRooms(items), "")
            << verdict << ", killed " << delayUs << " us after the last key";
        if (run > 0) ++outcomes[verdict == "new"];
    }
    std::printf("%s with extras: %d kills, %d left the old inventory, %d the new\n", operation.name,
                runs, outcomes[0], outcomes[1]);
}

// The database's flushes come first: the windows are the longer.
const KillOperation kExtrasOperations[] = {
    {"Modifying", 999, Change::Modify, 400},
    {"Deleting", 999, Change::Delete, 400},
};

INSTANTIATE_TEST_SUITE_P(Operations, KillWithExtrasTest, ::testing::ValuesIn(kExtrasOperations),
                         [](const auto& info) { return std::string(info.param.name); });

// Any other signal that ends the program, sent while "Stand by..." shows
// over a rebuild of a long file made elsewhere: the terminal handler gives
// the terminal back, the data layer's removes the scratch file, and the
// signal ends the program as itself.
TEST(StopDuringRebuildTest, AnEndingSignalLeavesNoScratchFile) {
    const std::vector<InventoryRecord> items = MakeInventory(30000);
    for (int signal : {SIGQUIT, SIGUSR1, SIGALRM, SIGABRT, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        WriteBytes(dir.Path() / "Trovian.Dat", BytesOf(items));
        PtySession pty(dir.Path(), kProgram, kTerm);
        ASSERT_TRUE(ReadyForLastKey(pty, Change::Delete)) << pty.Output();
        pty.Send(LastKey(Change::Delete));
        ASSERT_TRUE(pty.WaitFor("Stand by")) << pty.Output();
        const bool building = std::filesystem::exists(dir.Path() / kTempFileName);
        kill(pty.Pid(), signal);
        std::optional<int> status = pty.WaitExit();
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / kTempFileName))
            << (building ? "the rebuild's scratch file is left" : "");
        std::string verdict = Judge(items, ReadBytes(dir.Path() / "Trovian.Dat"), Change::Delete);
        EXPECT_TRUE(verdict == "old" || verdict == "new") << verdict;
        if (signal != SIGINT) {
            EXPECT_EQ(status, 128 + signal);
        }
    }
}

}  // namespace
}  // namespace trovian::testing
