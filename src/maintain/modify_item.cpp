#include "maintain/modify_item.h"

#include <array>
#include <string>

#include "data/data_file.h"
#include "data/extras_change.h"
#include "data/item_fields.h"
#include "data/record_change.h"
#include "entry/category_picker.h"
#include "entry/value_entry.h"
#include "file_messages/file_failure.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace trovian {

MaintainState Maintain;

void ResetMaintainState() {
    Maintain = MaintainState{};
}

namespace {

// The field list is the item form's own labels.
constexpr std::array<MenuEntry, ItemFieldTable.size()> kFieldMenu = [] {
    std::array<MenuEntry, ItemFieldTable.size()> menu{};
    for (std::size_t i = 0; i < ItemFieldTable.size(); ++i)
        menu[i] =
            MenuEntry{ItemFieldTable[i].Row, ItemFieldTable[i].Label, ItemFieldTable[i].HelpLine};
    return menu;
}();

constexpr std::array<LegendEntry, 2> kChoiceLegend = {{
    {" ENTER ", "          "},
    {" Esc ", " Return"},
}};
constexpr std::array<LegendEntry, 1> kAbortLegend = {{{" Esc ", " Abort modification"}}};

// The row of the entries on the status line, and their first column.
constexpr int kEntryRow = kStatusRow;
constexpr int kEntryCol = 4;

// False when the user leaves the list with Esc.
bool ChooseField() {
    PrintAt(kStatusRow, 2, "Highlight the field you wish to modify and press ", LightRed, Black);
    DrawLegend(kStatusRow, 51, kChoiceLegend);
    // Every field has its help topic, which follows the highlight.
    const bool chosen = ChooseFromMenu(kFieldMenu, kLabelColumn, Maintain.ModifyFieldChoice);
    ClearStatusLine();
    if (!chosen) DrawMenu(kFieldMenu, kLabelColumn, 0);  // no highlight left
    return chosen;
}

// The new content of the chosen field, put into the record.
void EnterField(const ItemFieldInfo& info, InventoryRecord& record) {
    if (info.field == ItemField::Category) {
        // The picker's frames cover the item display's counter and total.
        DrawBox(6, 45, 8, 69, Black, Black);
        DrawBox(9, 50, 11, 76, Black, Black);
        record.SetText(info.field, PickCategory());
        return;
    }
    PrintAt(23, 2, "Enter the modified data below--   ", LightRed, Black);
    if (info.field == ItemField::Value) {
        // The whole amount is keyed in again, from zero.
        record.SetValue(EnterValue(kEntryRow, kEntryCol + 9));
        return;
    }
    std::string entry = record.Text(info.field);
    EditField(kEntryRow, kEntryCol, info.Width, Black, White, entry);
    record.SetText(info.field, StoredEntry(entry, info.Width));
}

}  // namespace

ListRedraw ModifyItem(InventoryRecord& record) {
    // A change refused after its entry is told over the item display as it
    // was, not over what the abandoned entry drew.
    const ScreenBuffer itemDisplay = TheMachine().Screen();
    ClearStatusLine();
    if (!ChooseField()) return ListRedraw::Status;

    const ItemFieldInfo& info = ItemFieldTable[Maintain.ModifyFieldChoice - 1];
    PrintAt(23, 2, Repeat(' ', 78), Black, Black);  // the display's note goes
    Ui.ModifyingItem = true;
    EnableTrap(TrapKey::Esc);
    DrawLegend(23, 40, kAbortLegend);
    // Esc from here on leaves through the Esc handler, with nothing written.
    const InventoryRecord stored = record;
    EnterField(info, record);

    // The write cannot be abandoned half-way.
    Ui.ModifyingItem = false;
    DisableTrap(TrapKey::Esc);
    auto abandon = [&] {
        record = stored;
        TheMachine().Screen() = itemDisplay;
    };
    // The item's extras move to its new record within the same change.
    ExtrasChange extras;
    auto prepareExtras = [&] { return extras.PrepareRecord(Listing.CurrentRecord(), record); };
    // A file another program changed, or a record that no longer holds what
    // the screen showed, is neither copied over the backup nor written.
    const SavedRecord saved = SaveRecord(Listing.CurrentRecord(), record, &stored, prepareExtras);
    if (saved.noExtras || saved.noBackup) {
        abandon();
        ReportFileFailure(
            saved.noExtras ? "Not changed, no Trovian.Db" : "Not changed, no Trovian.Bak",
            saved.error);
        return ListRedraw::Screen;
    }
    const std::error_code error = saved.error;
    if (error) {
        abandon();
        [[maybe_unused]] std::error_code settled = extras.Settle();
        // The list no longer matches a file read anew.
        if (ReportWriteFailure("The change could not be saved", error)) return ListRedraw::MainMenu;
        return ListRedraw::Screen;
    }
    if (std::error_code settled = extras.Settle())
        ReportFileFailure("Changed; its extras wait in Trovian.Db", settled);
    if (info.field == ItemField::Value) Listing.ListTotal += record.Value() - stored.Value();
    Listing.ListModified = true;
    if (saved.backupLost) ReportFileFailure("Changed without Trovian.Bak", saved.backupLost);
    return ListRedraw::Screen;
}

}  // namespace trovian
