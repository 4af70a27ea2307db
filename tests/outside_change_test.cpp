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

#include "data/compact_data_file.h"
#include "data/data_file.h"
#include "support/faulty_file_system.h"
#include "support/invariants.h"
#include "support/operations.h"
#include "support/session.h"
#include "tools/tool_commands.h"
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
    {"removed",
     [](const std::vector<unsigned char>&) -> std::optional<std::vector<unsigned char>> {
         fs::remove(kData);
         return std::nullopt;
     }},
};

class OutsideChangeTest : public SessionTest {
  protected:
    bool OnMainMenu() const { return Text(1, 36, 9) == "Main Menu"; }
};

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

// A change while the rebuild copies the records: the copy is not put in place.
TEST_F(OutsideChangeTest, AChangeDuringTheRebuildKeepsTheirFile) {
    for (const OutsideChange& change : kOutsideChanges) {
        SCOPED_TRACE(change.what);
        const Operation deleting = Operations()[2];
        WriteItems(MakeInventory(deleting.items));
        std::optional<std::vector<unsigned char>> theirs;
        std::string status;
        {
            FaultyFileSystem files;
            bool changed = false;
            files.before = [&](Call call, const char*) {
                if (call != Call::Write || changed) return;
                changed = true;
                theirs = change.make(DataBytes());
            };
            Run(Keys(deleting.lead, deleting.last, SnapRow(kStatusRow, status), Char('x')));
        }
        EXPECT_EQ(status.find("Trovian.Dat was changed by another program--  "), 1u) << status;
        EXPECT_FALSE(fs::exists(std::string(kTempFileName)));
        CloseInventory();
        if (theirs)
            EXPECT_EQ(DataBytes(), *theirs);
        else
            EXPECT_FALSE(DataFileExists());
    }
}

TEST_F(OutsideChangeTest, AnImportRefusesAChangeMadeMeanwhile) {
    for (const OutsideChange& change : kOutsideChanges) {
        SCOPED_TRACE(change.what);
        ResetInventoryState();
        WriteItems(MakeInventory(3));
        WriteBytes("more.csv", std::vector<unsigned char>(kCsv.begin(), kCsv.end()));
        std::optional<std::vector<unsigned char>> theirs;
        std::ostringstream out, err;
        int status = -1;
        {
            FaultyFileSystem files;
            bool changed = false;
            files.before = [&](Call call, const char*) {
                if (call != Call::Write || changed) return;
                changed = true;
                theirs = change.make(DataBytes());
            };
            status = ImportCommand("more.csv", out, err);
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err.str(),
                  "trovian: Trovian.Dat: changed by another program; nothing imported\n");
        EXPECT_FALSE(fs::exists(std::string(kTempFileName)));
        if (theirs)
            EXPECT_EQ(DataBytes(), *theirs);
        else
            EXPECT_FALSE(DataFileExists());
    }
}

}  // namespace
}  // namespace trovian::testing
