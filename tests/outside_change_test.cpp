// The file on disk is the truth: what other programs do to the inventory
// while this one runs (append, cut, restore, remove, link, share) is never
// overwritten, and the user is told.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "commands/tool_commands.h"
#include "data/compact_data_file.h"
#include "data/data_file.h"
#include "exchange/import_command.h"
#include "support/faulty_file_system.h"
#include "support/invariants.h"
#include "support/operations.h"
#include "support/session.h"
#include "ui/screen.h"

namespace trovian::testing {
namespace {

using namespace keys;
using Call = FaultyFileSystem::Call;
namespace fs = std::filesystem;

const std::string kData(kDataFileName);
const std::string_view kCsv =
    "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,Description\r\n"
    "Cash,b,m,s,n,d,1,x\r\n";

std::vector<InventoryRecord> Items(int count, std::string_view brand) {
    std::vector<InventoryRecord> items;
    for (int n = 1; n <= count; ++n)
        items.push_back(MakeItem("Tools", std::string(brand) + std::to_string(n), n));
    return items;
}

// What another program does to the file; nothing when it removes it.
struct OutsideChange {
    const char* what;
    std::function<std::optional<std::vector<unsigned char>>(const std::vector<unsigned char>&)>
        make;
};

const std::vector<InventoryRecord> kTheirItem = Items(1, "Theirs");

const OutsideChange kOutsideChanges[] = {
    {"an item appended",
     [](const std::vector<unsigned char>& mine) {
         std::vector<unsigned char> theirs = mine;
         const std::vector<unsigned char> item = BytesOf(kTheirItem);
         theirs.insert(theirs.end(), item.begin(), item.end());
         WriteBytes(kData, theirs);
         return theirs;
     }},
    {"cut to nothing",
     [](const std::vector<unsigned char>&) {
         fs::resize_file(kData, 0);
         return std::vector<unsigned char>{};
     }},
    {"a backup of 9 items restored by rename",
     [](const std::vector<unsigned char>&) {
         std::vector<unsigned char> theirs = BytesOf(Items(9, "Backup"));
         WriteBytes("backup", theirs);
         fs::rename("backup", kData);
         return theirs;
     }},
    {"a backup of as many items restored by rename",
     [](const std::vector<unsigned char>& mine) {
         std::vector<unsigned char> theirs =
             BytesOf(Items(static_cast<int>(mine.size() / InventoryRecord::Size), "Backup"));
         WriteBytes("backup", theirs);
         fs::rename("backup", kData);
         return theirs;
     }},
    {"a backup of as many items copied over it in place",
     [](const std::vector<unsigned char>& mine) {
         // As cp does: the same file, the same length, other bytes.
         std::vector<unsigned char> theirs =
             BytesOf(Items(static_cast<int>(mine.size() / InventoryRecord::Size), "Backup"));
         WriteBytes(kData, theirs);
         return theirs;
     }},
    {"removed",
     [](const std::vector<unsigned char>&) -> std::optional<std::vector<unsigned char>> {
         fs::remove(kData);
         return std::nullopt;
     }},
};

// The new file can be given away by no one, as for a user who owns neither.
class ChangeOwnerFails : public FaultyFileSystem {
  public:
    int Stat(int fd, struct stat& status) override {
        int result = FaultyFileSystem::Stat(fd, status);
        // The old file seems another user's, so an owner change is needed.
        if (result == 0 && fd == Inventory.dataFd.Get()) ++status.st_uid;
        return result;
    }
    int ChangeOwner(int, uid_t, gid_t) override {
        errno = EPERM;
        return -1;
    }
};

// Times that do not move within a file system's resolution (FAT keeps two
// seconds): every status of the data file shows the times it first had.
class FrozenTimes : public FaultyFileSystem {
  public:
    int Stat(int fd, struct stat& status) override {
        return Frozen(FaultyFileSystem::Stat(fd, status), status);
    }
    int StatName(const char* path, struct stat& status, bool followLinks) override {
        return Frozen(FaultyFileSystem::StatName(path, status, followLinks), status);
    }

  private:
    int Frozen(int result, struct stat& status) {
        if (result != 0) return result;
        if (!times_) times_ = std::pair(status.st_mtim, status.st_ctim);
        status.st_mtim = times_->first;
        status.st_ctim = times_->second;
        return result;
    }
    std::optional<std::pair<timespec, timespec>> times_;
};

class FileGuardTest : public SessionTest {
  protected:
    bool OnMainMenu() const { return Text(1, 36, 9) == "Main Menu"; }
    // Deletes the item on screen through the whole program (then ends as
    // the exit does), or imports one item; the status line or the import's
    // error output.
    std::string Replace(bool deleting) {
        if (deleting) {
            const Operation deletion = Operations()[2];
            std::string status;
            Run(Keys(deletion.lead, deletion.last, SnapRow(kStatusRow, status), Char('x')));
            CloseInventory();
            return status;
        }
        ResetInventoryState();
        WriteBytes("more.csv", std::vector<unsigned char>(kCsv.begin(), kCsv.end()));
        std::ostringstream err;
        ImportCommand("more.csv", err);
        return err.str();
    }
    // What each way says when it refuses: the status line or the error output.
    static std::string Refusal(bool deleting, std::string_view reason) {
        return deleting ? "Item kept; Trovian.Dat: " + std::string(reason) + "--  Press any key..."
                        : "trovian: Trovian.Dat: " + std::string(reason) + "; nothing imported\n";
    }
    static bool Refused(const std::string& said, bool deleting, std::string_view reason) {
        return said.find(Refusal(deleting, reason)) == (deleting ? 1u : 0u);
    }
};

class OutsideChangeTest : public FileGuardTest {};

// The data file shared with other names, folders and users: a replacement
// by the rebuild or the import keeps what they rely on.
class SharedFileTest : public FileGuardTest {};

// The change comes just before the key that makes the operation write.
TEST_F(OutsideChangeTest, AnyChangeIsRefusedAndTheFileReadAnew) {
    for (const Operation& operation : Operations()) {
        for (const OutsideChange& change : kOutsideChanges) {
            SCOPED_TRACE(std::string(operation.name) + ", " + change.what);
            WriteItems(MakeInventory(operation.items));
            std::optional<std::vector<unsigned char>> theirs;
            std::string status;
            int countAfter = -1;
            bool menuAfter = false;
            Run(Keys(
                operation.lead, [&](HeadlessMachine&) { theirs = change.make(DataBytes()); },
                operation.last, SnapRow(kStatusRow, status), Char('x'),
                [&](HeadlessMachine&) {
                    countAfter = Inventory.ItemCount;
                    menuAfter = OnMainMenu();
                }));
            EXPECT_EQ(status.find("Trovian.Dat was changed by another program--  "
                                  "Press any key..."),
                      1u)
                << status;
            EXPECT_TRUE(menuAfter);
            EXPECT_FALSE(fs::exists(std::string(kTempFileName)));
            if (theirs) {
                EXPECT_EQ(DataBytes(), *theirs);
                EXPECT_EQ(countAfter, static_cast<int>(theirs->size() / InventoryRecord::Size));
            } else {
                // Opened afresh as at start-up: an empty file, gone again at the end.
                EXPECT_EQ(countAfter, 0);
                CloseInventory();
                EXPECT_FALSE(DataFileExists());
            }
        }
    }
}

// Where the times do not show a rewrite in place, the bytes do: a change
// and a deletion rely on the record the screen showed, and refuse when it
// holds something else.
TEST_F(OutsideChangeTest, ARewriteInPlaceIsSeenByTheShownRecord) {
    for (const Operation& operation : {Operations()[1], Operations()[2]}) {
        SCOPED_TRACE(operation.name);
        WriteItems(MakeInventory(operation.items));
        FrozenTimes files;
        std::vector<unsigned char> theirs;
        std::string status;
        bool menuAfter = false;
        Run(Keys(
            operation.lead,
            [&](HeadlessMachine&) { theirs = *kOutsideChanges[4].make(DataBytes()); },
            operation.last, SnapRow(kStatusRow, status), Char('x'),
            [&](HeadlessMachine&) { menuAfter = OnMainMenu(); }));
        EXPECT_EQ(status.find("Trovian.Dat was changed by another program--  Press any key..."), 1u)
            << status;
        EXPECT_TRUE(menuAfter);
        EXPECT_EQ(DataBytes(), theirs);
    }
}

TEST_F(OutsideChangeTest, TheNextChangeAfterARefusalIsMade) {
    WriteItems(MakeInventory(3));
    std::vector<unsigned char> theirs;
    const std::vector<Step> addFromMenu = Keys(Enter, Repeat(Enter, 7), Enter);
    Run(Keys(
        kPastTitle, Down, Enter, Repeat(Enter, 7),
        [&](HeadlessMachine&) { theirs = *kOutsideChanges[0].make(DataBytes()); }, Enter, Char('x'),
        addFromMenu));
    ASSERT_EQ(DataBytes().size(), theirs.size() + InventoryRecord::Size);
    EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), DataBytes().begin()))
        << "their item kept, the new one after it";
}

// A change refused after its entry is told over the item display as it
// was: nothing the entry drew (its prompt, the category picker, the new
// text) is left beside the message.
TEST_F(OutsideChangeTest, ARefusedChangeLeavesNothingOfItsEntry) {
    const std::vector<Step> browsing = Keys(kPastTitle, Enter, Enter, Enter);
    struct Case {
        const char* field;
        std::vector<Step> entry;  // from the item display to the last key
    };
    const std::vector<Case> cases = {
        {"category", Keys(Extended(kF4), Enter, Up)},
        {"brand name", Keys(Extended(kF4), Down, Enter, "Lumo Lights")},
        {"value", Keys(Extended(kF4), Up, Up, Enter, "25000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        WriteItems(MakeInventory(3));
        ScreenBuffer before, told;
        Run(Keys(
            browsing, SnapScreen(before), c.entry,
            [&](HeadlessMachine&) { kOutsideChanges[0].make(DataBytes()); }, Enter,
            SnapScreen(told), Char('x')));
        EXPECT_EQ(TextOf(told, kStatusRow, 2, 62),
                  "Trovian.Dat was changed by another program--  Press any key...");
        for (int row = 1; row < kStatusRow; ++row)
            EXPECT_EQ(TextOf(told, row, 1, 80), TextOf(before, row, 1, 80)) << "row " << row;
    }
}

// Replaced by something that is no data file: the program cannot go on, and
// ends in order with the reason.
TEST_F(OutsideChangeTest, AFileThatCannotBeOpenedAfreshEndsTheProgram) {
    WriteItems(MakeInventory(3));
    try {
        Run(Keys(
            kPastTitle, Down, Enter, Repeat(Enter, 7),
            [&](HeadlessMachine&) {
                fs::remove(kData);
                fs::create_directory(kData);
            },
            Enter, Char('x')));
        ADD_FAILURE() << "the program went on";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
        EXPECT_EQ(std::string(error.what()), "cannot open Trovian.Dat: Is a directory");
    }
    EXPECT_TRUE(fs::is_directory(kData));
}

// A change while the new file is written: it is not put in place.
TEST_F(OutsideChangeTest, AChangeWhileTheNewFileIsWrittenIsNotReplaced) {
    for (bool deleting : {true, false}) {
        for (const OutsideChange& change : kOutsideChanges) {
            SCOPED_TRACE(std::string(deleting ? "deleting, " : "importing, ") + change.what);
            WriteItems(MakeInventory(12));
            std::optional<std::vector<unsigned char>> theirs;
            std::string said;
            {
                FaultyFileSystem files;
                bool changed = false;
                files.before = [&](Call call, const char*) {
                    if (call != Call::Write || changed) return;
                    changed = true;
                    theirs = change.make(DataBytes());
                };
                said = Replace(deleting);
            }
            EXPECT_EQ(said.find(deleting ? "Trovian.Dat was changed by another program--  "
                                         : "trovian: Trovian.Dat: changed by another program; "
                                           "nothing imported\n"),
                      deleting ? 1u : 0u)
                << said;
            EXPECT_FALSE(fs::exists(std::string(kTempFileName)));
            if (theirs)
                EXPECT_EQ(DataBytes(), *theirs);
            else
                EXPECT_FALSE(DataFileExists());
        }
    }
}

TEST_F(SharedFileTest, AHardLinkedFileIsNotSplit) {
    for (bool deleting : {true, false}) {
        SCOPED_TRACE(deleting ? "deleting" : "importing");
        fs::remove("copy.dat");
        const std::vector<unsigned char> before = BytesOf(MakeInventory(12));
        WriteBytes(kData, before);
        fs::create_hard_link(kData, "copy.dat");
        std::string said = Replace(deleting);
        EXPECT_TRUE(Refused(said, deleting, "its hard links would be split")) << said;
        EXPECT_EQ(DataBytes(), before);
        EXPECT_EQ(fs::hard_link_count(kData), 2u) << "both names keep one file";
        EXPECT_FALSE(fs::exists(std::string(kTempFileName)));
    }
}

// A stop between the backup's link and the rename leaves the data file under
// a backup name too: that is no other name to keep, and the next replacement
// goes on.
TEST_F(SharedFileTest, ALinkLeftByTheBackupIsNoHardLink) {
    for (const char* left : {"Trovian.Bak", "Backup.Tmp"}) {
        for (bool deleting : {true, false}) {
            SCOPED_TRACE(std::string(left) + (deleting ? ", deleting" : ", importing"));
            fs::remove("Trovian.Bak");
            fs::remove("Backup.Tmp");
            const std::vector<unsigned char> before = BytesOf(MakeInventory(12));
            WriteBytes(kData, before);
            fs::create_hard_link(kData, left);
            std::string said = Replace(deleting);
            EXPECT_FALSE(Refused(said, deleting, "its hard links would be split")) << said;
            EXPECT_NE(DataBytes(), before) << said;
            EXPECT_EQ(ReadBytes("Trovian.Bak"), before);
            EXPECT_FALSE(fs::exists("Backup.Tmp"));
        }
    }
}

// A data file whose real name is the scratch file's, reached by a link.
TEST_F(SharedFileTest, TheScratchFileIsNeverTheDataFile) {
    for (bool deleting : {true, false}) {
        for (bool renameFails : {true, false}) {
            SCOPED_TRACE(std::string(deleting ? "deleting" : "importing") +
                         (renameFails ? ", the rename fails" : ""));
            fs::remove_all("real");
            fs::remove(kData);
            fs::create_directory("real");
            const std::vector<unsigned char> before = BytesOf(MakeInventory(12));
            WriteBytes("real/Temp.Dat", before);
            fs::create_symlink("real/Temp.Dat", kData);
            {
                FaultyFileSystem files;
                if (renameFails) files.Fail(Call::Rename, EIO);
                Replace(deleting);
            }
            ASSERT_TRUE(fs::exists("real/Temp.Dat"));
            EXPECT_TRUE(fs::is_symlink(kData));
            const std::size_t records = ReadBytes("real/Temp.Dat").size() / InventoryRecord::Size;
            EXPECT_EQ(records, renameFails ? 12u : deleting ? 11u : 13u);
            // The backup of a data file not called Trovian.Dat records whose it is.
            EXPECT_EQ(std::distance(fs::directory_iterator("real"), {}), renameFails ? 1 : 3)
                << "no scratch file left beside it, only the backup of a change made";
            EXPECT_EQ(fs::exists("real/Trovian.Bak"), !renameFails);
            EXPECT_EQ(fs::exists("real/Backup.Of"), !renameFails);
        }
    }
}

TEST_F(SharedFileTest, TheOwnerGroupAndModeAreKept) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
    } cases[] = {
        {"a private file of another user", 1000, 1000, 0600},
        {"a file shared by a group", 1000, 1001, 0660},
    };
    for (const Case& c : cases) {
        for (bool deleting : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (deleting ? ", deleting" : ", importing"));
            WriteBytes(kData, BytesOf(MakeInventory(12)));
            ASSERT_EQ(chown(kData.c_str(), c.owner, c.group), 0);
            ASSERT_EQ(chmod(kData.c_str(), c.mode), 0);
            std::string said = Replace(deleting);
            struct stat status {};
            ASSERT_EQ(stat(kData.c_str(), &status), 0);
            EXPECT_NE(DataBytes().size(), 12u * InventoryRecord::Size) << said;
            EXPECT_EQ(status.st_uid, c.owner);
            EXPECT_EQ(status.st_gid, c.group);
            EXPECT_EQ(status.st_mode & 07777, c.mode);
        }
    }
}

TEST_F(SharedFileTest, WhereTheOwnerCannotBeKeptNothingIsReplaced) {
    for (bool deleting : {true, false}) {
        SCOPED_TRACE(deleting ? "deleting" : "importing");
        const std::vector<unsigned char> before = BytesOf(MakeInventory(12));
        WriteBytes(kData, before);
        // The new file is another user's than the old one, who may not give it away.
        ChangeOwnerFails files;
        std::string said = Replace(deleting);
        EXPECT_TRUE(Refused(said, deleting, "its owner and group cannot be kept")) << said;
        EXPECT_EQ(DataBytes(), before);
        EXPECT_FALSE(fs::exists(std::string(kTempFileName)));
    }
}

// Emptied through the whole program, then quit.
TEST_F(SharedFileTest, AnEmptiedInventoryKeepsItsLinkAndTarget) {
    const Operation deletion = Operations()[3];
    const std::vector<Step> quit = Keys(Char('x'), Down, Enter, Char('y'));
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "through a link" : "its own file");
        fs::remove_all("real");
        fs::remove(kData);
        fs::create_directory("real");
        WriteBytes(linked ? "real/inventory.dat" : kData, BytesOf(MakeInventory(1)));
        if (linked) fs::create_symlink("real/inventory.dat", kData);
        ASSERT_EQ(Run(Keys(deletion.lead, deletion.last, quit)), 0);
        if (linked) {
            EXPECT_TRUE(fs::is_symlink(kData));
            ASSERT_TRUE(fs::exists("real/inventory.dat"));
            EXPECT_EQ(fs::file_size("real/inventory.dat"), 0u);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(kData))) << "an empty file of its own goes";
        }
    }
}

TEST_F(SharedFileTest, AStopDuringTheRebuildLeavesNoScratchFile) {
    const std::vector<unsigned char> before = BytesOf(MakeInventory(12));
    WriteBytes(kData, before);
    ASSERT_FALSE(OpenDataFile());
    int copied = 0;
    EXPECT_THROW(CompactDataFile(1,
                                 [&] {
                                     if (++copied == 5) throw StopRequested{SIGTERM};
                                 }),
                 StopRequested);
    EXPECT_FALSE(fs::exists(std::string(kTempFileName)));
    EXPECT_EQ(DataBytes(), before);
}

}  // namespace
}  // namespace trovian::testing
