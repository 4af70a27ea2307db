// Changes across the data file and Trovian.Db: an F4 change, a deletion and
// undo carry every item's extras along, and a stop at any file call of
// either file (the data layer's or SQLite's own) leaves both before or both
// after once the next program has opened the inventory.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "commands/tool_commands.h"
#include "data/data_file.h"
#include "data/extras_change.h"
#include "data/extras_store.h"
#include "data/inventory_backup.h"
#include "data/inventory_extras.h"
#include "exchange/import_command.h"
#include "support/faulty_file_system.h"
#include "support/invariants.h"
#include "support/next_start.h"
#include "support/operations.h"
#include "support/session.h"
#include "support/sqlite_hook.h"

namespace trovian::testing {
namespace {

using namespace keys;

// The files of one inventory folder, as a stop would leave them.
using Folder = std::map<std::string, std::vector<unsigned char>>;

// The journal belongs to the set: SQLite rolls an unfinished transaction back from it at the next
// opening, so a copy of a stopped folder without it could show a half-written database.
const char* const kFolderFiles[] = {"Trovian.Dat", "Trovian.Bak", "Trovian.Db",
                                    "Trovian.Db-journal"};

// A missing file has no entry, so two folders compare equal only if the same files exist with the
// same bytes. A journal that comes or goes is a difference too.
Folder TakeFolder() {
    Folder folder;
    for (const char* name : kFolderFiles) {
        if (std::filesystem::exists(name)) folder[name] = ReadBytes(name);
    }
    return folder;
}

// Removes nothing, so the folder it writes into has to be empty of these files; the tests make a
// new TempDir before each call.
void PutFolder(const Folder& folder) {
    for (const auto& [name, bytes] : folder)
        WriteBytes(name, bytes);
}

// Each item's extras tell which item they were given to: "Room <n>".
std::string RoomOf(int index) {
    return "Room " + std::to_string(index);
}

// Rooms are numbered from 0 like the vector, while record numbers count from 1: record 1 has "Room
// 0". The error codes are false on success, hence ASSERT_FALSE.
void GiveEveryItemExtras(const std::vector<InventoryRecord>& items) {
    ExtrasStore store;
    ASSERT_FALSE(store.Open(true));
    std::vector<ItemKey> keys = KeysOf(items);
    for (std::size_t i = 0; i < items.size(); ++i) {
        ItemExtras extras;
        extras.room = RoomOf(static_cast<int>(i));
        ASSERT_FALSE(store.WriteExtras(keys[i], items[i], extras));
    }
}

// The rooms in file order; "-" for a record with none, and a line per
// orphan.
std::string RoomsText(const InventoryExtras& matched) {
    std::string rooms;
    // Three records of which the second has no extras give "Room 0;-;Room 2;". An orphan adds text
    // that Rooms never produces, so extras left without their item fail the comparison as well.
    for (int n = 1; n <= static_cast<int>(matched.keys.size()); ++n) {
        const StoredItem* item = matched.ForRecord(n);
        rooms += (item ? item->extras.room : "-") + ";";
    }
    for (int k = 1; k <= static_cast<int>(matched.orphans.size()); ++k)
        rooms += " orphan " + matched.Orphan(k)->extras.room;
    return rooms;
}

// The rooms of the records in the folder as the next program finds them
// after settling.
std::string RoomsAfterOpening() {
    std::vector<InventoryRecord> records;
    // Failures come back as text in place of the rooms, so the caller's EXPECT_EQ fails and shows
    // the reason.
    if (std::string failed = RecordsAtOpening(records); !failed.empty()) return failed;
    ExtrasStore store;
    if (std::error_code opened = store.Open(false)) return "no store: " + opened.message();
    InventoryExtras matched;
    if (std::error_code read = MatchExtras(store, records, matched))
        return "cannot match: " + read.message();
    bool pending = false;
    // Opening should have settled whatever waited. A change still pending adds a suffix that no
    // expected text has, even if the rooms themselves are right.
    if (store.IsOpen()) store.HasPending(pending);
    return RoomsText(matched) + (pending ? " still pending" : "");
}

// The same as a reader finds them that does not take the lock, and so
// settles nothing: list, show, export and check.
std::string RoomsAsRead() {
    InventoryExtras matched;
    if (std::error_code read = ReadExtras(RecordsOf(ReadBytes("Trovian.Dat")), matched))
        return "cannot read: " + read.message();
    return RoomsText(matched);
}

// The expected side of the comparisons, in the format of RoomsText: {0, 2} gives "Room 0;Room 2;".
std::string Rooms(const std::vector<int>& origins) {
    std::string rooms;
    for (int origin : origins)
        rooms += RoomOf(origin) + ";";
    return rooms;
}

// Twins among the items: the extras must tell them apart by their rank.
std::vector<InventoryRecord> ItemsWithTwins() {
    // Records 1, 4 and 6 become identical. Extras that slipped from one to another would leave the
    // data file as it is and show only in the rooms.
    std::vector<InventoryRecord> items = MakeInventory(6);
    items[3] = items[0];
    items[5] = items[0];
    return items;
}

// Adds to the session fixture the two things the tests have to know about an operation: which
// record it will hit, found by looking at the screen, and which rooms should stand in the file
// before and after it.
class ExtrasChangeTest : public SessionTest {
  protected:
    // The first item the display shows, whose number the change takes.
    int FirstShown() {
        // Walks to the item display, reads the brand shown there and looks for it in the data
        // file. The first record with that brand counts, so of several twins the lowest number is
        // returned. It stays 0 when no record matches, which the callers that need the number
        // assert against.
        int shown = 0;
        const std::vector<Step> browse = Keys(kPastTitle, Enter, Enter, Enter);
        Run(Keys(browse, Probe([&](HeadlessMachine&) {
                     std::vector<InventoryRecord> records = RecordsOf(DataBytes());
                     std::string brand = Text(6, 17, 25);
                     for (std::size_t i = 0; i < records.size() && shown == 0; ++i) {
                         if (records[i].Text(ItemField::BrandName) == brand)
                             shown = static_cast<int>(i) + 1;
                     }
                 })));
        return shown;
    }

    // The rooms in order after the operation, where the item shown first
    // (number changed) is changed or deleted.
    std::string Expected(const Operation& operation, std::size_t count, int changed, bool done) {
        // Only a deletion alters the list, since an edited item keeps its place and its extras.
        // With six items, record 1 changed and done set, a deletion drops index 0 and gives "Room
        // 1;" to "Room 5;". The number counts from 1 and the index from 0, hence changed - 1.
        std::vector<int> origins;
        for (int i = 0; i < static_cast<int>(count); ++i) {
            if (done && operation.change == Change::Delete && i == changed - 1) continue;
            origins.push_back(i);
        }
        return Rooms(origins);
    }
};

TEST_F(ExtrasChangeTest, TheExtrasFollowTheirItemThroughEachChangeAndUndo) {
    for (const Operation& operation : Operations()) {
        // Expected lists only the items present at the start and has no entry for an added record.
        if (operation.change == Change::Add) continue;
        SCOPED_TRACE(operation.name);
        std::vector<InventoryRecord> items =
            operation.items == 1 ? MakeInventory(1) : ItemsWithTwins();
        WriteItems(items);
        // The whole loop works in one folder. Extras or a backup left by the previous operation
        // would mix into this one.
        std::filesystem::remove(kExtrasFileName);
        std::filesystem::remove(kBackupFileName);
        GiveEveryItemExtras(items);
        const int changed = FirstShown();
        ASSERT_GT(changed, 0);
        Run(Keys(operation.lead, operation.last));
        // Makes sure that the change took place; otherwise the rooms after a deletion would be
        // compared for a change that never reached the file.
        ASSERT_EQ(Judge(items, DataBytes(), operation.change), "new");
        EXPECT_EQ(RoomsAfterOpening(), Expected(operation, items.size(), changed, true));

        std::ostringstream err;
        ASSERT_EQ(UndoCommand(err), kToolDone) << err.str();
        // The undo has to bring back the data file byte for byte, not just records that look the
        // same.
        EXPECT_EQ(DataBytes(), BytesOf(items));
        EXPECT_EQ(RoomsAfterOpening(), Expected(operation, items.size(), changed, false))
            << "undo brings the extras back with the item";
        ASSERT_EQ(UndoCommand(err), kToolDone) << err.str();
        EXPECT_EQ(RoomsAfterOpening(), Expected(operation, items.size(), changed, true))
            << "a second undo makes the change again";
    }
}

// An edit of the extras alone, then a change that moves no extras: undo takes
// back that change and a second undo makes it again, the edit left standing.
// Where the change is refused, undo takes back the edit.
TEST_F(ExtrasChangeTest, AChangeAfterAnEditOfTheExtrasIsTheStepUndoTakes) {
    for (const Operation& operation : Operations()) {
        // The edit needs an item that the change does not touch, so one item is not enough.
        if (operation.items == 1) continue;
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(operation.name) + (refused ? ", refused" : ""));
            for (const char* name : kFolderFiles)
                std::filesystem::remove(name);
            const std::vector<InventoryRecord> items = MakeInventory(operation.items);
            WriteItems(items);
            // An index from 0, beside a number from 1: if record 1 is shown, index 1 is taken, and
            // if record 3 is shown, index 0.
            const int other = FirstShown() == 1 ? 1 : 0;  // an item the change leaves
            // Opens a store of its own at each call, so it sees what the last command left on
            // file. Any failure and a missing item both give "-", which matches neither room.
            auto room = [&] {
                ExtrasStore store;
                std::optional<StoredItem> item;
                if (store.Open(false) || store.ReadItem(KeysOf(items)[other], item) || !item)
                    return std::string("-");
                return item->extras.room;
            };
            {
                // The order makes the undo step: "Hall" is what KeepForUndo keeps, and "Attic" is
                // the edit made after it. Taking back the edit gives "Hall", while taking back a
                // later change must leave "Attic". The block ends the store's life before the
                // session starts.
                ExtrasStore store;
                ASSERT_FALSE(store.Open(true));
                ItemExtras extras;
                extras.room = "Hall";
                ASSERT_FALSE(store.WriteExtras(KeysOf(items)[other], items[other], extras));
                ASSERT_FALSE(store.KeepForUndo(InventoryDigest(items)));
                extras.room = "Attic";
                ASSERT_FALSE(store.WriteExtras(KeysOf(items)[other], items[other], extras));
            }
            {
                // Neither the backup nor the new data file takes its name.
                FaultyFileSystem files;
                if (refused) files.Lack(FaultyFileSystem::Call::Rename, EIO);
                Run(Keys(operation.lead, operation.last));
            }
            // Kept for the second undo, which has to arrive at these same bytes again.
            const std::vector<unsigned char> done = DataBytes();
            ASSERT_EQ(Judge(items, done, operation.change), refused ? "old" : "new");
            std::ostringstream err;
            ASSERT_EQ(UndoCommand(err), kToolDone) << err.str();
            // Holds in both cases for different reasons: a refused change never altered the data
            // file, and a completed one has just been taken back.
            EXPECT_EQ(DataBytes(), BytesOf(items)) << err.str();
            EXPECT_EQ(room(), refused ? "Hall" : "Attic") << err.str();
            if (refused) continue;
            ASSERT_EQ(UndoCommand(err), kToolDone) << err.str();
            EXPECT_EQ(DataBytes(), done) << err.str();
            EXPECT_EQ(room(), "Attic") << err.str();
        }
    }
}

// Copies the folder before each file or SQLite call that may alter it, which is what a stop at
// that point would leave, and later opens each copy in a directory of its own. The program itself
// is never stopped, so a single run gives all the stops of an operation.
TEST_F(ExtrasChangeTest, AStopAtAnyCallOfEitherFileLeavesBothBeforeOrBothAfter) {
    int points = 0;
    for (const Operation& operation : Operations()) {
        if (operation.change == Change::Add) continue;
        SCOPED_TRACE(operation.name);
        std::vector<InventoryRecord> items =
            operation.items == 1 ? MakeInventory(1) : ItemsWithTwins();
        for (const char* name : kFolderFiles)
            std::filesystem::remove(name);
        WriteItems(items);
        GiveEveryItemExtras(items);
        const int changed = FirstShown();
        ASSERT_GT(changed, 0);

        std::vector<Folder> stops;
        // The hooks see the whole session, but only the calls of the change matter. The flag goes
        // up after the lead keys, so the start and the way through the menus are left out.
        bool armed = false;
        auto stop = [&] {
            // A copy equal to the one before is dropped, since opening the same folder twice would
            // show nothing new.
            if (armed && (stops.empty() || stops.back() != TakeFolder()))
                stops.push_back(TakeFolder());
        };
        {
            FaultyFileSystem files;
            SqliteHook hook;
            files.before = [&](FaultyFileSystem::Call call, const char*) {
                // A read leaves the folder as it was, so the next call that may alter it sees the
                // same state.
                if (call != FaultyFileSystem::Call::Read) stop();
            };
            hook.before = [&](SqliteHook::Call, const char*) { stop(); };
            Run(Keys(operation.lead, Probe([&](HeadlessMachine&) { armed = true; }), operation.last,
                     Probe([&](HeadlessMachine&) {
                         // The hooks run before a call, so the state after the last one has to be
                         // taken here.
                         stop();
                         armed = false;
                     })));
        }
        const Folder done = TakeFolder();
        // Neighbouring copies differ, so three or more mean that the folder altered at least
        // twice, with a state between the first and the last. Hooks that never ran would fail here
        // rather than pass with nothing to judge.
        ASSERT_GT(stops.size(), 2u);
        // The undo of that change, stopped the same way.
        std::vector<Folder> undoStops;
        {
            SqliteHook hook;
            FaultyFileSystem files;
            // Needs no flag, because these hooks live only around the undo command.
            auto undoStop = [&] {
                if (undoStops.empty() || undoStops.back() != TakeFolder())
                    undoStops.push_back(TakeFolder());
            };
            files.before = [&](FaultyFileSystem::Call call, const char*) {
                if (call != FaultyFileSystem::Call::Read) undoStop();
            };
            hook.before = [&](SqliteHook::Call, const char*) { undoStop(); };
            std::ostringstream err;
            ASSERT_EQ(UndoCommand(err), kToolDone) << err.str();
        }

        // The two texts serve the undo as well, which passes between the same states the other
        // way. For an edit they are equal; for a deletion of record 1 of six, the first starts
        // with "Room 0;" and the second with "Room 1;".
        const std::string before = Expected(operation, items.size(), changed, false);
        const std::string after = Expected(operation, items.size(), changed, true);
        auto judge = [&](const std::vector<Folder>& folders, const char* what) {
            for (std::size_t n = 0; n < folders.size(); ++n) {
                TempDir copy;
                PutFolder(folders[n]);
                std::string verdict = Judge(items, ReadBytes("Trovian.Dat"), operation.change);
                // The data file decides which rooms are right. A verdict other than "old" or "new"
                // also lands on the second text, and the check of the verdict below reports it.
                std::string expected = verdict == "old" ? before : after;
                // Has to come before RoomsAfterOpening, which settles the folder and may alter it.
                // This is the view of a reader that finds the files just as the stop left them.
                EXPECT_EQ(RoomsAsRead(), expected)
                    << what << " stop " << n << ", read without settling, data " << verdict;
                std::string rooms = RoomsAfterOpening();
                EXPECT_TRUE(verdict == "old" || verdict == "new") << what << " stop " << n;
                EXPECT_EQ(rooms, expected)
                    << what << " stop " << n << " of " << folders.size() << ", data " << verdict;
                ++points;
            }
        };
        judge(stops, "change");
        judge(undoStops, "undo");
        (void)done;
    }
    std::printf("stops across both files: %d\n", points);
}

TEST_F(ExtrasChangeTest, ADatabaseFaultLeavesBothBeforeOrBothAfter) {
    struct Fault {
        const char* name;
        int result;
    } faults[] = {{"a full disk", SQLITE_FULL}, {"a failed write", SQLITE_IOERR_WRITE}};
    int runs = 0;
    for (const Operation& operation : Operations()) {
        if (operation.change == Change::Add) continue;
        SCOPED_TRACE(operation.name);
        const std::vector<InventoryRecord> items =
            operation.items == 1 ? MakeInventory(1) : ItemsWithTwins();
        // A run with a fault may end with either state in the folder, so each run starts again
        // from fresh files.
        auto setUp = [&] {
            for (const char* name : kFolderFiles)
                std::filesystem::remove(name);
            WriteItems(items);
            GiveEveryItemExtras(items);
        };
        setUp();
        const int changed = FirstShown();
        // Ends as the number of calls made by the change alone: with 12 calls before the last keys
        // it is set to -12, and with 20 at the end it becomes 8.
        int calls = 0;
        {
            SqliteHook hook;
            Run(Keys(operation.lead, Probe([&](HeadlessMachine&) { calls = -hook.Calls(); }),
                     operation.last, Probe([&](HeadlessMachine&) { calls += hook.Calls(); })));
        }
        // With no calls counted, the loop below would run no fault and the test would pass empty.
        ASSERT_GT(calls, 0);
        const std::string before = Expected(operation, items.size(), changed, false);
        const std::string after = Expected(operation, items.size(), changed, true);
        for (const Fault& fault : faults) {
            // The fault is set after the lead keys, where the counting began, so n walks through
            // the calls of the change one by one.
            for (int n = 1; n <= calls; ++n) {
                setUp();
                {
                    SqliteHook hook;
                    Run(Keys(operation.lead,
                             Probe([&](HeadlessMachine&) { hook.Fail(n, fault.result); }),
                             operation.last));
                }
                // Either outcome is allowed for the change itself. What is checked is that the
                // rooms, read once the hook is gone, belong to the same state as the data file.
                std::string verdict = Judge(items, DataBytes(), operation.change);
                ASSERT_TRUE(verdict == "old" || verdict == "new") << verdict;
                EXPECT_EQ(RoomsAfterOpening(), verdict == "old" ? before : after)
                    << fault.name << " at call " << n << " of " << calls << ", data " << verdict;
                ++runs;
            }
        }
    }
    std::printf("database faults: %d\n", runs);
}

TEST_F(ExtrasChangeTest, ADatabaseThatCannotBeWrittenRefusesTheChange) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"read-only",
         [] { std::filesystem::permissions(kExtrasFileName, std::filesystem::perms::owner_read); }},
        {"damaged",
         [] {
             std::vector<unsigned char> bytes = ReadBytes(kExtrasFileName);
             // Overwrites the whole file at its old length with a pattern, keeping the low byte:
             // index 1 gives 7 and index 37 gives 259, so 3. The header goes too, and SQLite no
             // longer finds a database in it.
             for (std::size_t i = 0; i < bytes.size(); ++i)
                 bytes[i] = static_cast<unsigned char>(i * 7);
             WriteBytes(kExtrasFileName, bytes);
         }},
    };
    for (const Operation& operation : Operations()) {
        // The inventory here always has six items, which does not suit an operation meant for a
        // single one.
        if (operation.items == 1) continue;
        for (const Case& test : cases) {
            // Root writes a read-only file; an addition that moves no extras
            // only reads the database.
            if (test.name == std::string_view("read-only") &&
                (geteuid() == 0 || operation.change == Change::Add))
                continue;
            SCOPED_TRACE(std::string(operation.name) + ", " + test.name);
            // Removing a file takes write permission on the folder, not on the file, so a
            // read-only database from the previous case goes as well.
            for (const char* name : kFolderFiles)
                std::filesystem::remove(name);
            const std::vector<InventoryRecord> items = ItemsWithTwins();
            WriteItems(items);
            GiveEveryItemExtras(items);
            test.spoil();
            std::string status;
            // Row 25 is taken after the last key, when the refusal stands there. The message has
            // to name the database, the file that stands in the way.
            Run(Keys(operation.lead, operation.last, SnapRow(25, status)));
            EXPECT_EQ(DataBytes(), BytesOf(items)) << "nothing changed";
            EXPECT_NE(status.find("Trovian.Db"), std::string::npos) << status;
        }
    }
}

// A file of two new rows beside the inventory's folder, the first with a
// room of its own (item 6's), the second with none.
std::filesystem::path ImportFileWithARoom(const std::filesystem::path& folder) {
    // The six items hold rooms 0 to 5, so room 6 can only come from this file. The second row ends
    // with an empty field, and its record is expected to show "-".
    const std::string csv =
        "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,"
        "Description,Room\r\n"
        "Tools,Bosch,D2,S9,Drill,020324,99,Drill," +
        RoomOf(6) +
        "\r\n"
        "Tools,Acme,A1,S8,Anvil,020324,12,Anvil,\r\n";
    // A folder /tmp/a gives /tmp/a.csv. It lies outside the test's folder, so each test removes it
    // itself.
    const std::filesystem::path file = folder.parent_path() / (folder.filename().string() + ".csv");
    WriteBytes(file, {csv.begin(), csv.end()});
    return file;
}

TEST_F(ExtrasChangeTest, AStopDuringAnImportWithExtrasLeavesBothBeforeOrBothAfter) {
    const std::vector<InventoryRecord> items = ItemsWithTwins();
    WriteItems(items);
    GiveEveryItemExtras(items);
    const std::filesystem::path file = ImportFileWithARoom(dir.Path());

    std::vector<Folder> stops;
    {
        FaultyFileSystem files;
        SqliteHook hook;
        auto stop = [&] {
            if (stops.empty() || stops.back() != TakeFolder()) stops.push_back(TakeFolder());
        };
        // No flag is needed here: the hooks exist only for the length of the import command.
        files.before = [&](FaultyFileSystem::Call call, const char*) {
            if (call != FaultyFileSystem::Call::Read) stop();
        };
        hook.before = [&](SqliteHook::Call, const char*) { stop(); };
        std::ostringstream err;
        ASSERT_EQ(ImportCommand(file.string(), err), kToolDone) << err.str();
        // Takes the finished state, which no hook sees because they run before a call.
        stop();
    }
    std::filesystem::remove(file);
    // The finished file serves as the model of the new state, so its size is checked first: two
    // records more than at the start.
    const std::vector<InventoryRecord> imported = RecordsOf(DataBytes());
    ASSERT_EQ(imported.size(), items.size() + 2);
    const std::string before = Rooms({0, 1, 2, 3, 4, 5});
    const std::string after = before + RoomOf(6) + ";-;";
    ASSERT_GT(stops.size(), 2u);
    for (std::size_t n = 0; n < stops.size(); ++n) {
        TempDir copy;
        PutFolder(stops[n]);
        const std::vector<unsigned char> data = ReadBytes("Trovian.Dat");
        // The data file of each stop must equal the old or the imported one byte for byte; one new
        // row without the other would match neither.
        const bool old = data == BytesOf(items);
        ASSERT_TRUE(old || data == BytesOf(imported)) << "stop " << n;
        EXPECT_EQ(RoomsAfterOpening(), old ? before : after)
            << "stop " << n << " of " << stops.size();
    }
    std::printf("stops of an import across both files: %zu\n", stops.size());
}

// An import whose rows are in place but whose extras the database then
// refuses says so: the items are imported, their extras wait for the next
// command, which settles them.
TEST_F(ExtrasChangeTest, AnImportWhoseExtrasWaitSaysSo) {
    const std::vector<InventoryRecord> items = ItemsWithTwins();
    WriteItems(items);
    GiveEveryItemExtras(items);
    const std::filesystem::path file = ImportFileWithARoom(dir.Path());
    std::ostringstream err;
    {
        FaultyFileSystem files;
        SqliteHook hook;
        bool replaced = false, failed = false;
        files.before = [&](FaultyFileSystem::Call call, const char*) {
            // Set just before the first rename goes through, so database calls ahead of it pass
            // untouched.
            if (call == FaultyFileSystem::Call::Rename) replaced = true;
        };
        // The first change to the database once the data file is replaced.
        hook.before = [&](SqliteHook::Call, const char*) {
            // Setting failed lets only one call be chosen for the fault; from then on the hook
            // returns here.
            if (!replaced || failed) return;
            failed = true;
            hook.Fail(0, SQLITE_IOERR_WRITE);
        };
        // The command counts as done although the database refused, because the rows are already
        // in the data file.
        EXPECT_EQ(ImportCommand(file.string(), err), kToolDone);
        // If no database call had followed the rename, there would have been no fault and the
        // message below would prove nothing.
        EXPECT_TRUE(failed);
    }
    std::filesystem::remove(file);
    EXPECT_EQ(RecordsOf(DataBytes()).size(), items.size() + 2);
    EXPECT_NE(err.str().find("; the items are imported, their extras wait in Trovian.Db for the "
                             "next command\n"),
              std::string::npos)
        << err.str();
    // The text has no pending suffix, so this opening has also settled the extras that waited:
    // room 6 is with its item.
    EXPECT_EQ(RoomsAfterOpening(), Rooms({0, 1, 2, 3, 4, 5}) + RoomOf(6) + ";-;");
}

}  // namespace
}  // namespace trovian::testing
