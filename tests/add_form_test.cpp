// The add form as the user fills it in, and what it leaves in the file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include "data/data_file.h"
#include "support/session.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace trovian::testing {
namespace {

using namespace keys;

// From the title page into the add form, with the inventory empty (the
// menu then highlights Add) or not.
std::vector<Step> OpenForm(bool empty = true) {
    // With items on file the main menu opens on the entry above Add, so one Down has to come
    // before Enter.
    return empty ? Keys(kPastTitle, Enter) : Keys(kPastTitle, Down, Enter);
}

// Category, then the six text fields and the value, each ended with Enter.
std::vector<Step> FillForm(std::vector<Step> category, std::string_view brand,
                           std::string_view model, std::string_view serial, std::string_view name,
                           std::string_view date, std::string_view value,
                           std::string_view description) {
    // An empty argument types nothing, so its Enter merely confirms what the field already holds.
    // The arguments follow the order in which the form asks, and the eighth Enter stores the
    // record.
    return Keys(category, Enter, brand, Enter, model, Enter, serial, Enter, name, Enter, date,
                Enter, value, Enter, description, Enter);
}

// One Enter for the category picker, six for the text fields and one for the value.
const std::vector<Step> kAllEnter = Repeat(Enter, 8);

// Gives the text as a fixed-width field stores it, blanks on the right; resize would also cut a
// longer text to width.
std::string Padded(std::string_view text, int width) {
    std::string padded(text);
    padded.resize(width, ' ');
    return padded;
}

class AddFormTest : public SessionTest {
  protected:
    // Numbers start at 1, so record 2 is bytes 190 to 379. Nothing here checks the file's length:
    // the file must already hold the record, or the copy reads past its end.
    InventoryRecord Record(int number) const {
        std::vector<unsigned char> bytes = DataBytes();
        InventoryRecord::Bytes record{};
        std::copy_n(bytes.begin() + (number - 1) * InventoryRecord::Size, InventoryRecord::Size,
                    record.begin());
        return InventoryRecord(record);
    }
    bool OnMainMenu() const { return Text(1, 36, 9) == "Main Menu"; }
};

TEST_F(AddFormTest, FormLayout) {
    ScreenBuffer screen;
    Run(Keys(OpenForm(), SnapScreen(screen)));
    auto text = [&](int row, int col, int length) { return TextOf(screen, row, col, length); };
    EXPECT_EQ(text(1, 28, 24), "Add an Item to Inventory");
    EXPECT_EQ(screen.At(2, 2), (Cell{205, Cyan}));
    EXPECT_EQ(text(4, 2, 14), "     Category:");
    EXPECT_EQ(text(18, 2, 14), "  Description-");
    EXPECT_EQ(screen.At(6, 5), (Cell{'B', Brown}));
    EXPECT_EQ(screen.At(19, 2), (Cell{201, Cyan}));
    EXPECT_EQ(screen.At(21, 79), (Cell{188, Cyan}));
    EXPECT_EQ(text(25, 2, 9), " F1  Help");
    EXPECT_EQ(text(25, 68, 11), " Esc  Abort");
    // The shift binds before the or, giving 0 | (7 << 4) = 112: foreground in the low four bits,
    // background above them, here black on white for the key's name.
    EXPECT_EQ(screen.At(25, 68).attr, Black | White << 4);
    EXPECT_EQ(screen.At(25, 73).attr, Brown);
}

TEST_F(AddFormTest, EnterOnEveryFieldStoresNotApplicable) {
    Run(Keys(OpenForm(), kAllEnter));
    ASSERT_EQ(DataBytes().size(), 190u);
    InventoryRecord expected;
    // A bare Enter takes the picker's first entry.
    expected.SetText(ItemField::Category, "Appliances");
    for (ItemField field : {ItemField::BrandName, ItemField::ModelNumber, ItemField::SerialNumber,
                            ItemField::ItemName, ItemField::PurchaseDate, ItemField::Description}) {
        expected.SetText(field, "n/a");
    }
    expected.SetValue(0);
    EXPECT_EQ(Record(1), expected);
    EXPECT_EQ(Record(1).Text(ItemField::PurchaseDate), "n/a   ");
    EXPECT_TRUE(OnMainMenu());
    EXPECT_EQ(Inventory.ItemCount, 1);
    EXPECT_EQ(At(10, 30).attr, Black | White << 4) << "Add is still highlighted";
}

TEST_F(AddFormTest, StoresWhatWasTyped) {
    std::string description(74, 'd');
    ScreenBuffer beforeLast;
    // Add is still highlighted after the first form, so one Enter reopens it and the next accepts
    // the category chosen before. The four Enters after the three blanks end the model number and
    // pass over serial number, name and date.
    Run(Keys(
        OpenForm(),
        FillForm(Repeat(Down, 3), "Lumo", "X-100", "SN 4711", "Desk lamp", "123189", "1234", ""),
        Enter, Enter, "Lumo Lights", Enter, "   ", Enter, Enter, Enter, Enter, "99999999", Enter,
        description, SnapScreen(beforeLast), Enter));
    ASSERT_EQ(DataBytes().size(), 380u);
    InventoryRecord first = Record(1);
    EXPECT_EQ(first.Text(ItemField::Category), "Computer Hardware");
    EXPECT_EQ(first.Text(ItemField::BrandName), Padded("Lumo", 25));
    EXPECT_EQ(first.Text(ItemField::ModelNumber), Padded("X-100", 10));
    EXPECT_EQ(first.Text(ItemField::SerialNumber), Padded("SN 4711", 20));
    EXPECT_EQ(first.Text(ItemField::ItemName), Padded("Desk lamp", 30));
    EXPECT_EQ(first.Text(ItemField::PurchaseDate), "123189");
    // Digits enter as cents: 1234 becomes 12.34, and the eight nines of the second form become
    // 999999.99.
    EXPECT_EQ(first.Value(), 12.34);
    EXPECT_EQ(first.Text(ItemField::Description), Padded("n/a", 74));

    // The second form opened each text field with the first one's text.
    InventoryRecord second = Record(2);
    EXPECT_EQ(second.Text(ItemField::Category), "Computer Hardware");
    EXPECT_EQ(second.Text(ItemField::BrandName), Padded("Lumo Lights", 25));
    // Typing replaces the offered X-100 as a whole; overwriting in place would have left its last
    // two zeros. Blanks also differ from an empty field, which is stored as n/a.
    EXPECT_EQ(second.Text(ItemField::ModelNumber), Padded("", 10)) << "three blanks stay blanks";
    EXPECT_EQ(second.Text(ItemField::SerialNumber), Padded("SN 4711", 20));
    EXPECT_EQ(second.Value(), 999999.99);
    EXPECT_EQ(second.Text(ItemField::Description), description);
    // The description starts in column 4, so its 74 characters end in column 77, leaving one blank
    // before the frame.
    for (int col = 4; col <= 77; ++col)
        EXPECT_EQ(beforeLast.At(20, col).ch, 'd');
    EXPECT_EQ(beforeLast.At(20, 78).ch, ' ');
    EXPECT_EQ(beforeLast.At(20, 79).ch, 186);
}

TEST_F(AddFormTest, FieldsShowAsStored) {
    ScreenBuffer screen;
    Run(Keys(OpenForm(), Enter, "Lumo", Enter, Enter, SnapScreen(screen)));
    EXPECT_EQ(screen.At(4, 17), (Cell{'A', Yellow}));
    EXPECT_EQ(screen.At(6, 17), (Cell{'L', Brown}));
    // A field left empty shows its n/a as soon as it is passed, in the colour of a finished field,
    // and its padding is drawn up to column 26.
    EXPECT_EQ(screen.At(8, 17), (Cell{'n', Brown}));
    EXPECT_EQ(screen.At(8, 26), (Cell{' ', Brown}));
    EXPECT_EQ(screen.At(9, 17).attr, Black | White << 4) << "the serial number is being edited";
}

TEST_F(AddFormTest, EscInAnyFieldWritesNothing) {
    struct Case {
        const char* where;
        std::vector<Step> keys;
    };
    // After the category's Enter, five more pass brand, model, serial number, name and date to
    // reach the value; a sixth passes the value to reach the description.
    const std::vector<Case> cases = {
        {"category picker", {Down, Esc}},
        {"model number", Keys(Enter, "Lumo", Enter, "X1", Esc)},
        {"value entry", Keys(Enter, Repeat(Enter, 5), "12", Esc)},
        {"description", Keys(Enter, Repeat(Enter, 6), "long", Esc)},
    };
    for (const Case& c : cases) {
        WriteItemCount(2);
        std::vector<unsigned char> before = DataBytes();
        machine.SetLockFlags(lock_bits::kCapsLock);
        Run(Keys(OpenForm(false), c.keys));
        EXPECT_TRUE(OnMainMenu()) << c.where;
        EXPECT_EQ(DataBytes(), before) << c.where;
        EXPECT_EQ(Inventory.ItemCount, 2) << c.where;
        EXPECT_FALSE(machine.Cursor().visible) << c.where;
        EXPECT_EQ(machine.Cursor().shape, CursorShape::Normal) << c.where;
        EXPECT_FALSE(Ui.AddingItem || Ui.PickingCategory) << c.where;
        // The form's trap must be off again, since the menus read Esc as a key of their own.
        EXPECT_EQ(TrapStateOf(TrapKey::Esc), TrapState::Disabled) << c.where;
    }
}

TEST_F(AddFormTest, AbandonedFormKeepsCompletedTexts) {
    std::string brandRow;
    // Esc drops the form while the model number is open. The next two Enters reopen it and accept
    // the category, so the snapshot finds the brand being edited with its earlier text.
    Run(Keys(OpenForm(), Enter, "Lumo", Enter, "X1", Esc, Enter, Enter, SnapRow(6, brandRow)));
    EXPECT_EQ(brandRow.substr(16, 25), Padded("Lumo", 25));
    EXPECT_EQ(At(6, 17).attr, Black | White << 4);
    // An empty file may exist by now; what matters is that no bytes were written to it.
    EXPECT_FALSE(DataFileExists() && !DataBytes().empty());
}

TEST_F(AddFormTest, ModifiedEscReachesTheEditor) {
    // Esc with Shift or Ctrl neither aborts the form nor adds a character to the brand.
    Run(Keys(OpenForm(), Enter, "ab", WithShift(Esc), WithCtrl(Esc), Enter, Repeat(Enter, 6)));
    EXPECT_EQ(Record(1).Text(ItemField::BrandName), Padded("ab", 25));
}

TEST_F(AddFormTest, TheNineHundredNinetyNinthItemIsTheLast) {
    WriteItemCount(998);
    std::string status;
    // The first eight Enters store item 999; the ninth picks Add again and is refused, and x
    // answers the wait for a key.
    Run(Keys(OpenForm(false), kAllEnter, Enter, SnapRow(25, status), Char('x')));
    EXPECT_EQ(DataBytes().size(), 999u * 190u);
    EXPECT_EQ(Inventory.ItemCount, 999);
    EXPECT_EQ(status.substr(1, 40), "No more than 999 items at a time--      ");
}

// A file size limit makes the disk refuse the record part way through.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Writing beyond the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with "File too large", the error the form has to report.
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Lowering just the soft limit lets the destructor raise it again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit holds for the whole process, so an object should live no longer than the run it is
    // meant to disturb.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit saved_{};
    sighandler_t previousHandler_;
};

TEST_F(AddFormTest, AnItemThatCannotBeWrittenIsNotCounted) {
    WriteItemCount(2);
    std::vector<unsigned char> before = DataBytes();
    std::string status;
    {
        // The third record would take bytes 380 to 569, but the limit is 430: 50 bytes fit and the
        // rest is refused. The block ends before the second add, which needs the full 570.
        FileSizeLimit limit(2 * 190 + 50);
        Run(Keys(OpenForm(false), kAllEnter, SnapRow(25, status), Char('x')));
    }
    EXPECT_EQ(DataBytes(), before) << "no half record is left behind";
    EXPECT_EQ(Inventory.ItemCount, 2);
    EXPECT_EQ(status.find("The item could not be saved: File too large--  Press any key..."), 1u);
    EXPECT_EQ(At(25, 2).attr, Black | White << 4) << "the menu's legend is back";
    // ErrorSound plays 110 Hz once, so this counts one error sound.
    EXPECT_EQ(CountTones(110), 1);
    EXPECT_TRUE(OnMainMenu());

    // The next add works again.
    Run(Keys(OpenForm(false), kAllEnter));
    EXPECT_EQ(DataBytes().size(), 3u * 190u);
}

TEST_F(AddFormTest, AFileChangedByAnotherProgramIsNotWritten) {
    WriteItemCount(1);
    std::vector<unsigned char> theirs = DataBytes();
    theirs.resize(2 * 190, 'z');
    std::string status;
    // Seven Enters bring the form to its description. The file is then replaced behind the
    // program's back, just before the Enter that would store the record.
    Run(Keys(
        OpenForm(false), Repeat(Enter, 7),
        [&](HeadlessMachine&) { WriteBytes(std::string(kDataFileName), theirs); }, Enter,
        SnapRow(25, status), Char('x')));
    EXPECT_EQ(DataBytes(), theirs);
    // The count rises from 1 to 2 because the replaced file holds two records' worth of bytes, not
    // because the item was added.
    EXPECT_EQ(Inventory.ItemCount, 2) << "counted anew";
    EXPECT_EQ(status.find("Trovian.Dat was changed by another program--  "
                          "Press any key..."),
              1u)
        << status;
    EXPECT_TRUE(OnMainMenu());
}

}  // namespace
}  // namespace trovian::testing
