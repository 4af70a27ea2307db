// Browsing in a real terminal: the executable over a data file written by
// the test, in tmux at 80x25.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "data/inventory_record.h"
#include "e2e/tmux_session.h"
#include "support/invariants.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

// The screen's rows, counted from 1.
std::vector<std::string> Rows(const std::string& screen) {
    // Starts with one empty element so that an index is a screen row: rows[1] is the top line and
    // rows[25] the bottom one of the 25.
    std::vector<std::string> rows(1);
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    return rows;
}

TEST(BrowseEndToEndTest, AllItemsSortedByValue) {
    TempDir dir;
    InventoryRecord odd = MakeItem("Tools", "Drill", 120.5);
    // Control bytes in a field show as glyphs and leave the terminal alone.
    odd.SetText(ItemField::Description, "\x1b[2J\x07 ok");
    // The records go in as Drill 120.50, Mint 0.57, Oak 1234, which is not value order, so Mint
    // coming first below can only be the sort's doing.
    std::vector<unsigned char> bytes;
    for (const InventoryRecord& item :
         {odd, MakeItem("Cash", "Mint", 0.57), MakeItem("Furniture", "Oak", 1234)}) {
        bytes.insert(bytes.end(), item.AllBytes().begin(), item.AllBytes().end());
    }
    WriteBytes(dir.Path() / "Trovian.Dat", bytes);

    TmuxSession tmux(dir.Path(), TROVIAN_EXECUTABLE);
    // A fatal assertion inside a helper returns only from the helper; this wrapper ends the test
    // too.
    ASSERT_NO_FATAL_FAILURE(OpenItemDisplay(tmux, "Value"));
    ASSERT_TRUE(tmux.WaitFor("Displaying 1 of 3")) << tmux.Screen();

    std::vector<std::string> rows = Rows(tmux.Screen());
    // 25 screen rows and the unused element 0 make 26. It is fatal because the checks below index
    // up to rows[25].
    ASSERT_GE(rows.size(), 26u) << tmux.Screen();
    EXPECT_NE(rows[1].find("All items, sorted by Value"), std::string::npos) << rows[1];
    EXPECT_NE(rows[4].find("Category: Cash"), std::string::npos) << rows[4];
    EXPECT_NE(rows[6].find("Brand Name: Mint"), std::string::npos) << rows[6];
    EXPECT_NE(rows[15].find("Value: $     0.57"), std::string::npos) << rows[15];
    // 120.50 + 0.57 + 1234.00 = 1355.07, the sum over all three items and not just the one
    // displayed.
    EXPECT_NE(rows[10].find("Total Value: $  1355.07"), std::string::npos) << rows[10];
    EXPECT_NE(rows[25].find("F2  Print      F4  Modify this record"), std::string::npos);

    tmux.Keys({"End"});
    ASSERT_TRUE(tmux.WaitFor("Displaying 3 of 3")) << tmux.Screen();
    // rows is a copy of one moment's screen, so it is taken again after each move, once the new
    // position shows.
    rows = Rows(tmux.Screen());
    EXPECT_NE(rows[4].find("Category: Furniture"), std::string::npos) << rows[4];
    tmux.Keys({"Up"});
    ASSERT_TRUE(tmux.WaitFor("Displaying 2 of 3")) << tmux.Screen();
    rows = Rows(tmux.Screen());
    // The escape byte 0x1b shows as ← and the bell 0x07 as •. Sent raw, ESC [2J would clear the
    // terminal, which the title check on row 1 would also notice.
    EXPECT_NE(rows[20].find("║ ←[2J• ok"), std::string::npos) << rows[20];
    EXPECT_NE(rows[1].find("All items, sorted by Value"), std::string::npos) << tmux.Screen();

    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitForHighlight("See current inventory")) << tmux.Screen();
    tmux.Keys({"Up"});
    ASSERT_TRUE(tmux.WaitForHighlight("Quit program...")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Are you sure?")) << tmux.Screen();
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
    // Compared once the program has exited, so a write made while quitting would show as well.
    EXPECT_EQ(ReadBytes(dir.Path() / "Trovian.Dat"), bytes) << "browsing writes nothing";
}

// An accented letter typed into the search pattern is the code page's
// letter: it finds its capital, and not the plain letter.
TEST(BrowseEndToEndTest, AccentedLettersTyped) {
    TempDir dir;
    // 0x9a is Ü in code page 437. The hex escape ends at L, which is no hex digit; a letter from A
    // to F there would be taken into it.
    WriteBytes(dir.Path() / "Trovian.Dat",
               BytesOf({MakeItem("Tools", "Muller", 1), MakeItem("Tools", "M\x9aLLER", 2)}));
    TmuxSession tmux(dir.Path(), TROVIAN_EXECUTABLE);
    ASSERT_TRUE(tmux.WaitFor("Title Page")) << tmux.Screen();
    // Each key once the screen shows what the last one did.
    const std::pair<const char*, const char*> walk[] = {{"x", "See current inventory"},
                                                        {"Enter", "All items"},
                                                        {"Down", "Certain items"},
                                                        {"Enter", "Category"},
                                                        {"Down", "Brand Name"}};
    for (auto [key, highlight] : walk) {
        tmux.Keys({key});
        ASSERT_TRUE(tmux.WaitForHighlight(highlight)) << tmux.Screen();
    }
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitForCursor(22, 40)) << tmux.Screen();
    tmux.Type("m\u00fcl");
    // The ü is two bytes in UTF-8, so "mül" is four bytes but three columns: 40 to 43.
    ASSERT_TRUE(tmux.WaitForCursor(22, 43)) << "one column for the letter\n" << tmux.Screen();
    tmux.Keys({"Enter"});
    // A count of 1 shows that ü matched Ü but not the plain u of "Muller".
    ASSERT_TRUE(tmux.WaitFor("Displaying 1 of 1")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("Brand Name: M\u00dcLLER"), std::string::npos) << tmux.Screen();
}

}  // namespace
}  // namespace trovian::testing
