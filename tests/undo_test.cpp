// Trovian.Bak and trovian undo: each change keeps the inventory before it,
// an undo brings that back byte for byte, a second undo the change again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "commands/tool_commands.h"
#include "data/data_file.h"
#include "data/exit_status.h"
#include "data/inventory_backup.h"
#include "e2e/pty_session.h"
#include "e2e/tmux_session.h"
#include "exchange/import_command.h"
#include "support/faulty_file_system.h"
#include "support/invariants.h"
#include "support/next_start.h"
#include "support/operations.h"
#include "support/session.h"
#include "ui/screen.h"

namespace trovian::testing {
namespace {

namespace fs = std::filesystem;
using Call = FaultyFileSystem::Call;

const std::string kData(kDataFileName);
const std::string kBackup(kBackupFileName);
// An import of one item.
const std::string kOneRowCsv =
    "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,Description\r\n"
    "Cash,b,m,s,n,d,1,x\r\n";

class UndoTest : public SessionTest {
  protected:
    int Undo() {
        err.str("");
        return UndoCommand(err);
    }
    std::ostringstream out, err;
};

TEST_F(UndoTest, EachChangeIsTakenBackAndMadeAgain) {
    for (const Operation& operation : Operations()) {
        SCOPED_TRACE(operation.name);
        fs::remove(kBackup);
        const std::vector<unsigned char> before = BytesOf(MakeInventory(operation.items));
        WriteBytes(kData, before);
        fs::permissions(kData, fs::perms::owner_read | fs::perms::owner_write);
        Run(Keys(operation.lead, operation.last));
        const std::vector<unsigned char> after = DataBytes();
        ASSERT_NE(after, before);
        EXPECT_EQ(ReadBytes(kBackup), before);
        EXPECT_EQ(fs::status(kBackup).permissions(), fs::status(kData).permissions())
            << "a private inventory has a private backup";
        ASSERT_EQ(Undo(), kToolDone) << err.str();
        EXPECT_EQ(DataBytes(), before);
        EXPECT_EQ(ReadBytes(kBackup), after);
        ASSERT_EQ(Undo(), kToolDone) << err.str();
        EXPECT_EQ(DataBytes(), after);
        EXPECT_EQ(ReadBytes(kBackup), before);
        EXPECT_FALSE(fs::exists("Backup.Tmp")) << "nothing left beside them";
    }
}

TEST_F(UndoTest, AnImportIsTakenBack) {
    const std::vector<unsigned char> before = BytesOf(MakeInventory(3));
    WriteBytes(kData, before);
    std::ofstream("more.csv") << kOneRowCsv;
    ASSERT_EQ(ImportCommand("more.csv", err), kToolDone) << err.str();
    const std::vector<unsigned char> after = DataBytes();
    ASSERT_EQ(Undo(), kToolDone) << err.str();
    EXPECT_EQ(DataBytes(), before);
    EXPECT_EQ(err.str(),
              "Trovian.Dat: 4 items before the undo, 3 items after\n- Cash, b, n, 1.00\n");
    ASSERT_EQ(Undo(), kToolDone) << err.str();
    EXPECT_EQ(DataBytes(), after);
}

TEST_F(UndoTest, TellsTheCountsAndTheItemsThatDiffer) {
    const std::vector<InventoryRecord> items = MakeInventory(12);
    const InventoryRecord drill = MakeItem("Tools", "Drill", 25);
    const InventoryRecord changed = MakeItem("Tools", "Drill", 30);
    const struct {
        const char* name;
        std::vector<InventoryRecord> now, earlier;
        std::string told;
    } cases[] = {
        {"a deletion",
         {drill},
         {drill, changed},
         "Trovian.Dat: 1 item before the undo, 2 items after\n+ Tools, Drill, Drill item, 30.00\n"},
        {"a change",
         {changed},
         {drill},
         "Trovian.Dat: 1 item before the undo, 1 item after\n+ Tools, Drill, Drill item, 25.00\n"
         "- Tools, Drill, Drill item, 30.00\n"},
        {"one of two alike",
         {drill, drill},
         {drill},
         "Trovian.Dat: 2 items before the undo, 1 item after\n- Tools, Drill, Drill item, 25.00\n"},
        {"nothing differs",
         {drill},
         {drill},
         "Trovian.Dat: 1 item before the undo, 1 item after\n"},
        {"an import of twelve", items, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kData, BytesOf(c.now));
        WriteBytes(kBackup, BytesOf(c.earlier));
        ASSERT_EQ(Undo(), kToolDone) << err.str();
        if (!c.told.empty()) {
            EXPECT_EQ(err.str(), c.told);
            continue;
        }
        // Ten lines, then the rest counted.
        std::istringstream lines(err.str());
        std::vector<std::string> told;
        for (std::string line; std::getline(lines, line);)
            told.push_back(line);
        ASSERT_EQ(told.size(), 12u) << err.str();
        EXPECT_EQ(told[0], "Trovian.Dat: 12 items before the undo, 0 items after");
        EXPECT_EQ(told[1].substr(0, 2), "- ");
        EXPECT_EQ(told[11], "and 2 more");
    }
}

TEST_F(UndoTest, TheLastItemComesBackWhenTheEmptyFileIsGone) {
    // A deletion of the only item leaves an empty file, removed at the exit.
    const std::vector<unsigned char> earlier = BytesOf({MakeItem("Tools", "Drill", 25)});
    WriteBytes(kBackup, earlier);
    ASSERT_FALSE(fs::exists(kData));
    ASSERT_EQ(Undo(), kToolDone) << err.str();
    EXPECT_EQ(
        err.str(),
        "Trovian.Dat: 0 items before the undo, 1 item after\n+ Tools, Drill, Drill item, 25.00\n");
    EXPECT_EQ(DataBytes(), earlier);
    EXPECT_EQ(ReadBytes(kBackup), std::vector<unsigned char>{});
    ASSERT_EQ(Undo(), kToolDone) << err.str();
    EXPECT_EQ(DataBytes(), std::vector<unsigned char>{});
}

// A stop just before any file call of an import or of an undo leaves the
// data file the old inventory or the new one, whole, and the backup, where
// there is one, a whole earlier inventory.
TEST_F(UndoTest, AStopAtAnyCallLeavesWholeFiles) {
    const std::vector<unsigned char> earlier = BytesOf({MakeItem("Cash", "Earlier", 1)});
    const std::vector<unsigned char> old = BytesOf(MakeInventory(998));
    std::ofstream("one.csv") << kOneRowCsv;
    const struct {
        const char* name;
        bool exchange;   // whether the file system trades two names in one step
        bool hardLinks;  // whether it has hard links
        bool undo;       // an undo, else an import
    } actions[] = {
        {"import", true, true, false},
        {"import without the exchange", false, true, false},
        {"import without exchange or hard links", false, false, false},
        {"undo", true, true, true},
        {"undo through the scratch name", false, true, true},
        {"undo through a copy", false, false, true},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.name);
        auto run = [&] { return action.undo ? Undo() : ImportCommand("one.csv", err); };
        // Once undisturbed, for the new inventory.
        WriteBytes(kData, old);
        WriteBytes(kBackup, earlier);
        ASSERT_EQ(run(), kToolDone) << err.str();
        const std::vector<unsigned char> after = DataBytes();
        ASSERT_NE(after, old);

        WriteBytes(kData, old);
        WriteBytes(kBackup, earlier);
        std::string failure;
        int calls = 0;
        // What the next start makes of a stop now: the change made or not,
        // and the backup the state before it. An import may leave the old
        // inventory as its own backup; an undo takes nothing away.
        auto judgeNextStart = [&]() -> std::string {
            const std::vector<unsigned char> data = ReadBytes(kData);
            if (!fs::exists(kBackup)) return "no backup";
            const std::vector<unsigned char> backup = ReadBytes(kBackup);
            if (data == after && backup == old) return "";
            if (data == old && (backup == earlier || (!action.undo && backup == old))) return "";
            return "the data file and the backup do not belong together";
        };
        std::string namesJudged;
        {
            FaultyFileSystem files;
            if (!action.exchange) files.Lack(Call::Exchange, EINVAL);
            if (!action.hardLinks) files.Lack(Call::Link, EPERM);
            files.before = [&](Call call, const char*) {
                ++calls;
                // Reads change nothing on disk.
                if (call == Call::Read || !failure.empty()) return;
                const std::vector<unsigned char> data = ReadBytes(kData);
                const std::vector<unsigned char> backup = ReadBytes(kBackup);
                if (data != old && data != after)
                    failure =
                        "a data file neither old nor new before call " + std::to_string(calls);
                else if (fs::exists(kBackup) && backup != earlier && backup != old)
                    failure =
                        "a backup of no earlier inventory before call " + std::to_string(calls);
                else if (const std::string names = NamesNow(); names != namesJudged) {
                    namesJudged = names;
                    if (std::string wrong = AtTheNextStart(judgeNextStart); !wrong.empty())
                        failure =
                            wrong + " at the next start, before call " + std::to_string(calls);
                }
            };
            ASSERT_EQ(run(), kToolDone) << err.str();
        }
        EXPECT_EQ(failure, "");
        EXPECT_GT(calls, 0);
        EXPECT_EQ(DataBytes(), after);
        EXPECT_EQ(ReadBytes(kBackup), old);
        for (std::string_view left : {kBackupScratchName, kEarlierBackupName, kBackupCopyName})
            EXPECT_FALSE(fs::exists(left)) << left;
    }
}

TEST_F(UndoTest, RefusesWhatItCannotTakeBack) {
    const std::vector<unsigned char> now = BytesOf(MakeInventory(2));
    std::vector<unsigned char> odd = BytesOf(MakeInventory(1));
    odd.push_back(0);
    const struct {
        const char* name;
        std::function<void()> plant;
        std::string told;
    } cases[] = {
        {"no backup", [] {}, "trovian: nothing to undo\n"},
        {"a part record", [&] { WriteBytes(kBackup, odd); },
         "trovian: Trovian.Bak is 191 bytes, not a whole number of records; see trovian check. "
         "Nothing undone\n"},
        {"a link", [] { fs::create_symlink("elsewhere", kBackup); },
         "trovian: Trovian.Bak is not a regular file; nothing undone\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(kBackup);
        WriteBytes(kData, now);
        c.plant();
        const fs::file_type planted = fs::symlink_status(kBackup).type();
        const std::vector<unsigned char> backup = ReadBytes(kBackup);
        EXPECT_EQ(Undo(), kToolFailed);
        EXPECT_EQ(err.str(), c.told);
        EXPECT_EQ(DataBytes(), now);
        EXPECT_EQ(fs::symlink_status(kBackup).type(), planted);
        EXPECT_EQ(ReadBytes(kBackup), backup);
    }
}

// Undo trades the data file's names: one of the backup's own names would be
// removed, other hard links would keep the undone state.
TEST_F(UndoTest, RefusesADataFileItWouldRemoveOrSplit) {
    const std::vector<unsigned char> now = BytesOf(MakeInventory(2));
    const std::vector<unsigned char> earlier = BytesOf(MakeInventory(1));
    const struct {
        const char* name;
        std::string real;  // the data file's real name
        std::function<void()> plant;
        std::string told;
    } cases[] = {
        {"the data file is store/Backup.Tmp", "store/Backup.Tmp",
         [&] {
             WriteBytes("store/Backup.Tmp", now);
             WriteBytes("store/Trovian.Bak", earlier);
             fs::create_symlink("store/Backup.Tmp", kData);
         },
         "trovian: Trovian.Dat: it has the backup's own name; nothing undone\n"},
        {"a second hard link", kData,
         [&] {
             WriteBytes(kData, now);
             WriteBytes(kBackup, earlier);
             fs::create_hard_link(kData, "store/other.dat");
         },
         "trovian: Trovian.Dat: its hard links would be split; nothing undone\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(kData);
        fs::remove(kBackup);
        fs::remove_all("store");
        fs::create_directory("store");
        c.plant();
        EXPECT_EQ(Undo(), kToolFailed);
        EXPECT_EQ(err.str(), c.told);
        EXPECT_EQ(ReadBytes(c.real), now);
        EXPECT_EQ(ReadBytes(fs::path(c.real).parent_path() / kBackup), earlier);
    }
}

// Two inventories whose files share a folder through links share its
// backup: undo takes back only its own inventory's last change, and names
// both files where the backup is the other's.
TEST(SharedFolderUndoTest, TakesBackOnlyItsOwnInventorysChange) {
    TempDir dir;
    fs::create_directory("x");
    const std::vector<unsigned char> a = BytesOf(MakeInventory(3));
    const std::vector<unsigned char> b = BytesOf(MakeInventory(5));
    WriteBytes("x/a.dat", a);
    WriteBytes("x/b.dat", b);
    for (const char* home : {"first", "second"}) {
        fs::create_directory(home);
        fs::create_symlink(
            dir.Path() / "x" / (home == std::string_view("first") ? "a.dat" : "b.dat"),
            fs::path(home) / "Trovian.Dat");
    }
    std::ofstream("one.csv") << kOneRowCsv;
    const std::string csv = (dir.Path() / "one.csv").string();
    auto trovian = [&](const char* home, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TROVIAN_EXECUTABLE);
        return RunCommand(arguments, dir.Path() / home);
    };
    ASSERT_EQ(trovian("first", {"import", csv}).status, kToolDone);
    CommandResult undo = trovian("second", {"undo"});
    EXPECT_EQ(undo.status, kToolFailed);
    EXPECT_EQ(undo.output,
              "trovian: Trovian.Bak is the backup of a.dat, not of b.dat: another inventory's "
              "backup; nothing undone\n");
    EXPECT_EQ(ReadBytes("x/b.dat"), b);
    EXPECT_EQ(ReadBytes("x/Trovian.Bak"), a);
    undo = trovian("first", {"undo"});
    EXPECT_EQ(undo.status, kToolDone) << undo.output;
    EXPECT_EQ(ReadBytes("x/a.dat"), a);
    // The second's change makes the backup its own.
    ASSERT_EQ(trovian("second", {"import", csv}).status, kToolDone);
    EXPECT_EQ(trovian("first", {"undo"}).status, kToolFailed);
    EXPECT_EQ(trovian("second", {"undo"}).status, kToolDone);
    EXPECT_EQ(ReadBytes("x/b.dat"), b);
    EXPECT_EQ(ReadBytes("x/a.dat"), a);
}

// A folder by the backup's name, with files in it, is nobody's backup to
// move: every change is refused, saying so, and leaves it as it is.
TEST_F(UndoTest, AFolderByTheBackupsNameIsLeftAlone) {
    const std::vector<Operation> operations = Operations();
    const struct {
        const char* name;
        const Operation* operation;  // none: an import
    } changes[] = {
        {"an addition", &operations[0]}, {"a deletion", &operations[2]}, {"an import", nullptr}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        fs::remove_all(kBackup);
        fs::create_directory(kBackup);
        WriteBytes(kBackup + "/x", {'x'});
        const std::vector<unsigned char> before = BytesOf(MakeInventory(12));
        WriteBytes(kData, before);
        std::string told;
        if (change.operation) {
            Run(Keys(change.operation->lead, change.operation->last, SnapRow(kStatusRow, told)));
        } else {
            std::ofstream("more.csv") << kOneRowCsv;
            err.str("");
            EXPECT_EQ(ImportCommand("more.csv", err), kToolFailed);
            told = err.str();
        }
        EXPECT_NE(told.find("Trovian.Bak: not a"), std::string::npos) << told;
        EXPECT_NE(told.find("left alone"), std::string::npos) << told;
        EXPECT_EQ(DataBytes(), before);
        EXPECT_EQ(ReadBytes(kBackup + "/x"), std::vector<unsigned char>{'x'});
        for (std::string_view left : {kBackupScratchName, kEarlierBackupName, kBackupCopyName})
            EXPECT_FALSE(fs::exists(left)) << left;
    }
}

TEST_F(UndoTest, TheBackupIsBesideTheFileALinkLeadsTo) {
    fs::create_directory("real");
    const std::vector<unsigned char> before = BytesOf(MakeInventory(3));
    WriteBytes("real/Trovian.Dat", before);
    fs::create_symlink("real/Trovian.Dat", kData);
    Run(Keys(Operations()[2].lead, Operations()[2].last));  // a deletion
    EXPECT_EQ(ReadBytes("real/Trovian.Bak"), before);
    EXPECT_FALSE(fs::exists(kBackup));
    ASSERT_EQ(Undo(), kToolDone) << err.str();
    EXPECT_TRUE(fs::is_symlink(kData));
    EXPECT_EQ(ReadBytes("real/Trovian.Dat"), before);
}

TEST_F(UndoTest, ADataFileOfTheBackupsOwnNameIsNotChanged) {
    // The backup and its scratch files are made beside the data file: a data
    // file of any of their names would be overwritten or removed. The
    // earlier backup is renamed aside only where names cannot be traded.
    for (const std::string name : {"Trovian.Bak", "Backup.Tmp", "Backup.Old"}) {
        for (bool import : {true, false}) {
            SCOPED_TRACE(name + (import ? ", import" : ", addition"));
            FaultyFileSystem files;
            files.Lack(Call::Exchange, EINVAL);
            fs::remove_all("real");
            fs::remove(kData);
            fs::create_directory("real");
            const std::vector<unsigned char> before = BytesOf(MakeInventory(3));
            WriteBytes("real/" + name, before);
            fs::create_symlink("real/" + name, kData);
            if (import) {
                std::ofstream("more.csv") << kOneRowCsv;
                for (int time = 0; time < 2; ++time) {
                    err.str("");
                    EXPECT_EQ(ImportCommand("more.csv", err), kToolFailed);
                    EXPECT_NE(err.str().find("the backup's own name"), std::string::npos)
                        << err.str();
                }
            } else {
                Run(Keys(Operations()[0].lead, Operations()[0].last));
            }
            EXPECT_EQ(ReadBytes("real/" + name), before);
            EXPECT_EQ(std::distance(fs::directory_iterator("real"), fs::directory_iterator()), 1);
        }
    }
}

TEST_F(UndoTest, WithoutHardLinksTheBackupIsACopy) {
    // FAT and exFAT have no hard links: a deletion and an import still go
    // through, with a whole earlier inventory as the backup.
    const Operation deletion = Operations()[2];
    for (int error : {EPERM, EOPNOTSUPP}) {
        for (bool import : {false, true}) {
            SCOPED_TRACE(std::string(import ? "import, " : "deletion, ") + std::strerror(error));
            fs::remove(kBackup);
            const std::vector<unsigned char> before = BytesOf(MakeInventory(deletion.items));
            WriteBytes(kData, before);
            std::ofstream("more.csv") << kOneRowCsv;
            {
                FaultyFileSystem files;
                files.Lack(Call::Link, error);
                if (import)
                    EXPECT_EQ(ImportCommand("more.csv", err), kToolDone) << err.str();
                else
                    Run(Keys(deletion.lead, deletion.last));
            }
            const int items = import ? deletion.items + 1 : deletion.recordsAfter;
            EXPECT_EQ(DataBytes().size(), static_cast<std::size_t>(items) * InventoryRecord::Size);
            EXPECT_EQ(ReadBytes(kBackup), before);
            EXPECT_FALSE(fs::exists("Backup.Tmp"));
        }
    }
}

TEST_F(UndoTest, ACopiedBackupHasTheOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    // Who makes the change: one who may give files away (root), a member of
    // the file's group (the group alone may be given), one in no group of it.
    enum class Maker { MayGive, GroupMember, Stranger };
    const struct {
        const char* name;
        Maker maker;
    } makers[] = {{"owner kept", Maker::MayGive},
                  {"a member of the group", Maker::GroupMember},
                  {"owner not kept", Maker::Stranger}};
    // An addition and a change keep the backup by copy.
    for (const Operation& operation : {Operations()[0], Operations()[1]}) {
        for (const auto& maker : makers) {
            SCOPED_TRACE(std::string(operation.name) + ", " + maker.name);
            fs::remove(kBackup);
            const std::vector<unsigned char> before = BytesOf(MakeInventory(operation.items));
            WriteBytes(kData, before);
            ASSERT_EQ(chown(kData.c_str(), 1000, 1001), 0);
            ASSERT_EQ(chmod(kData.c_str(), 0640), 0);
            FaultyFileSystem files;
            if (maker.maker == Maker::GroupMember) files.Fail(Call::ChangeOwner, EPERM);
            if (maker.maker == Maker::Stranger) files.Lack(Call::ChangeOwner, EPERM);
            Run(Keys(operation.lead, operation.last));
            if (maker.maker == Maker::Stranger) {
                EXPECT_EQ(DataBytes(), before);
                EXPECT_FALSE(fs::exists(kBackup));
                continue;
            }
            EXPECT_NE(DataBytes(), before);
            struct stat status {};
            ASSERT_EQ(stat(kBackup.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, maker.maker == Maker::MayGive ? 1000u : geteuid());
            EXPECT_EQ(status.st_gid, 1001u);
            EXPECT_EQ(status.st_mode & 07777, 0640u);
            EXPECT_EQ(ReadBytes(kBackup), before);
        }
    }
}

// Where the file system does not implement a change of mode (some FUSE
// file systems), a copy that has the file's mode already needs none; one
// that has not is refused, as it would open a private inventory to others.
TEST_F(UndoTest, WithoutAChangeOfModeACopyOfTheSameModeIsKept) {
    const std::vector<Operation> operations = Operations();
    for (const Operation* operation : {&operations[0], &operations[1]}) {
        for (fs::perms mode : {fs::perms(0600), fs::perms(0644)}) {
            const bool same = mode == fs::perms(0600);  // as the copy is made
            SCOPED_TRACE(std::string(operation->name) + (same ? ", 0600" : ", 0644"));
            fs::remove(kBackup);
            const std::vector<unsigned char> before = BytesOf(MakeInventory(operation->items));
            WriteBytes(kData, before);
            fs::permissions(kData, mode);
            std::string told;
            {
                FaultyFileSystem files;
                files.Lack(Call::ChangeMode, ENOSYS);
                Run(Keys(operation->lead, operation->last, SnapRow(kStatusRow, told)));
            }
            if (same) {
                EXPECT_NE(DataBytes(), before) << told;
                EXPECT_EQ(ReadBytes(kBackup), before);
                EXPECT_EQ(fs::status(kBackup).permissions(), mode);
            } else {
                EXPECT_EQ(DataBytes(), before);
                EXPECT_FALSE(fs::exists(kBackup));
                EXPECT_NE(told.find("no Trovian.Bak: Function not implemented"), std::string::npos)
                    << told;
            }
        }
    }
}

TEST_F(UndoTest, ABackupIsMadeFreshNeverThroughALink) {
    // A link of the backup's name is replaced, its target left alone.
    WriteBytes("target", {'k', 'e', 'e', 'p'});
    fs::create_symlink("target", kBackup);
    const std::vector<unsigned char> before = BytesOf(MakeInventory(12));
    WriteBytes(kData, before);
    Run(Keys(Operations()[0].lead, Operations()[0].last));  // an addition
    EXPECT_FALSE(fs::is_symlink(kBackup));
    EXPECT_EQ(ReadBytes(kBackup), before);
    EXPECT_EQ(ReadBytes("target"), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
}

TEST_F(UndoTest, AFailedCallLeavesBothFilesOrTheUndoWhole) {
    const std::vector<unsigned char> later = BytesOf(MakeInventory(3));
    const std::vector<unsigned char> earlier = BytesOf(MakeInventory(2));
    // Not close: it lets the descriptor go even when it fails, which the
    // faulty file system does not copy.
    constexpr Call kCalls[] = {Call::Open,     Call::Stat,   Call::Read,  Call::Rename,  Call::Link,
                               Call::Exchange, Call::Unlink, Call::Flush, Call::RealPath};
    // With the exchange, where the file system has none (through the scratch
    // name), and where it has no hard links either (through a copy).
    for (int kind = 0; kind < 3; ++kind) {
        const bool exchange = kind == 0;
        const bool hardLinks = kind < 2;
        for (Call call : kCalls) {
            for (int nth = 1;; ++nth) {
                SCOPED_TRACE((exchange    ? "exchange, call "
                              : hardLinks ? "no exchange, call "
                                          : "no exchange or hard links, call ") +
                             std::to_string(static_cast<int>(call)) + " number " +
                             std::to_string(nth));
                WriteBytes(kData, later);
                WriteBytes(kBackup, earlier);
                int made = 0;
                int status = 0;
                {
                    FaultyFileSystem files;
                    if (!exchange) files.Fail(Call::Exchange, EINVAL);
                    if (!hardLinks) files.Lack(Call::Link, EPERM);
                    files.Fail(call, EIO, nth);
                    status = Undo();
                    made = files.Calls(call);
                }
                if (made < nth) break;  // every call of this kind has failed once
                const bool undone = DataBytes() == earlier && ReadBytes(kBackup) == later;
                const bool asItWas = DataBytes() == later && ReadBytes(kBackup) == earlier;
                EXPECT_TRUE(undone || asItWas) << err.str();
                if (asItWas) {
                    EXPECT_EQ(status, kToolFailed);
                }
                if (status == kToolFailed) {
                    EXPECT_NE(err.str().find(std::strerror(EIO)), std::string::npos) << err.str();
                }
                EXPECT_FALSE(fs::exists("Backup.Tmp"));
            }
        }
    }
}

// A file system without the exchange of two names says so with EINVAL, an
// older kernel without the call with ENOSYS: both change and undo then go
// through the scratch name. Any other failure of the exchange is a failure.
TEST_F(UndoTest, WithoutTheExchangeChangeAndUndoGoThroughTheScratchName) {
    const std::vector<unsigned char> later = BytesOf(MakeInventory(3));
    const std::vector<unsigned char> earlier = BytesOf(MakeInventory(2));
    std::ofstream("more.csv") << kOneRowCsv;
    for (int lacking : {EINVAL, ENOSYS, EIO}) {
        SCOPED_TRACE(std::strerror(lacking));
        const bool fallsBack = lacking != EIO;
        FaultyFileSystem files;
        files.Lack(Call::Exchange, lacking);

        WriteBytes(kData, later);
        WriteBytes(kBackup, earlier);
        EXPECT_EQ(Undo(), fallsBack ? kToolDone : kToolFailed) << err.str();
        EXPECT_EQ(DataBytes(), fallsBack ? earlier : later);
        EXPECT_EQ(ReadBytes(kBackup), fallsBack ? later : earlier);

        // A change keeps its backup over the earlier one the same way.
        WriteBytes(kData, later);
        WriteBytes(kBackup, earlier);
        err.str("");
        EXPECT_EQ(ImportCommand("more.csv", err), fallsBack ? kToolDone : kToolFailed) << err.str();
        EXPECT_EQ(DataBytes().size(), later.size() + (fallsBack ? InventoryRecord::Size : 0));
        EXPECT_EQ(ReadBytes(kBackup), fallsBack ? later : earlier);
        EXPECT_FALSE(fs::exists("Backup.Tmp"));
        EXPECT_FALSE(fs::exists("Backup.Old"));
    }
}

TEST_F(UndoTest, CheckLooksAtTheBackupToo) {
    std::vector<unsigned char> odd = BytesOf(MakeInventory(1));
    odd.push_back(0);
    const struct {
        const char* name;
        std::vector<unsigned char> backup;  // none when empty
        int status;
        std::string told;
    } cases[] = {
        {"no backup", {}, kToolDone, "Trovian.Dat: 2 items, sound\n"},
        {"a sound one", BytesOf(MakeInventory(1)), kToolDone,
         "Trovian.Dat: 2 items, sound\nTrovian.Bak: 1 item, sound\n"},
        {"a part record", odd, kToolFailed,
         "Trovian.Dat: 2 items, sound\nTrovian.Bak: 191 bytes is not a multiple of 190: 1 bytes "
         "after record 1\nTrovian.Bak: 1 fault found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(kData, BytesOf(MakeInventory(2)));
        fs::remove(kBackup);
        if (!c.backup.empty()) WriteBytes(kBackup, c.backup);
        out.str("");
        EXPECT_EQ(CheckCommand(out, err), c.status);
        EXPECT_EQ(out.str(), c.told);
    }
}

// What a stop left beside the inventory is named, one line each, and left
// as it is: check changes nothing.
TEST_F(UndoTest, CheckNamesWhatAStopLeft) {
    WriteBytes(kData, BytesOf(MakeInventory(2)));
    fs::remove(kBackup);
    std::vector<unsigned char> marked = BytesOf(MakeInventory(1));
    marked.insert(marked.end(), kScratchMarker.begin(), kScratchMarker.end());
    const std::vector<unsigned char> theirs = BytesOf(MakeInventory(1));
    WriteBytes("Backup.Tmp", theirs);
    WriteBytes("Backup.Old", theirs);
    WriteBytes("Backup.New", {'x'});
    WriteBytes("Temp.Dat", marked);
    WriteBytes("Temp3.Dat", theirs);
    out.str("");
    err.str("");
    EXPECT_EQ(CheckCommand(out, err), kToolDone) << err.str();
    EXPECT_EQ(out.str(),
              "Trovian.Dat: 2 items, sound\n"
              "Temp.Dat: a stopped rebuild's scratch file; the next deletion or import removes it\n"
              "Temp3.Dat: a file by the scratch file's name that is not a stopped rebuild's; left "
              "alone (remove it if it is not another inventory's)\n"
              "Backup.Tmp: left by a stopped change; the next start of trovian or of import or "
              "undo finishes or rolls it back\n"
              "Backup.Old: left by a stopped change; the next start of trovian or of import or "
              "undo finishes or rolls it back\n"
              "Backup.New: left by a stopped change; the next start of trovian or of import or "
              "undo finishes or rolls it back\n");
    for (const char* name : {"Backup.Tmp", "Backup.Old", "Backup.New", "Temp.Dat", "Temp3.Dat"})
        EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_FALSE(fs::exists(kBackup));
}

// A pipe by the backup's name is refused at once, never waited on.
TEST_F(UndoTest, CheckReadsOnlyARegularBackup) {
    WriteBytes(kData, BytesOf(MakeInventory(2)));
    fs::remove(kBackup);
    ASSERT_EQ(mkfifo(std::string(kBackup).c_str(), 0600), 0);
    err.str("");
    EXPECT_EQ(CheckCommand(out, err), kToolFailed);
    EXPECT_EQ(err.str(), "trovian: cannot read Trovian.Bak: not a regular file\n");
}

// The program itself on the same file, reached by another path.
TEST(UndoWhileRunningTest, IsRefusedAsInUse) {
    TempDir dir;
    fs::create_directory("home");
    fs::create_directory("other");
    const std::vector<unsigned char> now = BytesOf(MakeInventory(2));
    const std::vector<unsigned char> earlier = BytesOf(MakeInventory(1));
    WriteBytes("home/Trovian.Dat", now);
    WriteBytes("home/Trovian.Bak", earlier);
    fs::create_symlink(dir.Path() / "home/Trovian.Dat", "other/Trovian.Dat");
    PtySession program(dir.Path() / "home", TROVIAN_EXECUTABLE);
    ASSERT_TRUE(program.WaitFor("Title Page")) << program.Output();
    for (const char* place : {"home", "other"}) {
        SCOPED_TRACE(place);
        CommandResult undo = RunCommand({TROVIAN_EXECUTABLE, "undo"}, dir.Path() / place);
        EXPECT_EQ(undo.status, kToolFailed);
        EXPECT_EQ(undo.output, "trovian: Trovian.Dat is in use by another trovian\n");
        EXPECT_EQ(ReadBytes("home/Trovian.Dat"), now);
        EXPECT_EQ(ReadBytes("home/Trovian.Bak"), earlier);
    }
    kill(program.Pid(), SIGTERM);
    program.WaitExit();
    CommandResult undo = RunCommand({TROVIAN_EXECUTABLE, "undo"}, dir.Path() / "other");
    EXPECT_EQ(undo.status, kToolDone) << undo.output;
    EXPECT_EQ(ReadBytes("home/Trovian.Dat"), earlier);
}

}  // namespace
}  // namespace trovian::testing
