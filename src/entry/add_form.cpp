#include "entry/add_form.h"

#include <array>
#include <string>

#include "data/data_file.h"
#include "data/extras_change.h"
#include "data/inventory_record.h"
#include "data/item_fields.h"
#include "data/record_change.h"
#include "entry/category_picker.h"
#include "entry/entry_state.h"
#include "entry/item_form.h"
#include "entry/value_entry.h"
#include "file_messages/file_failure.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace trovian {
namespace {

constexpr std::array<LegendEntry, 1> kHelpLegend = {{{" F1 ", " Help"}}};
constexpr std::array<LegendEntry, 1> kAbortLegend = {{{" Esc ", " Abort"}}};

// A typed text field: edited from its remembered text, stored by the
// "n/a" rule and shown as stored.
std::string EnterTextField(const ItemFieldInfo& info) {
    FormPlace place = EntryPlace(info.field);
    std::string& remembered = Entry.RememberedTexts[static_cast<int>(info.field)];
    std::string entry = remembered;
    EditField(place.row, place.col, info.Width, Black, White, entry);
    std::string stored = StoredEntry(entry, info.Width);
    PrintAt(place.row, place.col, stored, Brown, Black);
    remembered = stored;
    return stored;
}

}  // namespace

void RunAddForm() {
    DrawScreenFrame("Add an Item to Inventory", Cyan);
    DrawItemForm();
    Ui.AddingItem = true;
    EnableTrap(TrapKey::Esc);
    DrawLegend(kStatusRow, 2, kHelpLegend);
    DrawLegend(kStatusRow, 68, kAbortLegend);

    InventoryRecord item;
    for (const ItemFieldInfo& info : ItemFieldTable) {
        Ui.HelpTopLine = info.HelpLine;
        switch (info.field) {
            case ItemField::Category:
                item.SetText(info.field, PickCategory());
                break;
            case ItemField::Value:
                item.SetValue(EnterValue(info.Row, kEntryColumn + 9));
                break;
            default:
                item.SetText(info.field, EnterTextField(info));
                break;
        }
    }

    // From here on Esc has no effect: the record and its count go together.
    DisableTrap(TrapKey::Esc);
    Ui.AddingItem = false;
    // The main menu comes next either way. A file another program changed
    // is neither copied over the backup nor written. Undo takes the addition
    // back, not an edit of the extras before it.
    ExtrasChange extras;
    const int number = Inventory.ItemCount + 1;
    const SavedRecord saved =
        SaveRecord(number, item, nullptr, [&] { return extras.PrepareRecord(number, item); });
    // An added item brings no extras: one the next open settles loses none.
    [[maybe_unused]] std::error_code settled = extras.Settle();
    if (saved.noExtras)
        ReportFileFailure("Not saved, no Trovian.Db", saved.error);
    else if (saved.noBackup)
        ReportFileFailure("Not saved, no Trovian.Bak", saved.error);
    else if (saved.error)
        ReportWriteFailure("The item could not be saved", saved.error);
    else if (saved.backupLost)
        ReportFileFailure("Saved without Trovian.Bak", saved.backupLost);
}

}  // namespace trovian
