// Printing: the print prompt, the printer prompt, the listing's bytes, and
// what a failing printer does, on the recording printer and the real ports.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data/data_file.h"
#include "help/help_text.h"
#include "platform/printer.h"
#include "print/print_prompt.h"
#include "shell/shell_state.h"
#include "support/session.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace trovian::testing {
namespace {

using namespace keys;

const std::string kRule(79, '\xC4');
const std::string kShade(79, '\xB0');

std::string Pad(std::string_view text, std::size_t width) {
    std::string padded(text);
    padded.resize(width, ' ');
    return padded;
}

// The lines as the printer gets them, each ended by CR LF.
std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines)
        (out += line) += "\r\n";
    return out;
}

// The head of a page: three empty lines, the six header lines and the
// listing line between its shaded rules, then an empty line.
std::string PageHead(int page, std::string_view listingLine) {
    return Lines({"", "", "", kRule,
                  "Trovian, 6.1             Personal Inventory Program                  Page " +
                      std::to_string(page) + " ",
                  kRule, "Date: 07-04-1990", "Time: 14:05 hrs.", std::string(16, '\xC4'), kShade,
                  listingLine, kShade, ""});
}

// The block of an item made by MakeItem.
std::string Block(std::string_view category, std::string_view brand, std::string_view money) {
    return Lines({"     Category:  " + Pad(category, 17), "   Brand Name:  " + Pad(brand, 25),
                  "    Item Name:  " + Pad(std::string(brand) + " item", 30), "",
                  " Model Number:  M-1       ", "Serial Number:  S-1                 ", "",
                  "Purchase Date:  070490", "        Value:  " + std::string(money), "Description-",
                  "** " + Pad("A thing", 74) + "**", std::string(79, '*')});
}

std::string Brand(int n) {
    return "Brand" + std::to_string(n);
}

class PrintTest : public SessionTest {
  protected:
    // The state the item display leaves on F2: the items in the data file,
    // the list over the given record numbers (all of them by default), the
    // given position on screen, F1 armed.
    void Browse(const std::vector<InventoryRecord>& items, std::vector<int> records = {},
                int position = 1) {
        WriteItems(items);
        ResetProgramState(machine);
        ResetInventoryState();
        ASSERT_FALSE(OpenDataFile());
        LoadHelpText({std::filesystem::path(TROVIAN_SOURCE_DIR) / "Trovian.Hlp"});
        InstallTrapHandler(TrapKey::F1, ShowHelp);
        EnableTrap(TrapKey::F1);
        if (records.empty()) {
            for (int n = 1; n <= static_cast<int>(items.size()); ++n)
                records.push_back(n);
        }
        Listing.ListTitle = "All items, sorted by Category";
        Listing.ListCount = static_cast<int>(records.size());
        Listing.RecordIndex = {0};
        Listing.ListTotal = 0;
        for (int record : records) {
            Listing.RecordIndex.push_back(record);
            Listing.ListTotal += items[record - 1].Value();
        }
        Listing.ListPosition = position;
        // The legend the prompt writes over.
        PrintAt(kStatusRow, 2, std::string(78, '#'), Brown, Black);
    }

    // F2 as the item display runs it; the keys answer the prompts and the
    // key waits after them. Returns what the printer got.
    std::string PressF2(std::vector<Step> keys) {
        machine.Script(std::move(keys));
        Printing.PageNumber = 1;
        try {
            EXPECT_EQ(PrintPrompt(), ListRedraw::Status);
        } catch (const ScriptEnded&) {
            ADD_FAILURE() << "the print step waited for more keys";
        }
        return machine.Printed().Bytes();
    }

    // n items "Tools", BrandN, n dollars each.
    static std::vector<InventoryRecord> Items(int n) {
        std::vector<InventoryRecord> items;
        for (int i = 1; i <= n; ++i)
            items.push_back(MakeItem("Tools", Brand(i), i));
        return items;
    }

    static std::string AllListing(int n, std::string_view total) {
        std::string listed =
            "All items, sorted by Category:  --      " + std::to_string(n) + " items listed";
        std::string out;
        for (int i = 1; i <= n; ++i) {
            if (i % 4 == 1) {
                if (i > 1) out += "\f";
                out += PageHead((i + 3) / 4, listed);
            }
            char money[16];
            std::snprintf(money, sizeof money, "$%6d.00", i);
            out += Block("Tools", Brand(i), money);
        }
        return out + "End of Listing--  Total Value of above:  " + std::string(total) + "\r\n\f";
    }

    std::string StatusText() const { return Row(kStatusRow); }
};

const std::vector<Step> kPrintAll = {Enter, Enter};

TEST_F(PrintTest, AllItemsListingBytes) {
    struct Case {
        int items;
        std::string_view total;
        int formFeeds;
    };
    for (const Case& c :
         {Case{1, "$     1.00", 1}, Case{4, "$    10.00", 1}, Case{5, "$    15.00", 2}}) {
        SCOPED_TRACE(c.items);
        Browse(Items(c.items));
        machine.Printed() = RecordingPrinter{};
        std::string listing = PressF2(kPrintAll);
        EXPECT_EQ(listing, AllListing(c.items, c.total));
        EXPECT_EQ(std::count(listing.begin(), listing.end(), '\f'), c.formFeeds);
        EXPECT_EQ(Printing.PageNumber, c.formFeeds);
    }
}

}  // namespace
}  // namespace trovian::testing
