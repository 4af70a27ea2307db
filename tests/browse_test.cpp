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
        // The print prompt is real now: Esc leaves it.
        Run(Keys(AllItemsSortedBy(0), Down, Extended(code), code == kF2 ? Keys(Esc) : Keys()));
        EXPECT_EQ(Listing.ListPosition, 2);
        EXPECT_EQ(Brand().substr(0, 6), "Brand2");
        EXPECT_EQ(Text(25, 2, 4), " F2 ");
        EXPECT_EQ(Printing.PageNumber, code == kF2 ? 1 : 0) << "F2 starts the listing at page 1";
    }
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
                                           {0, "0"},
                                           {-3, "0"}}) {
        item.SetValue(c.value);
        EXPECT_EQ(SortKey(item, SortByValue), c.key) << c.value;
    }
    // The year with its century first, then month and day.
    for (auto [date, key] : std::vector<std::pair<std::string, std::string>>{{"123189", "19891231"},
                                                                             {"010290", "19900102"},
                                                                             {"010203", "20030102"},
                                                                             {"070469", "19690704"},
                                                                             {"070468", "20680704"},
                                                                             {"n/a", "    n/a "}}) {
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
    ShellSort(keys, index, n);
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
        {SortByValue, {MakeItem("Tools", "only", 5)}, {"only"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SortedBrands(c.items, c.kind), c.brands) << "key " << c.kind;
    }
}

// Equal keys end where the halving-gap procedure leaves them. Worked by hand
// for the keys B A B A A of records 1 to 5: gap 2 swaps positions 3 and 5,
// then 1 and 3; gap 1 swaps 3 and 4; the A records end as 5, 2, 4.
TEST(SortTest, EqualKeysEndInTheProceduresOrder) {
    std::vector<InventoryRecord> items;
    for (auto [category, brand] : std::vector<std::pair<std::string, std::string>>{
             {"Tools", "R1"}, {"Cash", "R2"}, {"Tools", "R3"}, {"Cash", "R4"}, {"Cash", "R5"}}) {
        items.push_back(MakeItem(category, brand, 1));
    }
    EXPECT_EQ(SortedBrands(items, SortByCategory),
              (std::vector<std::string>{"R5", "R2", "R4", "R1", "R3"}));
}

TEST_F(BrowseTest, SortMenuRemembersItsKeyAndEscSortsNothing) {
    WriteItems({MakeItem("Tools", "Zed", 1), MakeItem("Cash", "Abe", 2)});
    std::string sortRow, kindRow;
    Run(Keys(kPastTitle, Enter, SnapRow(13, kindRow), Enter, SnapRow(8, sortRow), Down, Down, Enter,
             Esc, Enter, Enter));
    EXPECT_EQ(kindRow.substr(31, 13), "Certain items");
    EXPECT_EQ(sortRow.substr(29, 21), "All items            ");
    EXPECT_EQ(Text(10, 32, 8), "Sort by:");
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

}  // namespace
}  // namespace trovian::testing
