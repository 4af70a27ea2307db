// The extras on the item display: the box right of the fields, the F6 form
// over it, and the screen exactly as before for an item without extras.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "data/data_file.h"
#include "data/extras_store.h"
#include "data/item_key.h"
#include "support/invariants.h"
#include "support/session.h"
#include "ui/screen.h"

namespace trovian::testing {
namespace {

using namespace keys;

// F6 arrives as an extended key, so it carries a scan code rather than a character and cannot be
// taken for typed text.
const KeyEvent F6 = Extended(kF6);

// All items sorted by category, the first on screen.
const std::vector<Step> kBrowsing = Keys(kPastTitle, Enter, Enter, Enter);

// The indexes given to SetExtras and Stored count in the order of items, which is the order in the
// data file, not on the screen. Index 1 (Cash) comes up first, index 2 (Jewelry) second and index
// 0 (Tools) third.
class ExtrasDisplayTest : public SessionTest {
  protected:
    // Three items; sorted by category they show as Cash, Jewelry, Tools.
    const std::vector<InventoryRecord> items{MakeItem("Tools", "Drill", 99),
                                             MakeItem("Cash", "Wallet", 20),
                                             MakeItem("Jewelry", "Ring", 500)};

    // Writes straight to the store, so the test does not lean on the form to prepare its data. The
    // store is local and gone before the program runs. A failed ASSERT leaves only this helper,
    // not the test that called it.
    void SetExtras(int index, const ItemExtras& extras,
                   const std::vector<Attachment>& attachments = {}) {
        ExtrasStore store;
        ASSERT_FALSE(store.Open(true));
        // The key is computed from the whole list, because equal records are told apart by their
        // place among each other.
        ItemKey key = KeysOf(items)[index];
        ASSERT_FALSE(store.WriteExtras(key, items[index], extras));
        for (const Attachment& attachment : attachments)
            ASSERT_FALSE(store.AddAttachment(key, items[index], attachment));
    }

    // Gives nothing both when there is no database and when the item has no row in it. Opening
    // with false makes no file, so looking cannot create what a test expects to be absent.
    std::optional<StoredItem> Stored(int index) {
        ExtrasStore store;
        EXPECT_FALSE(store.Open(false));
        std::optional<StoredItem> item;
        // Opening a missing database without making it is no error, so success alone does not mean
        // that there is something to read.
        if (store.IsOpen()) {
            EXPECT_FALSE(store.ReadItem(KeysOf(items)[index], item));
        }
        return item;
    }

    // The screens of the first three items, browsed in order.
    std::vector<ScreenBuffer> Screens() {
        // All three buffers exist before the run, since the steps fill them while the program is
        // running.
        std::vector<ScreenBuffer> screens(3);
        Run(Keys(kBrowsing, SnapScreen(screens[0]), Down, SnapScreen(screens[1]), Down,
                 SnapScreen(screens[2])));
        return screens;
    }
};

TEST_F(ExtrasDisplayTest, AnItemWithExtrasShowsThemInTheBox) {
    WriteItems(items);
    ItemExtras extras;
    extras.room = "Kitchen";
    extras.quantity = 2;
    extras.replacementCents = 129900;
    extras.warrantyUntil = "2027-05-31";
    SetExtras(1, extras,
              {{"a1", "wallet.jpg", "photo", "image/jpeg", 1, ""},
               {"a2", "front.jpg", "photo", "image/jpeg", 1, ""},
               {"a3", "bill.pdf", "receipt", "application/pdf", 1, ""}});
    Run(Keys(kBrowsing));
    // The top edge fills columns 49 to 79: two frame characters, nine of title, 19 of line and the
    // corner make 31.
    EXPECT_EQ(Text(12, 49, 31), "\xc9\xcd F6 More " + std::string(19, '\xcd') + "\xbb");
    // Labels are padded to 13 places, so values start in column 63.
    EXPECT_EQ(Text(13, 50, 29), "Room:        Kitchen         ");
    EXPECT_EQ(Text(14, 50, 29), "Quantity:    2               ");
    EXPECT_EQ(Text(15, 50, 29), "Replacement: $1,299.00       ");
    EXPECT_EQ(Text(16, 50, 29), "Warranty:    2027-05-31      ");
    // Attachments are counted by kind, with the plural only where it is due: two photos, one
    // receipt.
    EXPECT_EQ(Text(17, 56, 24), "\xcd 2 photos, 1 receipt \xcd\xbc");
    // Column 52 is the F of F6; the background colour sits in the upper four bits.
    EXPECT_EQ(At(12, 52).attr, (White << 4) | Black) << "the key as the legend shows keys";
    EXPECT_EQ(At(13, 63).attr, LightCyan);
}

TEST_F(ExtrasDisplayTest, AnItemWithoutExtrasLooksExactlyAsWithoutADatabase) {
    WriteItems(items);
    // Taken before any extras exist, as the measure for the second pass over the same items.
    const std::vector<ScreenBuffer> plain = Screens();
    ASSERT_FALSE(std::filesystem::exists(kExtrasFileName));
    // Only the middle item (Jewelry, the third record) has extras.
    ItemExtras extras;
    extras.room = "Safe";
    SetExtras(2, extras);
    const std::vector<ScreenBuffer> mixed = Screens();
    EXPECT_TRUE(mixed[0] == plain[0]);
    EXPECT_FALSE(mixed[1] == plain[1]) << "the box is on the second";
    // Compared cell by cell, so that a failure names the place. This screen follows the one with
    // the box, so anything left undrawn would show here.
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenColumns; ++col) {
            EXPECT_EQ(mixed[2].At(row, col), plain[2].At(row, col))
                << "the box is gone without a trace: row " << row << ", column " << col;
        }
    }
}

TEST_F(ExtrasDisplayTest, F6EditsTheTextExtrasAndEscAbandonsThem) {
    WriteItems(items);
    ItemExtras extras;
    extras.quantity = 3;
    extras.notes = "a note far too long for the form's field, kept as it is";
    SetExtras(1, extras);
    // Esc in the second field: nothing is written.
    Run(Keys(kBrowsing, F6, "Hall", Enter, "Main St.", Esc));
    // The whole struct is compared: Hall, already confirmed with Enter, must be dropped along with
    // the unfinished second field.
    EXPECT_EQ(Stored(1)->extras, extras);
    EXPECT_EQ(Row(23).substr(1, 20), std::string(20, ' ')) << "back at the display";

    // Room, bought at and condition typed; the long notes are passed over.
    std::string top;
    // The row is caught right after F6, while the form is open. The fourth Enter passes the notes
    // and finishes the form.
    Run(Keys(kBrowsing, F6, SnapRow(12, top), "Hall", Enter, "Main St.", Enter, "good", Enter));
    EXPECT_NE(top.find(" F6 More "), std::string::npos);
    std::optional<StoredItem> stored = Stored(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->extras.room, "Hall");
    EXPECT_EQ(stored->extras.boughtAt, "Main St.");
    EXPECT_EQ(stored->extras.condition, "good");
    EXPECT_EQ(stored->extras.notes, extras.notes);
    // The form has no field for the quantity, so saving must carry over the stored value.
    EXPECT_EQ(stored->extras.quantity, 3);
    EXPECT_EQ(Text(13, 50, 29), "Room:        Hall            ") << "the box shows the change";
    // Extras live beside the data file, whose bytes must not change.
    EXPECT_EQ(DataBytes(), BytesOf(items));
}

TEST_F(ExtrasDisplayTest, F6OnAnItemWithoutExtrasMakesTheDatabaseOnlyWhenOneIsSet) {
    WriteItems(items);
    // Four Enters finish the form with every field empty, which must not leave a database behind.
    Run(Keys(kBrowsing, F6, Enter, Enter, Enter, Enter));
    EXPECT_FALSE(std::filesystem::exists(kExtrasFileName));
    // Two steps down from Cash lead to Tools, which is record 0 in the file.
    Run(Keys(kBrowsing, Down, Down, F6, "Garage", Enter, Enter, Enter, Enter));
    ASSERT_TRUE(Stored(0));
    EXPECT_EQ(Stored(0)->extras.room, "Garage");
}

}  // namespace
}  // namespace trovian::testing
