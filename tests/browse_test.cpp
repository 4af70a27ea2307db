// Browsing as the user meets it: the browse menus, the sort, the search and
// the item display, over a few records written before each run.
#include <gtest/gtest.h>

#include <cerrno>

#include "browse/browse.h"
#include "browse/find_items.h"
#include "browse/item_display.h"
#include "browse/sort_items.h"
#include "data/browse_list.h"
#include "data/data_file.h"
#include "print/print_prompt.h"
#include "shell/shell_state.h"
#include "support/faulty_file_system.h"
#include "support/session.h"
#include "ui/keyboard.h"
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
    for (auto [row, colour] : std::vector<std::pair<int, int>>{
             {8, LightRed}, {9, LightRed}, {11, LightCyan}, {13, LightRed}}) {
        EXPECT_EQ(At(row, 17).attr, colour) << "row " << row;
    }
    EXPECT_EQ(At(6, 45), (Cell{201, Magenta})) << "the counter box";
    EXPECT_EQ(At(8, 70), (Cell{188, Magenta}));
    EXPECT_EQ(At(9, 50), (Cell{201, Magenta})) << "the total box";
    EXPECT_EQ(At(11, 76), (Cell{188, Magenta}));
    EXPECT_EQ(Counter(), "Displaying 1 of 3      ");
    EXPECT_EQ(At(7, 57).attr, LightMagenta);
    EXPECT_EQ(At(7, 60).attr, Brown);
    EXPECT_EQ(Text(10, 52, 23), "Total Value: $  1355.07");
    EXPECT_EQ(At(10, 52).attr, Brown);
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
        // A key with no binding draws the item again.
        {Keys(
             Down, [](HeadlessMachine& m) { m.Screen().At(6, 17).ch = '#'; }, Char('x')),
         2, 0},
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

// Counts up to the largest a file can give stay inside the box, and each
// counter blanks what a longer one before it left.
TEST_F(BrowseTest, TheCounterStaysInsideItsBox) {
    ResetProgramState(machine);
    DrawListScreen();
    struct Case {
        int position, count;
        std::string shown;  // columns 46 to 69
    };
    const std::vector<Case> cases = {
        {9999, 100000, " 9999 of 100000          "},
        {1, 3, " Displaying 1 of 3       "},
        {2147483647, 2147483647, "2147483647 of 2147483647"},
        {10000, 10000, " 10000 of 10000          "},
        {1, 10000, " Displaying 1 of 10000   "},
        {999, 1200, " Displaying 999 of 1200 "},
    };
    for (const Case& c : cases) {
        Listing.ListPosition = c.position;
        Listing.ListCount = c.count;
        DrawCounter();
        EXPECT_EQ(Text(7, 46, 24), c.shown.substr(0, 24)) << c.position << " of " << c.count;
        EXPECT_EQ(At(7, 45).ch, 186) << "the left frame";
        EXPECT_EQ(At(7, 70).ch, 186) << "the right frame";
    }
}

// Values from files made elsewhere, too wide for the money format: each
// item covers the whole of the one before, and nothing goes past its row.
TEST_F(BrowseTest, WideValuesStayInTheirRow) {
    WriteItems({MakeItem("Tools", "Huge", 1e300), MakeItem("Tools", "Wide", 1e20),
                MakeItem("Tools", "Small", -5.0089)});
    std::string huge, wide, label, small;
    Run(Keys(AllItemsSortedBy(0), SnapRow(15, huge), SnapRow(18, label), Down, SnapRow(15, wide),
             Down, SnapRow(15, small)));
    const std::string blanks(80, ' ');
    EXPECT_EQ(huge.substr(16), "$%" + std::string(62, '#'));
    EXPECT_EQ(label.substr(0, 16), "   Description- ") << "the rows below untouched";
    EXPECT_EQ(wide.substr(16), "$%100000000000000000000.00" + std::string(38, ' '));
    EXPECT_EQ(small.substr(16), "$    -5.01" + std::string(54, ' '));
    EXPECT_EQ(Text(10, 52, 24), "Total Value: $%#########");
    EXPECT_EQ(At(10, 76).ch, 186) << "the total box keeps its frame";
}

// A total past a million is a real inventory's: written in full as the
// money format writes it, dollar sign and all, over the box's right frame
// and on as far as it needs.
TEST_F(BrowseTest, ATotalPastAMillionIsWrittenInFull) {
    struct Case {
        std::vector<double> values;
        std::string shown;  // columns 52 to 80
    };
    const std::vector<Case> cases = {
        {{999999.99, 39250.85}, "Total Value: $%1039250.84    "},
        {std::vector<double>(12, 999999.99), "Total Value: $%11999999.88   "},
        {{999999.99}, "Total Value: $999999.99 \xba    "},
    };
    for (const Case& c : cases) {
        std::vector<InventoryRecord> items;
        for (double value : c.values)
            items.push_back(MakeItem("Jewelry", "Ring", value));
        WriteItems(items);
        Run(Keys(AllItemsSortedBy(0)));
        EXPECT_EQ(Text(10, 52, 29), c.shown);
    }
}

// Function and cursor keys held with Shift, Ctrl or Alt have codes of their
// own, as on the PC, and the item display binds none of them: nothing
// opens, nothing moves. Shift with a cursor key is the plain key there.
TEST_F(BrowseTest, ModifiedKeysAreNotThePlainOnes) {
    WriteItems({Numbered(1), Numbered(2), Numbered(3)});
    struct Case {
        KeyEvent key;
        int position;
    };
    const std::vector<Case> cases = {
        {WithShift(F2), 1},
        {WithCtrl(Extended(kF8)), 1},
        {WithAlt(Extended(kF4)), 1},
        {WithShift(Extended(kF4)), 1},
        {WithCtrl(Down), 1},
        {WithAlt(End), 1},
        {WithCtrl(WithShift(PgDn)), 1},
        {WithShift(Down), 2},
    };
    for (const Case& c : cases) {
        ScreenBuffer before, after;
        Run(Keys(AllItemsSortedBy(0), SnapScreen(before), c.key, SnapScreen(after)));
        EXPECT_EQ(Listing.ListPosition, c.position);
        if (c.position == 1) {
            for (int row = 1; row <= kScreenRows; ++row)
                EXPECT_EQ(TextOf(after, row, 1, 80), TextOf(before, row, 1, 80)) << row;
        }
    }
}

TEST_F(BrowseTest, EscLeavesToTheMainMenu) {
    WriteItems({Numbered(1), Numbered(2)});
    Run(Keys(AllItemsSortedBy(0), Down, Esc));
    EXPECT_EQ(Text(1, 36, 9), "Main Menu");
    EXPECT_EQ(At(8, 30).attr, Black | White << 4) << "See current inventory stays highlighted";
    EXPECT_EQ(Text(25, 2, 9), " F1  Help");
}

// Whatever the screen behind each key shows, the list keeps its place, and
// the printed listing starts at page 1.
TEST_F(BrowseTest, PrintModifyAndDeleteKeepThePlace) {
    WriteItems({Numbered(1), Numbered(2)});
    for (int code : {kF2, kF4, kF8}) {
        int position = 0, page = 0;
        Run(Keys(AllItemsSortedBy(0), Down, Extended(code), [&](HeadlessMachine&) {
            position = Listing.ListPosition;
            page = Printing.PageNumber;
        }));
        EXPECT_EQ(position, 2);
        EXPECT_EQ(page, code == kF2 ? 1 : 0);
    }
}

TEST_F(BrowseTest, FirstBrowseMenu) {
    WriteItems({Numbered(1)});
    Run(Keys(kPastTitle, Enter));
    EXPECT_EQ(At(8, 30), (Cell{'S', Brown})) << "the main menu's entry no longer highlighted";
    EXPECT_EQ(At(9, 30), (Cell{201, Green}));
    EXPECT_EQ(At(15, 50), (Cell{188, Green}));
    EXPECT_EQ(Text(11, 32, 9), "All items");
    EXPECT_EQ(At(11, 32).attr, Black | White << 4);
    EXPECT_EQ(Text(13, 32, 13), "Certain items");
    EXPECT_EQ(At(13, 32).attr, Brown);
    EXPECT_EQ(Text(25, 65, 15), " Esc  Main Menu");
    EXPECT_EQ(At(25, 65).attr, Black | White << 4);
    EXPECT_EQ(Ui.HelpTopLine, 46);
    for (const KeyEvent& key : {Up, Down, Space}) {
        Run(Keys(kPastTitle, Enter, key));
        EXPECT_EQ(At(13, 32).attr, Black | White << 4);
        EXPECT_EQ(Ui.HelpTopLine, 61);
    }
}

TEST_F(BrowseTest, ModifiedNoteShowsWhenTheStatusIsRedrawn) {
    WriteItems({Numbered(1), Numbered(2)});
    std::string before;
    Run(Keys(
        AllItemsSortedBy(0), Down, SnapRow(23, before),
        [](HeadlessMachine&) { Listing.ListModified = true; }, Extended(kF2), Esc));
    EXPECT_EQ(before.substr(5, 7), "       ");
    EXPECT_EQ(Text(23, 6, 70),
              "Note:  This list has been modified and may not be in correct order now");
    EXPECT_EQ(At(23, 6).attr, Yellow);
    EXPECT_EQ(At(23, 13).attr, LightRed);
    EXPECT_EQ(Listing.ListPosition, 2);
}

// Browsing again in the same run starts a new list: first item, its own
// total, no note from the list before.
TEST_F(BrowseTest, BrowsingAgainStartsAfresh) {
    WriteItems({MakeItem("Tools", "Drill", 120.5), MakeItem("Cash", "Mint", 0.57),
                MakeItem("Furniture", "Oak", 1234)});
    Run(Keys(
        AllItemsSortedBy(3), Down, [](HeadlessMachine&) { Listing.ListModified = true; }, Esc,
        Enter, Enter, Enter));
    EXPECT_EQ(Counter(), "Displaying 1 of 3      ");
    EXPECT_EQ(Brand().substr(0, 4), "Mint");
    EXPECT_EQ(Text(10, 52, 23), "Total Value: $  1355.07");
    EXPECT_EQ(Text(23, 6, 5), "     ");
}

// Fields show as stored, byte for byte: "n/a" with its blanks, control codes
// and bytes above 127 as cells of their own, and the zero bytes that a short
// last record reads as.
TEST_F(BrowseTest, FieldsShowByteForByte) {
    InventoryRecord odd = MakeItem("Tools", "n/a", 5);
    const std::string bytes = std::string("\x1b[2J\r\n\x07\x00\xff\x84", 10);
    odd.SetText(ItemField::Description, bytes + "end");
    WriteItems({odd, Numbered(2, 6)});
    std::vector<unsigned char> file = DataBytes();
    file.resize(InventoryRecord::Size + 100);
    WriteBytes("Trovian.Dat", file);

    Run(AllItemsSortedBy(0));
    EXPECT_EQ(Brand(), "n/a" + std::string(22, ' '));
    EXPECT_EQ(Text(20, 4, 13), bytes + "end");
    EXPECT_EQ(Text(20, 17, 61), std::string(61, ' ')) << "nothing moved along the row";
    EXPECT_EQ(At(20, 79).ch, 186) << "the description frame stands";

    Run(Keys(AllItemsSortedBy(0), Down));
    EXPECT_EQ(Brand().substr(0, 6), "Brand2");
    EXPECT_EQ(Text(13, 17, 6), std::string(6, '\0')) << "the missing date reads as zeros";
    EXPECT_EQ(Text(15, 17, 10), "$     0.00");
    EXPECT_EQ(Text(20, 4, 74), std::string(74, '\0'));
    EXPECT_EQ(Text(10, 65, 10), "$     5.00") << "the short record is worth nothing";
}

// A file made elsewhere may hold more than 999 records: all of them sort,
// search and show.
TEST_F(BrowseTest, MoreThan999Records) {
    std::vector<InventoryRecord> items;
    for (int n = 1; n <= 1200; ++n)
        items.push_back(Numbered(n, 1201 - n));
    WriteItems(items);
    Run(Keys(AllItemsSortedBy(3), End));
    EXPECT_EQ(Text(7, 47, 23), "Displaying 1200 of 1200");
    EXPECT_EQ(At(7, 70).ch, 186) << "the counter box keeps its frame";
    EXPECT_EQ(Brand().substr(0, 6), "Brand1");
    EXPECT_EQ(Text(15, 17, 10), "$  1200.00");
    EXPECT_EQ(Text(10, 65, 10), "$720600.00");

    Run(Keys(kPastTitle, Enter, Down, Enter, Down, Enter, "brand1", Enter, End));
    EXPECT_EQ(Text(7, 47, 21), "Displaying 312 of 312");
    EXPECT_EQ(Brand().substr(0, 9), "Brand1200");
}

// The sort keys as the table builds them.
TEST(SortKeyTest, KeysOfEachKind) {
    InventoryRecord item = MakeItem("Cash", "Zeta", 0.57);
    EXPECT_EQ(SortKey(item, SortByCategory), "Cash             ");
    EXPECT_EQ(SortKey(item, SortByBrandName), "Zeta" + std::string(21, ' '));
    struct Case {
        double value;
        std::string key;
    };
    for (const Case& c : std::vector<Case>{{0.57, "00000000000000057"},
                                           {1234, "00000000000123400"},
                                           {999999.99, "00000000099999999"},
                                           {1e20, "1" + std::string(22, '0')},
                                           {0, "0"},
                                           {-3, "0"}}) {
        item.SetValue(c.value);
        EXPECT_EQ(SortKey(item, SortByValue), c.key) << c.value;
    }
    // The year as its place from 1969 on, then month and day; a year that
    // is not two digits as stored.
    for (auto [date, key] : std::vector<std::pair<std::string, std::string>>{{"123189", "201231"},
                                                                             {"010290", "210102"},
                                                                             {"010203", "340102"},
                                                                             {"070469", "000704"},
                                                                             {"070468", "990704"},
                                                                             {"0101!!", "!!0101"},
                                                                             {"n/a", "  n/a "}}) {
        item.SetText(ItemField::PurchaseDate, date);
        EXPECT_EQ(SortKey(item, SortByPurchaseDate), key) << date;
    }
}

// Records in file order, and the order of their brands after the sort.
std::vector<std::string> SortedBrands(const std::vector<InventoryRecord>& items, int kind) {
    const int n = static_cast<int>(items.size());
    std::vector<std::string> keys(1);
    std::vector<int> index(1);
    for (int r = 1; r <= n; ++r) {
        keys.push_back(SortKey(items[r - 1], kind));
        index.push_back(r);
    }
    SortList(keys, index, n);
    std::vector<std::string> brands;
    for (int r = 1; r <= n; ++r) {
        std::string brand = items[index[r] - 1].Text(ItemField::BrandName);
        brands.push_back(brand.substr(0, brand.find_last_not_of(' ') + 1));
    }
    return brands;
}

InventoryRecord Dated(std::string_view brand, std::string_view date) {
    InventoryRecord item = MakeItem("Tools", brand, 1);
    item.SetText(ItemField::PurchaseDate, date);
    return item;
}

TEST(SortTest, OrdersByEachKey) {
    struct Case {
        int kind;
        std::vector<InventoryRecord> items;
        std::vector<std::string> brands;
    };
    const std::vector<Case> cases = {
        {SortByBrandName,
         {MakeItem("Tools", "alpha", 1), MakeItem("Tools", "n/a", 1), MakeItem("Tools", "Zeta", 1),
          MakeItem("Tools", "Acme", 1)},
         {"Acme", "Zeta", "alpha", "n/a"}},
        // Bytes above 127 after every ASCII letter.
        {SortByBrandName,
         {MakeItem("Tools", "\x8erger", 1), MakeItem("Tools", "zulu", 1),
          MakeItem("Tools", "Acme", 1)},
         {"Acme", "zulu", "\x8erger"}},
        {SortByCategory,
         {MakeItem("Computer Software", "S", 1), MakeItem("Clothing", "Cl", 1),
          MakeItem("Computer Hardware", "H", 1), MakeItem("Cash", "Ca", 1)},
         {"Ca", "Cl", "H", "S"}},
        {SortByValue,
         {MakeItem("Tools", "big", 1234), MakeItem("Tools", "none", 0),
          MakeItem("Tools", "small", 0.57), MakeItem("Tools", "mid", 99.5)},
         {"none", "small", "mid", "big"}},
        {SortByPurchaseDate, {Dated("1990", "010290"), Dated("1989", "123189")}, {"1989", "1990"}},
        {SortByPurchaseDate,
         {Dated("2003", "010203"), Dated("1999", "123199"), Dated("2000", "010100")},
         {"1999", "2000", "2003"}},
        // Only two-digit years move: the others stay where their bytes put
        // them, before or after the whole run of dated items.
        {SortByPurchaseDate,
         {Dated("9a", "01019a"), Dated("2000", "010100"), Dated("blank", "0101  "),
          Dated("1999", "010199"), Dated("!!", "0101!!"), Dated("z", "0101zz")},
         {"blank", "!!", "1999", "2000", "9a", "z"}},
        {SortByValue, {MakeItem("Tools", "only", 5)}, {"only"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SortedBrands(c.items, c.kind), c.brands) << "key " << c.kind;
    }
}

// Equal keys end where the halving-gap procedure leaves them. Worked by hand
// for the keys B A B A A of records 1 to 5: gap 2 swaps positions 3 and 5,
// then 1 and 3; gap 1 swaps 3 and 4; the A records end as 5, 2, 4.
// For B B A A B A of records 1 to 6 the gaps are 3 and 1 (never 2): gap 3
// swaps 1 and 4; gap 1 swaps 2 and 3, then takes record 6 down from
// position 6 to 3; the order is 4 3 6 2 1 5.
TEST(SortTest, EqualKeysEndInTheProceduresOrder) {
    // Records R1, R2, ... with the key B (Tools) or A (Cash).
    auto sorted = [](std::string_view keys) {
        std::vector<InventoryRecord> items;
        for (std::size_t r = 0; r < keys.size(); ++r)
            items.push_back(
                MakeItem(keys[r] == 'A' ? "Cash" : "Tools", "R" + std::to_string(r + 1), 1));
        return SortedBrands(items, SortByCategory);
    };
    EXPECT_EQ(sorted("BABAA"), (std::vector<std::string>{"R5", "R2", "R4", "R1", "R3"}));
    EXPECT_EQ(sorted("BBAABA"), (std::vector<std::string>{"R4", "R3", "R6", "R2", "R1", "R5"}));
}

// Above the inventory's limit the keys of a file made elsewhere may
// interleave, where the halving gaps are quadratic: the large sort keeps
// equal keys in record order and serves check points meanwhile.
TEST(SortTest, LargeListsKeepRecordOrderAndServeCheckPoints) {
    HeadlessMachine machine;
    ResetUiState(machine);
    int served = 0;
    InstallTrapHandler(TrapKey::F1, [&] { ++served; });
    EnableTrap(TrapKey::F1);
    machine.TypeAhead(F1);
    for (int n : {kMaxItems + 1, 1 << 15}) {
        std::vector<InventoryRecord> items;
        std::vector<std::string> cash, tools;
        for (int r = 1; r <= n; ++r) {
            std::string brand = "R" + std::to_string(r);
            bool isCash = r % 2 == 0;
            items.push_back(MakeItem(isCash ? "Cash" : "Tools", brand, 1));
            (isCash ? cash : tools).push_back(brand);
        }
        cash.insert(cash.end(), tools.begin(), tools.end());
        EXPECT_EQ(SortedBrands(items, SortByCategory), cash) << n;
    }
    EXPECT_EQ(served, 1) << "F1 served during the sort";
}

// The boundary of the two sorts: a list the inventory can hold (999 items)
// takes the halving-gap procedure and its order of equal keys, one item
// more the sort that keeps them in record order. The keys alternate so
// that the two orders differ.
TEST(SortTest, TheInventorysLimitTakesTheProcedureOneMoreTheStableSort) {
    for (int n : {kMaxItems, kMaxItems + 1}) {
        SCOPED_TRACE(n);
        std::vector<std::string> keys(1);
        std::vector<int> index(1);
        for (int r = 1; r <= n; ++r) {
            keys.push_back(r % 3 == 0 ? "A" : "B");
            index.push_back(r);
        }
        std::vector<std::string> shellKeys = keys;
        std::vector<int> shell = index;
        ShellSort(shellKeys, shell, n);
        std::vector<int> stable = index;
        std::stable_sort(stable.begin() + 1, stable.end(),
                         [&](int a, int b) { return keys[a] < keys[b]; });
        ASSERT_NE(shell, stable) << "the fixture tells the two sorts apart";
        SortList(keys, index, n);
        EXPECT_EQ(index, n <= kMaxItems ? shell : stable);
    }
}

// Reading a large file for its sort keys serves check points too.
TEST_F(BrowseTest, ReadingALargeFileToSortServesCheckPoints) {
    const int count = kMaxItems + 100;
    WriteItems(std::vector<InventoryRecord>(count, Numbered(1)));
    ResetProgramState(machine);
    ASSERT_FALSE(OpenDataFile());
    Listing.RecordIndex.assign(count + 1, 0);
    Browse.SortKeys.assign(count + 1, "");
    int served = 0;
    InstallTrapHandler(TrapKey::F1, [&] { ++served; });
    EnableTrap(TrapKey::F1);
    FaultyFileSystem files;
    files.before = [&](FaultyFileSystem::Call call, const char*) {
        if (call == FaultyFileSystem::Call::Read && files.Calls(call) == 1) machine.TypeAhead(F1);
    };
    EXPECT_TRUE(SortAllItems());
    EXPECT_EQ(served, 1);
}

// Each entry of the "Sort by:" menu sorts by its own key, under its title.
TEST_F(BrowseTest, EachSortKeyOfTheMenu) {
    auto item = [](std::string_view category, std::string_view brand, std::string_view date,
                   double value) {
        InventoryRecord record = MakeItem(category, brand, value);
        record.SetText(ItemField::PurchaseDate, date);
        return record;
    };
    WriteItems({item("Cash", "Mid", "070495", 40), item("Tools", "Abe", "070496", 30),
                item("Furniture", "Zed", "010190", 20), item("Tools", "Top", "010103", 1)});
    const std::vector<std::pair<std::string, std::string>> firsts = {
        {"Category", "Mid"}, {"Brand Name", "Abe"}, {"Purchase Date", "Zed"}, {"Value", "Top"}};
    for (int downs = 0; downs < 4; ++downs) {
        Run(AllItemsSortedBy(downs));
        auto [key, brand] = firsts[downs];
        EXPECT_NE(Row(1).find(" All items, sorted by " + key + " "), std::string::npos) << key;
        EXPECT_EQ(Brand().substr(0, 4), brand + " ") << key;
    }
}

TEST_F(BrowseTest, SortMenuRemembersItsKeyAndEscSortsNothing) {
    WriteItems({MakeItem("Tools", "Zed", 1), MakeItem("Cash", "Abe", 2)});
    std::string sortRow, kindRow;
    Run(Keys(kPastTitle, Enter, SnapRow(13, kindRow), Enter, SnapRow(8, sortRow), Down, Down, Enter,
             Esc, Enter, Enter));
    EXPECT_EQ(kindRow.substr(31, 13), "Certain items");
    EXPECT_EQ(sortRow.substr(29, 21), "All items            ");
    EXPECT_EQ(Text(10, 32, 8), "Sort by:");
    EXPECT_EQ(At(10, 32).attr, Cyan);
    EXPECT_EQ(At(16, 50), (Cell{188, Green})) << "the box reaches row 16";
    EXPECT_EQ(Text(15, 32, 5), "Value");
    EXPECT_EQ(At(14, 32).attr, Black | White << 4) << "Purchase Date chosen last time";
    EXPECT_EQ(At(12, 32).attr, Brown);
    EXPECT_EQ(Ui.HelpTopLine, 46);

    Run(Keys(kPastTitle, Enter, Enter, Esc));
    EXPECT_EQ(Text(1, 36, 9), "Main Menu");
    EXPECT_EQ(Listing.RecordIndex, (std::vector<int>{0, 0, 0})) << "nothing read or sorted";
}

// The match rule: capitals and small letters alike, anywhere in the text,
// trailing blanks included, and seven code page 437 letters capitalised.
TEST(MatchTest, PatternsAndTexts) {
    struct Case {
        std::string text;
        std::string pattern;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"LUMO      ", "lumo", true},
        {"Lumo      ", "lumo", true},
        {"Lumo Lights", "LUMO", true},
        {"Lum o", "lumo", false},
        {"ZETA", "zeta", true},
        {"An old oak chest", "oak", true},
        {"011290", "12", true},
        {"070490", "12", false},
        {"Ab   ", "b  ", true},
        {"Ab", "b  ", false},
        {"anything", "", true},
        {"\x8e", "\x84", true},  // A umlaut found by a umlaut
        {"\x84", "\x8e", true},
        {"\x80", "\x87", true},  // C cedilla
        {"\xa5", "\xa4", true},  // N tilde
        {"\x9a\x99\x8f\x90", "\x81\x94\x86\x82", true},
        {"\x92", "\x91", false},  // ae is not among the seven
        {"\x91", "\x92", false},
        {"\x9a", "u", false},  // an accented letter is not its plain one
        {"U", "\x81", false},
        {"\xa0", "\xb5", false},  // a acute has no capital here
        {"Computer Software", "Computer Hardware", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PatternMatches(c.text, c.pattern), c.matches)
            << "'" << c.pattern << "' in '" << c.text << "'";
    }
    EXPECT_EQ(LeadingNumber("  1989"), 1989);
    EXPECT_EQ(LeadingNumber("12ab"), 12);
    EXPECT_EQ(LeadingNumber("x1989"), 0);
    EXPECT_EQ(LeadingNumber(""), 0);
}

// From the main menu through "Certain items" to the field that Downs from
// "Category" reach, and into its entry.
std::vector<Step> FindBy(int downs) {
    return Keys(kPastTitle, Enter, Down, Enter, Repeat(Down, downs), Enter);
}
enum FindDowns { kBrand = 1, kItemName, kDate, kDescription, kYear };

class FindTest : public BrowseTest {
  protected:
    // The brands of the listed items in display order, as the display's
    // record numbers name them.
    std::vector<int> Found() const {
        return std::vector<int>(Listing.RecordIndex.begin() + 1,
                                Listing.RecordIndex.begin() + 1 + Listing.ListCount);
    }
    InventoryRecord Described(std::string_view brand, std::string_view description) {
        InventoryRecord item = MakeItem("Tools", brand, 2);
        item.SetText(ItemField::Description, description);
        return item;
    }
};

TEST_F(FindTest, MenuAndPatternBox) {
    WriteItems({Numbered(1)});
    std::string kindRow;
    Run(Keys(kPastTitle, Enter, Down, Enter, Down));
    EXPECT_EQ(Text(8, 30, 21), "Certain items        ");
    EXPECT_EQ(At(8, 30).attr, Brown);
    EXPECT_EQ(Text(10, 32, 8), "Find by:");
    EXPECT_EQ(At(10, 32).attr, Cyan);
    EXPECT_EQ(At(18, 30), (Cell{200, Green})) << "the box reaches row 18";
    const std::vector<std::string> names = {"Category",      "Brand Name",  "Item Name",
                                            "Purchase Date", "Description", "Year Received"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Text(12 + i, 32, static_cast<int>(names[i].size())), names[i]);
    EXPECT_EQ(At(13, 32).attr, Black | White << 4);
    EXPECT_EQ(Text(25, 65, 15), " Esc  Main Menu");
    EXPECT_EQ(Text(25, 2, 9), " F1  Help") << "the main menu's legend stays";

    Run(FindBy(0));
    EXPECT_EQ(Text(11, 32, 8), "Category");
    EXPECT_EQ(At(11, 32).attr, Brown);

    Run(FindBy(kBrand));
    EXPECT_EQ(Text(20, 38, 25), "Enter the search pattern:");
    EXPECT_EQ(At(20, 38).attr, LightRed);
    EXPECT_EQ(At(21, 38), (Cell{201, Red}));
    EXPECT_EQ(At(22, 40).attr, Black | White << 4);
    EXPECT_TRUE(Ui.FindingItems);
    // The box fits the pattern width of each field.
    for (auto [downs, width] : std::vector<std::pair<int, int>>{
             {kBrand, 25}, {kItemName, 30}, {kDate, 6}, {kDescription, 35}, {kYear, 4}}) {
        Run(FindBy(downs));
        EXPECT_EQ(At(21, width + 41), (Cell{187, Red})) << width;
    }
}

TEST_F(FindTest, PatternsFindTheirItemsInRecordOrder) {
    InventoryRecord hardware = MakeItem("Computer Hardware", "H", 1);
    InventoryRecord software = MakeItem("Computer Software", "S", 1);
    InventoryRecord late = Dated("late", "011290");
    late.SetText(ItemField::ItemName, "Lumo lamp");
    WriteItems({MakeItem("Tools", "LUMO", 1), Described("Lum o", "An old oak chest"),
                MakeItem("Tools", "Lumo Lights", 1), MakeItem("Tools", "lumo", 1), hardware,
                software, late, Dated("old", "070489"), Dated("new", "030301"),
                Described("\x8e"
                          "rger",
                          "oak")});
    struct Case {
        std::vector<Step> keys;
        std::vector<int> found;
        std::string title;
    };
    const std::vector<Case> cases = {
        {Keys(FindBy(kBrand), "lumo", Enter), {1, 3, 4}, "Certain items found by Brand Name"},
        {Keys(FindBy(kItemName), "LUMO", Enter), {1, 3, 4, 7}, "Certain items found by Item Name"},
        {Keys(FindBy(kDescription), "oak", Enter), {2, 10}, ""},
        {Keys(FindBy(kDate), "12", Enter), {7}, ""},
        {Keys(FindBy(kYear), "1989", Enter), {8}, "Certain items found by Year Received"},
        {Keys(FindBy(kYear), "2001", Enter), {9}, ""},
        {Keys(FindBy(0), Repeat(Down, 3), Enter), {5}, "Certain items found by Category"},
        {Keys(FindBy(0), Repeat(Down, 4), Enter), {6}, ""},
        {Keys(FindBy(kDescription), Enter),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         "Certain items found by Description"},
    };
    for (const Case& c : cases) {
        Run(c.keys);
        EXPECT_EQ(Found(), c.found) << Listing.ListTitle;
        EXPECT_EQ(TrapStateOf(TrapKey::Esc), TrapState::Disabled) << "Esc is the display's again";
        EXPECT_EQ(Counter().substr(0, 16), "Displaying 1 of ");
        if (!c.title.empty()) {
            EXPECT_NE(Row(1).find(" " + c.title + " "), std::string::npos) << c.title;
        }
    }
    // The total is of the found items only.
    Run(Keys(FindBy(kDescription), "oak", Enter));
    EXPECT_EQ(Text(10, 65, 10), "$     4.00");
}

TEST_F(FindTest, YearsBelow1800AreRefusedAndTheFieldStartsEmpty) {
    WriteItems({Dated("old", "070489"), Dated("new", "030301"), Dated("y2k", "010100")});
    std::string afterRefusal;
    Run(Keys(FindBy(kYear), "89", Enter, SnapRow(22, afterRefusal), "0", Enter, Enter, "1799",
             Enter, "1989", Enter));
    EXPECT_EQ(afterRefusal.substr(39, 4), "    ") << "the field is offered again, empty";
    EXPECT_EQ(CountTones(110), 4);
    EXPECT_EQ(Found(), (std::vector<int>{1}));

    machine.ClearTones();
    Run(Keys(FindBy(kYear), "1800", Enter));
    EXPECT_EQ(CountTones(110), 0);
    EXPECT_EQ(Found(), (std::vector<int>{3}));
}

TEST_F(FindTest, NoMatchSaysSoAndGoesBackToTheMainMenu) {
    WriteItems({Numbered(1), Numbered(2)});
    std::string status;
    Cell message;
    Run(Keys(
        FindBy(kBrand), "zzz", Enter, SnapRow(25, status),
        [&](HeadlessMachine& m) { message = m.Screen().At(25, 2); }, Char('x')));
    EXPECT_EQ(status.substr(1, 55), "No matches given the above choices--   Press any key...");
    EXPECT_EQ(status.substr(64, 15), " Esc  Main Menu") << "the status line was not cleared";
    EXPECT_EQ(message, (Cell{'N', Yellow}));
    EXPECT_EQ(CountTones(110), 1);
    EXPECT_EQ(Text(1, 36, 9), "Main Menu");
    EXPECT_EQ(At(8, 30).attr, Black | White << 4) << "See current inventory stays highlighted";
}

TEST_F(FindTest, EscDuringTheEntrySearchesNothing) {
    WriteItems({Numbered(1)});
    for (const std::vector<Step>& keys :
         {Keys(FindBy(kBrand), "Br", Esc), Keys(FindBy(0), Down, Esc), Keys(FindBy(kYear), Esc)}) {
        Run(keys);
        EXPECT_EQ(Text(1, 36, 9), "Main Menu");
        EXPECT_EQ(Listing.ListCount, 0);
        EXPECT_FALSE(Ui.FindingItems);
        EXPECT_FALSE(Ui.PickingCategory);
        EXPECT_EQ(TrapStateOf(TrapKey::Esc), TrapState::Disabled);
    }
    // In the menus Esc is a key of their own.
    Run(Keys(kPastTitle, Enter, Down, Enter, Esc));
    EXPECT_EQ(Text(1, 36, 9), "Main Menu");
    Run(Keys(kPastTitle, Enter, Esc));
    EXPECT_EQ(Text(1, 36, 9), "Main Menu");
}

TEST_F(FindTest, MenusOpenOnTheLastChoice) {
    WriteItems({Numbered(1)});
    Run(Keys(FindBy(kDate), "9", Enter, Esc, Enter));
    EXPECT_EQ(At(13, 32).attr, Black | White << 4) << "Certain items chosen last";
    Run(Keys(FindBy(kDate), "9", Enter, Esc, Enter, Enter));
    EXPECT_EQ(At(15, 32).attr, Black | White << 4) << "Purchase Date chosen last";
}

// What the status line shows while the records are read, and F1 typed
// then: the search serves it between two records and goes on; the sort
// holds it until the item display waits for a key.
TEST_F(BrowseTest, NoticesWhileReadingAndHelpMeanwhile) {
    WriteItems({Numbered(1), Numbered(2)});
    FaultyFileSystem files;
    std::string notice, rest, shown;
    Cell first;
    machine.KeepShownScreens();
    files.before = [&](FaultyFileSystem::Call call, const char*) {
        if (call != FaultyFileSystem::Call::Read || !notice.empty()) return;
        notice = Text(25, 2, 12);
        rest = Text(25, 14, 66);
        first = At(25, 2);
        // On the terminal already, not only in the screen buffer.
        shown = TextOf(machine.ShownScreens().back(), 25, 2, 12);
        machine.TypeAhead(F1);
    };
    std::string helpTitle, counter;
    int top = 0;
    Run(Keys(
        FindBy(kBrand), Enter, [&](HeadlessMachine&) { top = Ui.HelpTopLine; },
        SnapRow(4, helpTitle), Esc, SnapRow(7, counter)));
    EXPECT_EQ(top, 61) << "help opened during the search";
    EXPECT_EQ(notice, "Searching...");
    EXPECT_EQ(shown, notice);
    EXPECT_EQ(first, (Cell{'S', Yellow | 0x80}));
    EXPECT_NE(helpTitle.find("Help Screen"), std::string::npos);
    EXPECT_EQ(counter.substr(46, 17), "Displaying 1 of 2") << "the search went on after help";

    notice.clear();
    Run(Keys(
        AllItemsSortedBy(0), [&](HeadlessMachine&) { top = Ui.HelpTopLine; },
        SnapRow(4, helpTitle)));
    EXPECT_EQ(notice, "Sorting...  ");
    EXPECT_EQ(shown, notice);
    EXPECT_EQ(rest, std::string(66, ' ')) << "the menu's legend cleared first";
    EXPECT_EQ(first, (Cell{'S', Yellow | 0x80}));
    EXPECT_NE(helpTitle.find("Help Screen"), std::string::npos);
    EXPECT_EQ(top, 76) << "help opened over the item display";
}

TEST_F(BrowseTest, ARecordThatCannotBeReadEndsBrowsing) {
    WriteItems({Numbered(1), Numbered(2)});
    // The sort reads the file in one call; the second read is the display's.
    for (int nth : {1, 2}) {
        FaultyFileSystem files;
        files.Fail(FaultyFileSystem::Call::Read, EIO, nth);
        std::string status;
        Run(Keys(AllItemsSortedBy(0), SnapRow(25, status), Char('x')));
        EXPECT_EQ(status.substr(1, 46), "Trovian.Dat cannot be read: Input/output error") << nth;
        EXPECT_EQ(Text(1, 36, 9), "Main Menu");
    }
}

}  // namespace
}  // namespace trovian::testing
