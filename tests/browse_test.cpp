// Browsing as the user meets it: the browse menus, the sort, the search and
// the item display, over a few records written before each run.
#include <gtest/gtest.h>

#include "browse/browse.h"
#include "browse/find_items.h"
#include "browse/sort_items.h"
#include "data/browse_list.h"
#include "print/print_prompt.h"
#include "support/session.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace trovian::testing {
namespace {

using namespace keys;

constexpr int kShortBeepHz = 400;

// From the main menu through "All items" to the sort key that Downs from
// "Category" reach, and into the item display.
std::vector<Step> AllItemsSortedBy(int downs) {
    return Keys(kPastTitle, Enter, Enter, Repeat(Down, downs), Enter);
}

InventoryRecord Numbered(int number, double value = 1) {
    return MakeItem("Tools", "Brand" + std::to_string(number), value);
}

class BrowseTest : public SessionTest {
  protected:
    // The counter as it stands in its box.
    std::string Counter() const { return Text(7, 47, 23); }
    std::string Brand() const { return Text(6, 17, 25); }
};

TEST_F(BrowseTest, AllItemsSortedByValueShowsTheFirstItemAndTheTotal) {
    WriteItems({MakeItem("Tools", "Drill", 120.5), MakeItem("Cash", "Mint", 0.57),
                MakeItem("Furniture", "Oak", 1234)});
    Run(AllItemsSortedBy(3));
    EXPECT_NE(Row(1).find(" All items, sorted by Value "), std::string::npos);
    EXPECT_EQ(At(2, 2), (Cell{205, Magenta}));
    EXPECT_EQ(Text(4, 2, 32), "     Category: Cash             ");
    EXPECT_EQ(At(4, 17).attr, Yellow);
    EXPECT_EQ(Brand(), "Mint" + std::string(21, ' '));
    EXPECT_EQ(At(6, 17).attr, LightCyan);
    EXPECT_EQ(Text(15, 17, 10), "$     0.57");
    EXPECT_EQ(At(15, 17).attr, Green);
    EXPECT_EQ(Text(20, 4, 10), "A thing   ");
    EXPECT_EQ(At(20, 4).attr, Cyan);
    EXPECT_EQ(Counter(), "Displaying 1 of 3      ");
    EXPECT_EQ(At(7, 57).attr, LightMagenta);
    EXPECT_EQ(At(7, 60).attr, Brown);
    EXPECT_EQ(Text(10, 52, 23), "Total Value: $  1355.07");
    EXPECT_EQ(At(10, 65).attr, LightMagenta);
    EXPECT_EQ(Row(25).substr(1, 78),
              " F2  Print      F4  Modify this record   F8  Delete this record    Esc  Return");
    EXPECT_EQ(At(25, 2).attr, Black | White << 4);
    EXPECT_EQ(At(25, 6).attr, Brown);
    EXPECT_EQ(Ui.HelpTopLine, 76);
    EXPECT_EQ(Text(23, 6, 5), "     ") << "no note before a modification";
}

TEST_F(BrowseTest, NavigationStopsAtBothEndsWithABeep) {
    std::vector<InventoryRecord> items;
    for (int n = 1; n <= 12; ++n)
        items.push_back(Numbered(n, n));
    WriteItems(items);
    struct Case {
        std::vector<Step> keys;
        int position;
        int beeps;
    };
    const std::vector<Case> cases = {
        {{}, 1, 0},
        {{Down, Space}, 3, 0},
        {{Up}, 1, 1},
        {{Home}, 1, 1},
        {{PgUp}, 1, 1},
        {Keys(Repeat(Down, 4), PgDn), 12, 0},
        {Keys(Repeat(Down, 4), PgDn, PgDn), 12, 1},
        {{End}, 12, 0},
        {{End, End}, 12, 1},
        {{End, Down}, 12, 1},
        {Keys(Repeat(Down, 7), PgUp), 1, 0},
        {{End, PgUp, Up}, 1, 0},
        {{PgDn, PgDn}, 12, 0},
        {{Char('a'), Char('7'), Enter, Extended(kF3)}, 1, 0},
    };
    for (const Case& c : cases) {
        machine.ClearTones();
        Run(Keys(AllItemsSortedBy(3), c.keys));
        EXPECT_EQ(Listing.ListPosition, c.position);
        EXPECT_EQ(Brand(), "Brand" + std::to_string(c.position) +
                               std::string(c.position > 9 ? 18 : 19, ' '));
        EXPECT_EQ(CountTones(kShortBeepHz), c.beeps) << "at " << c.position;
    }
}

TEST_F(BrowseTest, OneItemOnlyBeeps) {
    WriteItems({Numbered(1)});
    Run(Keys(AllItemsSortedBy(0), Down, Up, PgDn, PgUp, Home, End));
    EXPECT_EQ(Counter(), "Displaying 1 of 1      ");
    EXPECT_EQ(CountTones(kShortBeepHz), 6);
}

TEST_F(BrowseTest, CounterLeavesNothingOfALongerOneBehind) {
    std::vector<InventoryRecord> items(120, Numbered(1));
    WriteItems(items);
    Run(Keys(AllItemsSortedBy(0), End));
    EXPECT_EQ(Counter(), "Displaying 120 of 120  ");
    Run(Keys(AllItemsSortedBy(0), End, Home));
    EXPECT_EQ(Counter(), "Displaying 1 of 120    ");
}

TEST_F(BrowseTest, EscLeavesToTheMainMenu) {
    WriteItems({Numbered(1), Numbered(2)});
    Run(Keys(AllItemsSortedBy(0), Down, Esc));
    EXPECT_EQ(Text(1, 36, 9), "Main Menu");
    EXPECT_EQ(At(8, 30).attr, Black | White << 4) << "See current inventory stays highlighted";
    EXPECT_EQ(Text(25, 2, 9), " F1  Help");
}

TEST_F(BrowseTest, PrintModifyAndDeleteComeBackToTheItem) {
    WriteItems({Numbered(1), Numbered(2)});
    for (int code : {kF2, kF4, kF8}) {
        Run(Keys(AllItemsSortedBy(0), Down, Extended(code)));
        EXPECT_EQ(Listing.ListPosition, 2);
        EXPECT_EQ(Brand().substr(0, 6), "Brand2");
        EXPECT_EQ(Text(25, 2, 4), " F2 ");
        EXPECT_EQ(Printing.PageNumber, code == kF2 ? 1 : 0) << "F2 starts the listing at page 1";
    }
}

}  // namespace
}  // namespace trovian::testing
