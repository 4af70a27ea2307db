// The real program on a file system of another kind: exFAT, mounted through
// FUSE, with no hard links, no exchange of two names, names whose case does
// not count and no permissions. Skipped, with the reason, where it cannot
// be mounted; the same cases run everywhere through the file-system seam in
// the undo, kill and fault tests.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "data/data_file.h"
#include "e2e/mounted_file_system.h"
#include "e2e/pty_session.h"
#include "e2e/tmux_session.h"
#include "support/invariants.h"
#include "support/operations.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = TROVIAN_EXECUTABLE;
const std::string kOneRowCsv =
    "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,Description\r\n"
    "Cash,b,m,s,n,d,1,x\r\n";

class ExfatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        exfat.emplace(dir.Path());
        if (!exfat->Mounted()) GTEST_SKIP() << "no exFAT here: " << exfat->WhyNot();
        std::ofstream(dir.Path() / "one.csv") << kOneRowCsv;
    }
    CommandResult Trovian(const std::vector<std::string>& arguments, const fs::path& where) const {
        std::vector<std::string> argv = {kProgram};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunCommand(argv, where);
    }
    std::string Csv() const { return (dir.Path() / "one.csv").string(); }

    TempDir dir;
    std::optional<MountedExfat> exfat;  // unmounted before the folder goes
    void TearDown() override { exfat.reset(); }
};

// Every change keeps its backup by copy, and undo trades the two files
// through a flushed copy, back and forth.
TEST_F(ExfatTest, ChangesAndUndoWork) {
    const fs::path store = exfat->Path();
    const std::vector<unsigned char> before = BytesOf(MakeInventory(3));
    WriteBytes(store / "Trovian.Dat", before);
    CommandResult import = Trovian({"import", Csv()}, store);
    ASSERT_EQ(import.status, 0) << import.output;
    const std::vector<unsigned char> after = ReadBytes(store / "Trovian.Dat");
    ASSERT_EQ(after.size(), before.size() + InventoryRecord::Size);
    EXPECT_EQ(ReadBytes(store / "Trovian.Bak"), before);
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time == 0 ? "undo" : "undo again");
        CommandResult undo = Trovian({"undo"}, store);
        ASSERT_EQ(undo.status, 0) << undo.output;
        EXPECT_EQ(ReadBytes(store / "Trovian.Dat"), time == 0 ? before : after);
        EXPECT_EQ(ReadBytes(store / "Trovian.Bak"), time == 0 ? after : before);
    }
    for (const char* left : {"Backup.Tmp", "Backup.Old", "Backup.New", "Temp.Dat"})
        EXPECT_FALSE(fs::exists(store / left)) << left;
    CommandResult check = Trovian({"check"}, store);
    EXPECT_EQ(check.status, 0) << check.output;
}

// A data file whose real name is one of the backup's, in another case: the
// file system takes it for that name, so no change may touch it.
TEST_F(ExfatTest, ADataFileNamedAsTheBackupInAnotherCaseIsNotChanged) {
    for (const char* name : {"backup.tmp", "BACKUP.OLD", "trovian.bak", "Backup.new"}) {
        SCOPED_TRACE(name);
        // A folder each: FUSE keeps what it knew of a name in another case.
        const fs::path store = exfat->Path() / ("store-" + std::string(name));
        fs::create_directory(store);
        const std::vector<unsigned char> before = BytesOf(MakeInventory(3));
        const std::vector<unsigned char> earlier = BytesOf(MakeInventory(1));
        WriteBytes(store / name, before);
        if (std::string_view(name) != "trovian.bak") WriteBytes(store / "Trovian.Bak", earlier);
        const fs::path home = dir.Path() / "home";
        fs::remove_all(home);
        fs::create_directory(home);
        fs::create_symlink(store / name, home / "Trovian.Dat");
        for (const char* command : {"import", "undo"}) {
            CommandResult result = command == std::string_view("import")
                                       ? Trovian({"import", Csv()}, home)
                                       : Trovian({"undo"}, home);
            EXPECT_EQ(result.status, 1) << command << ": " << result.output;
            EXPECT_NE(result.output.find("the backup's own name"), std::string::npos)
                << command << ": " << result.output;
            EXPECT_EQ(ReadBytes(store / name), before) << command;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(store), fs::directory_iterator()),
                  std::string_view(name) == "trovian.bak" ? 1 : 2);
    }
}

// Every mode reads 0777 here: a stopped rebuild's scratch file is known by
// the marker after its records, removed by the next rebuild and its name
// used again, however many stops came before.
TEST_F(ExfatTest, AStoppedRebuildsScratchFileIsRemoved) {
    const fs::path store = exfat->Path();
    WriteBytes(store / "Trovian.Dat", BytesOf(MakeInventory(3)));
    for (int stop = 0; stop < 10; ++stop) {
        SCOPED_TRACE("stop " + std::to_string(stop + 1));
        std::vector<unsigned char> left = BytesOf(MakeInventory(2));
        left.insert(left.end(), kScratchMarker.begin(), kScratchMarker.end());
        WriteBytes(store / "Temp.Dat", left);
        CommandResult import = Trovian({"import", "--duplicates", Csv()}, store);
        ASSERT_EQ(import.status, 0) << import.output;
        EXPECT_FALSE(fs::exists(store / "Temp.Dat"));
        EXPECT_FALSE(fs::exists(store / "Temp2.Dat"));
    }
    EXPECT_EQ(ReadBytes(store / "Trovian.Dat").size(), 13 * InventoryRecord::Size);
}

// The real program killed with SIGKILL at random moments of a deletion from
// 998 items (room left for the import after it): the file is the old inventory or the new, and the
// next import (a start, then a rebuild of its own) goes through and leaves nothing behind that
// check would name.
TEST_F(ExfatTest, AKillAtAnyMomentOfADeletionLeavesWholeFiles) {
    const fs::path store = exfat->Path();
    const std::vector<InventoryRecord> items = MakeInventory(998);
    const std::vector<unsigned char> earlier = BytesOf(MakeInventory(1));
    const char* runsText = std::getenv("TROVIAN_KILL_RUNS");
    const int runs = runsText ? std::atoi(runsText) : 6;
    std::mt19937 rng(static_cast<unsigned>(runs));
    const std::string term = "xterm-256color";
    const std::vector<std::string> lead = {"x", "\r", "\r", "\r", Capability(term, "kf8")};
    int unmarked = 0;  // the documented gap: a kill in the last calls before the rename
    // Also documented: FUSE may keep only the pages it was given of a killed
    // program's unflushed writes, the marker among those lost.
    int cut = 0;
    int kept = 0;  // kills that left the old inventory
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        for (const fs::directory_entry& entry : fs::directory_iterator(store))
            fs::remove_all(entry.path());
        WriteBytes(store / "Trovian.Dat", BytesOf(items));
        WriteBytes(store / "Trovian.Bak", earlier);
        {
            PtySession pty(store, kProgram, term);
            ASSERT_TRUE(pty.WaitFor("Title Page")) << pty.Output();
            for (const std::string& key : lead) {
                ASSERT_TRUE(pty.WaitIdle());
                pty.Send(key);
            }
            ASSERT_TRUE(pty.WaitIdle());
            const int delayUs = std::uniform_int_distribution(0, 30000)(rng);
            pty.Send("y");
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            kill(pty.Pid(), SIGKILL);
            pty.WaitExit();
        }
        const std::vector<unsigned char> after = ReadBytes(store / "Trovian.Dat");
        const std::string verdict = Judge(items, after, Change::Delete);
        ASSERT_TRUE(verdict == "old" || verdict == "new") << verdict;
        kept += verdict == "old";
        CommandResult import = Trovian({"import", "--duplicates", Csv()}, store);
        ASSERT_EQ(import.status, 0) << import.output;
        CommandResult check = Trovian({"check"}, store);
        EXPECT_EQ(check.status, 0) << check.output;
        std::string named = check.output;
        const std::string gap =
            "Temp.Dat: a file by the scratch file's name that is not a stopped rebuild's";
        if (std::size_t at = named.find(gap); at != std::string::npos && verdict == "old") {
            const std::vector<unsigned char> left = ReadBytes(store / "Temp.Dat");
            const bool whole = Judge(items, left, Change::Delete) == "new";
            const std::size_t marked = after.size() - InventoryRecord::Size + kScratchMarker.size();
            if (whole || left.size() < marked) {
                ++(whole ? unmarked : cut);
                named.erase(at, named.find('\n', at) - at + 1);
            }
        }
        EXPECT_EQ(named.find("Backup."), std::string::npos) << check.output;
        EXPECT_EQ(named.find("Temp"), std::string::npos) << check.output;
    }
    std::printf(
        "exFAT: %d kills, %d left the old inventory, %d in the last calls before the "
        "rename, %d scratch files cut short\n",
        runs, kept, unmarked, cut);
}

}  // namespace
}  // namespace trovian::testing
