// Changing and deleting in a real terminal, and the real program killed
// while it deletes.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "data/inventory_record.h"
#include "e2e/tmux_session.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

// Puts the records end to end with nothing between or around them. The tests both write
// Trovian.Dat this way and compare it with the result.
std::vector<unsigned char> BytesOf(const std::vector<InventoryRecord>& items) {
    std::vector<unsigned char> bytes;
    for (const InventoryRecord& item : items)
        bytes.insert(bytes.end(), item.AllBytes().begin(), item.AllBytes().end());
    return bytes;
}

TEST(MaintainEndToEndTest, ChangeAValueThenDeleteTheItem) {
    TempDir dir;
    std::vector<InventoryRecord> items = {MakeItem("Tools", "Drill", 120.5),
                                          MakeItem("Cash", "Mint", 0.57)};
    WriteBytes(dir.Path() / "Trovian.Dat", BytesOf(items));
    TmuxSession tmux(dir.Path(), TROVIAN_EXECUTABLE);
    // A failed ASSERT inside the helper returns from the helper alone; this wrapper ends the test
    // too, so no keys go to a screen that never opened.
    ASSERT_NO_FATAL_FAILURE(OpenItemDisplay(tmux));

    tmux.Keys({"F4"});
    ASSERT_TRUE(tmux.WaitFor("Highlight the field you wish to modify")) << tmux.Screen();
    // Each key is read after the last one was shown: ReadKey drops type-ahead.
    tmux.Keys({"Up"});
    ASSERT_TRUE(tmux.WaitForHighlight("  Description-")) << tmux.Screen();
    tmux.Keys({"Up"});
    ASSERT_TRUE(tmux.WaitForHighlight("        Value:")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Abort modification")) << tmux.Screen();
    // The last two digits are cents: 1000 becomes 10.00, and the total goes from 120.50 + 0.57 =
    // 121.07 to 120.50 + 10.00 = 130.50.
    tmux.Type("1000");
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Total Value: $   130.50")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("This list has been modified")) << tmux.Screen();
    items[1].SetValue(10);
    // The change must already be on disk while the item is still shown, with the other record the
    // same byte for byte.
    EXPECT_EQ(ReadBytes(dir.Path() / "Trovian.Dat"), BytesOf(items));

    tmux.Keys({"F8"});
    ASSERT_TRUE(tmux.WaitFor("Are you sure you want to delete this item?")) << tmux.Screen();
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Screen();
    EXPECT_EQ(ReadBytes(dir.Path() / "Trovian.Dat"), BytesOf({items[0]}));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Temp.Dat"));
}

// Whenever the kill lands, the file holds all the old records or all the new.
TEST(MaintainEndToEndTest, KilledWhileDeletingLeavesOneWholeFile) {
    std::vector<InventoryRecord> items;
    // Record 0 is the one Cash item and the one missing from the expected result, so the display
    // has to open on it for F8 to delete the right record.
    for (int n = 0; n < 999; ++n)
        items.push_back(MakeItem(n == 0 ? "Cash" : "Tools", "Brand " + std::to_string(n), n));
    const std::vector<unsigned char> before = BytesOf(items);
    const std::vector<unsigned char> after = BytesOf({items.begin() + 1, items.end()});
    // Each delay gets a new directory and a new program, so one round's outcome cannot affect the
    // next.
    for (int delayMs : {0, 1, 2, 3, 5, 8}) {
        TempDir dir;
        WriteBytes(dir.Path() / "Trovian.Dat", before);
        TmuxSession tmux(dir.Path(), TROVIAN_EXECUTABLE);
        ASSERT_NO_FATAL_FAILURE(OpenItemDisplay(tmux));
        tmux.Keys({"F8"});
        ASSERT_TRUE(tmux.WaitFor("y/n")) << tmux.Screen();
        // Fetched before the confirming key, so that looking it up adds nothing to the measured
        // delay.
        int pid = tmux.ProgramPid();
        ASSERT_GT(pid, 0);
        tmux.Keys({"y"});
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // SIGKILL cannot be caught, so the program gets no chance to finish or tidy up.
        kill(pid, SIGKILL);
        // The file is read once the program's end shows on the screen, not while it could still be
        // writing.
        ASSERT_TRUE(tmux.WaitFor("EXIT=")) << tmux.Screen();
        std::vector<unsigned char> left = ReadBytes(dir.Path() / "Trovian.Dat");
        EXPECT_TRUE(left == before || left == after) << "killed after " << delayMs << " ms";
    }
}

}  // namespace
}  // namespace trovian::testing
