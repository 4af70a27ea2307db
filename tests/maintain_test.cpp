// Changing and deleting the item on screen: the screens, what they leave in
// the data file, and what a failing or stopped file system leaves there.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <numeric>

#include "data/compact_data_file.h"
#include "data/data_file.h"
#include "data/inventory_backup.h"
#include "help/help_text.h"
#include "maintain/delete_item.h"
#include "maintain/modify_item.h"
#include "shell/shell_state.h"
#include "support/faulty_file_system.h"
#include "support/session.h"
#include "ui/escape_abort.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace trovian::testing {
namespace {

using namespace keys;
using Call = FaultyFileSystem::Call;

// The shift binds tighter than the or, so White lands in the background bits and Black in the
// foreground. Checks that mask an attribute with 0x70 look at that background alone.
constexpr int kReverse = Black | White << 4;

// Widens short text with spaces to the fixed width of a stored field. As resize also cuts, text
// longer than width loses its end.
std::string Padded(std::string_view text, int width) {
    std::string padded(text);
    padded.resize(width, ' ');
    return padded;
}

// Item n: brand "Brand n", worth n times ten dollars.
InventoryRecord Item(int n) {
    // Round values keep the expected totals easy to work out: items 1 to 3 are worth 10, 20 and
    // 30, together 60.
    return MakeItem("Tools", "Brand " + std::to_string(n), n * 10.0);
}

// Lays the records end to end with nothing before, between or after them, which is the exact
// content expected of the data file. Comparing whole files this way also catches a stray change in
// a neighbouring record or a field nobody meant to touch.
std::vector<unsigned char> BytesOf(const std::vector<InventoryRecord>& items) {
    std::vector<unsigned char> bytes;
    for (const InventoryRecord& item : items)
        bytes.insert(bytes.end(), item.AllBytes().begin(), item.AllBytes().end());
    return bytes;
}

// Record number of the data file as it stands, read past the data layer.
InventoryRecord Stored(int number) {
    // The file is read anew at each call, so the result is what was written and not what the
    // program believes it wrote. Numbers count from 1: record 3 starts at offset 2 * Size. There
    // is no range check, so number must name a record that exists.
    std::vector<unsigned char> bytes = ReadBytes(std::string(kDataFileName));
    InventoryRecord::Bytes record{};
    std::copy_n(bytes.begin() + (number - 1) * InventoryRecord::Size, InventoryRecord::Size,
                record.begin());
    return InventoryRecord(record);
}

// The screens driven on their own, as the item display calls them: the
// data file open, a browse list built, the record on screen read.
class MaintainTest : public SessionTest {
  protected:
    // Writes items 1 to count and lists them in order, at position.
    void Browse(int count, int position) {
        // Adds to items without clearing it first. A test that browses again in a loop has to
        // empty items before the call, or the earlier records would be written a second time.
        for (int n = 1; n <= count; ++n)
            items.push_back(Item(n));
        WriteItems(items);
        std::vector<int> order(static_cast<std::size_t>(count));
        std::iota(order.begin(), order.end(), 1);
        BrowseInOrder(order, position);
    }
    // Lists the records of the file in the given order, at position.
    void BrowseInOrder(const std::vector<int>& order, int position) {
        // The state is reset before the file is opened, so nothing of an earlier round in the same
        // test carries over. A failing ASSERT here leaves this helper alone, not the test that
        // called it.
        ResetInventoryState();
        ASSERT_FALSE(OpenDataFile());
        ResetProgramState(machine);
        InstallTrapHandler(TrapKey::F1, ShowHelp);
        InstallTrapHandler(TrapKey::Esc, EscapeHandler);
        LoadHelpText({std::filesystem::path(TROVIAN_SOURCE_DIR) / "Trovian.Hlp"});
        EnableTrap(TrapKey::F1);
        Listing.ListTitle = "All items";
        Listing.ListCount = static_cast<int>(order.size());
        // Slot 0 is a filler, so that list positions, which count from 1, index the vector
        // directly. With order {3, 2, 1} the vector is {0, 3, 2, 1} and position 3 holds record 1.
        Listing.RecordIndex = {0};
        Listing.RecordIndex.insert(Listing.RecordIndex.end(), order.begin(), order.end());
        Listing.ListPosition = position;
        Listing.ListTotal = 0;
        // The total comes from the stored records and not from items, so it fits the file in
        // whatever order the list was given.
        for (int number : order)
            Listing.ListTotal += Stored(number).Value();
        Listing.ListModified = false;
        // A known starting value, so that a test can tell whether a screen moved the help line and
        // whether it was put back.
        Ui.HelpTopLine = 76;
    }
    InventoryRecord OnScreen() const { return Stored(Listing.CurrentRecord()); }
    // The record is read from the file right before the call, for whatever position the list has
    // now, and the local copy is dropped afterwards. Tests therefore judge a change by the file
    // and the shared state.
    ListRedraw Modify(std::vector<Step> keys) {
        machine.Script(std::move(keys));
        InventoryRecord record = OnScreen();
        return ModifyItem(record);
    }
    // Esc during the entry: true when it left for the item display.
    bool ModifyAbandoned(std::vector<Step> keys) {
        // Leaving by Esc arrives as an exception. False covers two cases: the entry ended
        // normally, or the abort was aimed somewhere other than the item display.
        try {
            Modify(std::move(keys));
        } catch (const EscapeAbort& abort) {
            return abort.toItemDisplay;
        }
        return false;
    }
    // Scripts the answers first, then asks about the record at the list's position. The script
    // needs a key for each pause the deletion makes, such as the one after a failure message.
    ListRedraw Delete(std::vector<Step> keys) {
        machine.Script(std::move(keys));
        return DeleteItem(OnScreen());
    }
    bool TempFileLeft() const { return std::filesystem::exists(std::string(kTempFileName)); }

    // The records as written by Browse, kept as the reference the file is compared with. A test
    // that expects a change alters a copy or leaves records out of the comparison.
    std::vector<InventoryRecord> items;
};

const KeyEvent F4 = Extended(kF4);
const KeyEvent F8 = Extended(kF8);

TEST_F(MaintainTest, FieldListWrapsAndRemembersTheChoice) {
    Browse(3, 2);
    std::string prompt;
    ScreenBuffer first, wrapped;
    // The snapshots are steps of the script like the keys, so each one sees the screen as it
    // stands between two keys. Up leaves the first row for the last, Down wraps back to the
    // category, and Space moves on to the brand name, where Esc ends the list.
    EXPECT_EQ(Modify(Keys(SnapRow(25, prompt), SnapScreen(first), Up, SnapScreen(wrapped), Down,
                          Space, Esc)),
              ListRedraw::Status);
    EXPECT_EQ(prompt.substr(1, 78),
              "Highlight the field you wish to modify and press  ENTER            Esc  Return");
    EXPECT_EQ(Row(25), std::string(80, ' ')) << "the prompt is gone";
    EXPECT_EQ(first.At(25, 2).attr, LightRed);
    EXPECT_EQ(first.At(25, 51).attr, kReverse);
    // ENTER fills columns 52 to 56 and is shown reversed together with the blank before it at
    // column 51. By column 58 the background has to be black again. Esc, at columns 69 to 71, is
    // checked the same way from column 68.
    EXPECT_EQ(first.At(25, 58).attr & 0x70, 0);
    EXPECT_EQ(first.At(25, 68).attr, kReverse);
    EXPECT_EQ(first.At(25, 73).attr, Brown);
    // The labels are the list; the first one of a run is highlighted.
    EXPECT_EQ(TextOf(first, 4, 2, 14), "     Category:");
    EXPECT_EQ(first.At(4, 2).attr, kReverse);
    EXPECT_EQ(first.At(4, 15).attr, kReverse);
    EXPECT_EQ(first.At(18, 2).attr, Brown);
    EXPECT_EQ(wrapped.At(18, 2).attr, kReverse) << "Up on the category";
    EXPECT_EQ(wrapped.At(4, 2).attr, Brown);
    // Reads the screen after the call, one label row per field, so a highlight left on a row other
    // than the last chosen one is found too.
    for (const ItemFieldInfo& info : ItemFieldTable)
        EXPECT_EQ(At(info.Row, 2).attr, Brown) << "Esc leaves no highlight";
    EXPECT_EQ(Maintain.ModifyFieldChoice, 2) << "Description, Category, Brand Name";
    EXPECT_EQ(DataBytes(), BytesOf(items));
    EXPECT_FALSE(Listing.ListModified);

    // The next item starts on the brand name; the help follows the highlight.
    Listing.ListPosition = 3;
    int helpLine = 0;
    // The probe runs while the list waits for a key, and so sees the help line that belongs to the
    // highlighted field rather than whatever is set once the call has returned.
    Modify(Keys([&](HeadlessMachine&) { helpLine = Ui.HelpTopLine; }, Esc));
    EXPECT_EQ(helpLine, 135);
    EXPECT_EQ(At(6, 2).attr, Brown);
}

TEST_F(MaintainTest, ANewValueCorrectsTheTotal) {
    Browse(3, 2);
    // Filling the row with x makes leftovers visible: a prompt that did not overwrite columns 2 to
    // 79 in full would leave some of them standing.
    PrintAt(23, 2, std::string(78, 'x'), Yellow, Black);  // as the display's note would
    ScreenBuffer entry;
    // From the category, Up wraps to the description and a second Up reaches the value. The digits
    // are taken as cents, so 25000 becomes 250.00.
    EXPECT_EQ(Modify(Keys(Up, Up, Enter, SnapScreen(entry), "25000", Enter)), ListRedraw::Screen);
    // The parts add up to the full width of the row: 34 columns of prompt, 4 blanks, 24 for the
    // Esc hint starting at column 40, and 16 blanks, 78 in all.
    EXPECT_EQ(TextOf(entry, 23, 2, 78), "Enter the modified data below--   " + std::string(4, ' ') +
                                            " Esc  Abort modification" + std::string(16, ' '))
        << "the note is gone";
    EXPECT_EQ(entry.At(23, 2).attr, LightRed);
    EXPECT_EQ(TextOf(entry, 23, 40, 24), " Esc  Abort modification");
    EXPECT_EQ(entry.At(23, 40).attr, kReverse);
    EXPECT_EQ(entry.At(23, 45).attr, Brown);
    EXPECT_EQ(TextOf(entry, 25, 2, 14), "  $     0.00  ") << "the old value is not offered";
    EXPECT_EQ(entry.At(25, 4).attr, kReverse);
    EXPECT_EQ(TextOf(entry, 25, 25, 10), "          ") << "the prompt is cleared";

    // One field of a copy is changed and the whole file compared, which shows that the write hit
    // record 2 and left its other fields and both neighbours alone.
    InventoryRecord changed = items[1];
    changed.SetValue(250);
    EXPECT_EQ(DataBytes(), BytesOf({items[0], changed, items[2]}));
    // The list began at 60. Taking off the old 20 and adding the new 250 gives 290.
    EXPECT_DOUBLE_EQ(Listing.ListTotal, 10 + 250 + 30);
    EXPECT_TRUE(Listing.ListModified);
    EXPECT_FALSE(Ui.ModifyingItem);
    EXPECT_EQ(TrapStateOf(TrapKey::Esc), TrapState::Disabled);

    // Enter at once stores nothing typed: 0, and the total loses the old value.
    Listing.ListPosition = 3;
    // The value is still the remembered field, so the first Enter opens it and the second ends the
    // entry with nothing typed. The total goes from 290 to 260.
    Modify(Keys(Enter, Enter));
    InventoryRecord zero = items[2];
    zero.SetValue(0);
    EXPECT_EQ(Stored(3), zero);
    EXPECT_EQ(Stored(3).AllBytes()[108], 0);
    EXPECT_DOUBLE_EQ(Listing.ListTotal, 10 + 250);
}

// A file made elsewhere may hold a value that is not finite: a change of
// another field must not turn the total into "nan".
TEST_F(MaintainTest, OnlyANewValueChangesTheTotal) {
    items = {Item(1), Item(2)};
    items[0].SetValue(std::numeric_limits<double>::infinity());
    WriteItems(items);
    BrowseInOrder({1, 2}, 1);
    // Opens the brand name and accepts it as it stands, so the record is written again while its
    // infinite value stays the same.
    Modify(Keys(Down, Enter, Enter));
    // Taking the old value off and adding it again would compute infinity minus infinity, which is
    // NaN. NaN compares unequal to everything, so this check would fail.
    EXPECT_EQ(Listing.ListTotal, std::numeric_limits<double>::infinity());
}

TEST_F(MaintainTest, TextFieldsAreEditedFromTheStoredText) {
    struct Case {
        const char* what;
        std::vector<Step> keys;  // from the category row
        ItemField field;
        std::string stored;
    };
    // End goes to the last column of the field, not to the end of the text: the x lands in column
    // 25 of the brand name and replaces the last character of the date. Emptying the serial number
    // with Del stores n/a, while twenty typed spaces are kept as spaces.
    const std::vector<Case> cases = {
        {"brand name kept", Keys(Down, Enter, Enter), ItemField::BrandName, Padded("Brand 1", 25)},
        {"brand name ended", Keys(Down, Enter, End, "x", Enter), ItemField::BrandName,
         Padded("Brand 1", 24) + "x"},
        {"brand name typed in full", Keys(Down, Enter, "ABCDEFGHIJKLMNOPQRSTUVWXY", Enter),
         ItemField::BrandName, "ABCDEFGHIJKLMNOPQRSTUVWXY"},
        {"serial emptied", Keys(Down, Down, Down, Enter, Repeat(Del, 20), Enter),
         ItemField::SerialNumber, Padded("n/a", 20)},
        {"serial blanked", Keys(Down, Down, Down, Enter, std::string(20, ' '), Enter),
         ItemField::SerialNumber, std::string(20, ' ')},
        {"description typed over", Keys(Up, Enter, "Blue", Enter), ItemField::Description,
         Padded("Blue", 74)},
        {"date appended", Keys(Up, Up, Up, Enter, End, "x", Enter), ItemField::PurchaseDate,
         "07049x"},
    };
    for (const Case& c : cases) {
        // Browse appends, so the record of the previous case has to go first. Each case then
        // starts from a fresh file with one item.
        items.clear();
        Browse(1, 1);
        ScreenBuffer editing;
        std::vector<Step> keys = c.keys;
        // Slipped in before the closing Enter, the snapshot shows the editor while it is still
        // open. The keys are copied first because the table is const.
        keys.insert(keys.end() - 1, SnapScreen(editing));
        EXPECT_EQ(Modify(keys), ListRedraw::Screen) << c.what;
        // The expected record differs from the original in the edited field alone, so the
        // comparison also proves the other fields unchanged.
        InventoryRecord expected = items[0];
        expected.SetText(c.field, c.stored);
        EXPECT_EQ(DataBytes(), BytesOf({expected})) << c.what;
        EXPECT_TRUE(Listing.ListModified) << c.what << ": set even when nothing changed";
        // The edit field starts at column 4. Column 3 must keep a black background, or the field
        // would be drawn one column too far to the left.
        EXPECT_EQ(editing.At(25, 4).attr, kReverse) << c.what;
        EXPECT_EQ(editing.At(25, 3).attr & 0x70, 0) << c.what;
    }
    // The editor shows the field's stored text in full.
    items.clear();
    Browse(1, 1);
    std::string row;
    Modify(Keys(Down, Enter, SnapRow(25, row), Enter));
    // Index 3 of the row is column 4, so 25 characters reach to column 28 and column 29 is the
    // first one outside the field.
    EXPECT_EQ(row.substr(3, 25), Padded("Brand 1", 25));
    EXPECT_EQ(At(25, 29).attr & 0x70, 0) << "25 columns wide";
}

TEST_F(MaintainTest, ACategoryIsPickedOverTheBoxes) {
    Browse(2, 2);
    ScreenBuffer picking;
    // A counter box and a total box as the item display draws them.
    DrawBox(6, 45, 8, 70, Magenta, Black);
    // Both boxes lie partly in the area the category picker uses, and parts of them stick out of
    // it. Drawn by hand here, because these tests run the screen without the item display around
    // it.
    DrawBox(9, 50, 11, 76, Magenta, Black);
    EXPECT_EQ(Modify(Keys(Enter, SnapScreen(picking), Down, Enter)), ListRedraw::Screen);
    // The points are corners, lower edges and the inside of the two boxes. An attribute of plain
    // Black is black on black, so the frames must be wiped and not just overwritten with text.
    for (auto [row, col] : {std::pair{6, 45}, {7, 50}, {8, 59}, {9, 50}, {11, 59}})
        EXPECT_EQ(picking.At(row, col).attr, Black) << row << "," << col;
    EXPECT_EQ(picking.At(6, 70).attr, Cyan) << "under the picker's list frame";
    EXPECT_EQ(TextOf(picking, 23, 2, 34), std::string(34, ' ')) << "no entry prompt";
    EXPECT_EQ(Stored(2).Text(ItemField::Category), Padded("Cash", 17));
    // The other record and the list position stay put: a new category changes the item where it is
    // and does not sort the list again.
    EXPECT_EQ(Stored(1), items[0]);
    EXPECT_EQ(Listing.ListPosition, 2);
}

TEST_F(MaintainTest, EscDuringTheEntryWritesNothing) {
    // One case for each kind of entry: the picker, a text field and the value. All of them have
    // changed something on screen before Esc, so a write made too early would show in the file.
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"category picker", Keys(Enter, Down, Esc)},
        {"brand name", Keys(Down, Enter, "Other", Esc)},
        {"value", Keys(Up, Up, Enter, "123", Esc)},
    };
    for (const auto& [where, keys] : cases) {
        items.clear();
        Browse(2, 1);
        // The chosen field outlives a call, and the keys of each case count from the category row,
        // so the choice is set back before each round.
        Maintain.ModifyFieldChoice = 0;
        Listing.ListModified = false;
        EXPECT_TRUE(ModifyAbandoned(keys)) << where;
        EXPECT_EQ(DataBytes(), BytesOf(items)) << where;
        EXPECT_DOUBLE_EQ(Listing.ListTotal, 30) << where;
        EXPECT_FALSE(Listing.ListModified) << where;
        // The entry is left by an exception, so these flags and the Esc trap have to be put back
        // on that path as well, not just after a normal Enter.
        EXPECT_FALSE(Ui.ModifyingItem || Ui.PickingCategory) << where;
        EXPECT_EQ(TrapStateOf(TrapKey::Esc), TrapState::Disabled) << where;
    }
}

TEST_F(MaintainTest, HelpDuringTheEntryKeepsEscArmed) {
    Browse(1, 1);
    std::string title;
    int helpLine = 0;
    // The first Esc closes the help and the typed X shows that the editor is back. The second Esc
    // must then abandon the entry. If the help left the Esc trap off, no abort would arrive and
    // the helper would return false.
    EXPECT_TRUE(ModifyAbandoned(Keys(
        Down, Down, Enter, F1, SnapRow(4, title),
        [&](HeadlessMachine&) { helpLine = Ui.HelpTopLine; }, Esc, "X", Esc)));
    EXPECT_NE(title.find("Help Screen"), std::string::npos);
    EXPECT_EQ(helpLine, 141) << "the model number's topic";
    EXPECT_EQ(DataBytes(), BytesOf(items));
}

TEST_F(MaintainTest, AChangeThatCannotBeWrittenLeavesTheFileAsItWas) {
    // The backup's copy is made and flushed, with its folder, before the record's write.
    const struct {
        // The count runs separately for each kind of call and starts at 1. The first five cases
        // strike while the backup is made, the last three while the record itself is written,
        // which is why the message changes between them.
        Call call;
        int nth;
        std::string what;
    } cases[] = {
        {Call::Stat, 1, "Not changed, no Trovian.Bak: "},
        {Call::Stat, 2, "Not changed, no Trovian.Bak: "},
        {Call::Write, 1, "Not changed, no Trovian.Bak: "},
        {Call::Flush, 1, "Not changed, no Trovian.Bak: "},
        {Call::Flush, 2, "Not changed, no Trovian.Bak: "},
        {Call::Stat, 3, "The change could not be saved: "},
        {Call::Write, 2, "The change could not be saved: "},
        {Call::Flush, 3, "The change could not be saved: "},
    };
    for (int error : {ENOSPC, EIO}) {
        for (const auto& c : cases) {
            items.clear();
            Browse(3, 2);
            std::string status;
            {
                // The inner braces end the fault injector's life before the file is compared, so
                // the checks below do not run through it.
                FaultyFileSystem files;
                files.Fail(c.call, error, c.nth);
                EXPECT_EQ(
                    Modify(Keys(Up, Up, Enter, "25000", Enter, SnapRow(25, status), Char('x'))),
                    ListRedraw::Screen);
            }
            const std::string expected = c.what + (error == ENOSPC ? "No space left on device--  "
                                                                   : "Input/output error--  ");
            const std::string where =
                std::to_string(static_cast<int>(c.call)) + " call " + std::to_string(c.nth);
            // Index 1 is column 2, where the message starts, and the added 16 is the length of the
            // closing "Press any key...".
            EXPECT_EQ(status.substr(1, expected.size() + 16), expected + "Press any key...")
                << where;
            EXPECT_EQ(At(25, 2).attr, LightRed);
            EXPECT_EQ(DataBytes(), BytesOf(items)) << where;
            EXPECT_FALSE(std::filesystem::exists(std::string(kBackupFileName)))
                << where << ": no backup of a change not made";
            // The total and the modified mark follow the file: a refused write must leave the old
            // 60 and no note about a changed list.
            EXPECT_DOUBLE_EQ(Listing.ListTotal, 60);
            EXPECT_FALSE(Listing.ListModified);
            EXPECT_EQ(CountTones(110), 1);
            // Sixteen rounds share one machine. Without clearing, the count of one warning tone
            // would be wrong from the second round on.
            machine.ClearTones();
        }
    }
}

TEST_F(MaintainTest, TheQuestionWaitsForYesOrNo) {
    Browse(3, 2);
    std::string question;
    Cell warning, sure, answer;
    int looks = 0;
    // Counting the looks proves that the second one was reached, so the keys between the two
    // neither answered the question nor ended it.
    Probe look = [&](HeadlessMachine&) {
        ++looks;
        question = Row(25);
        warning = At(25, 2), sure = At(25, 10), answer = At(25, 55);
    };
    EXPECT_EQ(Delete(Keys(look, Esc, Enter, Char('x'), F4, look, Char('N'))), ListRedraw::Status);
    EXPECT_EQ(looks, 2) << "still asking after Esc, Enter, x and F4";
    EXPECT_EQ(question.substr(1, 56), "DELETE- Are you sure you want to delete this item?   y/n");
    // The high bit on top of Yellow is the blink bit of a text mode attribute, so the first word
    // differs from the rest of the question.
    EXPECT_EQ(warning, (Cell{'D', 0x80 | Yellow}));
    EXPECT_EQ(sure.attr, LightRed);
    EXPECT_EQ(answer.attr, LightGreen);
    EXPECT_EQ(machine.Tones().front(), (Tone{800, 146}));
    EXPECT_EQ(CountTones(800), 2);
    EXPECT_EQ(machine.Bells(), 1);
    EXPECT_EQ(DataBytes(), BytesOf(items));
    EXPECT_EQ(Inventory.ItemCount, 3);

    // Upper and lower case y alike.
    EXPECT_EQ(Delete(Keys(Char('Y'))), ListRedraw::MainMenu);
    EXPECT_EQ(DataBytes(), BytesOf({items[0], items[2]}));
}

// Descriptors this process holds open.
std::ptrdiff_t OpenFiles() {
    // The iterator itself opens a descriptor for the folder and is counted along. This happens at
    // each call, so two counts can still be compared. The path exists on Linux.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

TEST_F(MaintainTest, DeletingKeepsEveryOtherRecordInOrder) {
    Browse(10, 5);
    std::string status, shown;
    const std::ptrdiff_t openBefore = OpenFiles();
    machine.KeepShownScreens();
    {
        FaultyFileSystem files;
        // The hook runs before each file call and looks at the screen when a rename is due. A
        // later rename overwrites what an earlier one noted, so the texts come from the last one,
        // with the records already copied.
        files.before = [&](Call call, const char*) {
            if (call != Call::Rename) return;
            status = Row(25);
            shown = TextOf(machine.ShownScreens().back(), 25, 1, 80);
        };
        EXPECT_EQ(Delete(Keys(Char('y'))), ListRedraw::MainMenu);
        EXPECT_EQ(files.Calls(Call::Flush), 3)
            << "the backup's folder, the new file and its folder";
        // Ten records are read and nine written, the deleted one being skipped. There are no
        // further reads or writes for the backup, so keeping it does not copy the records once
        // more.
        EXPECT_EQ(files.Calls(Call::Read), 10);
        EXPECT_EQ(files.Calls(Call::Write), 9);
    }
    EXPECT_EQ(status.substr(1, 78), "Resorting the file--   Stand by..." + std::string(44, ' '))
        << "the question is gone";
    // No key is awaited during the rebuild, so the message has to be put on the terminal by the
    // program itself. The last shown screen must already hold it.
    EXPECT_EQ(shown, status) << "on the terminal while the file is rebuilt";
    EXPECT_EQ(At(25, 2).attr, Yellow);
    EXPECT_EQ(At(25, 25).attr, Brown);
    std::vector<InventoryRecord> kept = items;
    // Position 5 is record 5, which has index 4 in the vector.
    kept.erase(kept.begin() + 4);
    EXPECT_EQ(DataBytes(), BytesOf(kept));
    EXPECT_EQ(Inventory.ItemCount, 9);
    EXPECT_FALSE(TempFileLeft());
    EXPECT_EQ(OpenFiles(), openBefore) << "the replaced file is let go";
    // The program goes on with the new file.
    ASSERT_FALSE(AppendRecord(Item(11)));
    kept.push_back(Item(11));
    EXPECT_EQ(DataBytes(), BytesOf(kept));
}

TEST_F(MaintainTest, ADataFileReachedThroughALinkIsRebuiltWhereItIs) {
    // Written by hand, as the records have to lie in the folder real while the program's usual
    // name is just a link to them.
    for (int n = 1; n <= 3; ++n)
        items.push_back(Item(n));
    std::filesystem::create_directory("real");
    WriteBytes("real/Trovian.Dat", BytesOf(items));
    std::filesystem::create_symlink("real/Trovian.Dat", std::string(kDataFileName));
    BrowseInOrder({1, 2, 3}, 2);
    std::vector<std::string> opened;
    {
        FaultyFileSystem files;
        files.before = [&](Call call, const char* path) {
            // Notes the opened paths in order. The last one should be the folder that holds the
            // file, opened so that the rename can be flushed there.
            if (call == Call::Open) opened.push_back(path);
        };
        EXPECT_EQ(Delete(Keys(Char('y'))), ListRedraw::MainMenu);
    }
    // The rename is made durable where it happened.
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(std::filesystem::path(opened.back()).filename(), "real");
    // A rename onto the name of the link would replace the link with a plain file and leave the
    // old records in real. The rebuild has to work on the file the link points to.
    EXPECT_TRUE(std::filesystem::is_symlink(std::string(kDataFileName)));
    EXPECT_EQ(ReadBytes("real/Trovian.Dat"), BytesOf({items[0], items[2]}));
    // A leftover could be in either folder, next to the link or next to the file, so both places
    // are checked.
    EXPECT_FALSE(TempFileLeft());
    EXPECT_FALSE(std::filesystem::exists("real/Temp.Dat"));
}

TEST_F(MaintainTest, TheListedRecordGoesAndMarkedOnesWithIt) {
    for (int n = 1; n <= 6; ++n)
        items.push_back(Item(n));
    items[3].SetText(ItemField::Category, "Delete");   // left by an earlier program
    items[5].SetText(ItemField::Category, "Deleted");  // begins with the marker
    WriteItems(items);
    // A list in another order: position 3 holds record 1.
    BrowseInOrder({3, 2, 1, 5, 4, 6}, 3);
    // Position 3 is record 1. Records 4 and 6 go with it because their category begins with the
    // marker, so 2, 3 and 5 remain in file order and not in the order of the list.
    EXPECT_EQ(Delete(Keys(Char('y'))), ListRedraw::MainMenu);
    EXPECT_EQ(DataBytes(), BytesOf({items[1], items[2], items[4]}));
    EXPECT_EQ(Inventory.ItemCount, 3);
}

TEST_F(MaintainTest, TheRebuiltFileKeepsThePermissions) {
    Browse(3, 2);
    const auto kPrivate = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    std::filesystem::permissions(std::string(kDataFileName), kPrivate);
    // Opened again: a change of mode while an item is shown is a change by
    // another program.
    BrowseInOrder({1, 2, 3}, 2);
    EXPECT_EQ(Delete(Keys(Char('y'))), ListRedraw::MainMenu);
    // The rebuilt file is a new one, and its mode would follow the creation defaults unless it is
    // taken over from the old file. Others could then read what the owner had kept private.
    EXPECT_EQ(std::filesystem::status(std::string(kDataFileName)).permissions(), kPrivate);
}

TEST_F(MaintainTest, TheOnlyItemLeavesAnEmptyFile) {
    Browse(1, 1);
    std::string status;
    bool resorting = false;
    {
        FaultyFileSystem files;
        files.before = [&](Call, const char*) {
            // Gathered over all file calls, so the message is noticed even if it stood there for a
            // short while and was replaced before the call returned.
            resorting |= Row(25).find("Resorting") != std::string::npos;
        };
        EXPECT_EQ(Delete(Keys(Char('y'), SnapRow(25, status), Char('x'))), ListRedraw::MainMenu);
    }
    EXPECT_FALSE(resorting) << "no file to resort";
    EXPECT_EQ(status.substr(1, 57), "The Inventory Data File is now empty--   Press any key...");
    EXPECT_EQ(At(25, 2).attr, LightRed);
    EXPECT_EQ(At(25, 43).attr, Brown);
    // The file stays, with no bytes in it. An emptied inventory is not the same as a missing file.
    EXPECT_TRUE(DataFileExists());
    EXPECT_EQ(DataBytes().size(), 0u);
    EXPECT_EQ(Inventory.ItemCount, 0);
    EXPECT_FALSE(TempFileLeft());
}

TEST_F(MaintainTest, ALinkNamedTempDatIsNotFollowed) {
    WriteBytes("target", {'k'});
    // The link is there before the deletion starts and has to be removed as a leftover. Opening it
    // for writing would empty the file target instead.
    std::filesystem::create_symlink("target", std::string(kTempFileName));
    Browse(3, 1);
    EXPECT_EQ(Delete(Keys(Char('y'))), ListRedraw::MainMenu);
    EXPECT_EQ(ReadBytes("target"), std::vector<unsigned char>{'k'});
    EXPECT_EQ(DataBytes(), BytesOf({items[1], items[2]}));
    EXPECT_FALSE(TempFileLeft());

    // Nor one planted after the leftover was removed: the deletion fails.
    items.clear();
    std::filesystem::remove(std::string(kDataFileName));
    Browse(3, 1);
    std::string status;
    FaultyFileSystem files;
    files.before = [](Call call, const char* path) {
        // Plants the link at the last moment, when the old leftover is gone and Temp.Dat is about
        // to be created. The creation must insist on a new file, which gives "File exists" even
        // for a link.
        if (call == Call::Open && path == kTempFileName)
            std::filesystem::create_symlink("target", std::string(kTempFileName));
    };
    Delete(Keys(Char('y'), SnapRow(25, status), Char('x')));
    EXPECT_EQ(status.substr(1, 46), "Item kept; cannot create Temp.Dat: File exists");
    EXPECT_EQ(ReadBytes("target"), std::vector<unsigned char>{'k'});
    // The data file is not touched until the rename, so a rebuild that cannot begin leaves all
    // three records and their count as they were.
    EXPECT_EQ(DataBytes(), BytesOf(items));
    EXPECT_EQ(Inventory.ItemCount, 3);
}

TEST_F(MaintainTest, HelpAskedForDuringTheRebuildComesAtItsEnd) {
    Browse(4, 2);
    std::vector<unsigned char> atHelp;
    std::string title;
    FaultyFileSystem files;
    files.before = [&](Call call, const char*) {
        // A call is counted after the hook has run, so a count of 0 picks the first write. F1 is
        // typed in the middle of the rebuild, and only once.
        if (call == Call::Write && files.Calls(Call::Write) == 0) machine.TypeAhead(F1);
    };
    // The help must open after the rebuild and not inside it: the probe reads the data file while
    // the help is shown and should find the new records already in place. Esc then closes the
    // help.
    Delete(Keys(
        Char('y'), SnapRow(4, title), [&](HeadlessMachine&) { atHelp = DataBytes(); }, Esc));
    EXPECT_NE(title.find("Help Screen"), std::string::npos);
    EXPECT_EQ(atHelp, BytesOf({items[0], items[2], items[3]}));
    EXPECT_EQ(Ui.HelpTopLine, 76);
    EXPECT_EQ(TrapStateOf(TrapKey::F1), TrapState::Enabled);
}

// What the failure message names for a call that fails before the rename.
std::string FailedStep(Call call) {
    // Valid for the calls up to and including the rename, leaving out those for the backup, which
    // have their own message. Close is missing because its failure is not reported. An unexpected
    // kind gives "?", which matches no message and so fails the test.
    switch (call) {
        case Call::Unlink:
        case Call::Open:
        case Call::Stat:
        case Call::ChangeMode:
            return "create Temp.Dat";
        case Call::Read:
            return "read Trovian.Dat";
        case Call::Write:
        case Call::Truncate:  // the marker of an unfinished file cut off
            return "write Temp.Dat";
        case Call::Flush:
            return "flush Temp.Dat";
        case Call::Rename:
            return "rename Temp.Dat";
        default:
            return "?";
    }
}

// Every file call of a deletion, in order, with the rename's place.
struct CallRecord {
    // Together with nth this names one call of a deletion, so a second, identical deletion can be
    // made to fail at exactly that point.
    Call call;
    int nth;  // of its kind
};

TEST_F(MaintainTest, AFailureAtAnyCallOfTheRebuildIsReported) {
    Browse(4, 2);
    const std::vector<unsigned char> before = BytesOf(items);
    const std::vector<unsigned char> after = BytesOf({items[0], items[2], items[3]});
    std::vector<CallRecord> calls;
    std::size_t renameAt = 0;
    std::size_t backupAt = 0;  // from here the backup is kept
    std::size_t finishAt = 0;  // from here to the rename the new file loses its marks
    {
        // A first deletion without faults records the calls. The loops below repeat it with one
        // call failing each time, so the test follows the code when its sequence of calls changes.
        FaultyFileSystem files;
        files.before = [&](Call call, const char* path) {
            // The hook may be handed no path, and a string_view must not be built from a null
            // pointer.
            const std::string_view named = path ? path : "";
            if (backupAt == 0 && named.ends_with("Backup.Tmp")) backupAt = calls.size();
            if (call == Call::Rename && named.ends_with(kTempFileName)) renameAt = calls.size();
            if (call == Call::Truncate) finishAt = calls.size();
            // The hook runs before the call is counted, hence the added 1: the first call of a
            // kind has the number 1, as Fail expects.
            calls.push_back({call, files.Calls(call) + 1});
        };
        Delete(Keys(Char('y')));
    }
    ASSERT_EQ(DataBytes(), after);
    // The branches below rely on this order: building the new file, keeping the backup, finishing
    // the new file, renaming it. As 0 also means that no backup path was seen yet, backupAt must
    // be greater than that.
    ASSERT_GT(renameAt, finishAt);
    ASSERT_GT(finishAt, backupAt);
    ASSERT_GT(backupAt, 0u);

    for (int error : {ENOSPC, EIO}) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // Each round starts from the full file and without a backup, since a backup left by
            // the previous round would spoil the checks that none exists.
            WriteBytes(std::string(kDataFileName), before);
            std::filesystem::remove(std::string(kBackupFileName));
            BrowseInOrder({1, 2, 3, 4}, 2);
            std::string status;
            {
                FaultyFileSystem files;
                files.Fail(calls[i].call, error, calls[i].nth);
                EXPECT_EQ(Delete(Keys(Char('y'), SnapRow(25, status), Char('x'))),
                          ListRedraw::MainMenu);
            }
            const std::string where = "call " + std::to_string(i) + " of kind " +
                                      std::to_string(static_cast<int>(calls[i].call));
            EXPECT_FALSE(TempFileLeft()) << where;
            std::string reason = error == ENOSPC ? "No space left on device" : "Input/output error";
            if (calls[i].call == Call::Close) {
                // Closing after the flush loses nothing.
                EXPECT_EQ(DataBytes(), after) << where;
                EXPECT_TRUE(status.empty()) << where;
            } else if (i >= backupAt && i < finishAt) {
                // Keeping the backup comes before the rename, so a failure here still gives up the
                // whole deletion: the old file and all four records remain.
                EXPECT_EQ(DataBytes(), before) << where;
                EXPECT_EQ(Inventory.ItemCount, 4) << where;
                EXPECT_EQ(status.find("Item kept; cannot keep Trovian.Bak: " + reason), 1u)
                    << where << ": " << status;
                EXPECT_FALSE(std::filesystem::exists(std::string(kBackupFileName))) << where;
            } else if (i < renameAt + 1) {
                // The bound includes the rename itself. As long as it has not succeeded, the old
                // file is the one in use.
                EXPECT_EQ(DataBytes(), before) << where;
                EXPECT_EQ(Inventory.ItemCount, 4) << where;
                EXPECT_EQ(
                    status.find("Item kept; cannot " + FailedStep(calls[i].call) + ": " + reason),
                    1u)
                    << where << ": " << status;
                EXPECT_NE(status.find("Press any key..."), std::string::npos) << where;
                EXPECT_FALSE(std::filesystem::exists(std::string(kBackupFileName))) << where;
            } else {
                // Past the rename the item is gone and cannot be reported as kept. The message
                // says that it was deleted and that the folder could not be flushed, and the
                // backup holds the old records.
                EXPECT_EQ(DataBytes(), after) << where;
                EXPECT_EQ(ReadBytes(std::string(kBackupFileName)), before) << where;
                EXPECT_EQ(Inventory.ItemCount, 3) << where;
                EXPECT_EQ(status.find("Item deleted; cannot flush the folder"), 1u)
                    << where << ": " << status;
            }
            // The program reads the file it now has.
            InventoryRecord first;
            // Record 2 is the one deleted, so record 1 is the same in both outcomes. Reading it
            // through the data layer shows that the open file still works after the failure.
            EXPECT_FALSE(ReadRecord(RecordFile::Data, 1, first)) << where;
            EXPECT_EQ(first, items[0]) << where;
        }
    }
}

// A program stopped at any file call of a deletion, as a kill would stop it,
// leaves all the old records or all the new ones, and never a marked one.
TEST_F(MaintainTest, AProgramStoppedAtAnyCallLeavesOneWholeFile) {
    constexpr int kItems = 50;
    Browse(kItems, 17);
    const std::vector<unsigned char> before = BytesOf(items);
    std::vector<InventoryRecord> kept = items;
    kept.erase(kept.begin() + 16);
    const std::vector<unsigned char> after = BytesOf(kept);

    int total = 0;
    {
        FaultyFileSystem counter;
        // Counts the file calls of one complete deletion, which sets how many stopping points the
        // loop has to try.
        counter.before = [&](Call, const char*) { ++total; };
        ASSERT_FALSE(CompactDataFile(17));
    }
    // Guards the loop itself: with fewer calls than records, the hook would be missing the copying
    // and the test would prove little.
    ASSERT_GT(total, kItems);
    for (int stopAt = 1; stopAt <= total; ++stopAt) {
        // The file is restored and opened again for each round, since the counting run and earlier
        // children may have replaced it. Whatever else a stopped child left in the folder stays,
        // so the next deletion has to cope with it.
        WriteBytes(std::string(kDataFileName), before);
        ResetInventoryState();
        ASSERT_FALSE(OpenDataFile());
        pid_t child = fork();
        if (child == 0) {
            int call = 0;
            FaultyFileSystem files;
            files.before = [&](Call, const char*) {
                // The child ends before its call number stopAt is made. _exit runs no destructors
                // and flushes no buffers, so nothing is tidied up, and the child does not go on
                // with the rest of the tests.
                if (++call == stopAt) _exit(0);
            };
            CompactDataFile(17);
            // Reached if the deletion finished without coming to call stopAt. The exit code 1
            // makes the parent's check fail instead of letting an unstopped run pass as a stopped
            // one.
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << stopAt;
        std::vector<unsigned char> left = DataBytes();
        EXPECT_TRUE(left == before || left == after) << "stopped at call " << stopAt;
        // Steps from record to record and looks at its first six bytes, where a marked record
        // would have the word.
        for (std::size_t offset = 0; offset < left.size(); offset += InventoryRecord::Size)
            EXPECT_NE(std::string(left.begin() + offset, left.begin() + offset + 6), "Delete");
    }
}

// The whole program: main menu, all items sorted, the item display, F4 and F8.
class MaintainSessionTest : public SessionTest {
  protected:
    // Items worth 300, 100 and 200: sorted by value they show as 2, 3, 1.
    MaintainSessionTest() {
        items = {MakeItem("Tools", "Drill", 300), MakeItem("Cash", "Mint", 100),
                 MakeItem("Furniture", "Oak", 200)};
        WriteItems(items);
    }
    // Into the item display of all items sorted by value.
    static std::vector<Step> ByValue() {
        // The first keys lead through the title and the menus to the choice of order. Three times
        // Down selects the value there; Enter without it sorts by category, as other tests here
        // do.
        return Keys(kPastTitle, Enter, Enter, Repeat(Down, 3), Enter);
    }
    std::string Total() const { return Text(10, 65, 10); }
    std::string Brand() const { return Text(6, 17, 25); }
    bool OnMainMenu() const { return Text(1, 36, 9) == "Main Menu"; }

    std::vector<InventoryRecord> items;
};

TEST_F(MaintainSessionTest, ANewValueShowsInTheTotalAndTheNote) {
    std::string note;
    ScreenBuffer second;
    // Position 1 (Mint, 100.00) becomes 250.00; then F4 on the next item
    // starts on the value.
    Run(Keys(ByValue(), Extended(kF4), Up, Up, Enter, "25000", Enter, SnapRow(23, note), Down,
             Extended(kF4), SnapScreen(second), Esc));
    EXPECT_EQ(note.substr(5, 70),
              "Note:  This list has been modified and may not be in correct order now");
    EXPECT_EQ(Total(), "$   750.00");
    EXPECT_EQ(second.At(15, 2).attr, kReverse) << "the value is highlighted at once";
    EXPECT_EQ(Text(7, 47, 17), "Displaying 2 of 3");
    EXPECT_EQ(Text(25, 2, 4), " F2 ") << "Esc in the list brings the legend back";
    InventoryRecord changed = items[1];
    changed.SetValue(250);
    EXPECT_EQ(DataBytes(), BytesOf({items[0], changed, items[2]}));
}

TEST_F(MaintainSessionTest, EscDuringAnEditShowsTheItemUnchanged) {
    // Down moves to Oak at position 2, and the Down after F4 moves from the category to the brand
    // name. Esc then has to restore the item, the boxes and the position.
    Run(Keys(ByValue(), Down, Extended(kF4), Down, Enter, "Other", Esc));
    EXPECT_EQ(Brand(), Padded("Oak", 25));
    EXPECT_EQ(Text(7, 47, 17), "Displaying 2 of 3");
    EXPECT_EQ(Total(), "$   600.00");
    EXPECT_EQ(Text(23, 6, 5), "     ") << "no note";
    EXPECT_EQ(At(6, 45).ch, 201) << "the counter box is drawn again";
    EXPECT_EQ(DataBytes(), BytesOf(items));
}

TEST_F(MaintainSessionTest, ANewCategoryKeepsTheItemsPlace) {
    // Sorted by category: Cash, Furniture, Tools. Furniture becomes Weapons.
    Run(Keys(kPastTitle, Enter, Enter, Enter, Down, Extended(kF4), Enter, Repeat(Down, 12), Enter));
    // Weapons would sort after Tools, yet the item stays at position 2 of the list until the next
    // sort. Oak is record 3 of the file.
    EXPECT_EQ(Text(7, 47, 17), "Displaying 2 of 3");
    EXPECT_EQ(Text(4, 17, 17), Padded("Weapons", 17));
    EXPECT_EQ(Brand(), Padded("Oak", 25));
    EXPECT_EQ(At(6, 45).ch, 201);
    EXPECT_EQ(Stored(3).Text(ItemField::Category), Padded("Weapons", 17));
}

TEST_F(MaintainSessionTest, AChangeTheDiskRefusesShowsTheOldItem) {
    FaultyFileSystem files;
    // The reads of the sort and the display come first, then the backup's
    // copy; the record's write fails.
    files.Fail(Call::Write, ENOSPC, 2);
    std::string status;
    // The last Enter answers the message's pause, after which the item display has to show the
    // stored 100.00 and not the typed 250.00.
    Run(Keys(ByValue(), Extended(kF4), Up, Up, Enter, "25000", Enter, SnapRow(25, status), Enter));
    EXPECT_EQ(status.find("The change could not be saved: No space left on device"), 1u);
    EXPECT_EQ(Text(15, 17, 10), "$   100.00");
    EXPECT_EQ(Total(), "$   600.00");
    EXPECT_EQ(Text(23, 6, 5), "     ");
    EXPECT_EQ(DataBytes(), BytesOf(items));
}

TEST_F(MaintainSessionTest, DeletingGoesBackToTheMainMenu) {
    // Position 3 of the value-sorted list is record 1 (Drill, 300.00).
    std::string after;
    // After the deletion the row is taken from the main menu, and three times Enter browses again
    // by category. The counter then has to come from the rebuilt file with its two records.
    Run(Keys(ByValue(), End, Extended(kF8), Char('y'), SnapRow(1, after), Enter, Enter, Enter));
    EXPECT_NE(after.find("Main Menu"), std::string::npos);
    EXPECT_EQ(DataBytes(), BytesOf({items[1], items[2]}));
    EXPECT_EQ(Text(7, 47, 17), "Displaying 1 of 2") << "the next browse sees the new file";
    EXPECT_FALSE(std::filesystem::exists(std::string(kTempFileName)));
}

TEST_F(MaintainSessionTest, TheRebuiltFileTakesTheNextChange) {
    // After deleting Drill, browse again and give Mint (position 1) 1.00.
    Run(Keys(ByValue(), End, Extended(kF8), Char('y'), Enter, Enter, Enter, Extended(kF4), Up, Up,
             Enter, "100", Enter));
    EXPECT_EQ(Text(25, 2, 4), " F2 ") << "no refusal on the status line";
    InventoryRecord changed = items[1];
    changed.SetValue(1);
    EXPECT_EQ(DataBytes(), BytesOf({changed, items[2]}));
}

TEST_F(MaintainSessionTest, DeletingTheOnlyItem) {
    // Replaces the three records of the constructor before the program starts.
    WriteItems({items[0]});
    std::string status;
    // The n leaves the item display open, so the second F8 asks about the same item again. The x
    // answers the pause of the message about the empty file.
    Run(Keys(kPastTitle, Enter, Enter, Enter, Extended(kF8), Char('n'), Extended(kF8), Char('y'),
             SnapRow(25, status), Char('x')));
    EXPECT_EQ(status.substr(1, 57), "The Inventory Data File is now empty--   Press any key...");
    EXPECT_TRUE(OnMainMenu());
    EXPECT_EQ(At(10, 30).attr, kReverse) << "Add is highlighted";
    EXPECT_EQ(DataBytes().size(), 0u);
    EXPECT_EQ(Inventory.ItemCount, 0);
}

}  // namespace
}  // namespace trovian::testing
