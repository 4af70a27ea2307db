// The shell as the user meets it: title page, main menu, refusals, quitting.
#include <gtest/gtest.h>

#include <stdexcept>

#include "data/data_file.h"
#include "shell/shell_state.h"
#include "support/session.h"
#include "ui/screen.h"

namespace trovian::testing {
namespace {

using namespace keys;

// Each test plays a script of keys through Run and then checks the screen, data file or sounds
// left behind; steps that are functions act in mid-run.
class ShellTest : public SessionTest {
  protected:
    // Where the main menu's highlight stands: the row whose label is black on white.
    int HighlightedRow() const {
        // Rows 8, 10 and 14 hold the choices, and column 30 is where their labels start, so one
        // cell tells. The 0 returned when none is lit matches no row a test expects.
        for (int row : {8, 10, 14}) {
            if (At(row, 30).attr == (Black | White << 4)) return row;
        }
        return 0;
    }
    static constexpr std::uint8_t kBrownOnBlack = Brown;
};

TEST_F(ShellTest, TitlePageShowsFrameNoticeAndLegend) {
    Run({});
    EXPECT_EQ(Row(1).substr(0, 12), " Trovian 6.1");
    EXPECT_EQ(Text(1, 35, 10), "Title Page");
    EXPECT_EQ(Text(1, 72, 8), "07-04-90");
    EXPECT_EQ(At(1, 2).attr, LightMagenta);
    EXPECT_EQ(At(1, 10).attr, Magenta);
    EXPECT_EQ(At(1, 36).attr, Yellow);
    EXPECT_EQ(Text(20, 33, 16), "Press any key...");
    EXPECT_EQ(Text(25, 2, 11), " F1  Manual");
    EXPECT_EQ(At(25, 2).attr, Black | White << 4);
    EXPECT_EQ(At(25, 6).attr, Brown);
    EXPECT_EQ(At(5, 30).ch, 201);
    EXPECT_EQ(At(16, 50).ch, 188);
    EXPECT_EQ(At(2, 2).ch, 205);
    EXPECT_EQ(At(2, 2).attr, Green);
    EXPECT_EQ(machine.BorderColour(), Green);
    EXPECT_FALSE(machine.Cursor().visible);
    // Columns 32 to 49 lie just inside the box's right side at column 50. A notice one character
    // too long would overwrite the vertical line, character 186, there.
    for (int row : {7, 9, 11, 12, 13, 14}) {
        EXPECT_NE(Text(row, 32, 18), std::string(18, ' ')) << "title notice row " << row;
        EXPECT_EQ(At(row, 50).ch, 186) << "notice overruns the box on row " << row;
    }
}

TEST_F(ShellTest, MainMenuHighlightsByInventory) {
    Run(kPastTitle);
    EXPECT_EQ(Text(1, 36, 9), "Main Menu");
    EXPECT_EQ(Text(8, 30, 21), "See current inventory");
    EXPECT_EQ(Text(12, 30, 21), std::string(21, static_cast<char>(205)));
    EXPECT_EQ(Text(25, 2, 9), " F1  Help");
    EXPECT_EQ(HighlightedRow(), 10) << "an empty inventory highlights Add";

    // The highlight depends on the records found at the start, so the file has to be written
    // before the second run.
    WriteItemCount(2);
    Run(kPastTitle);
    EXPECT_EQ(HighlightedRow(), 8);
}

TEST_F(ShellTest, HighlightIsAsWideAsItsLabel) {
    Run(Keys(kPastTitle, Down));
    // The cell checks below mean something only if row 14 is the lit one, hence ASSERT.
    ASSERT_EQ(HighlightedRow(), 14);
    // "Quit program..." has 15 characters, from column 30.
    EXPECT_EQ(At(14, 44), (Cell{'.', Black | White << 4}));
    // The label fills columns 30 to 44, so the cells on both sides, 29 and 45, must keep the
    // menu's own colours.
    EXPECT_EQ(At(14, 45), (Cell{' ', Green}));
    EXPECT_EQ(At(14, 29), (Cell{' ', Green}));
}

TEST_F(ShellTest, MenuKeysMoveAndWrap) {
    WriteItemCount(1);
    struct Case {
        std::vector<Step> keys;
        int row;
    };
    // With one item each case starts on row 8. Down and Space step 8, 10, 14 and back to 8,
    // skipping the rule on row 12; Up from 8 wraps to 14.
    const std::vector<Case> cases = {
        {{Up}, 14},
        {{Up, Down}, 8},
        {{Down}, 10},
        {{Space, Space}, 14},
        {{Up, Space}, 8},
        {{Char('a'), Char('q')}, 8},
        {{Esc, Tab}, 8},
        {{Down, Down, Down}, 8},
        {{Extended(kF3)}, 8},
        // Keys of their own with Ctrl or Alt; Shift leaves a cursor key as it is.
        {{WithCtrl(Down)}, 8},
        {{WithAlt(Up)}, 8},
        {{WithShift(Down)}, 10},
    };
    for (const Case& c : cases) {
        // A new run for each case keeps one case's moves out of the next.
        Run(Keys(kPastTitle, c.keys));
        EXPECT_EQ(HighlightedRow(), c.row);
    }
}

TEST_F(ShellTest, RefusesToBrowseAnEmptyInventory) {
    std::string status;
    Cell first, press;
    // Up moves from Add on row 10 to row 8. The refusal has to be captured in mid-run, before the
    // closing key brings the legend back over it.
    Run(Keys(
        kPastTitle, Up, Enter, SnapRow(25, status),
        [&](HeadlessMachine& m) {
            first = m.Screen().At(25, 2);
            press = m.Screen().At(25, 33);
        },
        Char('x')));
    // Index 1 is column 2. The message takes 26 characters and 5 blanks, which puts the P of
    // "Press" in column 2 + 31 = 33.
    EXPECT_EQ(status.substr(1, 47), "There are no items to see!     Press any key...");
    EXPECT_EQ(first, (Cell{'T', LightRed}));
    EXPECT_EQ(press, (Cell{'P', Brown}));
    // After the key the legend is back.
    EXPECT_EQ(Text(25, 2, 9), " F1  Help");
    // The refusal reached column 48 but the legend covers only columns 2 to 10, so the rest must
    // have been blanked.
    EXPECT_EQ(Text(25, 11, 40), std::string(40, ' '));
    EXPECT_EQ(HighlightedRow(), 10);
    EXPECT_EQ(CountTones(150), 1);
    EXPECT_EQ(CountTones(110), 1);
    EXPECT_EQ(machine.Bells(), 1);
}

TEST_F(ShellTest, RefusesToAddPastTheLimit) {
    // 999 is the limit itself and must already refuse; 1200 stands for a file that is past it
    // before the program starts.
    for (int count : {999, 1200}) {
        WriteItemCount(count);
        std::string status;
        // Clearing here keeps the first pass's tone out of the second pass's count.
        machine.ClearTones();
        Run(Keys(kPastTitle, Down, Enter, SnapRow(25, status), Char('x')));
        EXPECT_EQ(status.substr(1, 56), "No more than 999 items at a time--      Press any key...");
        // Add was chosen on row 10, but the menu comes back with the highlight picked anew from
        // the inventory.
        EXPECT_EQ(HighlightedRow(), 8);
        EXPECT_EQ(CountTones(110), 1);
    }
}

TEST_F(ShellTest, QuitQuestionTakesOnlyYesOrNo) {
    WriteItemCount(1);
    std::string question;
    // Up wraps from row 8 to Quit on row 14. The script then runs out with the question still
    // open, so Run has no exit status to give.
    auto status = Run(Keys(kPastTitle, Up, Enter, SnapRow(15, question), Char('x'), Esc, Enter));
    EXPECT_FALSE(status) << "keys other than y and n leave the question waiting";
    EXPECT_EQ(question.substr(29, 18), "Are you sure?  y/n");
    EXPECT_EQ(At(15, 30).attr, Yellow);
    // The question starts in column 30 and has 15 characters before its "y", which therefore
    // stands in column 45.
    EXPECT_EQ(At(15, 45).attr, LightRed);
    EXPECT_EQ(CountTones(400), 1) << "a short beep before the question";

    Run(Keys(kPastTitle, Up, Enter, Char('n')));
    EXPECT_EQ(Text(15, 30, 18), std::string(18, ' '));
    EXPECT_EQ(HighlightedRow(), 8);
    EXPECT_EQ(Text(25, 2, 9), " F1  Help");

    // Both cases of the letter end the program with status 0.
    EXPECT_EQ(Run(Keys(kPastTitle, Up, Enter, Char('Y'))), 0);
    EXPECT_EQ(Run(Keys(kPastTitle, Up, Enter, Char('y'))), 0);
}

TEST_F(ShellTest, NoOnAnEmptyInventoryHighlightsAdd) {
    // Down goes from Add to Quit. After the refusal to quit, the highlight belongs on row 10, not
    // on the first row as it does when there are items.
    Run(Keys(kPastTitle, Down, Enter, Char('N')));
    EXPECT_EQ(HighlightedRow(), 10);
}

TEST_F(ShellTest, ExitDeletesOnlyAnEmptyDataFile) {
    EXPECT_EQ(Run(Keys(kPastTitle, Down, Enter, Char('y'))), 0);
    EXPECT_FALSE(DataFileExists());
    EXPECT_EQ(machine.BorderColour(), Black);
    EXPECT_EQ(At(1, 1), (Cell{' ', White}));
    EXPECT_EQ(machine.LockFlags(), 0);

    // The counterpart: a file with records must outlive the exit at its full length.
    WriteItemCount(3);
    EXPECT_EQ(Run(Keys(kPastTitle, Up, Enter, Char('y'))), 0);
    EXPECT_EQ(DataBytes().size(), 3u * InventoryRecord::Size);
}

TEST_F(ShellTest, ExitKeepsAFileWithBytesInIt) {
    const std::vector<unsigned char> theirs(InventoryRecord::Size, 'z');
    auto fillIn = [&](HeadlessMachine&) { WriteBytes(std::string(kDataFileName), theirs); };
    // After the rename, a descriptor opened earlier still refers to the old empty file. Looking at
    // that descriptor alone would not show the bytes now under the name.
    auto moveIn = [&](HeadlessMachine&) {
        WriteBytes("backup", theirs);
        std::filesystem::rename("backup", std::string(kDataFileName));
    };
    struct Case {
        const char* what;
        std::size_t startLength;
        Probe meanwhile;
    };
    const std::vector<Case> cases = {
        {"a short file, counted as no items", 94, [](HeadlessMachine&) {}},
        {"filled in by another program", 0, fillIn},
        {"another program's file moved over it", 0, moveIn},
    };
    for (const Case& c : cases) {
        WriteBytes(std::string(kDataFileName), std::vector<unsigned char>(c.startLength, 'x'));
        // The short file must keep its own starting bytes, so they are read before the run; the
        // other two cases must end with the bytes written meanwhile.
        std::vector<unsigned char> left = c.startLength > 0 ? DataBytes() : theirs;
        // The probe acts after the title page, when the program has already found or created its
        // data file.
        EXPECT_EQ(Run(Keys(kPastTitle, c.meanwhile, Down, Enter, Char('y'))), 0) << c.what;
        // The count stays 0 in all three cases, so it cannot by itself decide whether the file may
        // be deleted.
        EXPECT_EQ(Inventory.ItemCount, 0) << c.what;
        EXPECT_EQ(DataBytes(), left) << c.what;
    }
}

TEST_F(ShellTest, StartingWithoutDataFileCreatesAnEmptyOne) {
    bool existed = false;
    // Starts at 1 so that a probe that never ran cannot pass for an empty file.
    std::uintmax_t size = 1;
    Run(Keys([&](HeadlessMachine&) {
        existed = DataFileExists();
        size = std::filesystem::file_size(std::string(kDataFileName));
    }));
    EXPECT_TRUE(existed);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(Inventory.ItemCount, 0);
}

TEST_F(ShellTest, ItemCountRoundsAPartialRecord) {
    // The count goes to the nearest record instead of down: 94 bytes make none, one byte more
    // makes an item, and 300 make two where 190 still make one.
    for (auto [length, count] : {std::pair{0, 0}, {94, 0}, {95, 1}, {190, 1}, {300, 2}}) {
        WriteBytes(std::string(kDataFileName), std::vector<unsigned char>(length, 'x'));
        ResetInventoryState();
        ASSERT_FALSE(OpenDataFile());
        EXPECT_EQ(Inventory.ItemCount, count) << "length " << length;
    }
}

// A key typed ahead: it arrives just after the script's next key, before
// the program waits again.
Probe TypedAfterNextKey(KeyEvent key) {
    // The key is captured by value because the probe runs after this function has returned.
    return [key](HeadlessMachine& m) { m.TypeAhead(key); };
}

TEST_F(ShellTest, EveryKeyWaitDropsTheKeysTypedAhead) {
    // WaitKey: a "z" after the Enter does not dismiss the refusal.
    std::string status;
    Run(Keys(kPastTitle, Up, TypedAfterNextKey(Char('z')), Enter, SnapRow(25, status)));
    EXPECT_EQ(status.substr(1, 26), "There are no items to see!") << "WaitKey";

    WriteItemCount(1);
    // ReadKey: a Down after the title page's key does not move the highlight.
    Run(Keys(TypedAfterNextKey(Down), Char('x')));
    EXPECT_EQ(HighlightedRow(), 8) << "ReadKey";

    // EditField: a "q" after the category's Enter is not typed into the brand name.
    Run(Keys(kPastTitle, Down, Enter, TypedAfterNextKey(Char('q')), Enter, Repeat(Enter, 7)));
    // The entry adds a second record to the one written above. Its length must be certain before
    // the next line indexes into it.
    ASSERT_EQ(DataBytes().size(), 2u * InventoryRecord::Size);
    EXPECT_EQ(DataBytes()[InventoryRecord::Size + 17], 'n') << "EditField";

    // Leaving help: a Down after the Esc does not reach the menu.
    Run(Keys(kPastTitle, F1, TypedAfterNextKey(Down), Esc));
    // Two items are on file by now, so the menu starts on row 8 and a Down that got through would
    // show as row 10.
    EXPECT_EQ(HighlightedRow(), 8) << "leaving help";
    EXPECT_EQ(Text(1, 36, 9), "Main Menu");
}

TEST_F(ShellTest, AnErrorEndsTheProgramInOrder) {
    // Num Lock is on beforehand so that the zero checked below proves the exit steps cleared it.
    machine.SetLockFlags(lock_bits::kNumLock);
    // A key wait that fails, as a read from the terminal may.
    auto failingWait = [](HeadlessMachine&) { throw std::runtime_error("cannot read a key"); };
    // The exception must reach the caller as well: cleaning up may not swallow it.
    EXPECT_THROW(Run(Keys(kPastTitle, failingWait)), std::runtime_error);
    // The exit steps ran: the empty data file is gone, the locks are off.
    EXPECT_FALSE(DataFileExists());
    EXPECT_FALSE(Inventory.dataFd);
    EXPECT_EQ(machine.LockFlags(), 0);
    EXPECT_EQ(machine.BorderColour(), Black);
    EXPECT_EQ(At(1, 1), (Cell{' ', White}));
}

}  // namespace
}  // namespace trovian::testing
