#include "browse/item_display.h"

#include <algorithm>
#include <array>
#include <string>

#include "browse/browse.h"
#include "data/data_file.h"
#include "data/item_fields.h"
#include "data/money_format.h"
#include "entry/item_form.h"
#include "file_messages/file_failure.h"
#include "maintain/delete_item.h"
#include "maintain/modify_item.h"
#include "platform/key_codes.h"
#include "print/print_prompt.h"
#include "ui/escape_abort.h"
#include "ui/keyboard.h"
#include "ui/list_cursor.h"
#include "ui/screen.h"
#include "ui/sounds.h"

namespace trovian {
namespace {

// The keys that leave the item for another screen, with their legend: the
// bar on screen and the keys obeyed come from this one table.
struct ListKey {
    LegendEntry legend;
    int code;
    ListRedraw (*action)(InventoryRecord& record);
};

constexpr std::array<ListKey, 4> ListLegendTable = {{
    {{" F2 ", " Print     "}, kF2, [](InventoryRecord&) { return PrintPrompt(); }},
    {{" F4 ", " Modify this record  "}, kF4, ModifyItem},
    {{" F8 ", " Delete this record   "},
     kF8,
     [](InventoryRecord& record) { return DeleteItem(record); }},
    {{" Esc ", " Return"}, kEsc, [](InventoryRecord&) { return ListRedraw::MainMenu; }},
}};

constexpr std::array<LegendEntry, ListLegendTable.size()> kLegend = [] {
    std::array<LegendEntry, ListLegendTable.size()> legend{};
    for (std::size_t i = 0; i < ListLegendTable.size(); ++i)
        legend[i] = ListLegendTable[i].legend;
    return legend;
}();

constexpr int kPageStep = 10;

// The boxes of the counter and of the total, by their frames.
struct Box {
    int top, left, bottom, right;
};
constexpr Box kCounterBox = {6, 45, 8, 70};
constexpr Box kTotalBox = {9, 50, 11, 76};
// The counter's inside, from the counter's column to the right frame; the
// column before it is the box's first, used only by the longest counts.
constexpr int kCounterRow = kCounterBox.top + 1;
constexpr int kCounterColumn = 47;
constexpr int kCounterWidth = kCounterBox.right - kCounterColumn;
constexpr int kTotalColumn = 52;
constexpr std::string_view kTotalLabel = "Total Value: ";
// A value has the rest of its row.
constexpr int kValueWidth = kScreenColumns - kEntryColumn + 1;

struct FieldColour {
    ItemField field;
    int colour;
};
constexpr std::array<FieldColour, ItemFieldTable.size()> kFieldColours = {{
    {ItemField::Category, Yellow},
    {ItemField::BrandName, LightCyan},
    {ItemField::ModelNumber, LightRed},
    {ItemField::SerialNumber, LightRed},
    {ItemField::ItemName, LightCyan},
    {ItemField::PurchaseDate, LightRed},
    {ItemField::Value, Green},
    {ItemField::Description, Cyan},
}};

}  // namespace

// "Displaying 1 of 12 ". Counts of files made elsewhere can be longer: the
// last blank goes first, then the word, and the longest stand from the
// box's first column; whatever a longer counter left is blanked.
void DrawCounter() {
    const std::string position = std::to_string(Listing.ListPosition);
    const std::string count = std::to_string(Listing.ListCount);
    constexpr std::string_view kWord = "Displaying";
    const int numbers = static_cast<int>(position.size() + count.size());
    const int full = static_cast<int>(kWord.size()) + numbers + 6;
    const bool withWord = full - 1 <= kCounterWidth;
    SetBackground(Black);
    PrintAt(kCounterRow, kCounterColumn - 1, " ");
    if (withWord) {
        PrintAt(kCounterRow, kCounterColumn, kWord, Brown, Black);
        SetForeground(LightMagenta);
        Print(" ");
    } else {
        Locate(kCounterRow, numbers + 4 <= kCounterWidth ? kCounterColumn : kCounterColumn - 1);
    }
    SetForeground(LightMagenta);
    Print(position + " ");
    SetForeground(Brown);
    Print("of");
    SetForeground(LightMagenta);
    Print(" " + count);
    Print(Repeat(' ', kCounterBox.right - TheMachine().Cursor().col));
}

namespace {

// A money text in a place of the given width: blanks after it, so that it
// covers a wider one before it. One wider than the place shows its percent
// sign and then marks, as a cut number would be a wrong one.
std::string Fitted(const std::string& money, int width) {
    if (static_cast<int>(money.size()) > width) return money.substr(0, 2) + Repeat('#', width - 2);
    return money + Repeat(' ', width - static_cast<int>(money.size()));
}

void DrawItem(const InventoryRecord& record) {
    for (const FieldColour& shown : kFieldColours) {
        FormPlace place = EntryPlace(shown.field);
        std::string text = shown.field == ItemField::Value
                               ? Fitted(FormatMoney(record.Value()), kValueWidth)
                               : record.Text(shown.field);
        PrintAt(place.row, place.col, text, shown.colour, Black);
    }
}

// Moves ListPosition by a navigation key.
CursorMove Navigate(int code) {
    ListCursor cursor = ListCursor::Pages(Listing.ListCount, Listing.ListPosition, kPageStep);
    const CursorMove move = cursor.HandleKey(code);
    Listing.ListPosition = cursor.position;
    return move;
}

ListRedraw RunListKey(const ListKey& key, InventoryRecord& record) {
    try {
        return key.action(record);
    } catch (const EscapeAbort& abort) {
        // Esc while a field of the item was being changed: nothing written.
        if (!abort.toItemDisplay) throw;
        return ListRedraw::Screen;
    }
}

}  // namespace

void ShowItemList() {
    Listing.ListPosition = 1;
    Listing.ListModified = false;
    ListRedraw level = ListRedraw::Screen;
    while (level != ListRedraw::MainMenu) {
        if (level == ListRedraw::Screen) DrawListScreen();
        if (level != ListRedraw::Item) DrawListStatus();
        level = ShowCurrentItem();
    }
}

void DrawListScreen() {
    DrawScreenFrame(Listing.ListTitle, Magenta);
    DrawItemForm();
    for (const Box& box : {kCounterBox, kTotalBox})
        DrawBox(box.top, box.left, box.bottom, box.right, Magenta, Black);
}

void DrawListStatus() {
    Ui.HelpTopLine = 76;
    PrintAt(kTotalBox.top + 1, kTotalColumn, kTotalLabel, Brown, Black);
    SetForeground(LightMagenta);
    // A total of a million or more is written in full, as the money format
    // writes it, over the box's frame and on to the row's end if need be;
    // only one too wide for the row shows marks, inside the box.
    constexpr int kTotalColumnAfterLabel = kTotalColumn + static_cast<int>(kTotalLabel.size());
    constexpr int kTotalWidth = kTotalBox.right - kTotalColumnAfterLabel;
    const std::string total = FormatMoney(Listing.ListTotal);
    if (static_cast<int>(total.size()) > kScreenColumns - kTotalColumnAfterLabel + 1) {
        Print(Fitted(total, kTotalWidth));
    } else {
        Print(Fitted(total, std::max(kTotalWidth, static_cast<int>(total.size()))));
    }
    if (Listing.ListModified) {
        PrintAt(23, 6, "Note:  ", Yellow, Black);
        SetForeground(LightRed);
        Print("This list has been modified and may not be in correct order now");
    }
    DrawLegend(kStatusRow, 2, kLegend);
}

bool DrawCurrentItem(InventoryRecord& record) {
    if (!ReadItem(Listing.CurrentRecord(), record)) return false;
    DrawCounter();
    DrawItem(record);
    return true;
}

ListRedraw ShowCurrentItem() {
    // A press of F1 while the item is read and drawn waits for the key wait.
    SuspendTrap(TrapKey::F1);
    InventoryRecord record;
    if (!DrawCurrentItem(record)) return ListRedraw::MainMenu;
    EnableTrap(TrapKey::F1);
    ReadKey();

    const CursorMove move = Navigate(Ui.KeyCode);
    if (move == CursorMove::Refused) ShortBeep();
    if (move != CursorMove::NotMine) return ListRedraw::Item;
    for (const ListKey& key : ListLegendTable) {
        if (key.code == Ui.KeyCode) return RunListKey(key, record);
    }
    return ListRedraw::Item;
}

}  // namespace trovian
