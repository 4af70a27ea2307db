// Printing in a real terminal: F2, Enter, Enter with TROVIAN_PRINTER naming a
// file; the file gets the exact listing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <string>

#include "data/inventory_record.h"
#include "e2e/tmux_session.h"
#include "support/printed_listing.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

// The date and time lines come from the clock; their form and the rest must
// match exactly.
std::string WithoutClock(const std::string& listing) {
    static const std::regex clock(
        "(Date: )[0-9]{2}-[0-9]{2}-[0-9]{4}\r\n|(Time: )[0-9]{2}:[0-9]{2}( hrs\\.)\r\n");
    return std::regex_replace(listing, clock, "$1$2<clock>$3\r\n");
}

// Set for this test; the tmux server it starts passes it on to the program.
class Variable {
  public:
    Variable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~Variable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// A time zone where it is now between 3 and 4 in the morning, so the hour
// needs its leading zero.
std::string EarlyMorningZone() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return "EMZ" + std::to_string((utc.tm_hour + 24 - 3) % 24);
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
    Variable printerVariable("TROVIAN_PRINTER", printer.c_str());
    const std::string zone = EarlyMorningZone();
    Variable zoneVariable("TZ", zone.c_str());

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

// A listing sent to the terminal itself is written over the screen; the
// whole item display comes back after it, with nothing of the listing left.
TEST(PrintEndToEndTest, OnTheTerminalTheScreenComesBack) {
    TempDir dir;
    InventoryRecord item = MakeItem("Tools", Brand(1), 1);
    WriteBytes(dir.Path() / "Trovian.Dat", {item.AllBytes().begin(), item.AllBytes().end()});
    Variable printerVariable("TROVIAN_PRINTER", "/dev/tty");

    TmuxSession tmux(dir.Path(), TROVIAN_EXECUTABLE);
    ASSERT_NO_FATAL_FAILURE(OpenItemDisplay(tmux, "Value"));
    ASSERT_TRUE(tmux.WaitFor("Displaying 1 of 1")) << tmux.Screen();
    const std::string before = tmux.Screen();
    tmux.Keys({"F2"});
    ASSERT_TRUE(tmux.WaitFor("items, or Just the above item?")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Ready your printer and press  ENTER")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("F2  Print")) << tmux.Screen();
    std::string after = tmux.Screen();
    for (int tries = 0; tries < 150 && after != before; ++tries) {
        usleep(20'000);
        after = tmux.Screen();
    }
    EXPECT_EQ(after, before);
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitForHighlight("See current inventory")) << tmux.Screen();
}

}  // namespace
}  // namespace trovian::testing
