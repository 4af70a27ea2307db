// Printing in a real terminal: F2, Enter, Enter with TROVIAN_PRINTER naming a
// file; the file gets the exact listing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "data/inventory_record.h"
#include "e2e/tmux_session.h"
#include "support/printed_listing.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

// The date and time lines come from the clock; the rest must match exactly.
std::string WithoutClock(const std::string& listing) {
    static const std::regex clock("(Date: |Time: )[^\r]*\r\n");
    return std::regex_replace(listing, clock, "$1<clock>\r\n");
}

TEST(PrintEndToEndTest, AllItemsIntoAFile) {
    TempDir dir;
    std::vector<unsigned char> bytes;
    for (int i = 5; i >= 1; --i) {
        InventoryRecord item = MakeItem("Tools", Brand(i), i);
        bytes.insert(bytes.end(), item.AllBytes().begin(), item.AllBytes().end());
    }
    WriteBytes(dir.Path() / "Trovian.Dat", bytes);
    const std::filesystem::path printer = dir.Path() / "printer.txt";
    // The tmux server this session starts passes it on to the program.
    struct PrinterVariable {
        explicit PrinterVariable(const char* path) { setenv("TROVIAN_PRINTER", path, 1); }
        ~PrinterVariable() { unsetenv("TROVIAN_PRINTER"); }
    } variable(printer.c_str());

    TmuxSession tmux(dir.Path(), TROVIAN_EXECUTABLE);
    ASSERT_NO_FATAL_FAILURE(OpenItemDisplay(tmux, "Value"));
    ASSERT_TRUE(tmux.WaitFor("Displaying 1 of 5")) << tmux.Screen();

    tmux.Keys({"F2"});
    ASSERT_TRUE(tmux.WaitFor("items, or Just the above item?")) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitForHighlight("All")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Ready your printer and press  ENTER")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("F2  Print")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("Displaying 1 of 5")) << tmux.Screen();

    std::vector<unsigned char> printed = ReadBytes(printer);
    EXPECT_EQ(WithoutClock({printed.begin(), printed.end()}),
              WithoutClock(AllListing(5, "$    15.00", "All items, sorted by Value")));
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitForHighlight("See current inventory")) << tmux.Screen();
}

}  // namespace
}  // namespace trovian::testing
