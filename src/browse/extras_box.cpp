/*
 * Finds the extras that belong to the item on screen and draws them in a box, or puts back what
 * was under the box. All that is remembered between items sits in the caller's ExtrasView.
 * KeepExtrasArea has to run after the frame is drawn and before any box, as DrawExtrasBox restores
 * from that copy. ExtrasOf reads the records and the database when first asked, and its result,
 * null included, is what DrawExtrasBox takes. ForgetExtras makes the next ExtrasOf read afresh.
 */
#include "browse/extras_box.h"

#include <array>
#include <string>

#include "data/data_file.h"
#include "data/extra_fields.h"
#include "data/item_fields.h"
#include "data/money_format.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace trovian {

namespace {

constexpr int kInsideLeft = kExtrasLeft + 1;
// The value's row, which the item's value blanks to the right edge.
const int kValueRow = FieldInfo(ItemField::Value).Row;
// The columns between the two frame lines: 79 - 49 - 1 = 29. The labels take 13 of them, which
// leaves 16 for a value.
constexpr int kInsideWidth = kExtrasRight - kExtrasLeft - 1;
constexpr LegendEntry kMoreLegend[] = {{" F6 ", "More "}};

// The rows of the box, one field each.
constexpr std::array<ExtrasRow, 4> kBoxRows = {{
    {ExtraField::Room, "Room:        "},
    {ExtraField::Quantity, "Quantity:    "},
    {ExtraField::Replacement, "Replacement: "},
    {ExtraField::Warranty, "Warranty:    "},
}};

// A text cut or padded to width; one too long ends in "~".
std::string InWidth(std::string text, int width) {
    // In 16 columns, a text of 20 characters keeps its first 15 and gets "~" as the 16th. The
    // padding below then adds nothing. The width must be at least 1.
    if (static_cast<int>(text.size()) > width) {
        text.resize(width - 1);
        text += '~';
    }
    return text + Repeat(' ', width - static_cast<int>(text.size()));
}

// A replacement value is shown as money only when an amount is set; otherwise it takes the general
// path. A text that ScreenText cannot give becomes "?".
std::string Shown(const ItemExtras& extras, ExtraField field) {
    if (field == ExtraField::Replacement && extras.replacementCents)
        return FormatCents(*extras.replacementCents, CentsText::Dollars);
    if (field == ExtraField::Quantity) return std::to_string(extras.Quantity());
    return ScreenText(ExtraFieldText(extras, field)).value_or("?");
}

// " 2 photos, 1 receipt " for the bottom edge; empty without either.
std::string AttachmentCount(const StoredItem& item) {
    int photos = 0, receipts = 0;
    for (const Attachment& attachment : item.attachments) {
        // Each comparison adds 1 or 0; an attachment of another kind is in neither count.
        photos += attachment.kind == "photo";
        receipts += attachment.kind == "receipt";
    }
    auto counted = [](int count, std::string_view noun) {
        return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
    };
    std::string text;
    if (photos > 0) text = counted(photos, "photo");
    if (receipts > 0) text += (text.empty() ? "" : ", ") + counted(receipts, "receipt");
    return text.empty() ? text : " " + text + " ";
}

// The box leaves the colours and the cursor as the display left them, so
// that what is drawn after it looks as it does without the box.
class KeptDrawingState {
  public:
    // Takes the state when constructed and puts it back when the scope ends. It cannot be copied,
    // as each copy would restore the state once more.
    KeptDrawingState()
        : foreground_(Ui.foreground), background_(Ui.background), cursor_(TheMachine().Cursor()) {}
    ~KeptDrawingState() {
        SetColour(foreground_, background_);
        Locate(cursor_.row, cursor_.col);
    }
    KeptDrawingState(const KeptDrawingState&) = delete;
    KeptDrawingState& operator=(const KeptDrawingState&) = delete;

  private:
    int foreground_;
    int background_;
    CursorState cursor_;
};

void Load(ExtrasView& view) {
    // Set before anything can fail, so that a missing or unreadable database counts as read and is
    // not tried again for each item.
    view.loaded = true;
    view.records.clear();
    view.matched = {};
    // Without a database nothing more is read.
    if (!ExtrasStoreExists()) return;
    ExtrasStore store;
    if (store.Open(false) || !store.IsOpen()) return;
    // The size tells ReadRecords how many records to read, starting at record 1.
    view.records.resize(Inventory.ItemCount);
    // Matching is tried only once the records are read. If either fails the match is emptied, so
    // no item shows extras from a partial result.
    if (ReadRecords(RecordFile::Data, 1, view.records) ||
        MatchExtras(store, view.records, view.matched))
        view.matched = {};
}

}  // namespace

// Saves 6 rows of 31 cells, row by row; DrawExtrasBox must walk them in the same order. The new
// frame has covered any box, hence the flag.
void KeepExtrasArea(ExtrasView& view) {
    std::size_t cell = 0;
    for (int row = kExtrasTop; row <= kExtrasBottom; ++row) {
        for (int col = kExtrasLeft; col <= kExtrasRight; ++col)
            view.area[cell++] = CellAt(row, col);
    }
    view.boxShown = false;
}

void ForgetExtras(ExtrasView& view) {
    view.loaded = false;
    view.records.clear();
    view.matched = {};
}

const StoredItem* ExtrasOf(ExtrasView& view, int number, const InventoryRecord& record) {
    if (!view.loaded) Load(view);
    // No records means that there was no database to open or no item to match, so nothing is
    // compared.
    if (view.records.empty()) return nullptr;
    // Record numbers start at 1, the vector at 0. A record that differs from the one matched, for
    // example after a change to the item, causes one new read.
    if (number > static_cast<int>(view.records.size()) || view.records[number - 1] != record)
        Load(view);
    // Checked again because the second read can leave fewer records, or none.
    if (number > static_cast<int>(view.records.size())) return nullptr;
    return view.matched.ForRecord(number);
}

void DrawExtrasBox(ExtrasView& view, const StoredItem* item) {
    if (item == nullptr) {
        // The area as the frame left it; the value's row the item has just drawn.
        if (view.boxShown) {
            std::size_t cell = 0;
            for (int row = kExtrasTop; row <= kExtrasBottom; ++row) {
                // The cell counter moves on for the skipped row too; otherwise the rows below it
                // would get cells saved 31 places earlier.
                for (int col = kExtrasLeft; col <= kExtrasRight; ++col, ++cell) {
                    if (row != kValueRow) TheMachine().Screen().At(row, col) = view.area[cell];
                }
            }
        }
        view.boxShown = false;
        return;
    }
    view.boxShown = true;
    // Lives until the function returns, so colours and cursor come back after the attachment count
    // is drawn as well.
    KeptDrawingState kept;
    DrawBox(kExtrasTop, kExtrasLeft, kExtrasBottom, kExtrasRight, Magenta, Black);
    DrawLegend(kExtrasTop, kInsideLeft + 1, kMoreLegend);
    int row = kExtrasTop + 1;
    for (const ExtrasRow& shown : kBoxRows) {
        PrintAt(row, kInsideLeft, shown.label, Brown, Black);
        SetForeground(LightCyan);
        Print(InWidth(Shown(item->extras, shown.field),
                      kInsideWidth - static_cast<int>(shown.label.size())));
        ++row;
    }
    // The count ends one column short of the corner: " 2 photos " has 10 characters and fills
    // columns 68 to 77.
    std::string count = AttachmentCount(*item);
    if (!count.empty())
        PrintAt(kExtrasBottom, kExtrasRight - 1 - static_cast<int>(count.size()), count,
                LightMagenta, Black);
}

}  // namespace trovian
