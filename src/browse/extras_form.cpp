// F6 at the item display: the item's text extras (room, place of purchase,
// condition, notes) in a form over the extras box, each edited with the
// field editor; Enter goes on to the next, Esc abandons the form with
// nothing written, F1 opens the help. The extras are written as the last
// step, once the data file is known to be as the display read it.
#include <array>
#include <string>

#include "browse/extras_box.h"
#include "data/attachment_files.h"
#include "data/data_file.h"
#include "data/extra_fields.h"
#include "data/extras_change.h"
#include "data/item_key.h"
#include "file_messages/file_failure.h"
#include "platform/cp437.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace trovian {

namespace {

constexpr std::array<ExtrasRow, 4> kFormRows = {{
    {ExtraField::Room, "Room:      "},
    {ExtraField::BoughtAt, "Bought at: "},
    {ExtraField::Condition, "Condition: "},
    {ExtraField::Notes, "Notes:     "},
}};
constexpr int kLabelColumn = kExtrasLeft + 1;
constexpr int kFieldColumn = kLabelColumn + static_cast<int>(kFormRows[0].label.size());
constexpr int kFieldWidth = kExtrasRight - kFieldColumn;
constexpr LegendEntry kMoreLegend[] = {{" F6 ", "More "}};
constexpr LegendEntry kAbortLegend[] = {{" Esc ", " Abort"}};

std::string InFieldWidth(std::string text, int width) {
    return text + Repeat(' ', width - static_cast<int>(text.size()));
}

std::string WithoutTrailingBlanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The text as the form shows it; one the editor cannot take whole (too
// long, a line break, a character the screen lacks) is shown cut and left
// as it is, for `trovian set` to change.
struct FormText {
    std::string shown;
    bool editable;
};
FormText TextOf(const ItemExtras& extras, ExtraField field) {
    std::optional<std::string> text = ScreenText(ExtraFieldText(extras, field));
    if (text && static_cast<int>(text->size()) <= kFieldWidth) return {*text, true};
    std::string shown = text.value_or("(set from the shell)");
    if (static_cast<int>(shown.size()) > kFieldWidth)
        shown = shown.substr(0, kFieldWidth - 1) + "~";
    return {shown, false};
}

void DrawForm(const ItemExtras& extras) {
    DrawBox(kExtrasTop, kExtrasLeft, kExtrasBottom, kExtrasRight, Magenta, Black);
    DrawLegend(kExtrasTop, kExtrasLeft + 2, kMoreLegend);
    int row = kExtrasTop + 1;
    for (const ExtrasRow& entry : kFormRows) {
        FormText text = TextOf(extras, entry.field);
        PrintAt(row, kLabelColumn, entry.label, Brown, Black);
        PrintAt(row, kFieldColumn, InFieldWidth(text.shown, kFieldWidth),
                text.editable ? LightCyan : DarkGrey, Black);
        ++row;
    }
}

// The key of record number as the file holds it now; false when the file
// changed since the display read record (the change is then refused).
bool KeyOfRecord(int number, const InventoryRecord& record, ItemKey& key, std::string& digest) {
    if (std::error_code error = CheckDataFileUnchanged()) {
        ReportWriteFailure("The extras could not be saved", error);
        return false;
    }
    std::vector<InventoryRecord> records(Inventory.ItemCount);
    if (std::error_code error = ReadRecords(RecordFile::Data, 1, records)) {
        ReportFileFailure("The extras could not be saved", error);
        return false;
    }
    if (number > static_cast<int>(records.size()) || records[number - 1] != record) {
        ReportWriteFailure("The extras could not be saved", DataError::ChangedElsewhere);
        return false;
    }
    key = KeysOf(records)[number - 1];
    digest = InventoryDigest(records);
    return true;
}

}  // namespace

ListRedraw EditExtras(ExtrasView& view, const InventoryRecord& record) {
    const int number = Listing.CurrentRecord();
    const StoredItem* stored = ExtrasOf(view, number, record);
    const ItemExtras before = stored ? stored->extras : ItemExtras{};
    ItemExtras extras = before;

    DrawForm(extras);
    PrintAt(23, 2, "Enter the extras below--   ", LightRed, Black);
    Ui.ModifyingItem = true;
    EnableTrap(TrapKey::Esc);
    DrawLegend(23, 40, kAbortLegend);
    // Esc from here on leaves through the Esc handler, with nothing written.
    int row = kExtrasTop + 1;
    for (const ExtrasRow& entry : kFormRows) {
        FormText text = TextOf(extras, entry.field);
        if (text.editable) {
            EditField(row, kFieldColumn, kFieldWidth, Black, White, text.shown);
            SetExtraField(extras, entry.field, Cp437ToUtf8(WithoutTrailingBlanks(text.shown)));
            PrintAt(row, kFieldColumn, InFieldWidth(TextOf(extras, entry.field).shown, kFieldWidth),
                    LightCyan, Black);
        }
        ++row;
    }
    Ui.ModifyingItem = false;
    DisableTrap(TrapKey::Esc);

    if (extras != before) {
        ItemKey key;
        std::string digest;
        if (!KeyOfRecord(number, record, key, digest)) return ListRedraw::Screen;
        ExtrasStore store;
        std::error_code error = store.Open(!extras.IsEmpty());
        // The edit is the step undo takes back.
        if (!error && store.IsOpen()) error = store.KeepForUndo(digest);
        if (!error && store.IsOpen()) error = store.WriteExtras(key, record, extras);
        if (!error && store.IsOpen()) error = RemoveUnreferencedFiles(store, AttachmentsFolder());
        if (error) ReportFileFailure("The extras could not be saved in Trovian.Db", error);
    }
    ForgetExtras(view);
    return ListRedraw::Screen;
}

}  // namespace trovian
