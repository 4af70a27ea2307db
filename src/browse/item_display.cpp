#include "browse/item_display.h"

#include <array>
#include <string>

#include "browse/browse.h"
#include "data/data_file.h"
#include "data/file_failure.h"
#include "data/item_fields.h"
#include "maintain/delete_item.h"
#include "maintain/modify_item.h"
#include "platform/key_codes.h"
#include "print/print_prompt.h"
#include "ui/escape_abort.h"
#include "ui/keyboard.h"
#include "ui/list_cursor.h"
#include "ui/money_format.h"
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
// The counter box's inside, from the counter's column to the right frame:
// "Displaying", the place, "of" and the count, the numbers a blank either
// side, at the largest list, and a blank before the frame.
constexpr int kCounterColumn = 47;
constexpr int kCounterWidth = 10 + 2 * (kMaxItemDigits + 2) + 2 + 1;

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

// A number as the counter writes it: a blank, its digits and a blank.
std::string Spaced(int number) {
    std::string text(1, ' ');
    text += std::to_string(number);
    text += ' ';
    return text;
}

void DrawCounter() {
    std::string position = Spaced(Listing.ListPosition);
    std::string count = Spaced(Listing.ListCount);
    auto written = [&] { return static_cast<int>(10 + position.size() + 2 + count.size()); };
    // Four-digit numbers, from a file made elsewhere, would push the last
    // blank onto the frame.
    if (written() > kCounterWidth) count.pop_back();
    PrintAt(7, kCounterColumn, "Displaying", Brown, Black);
    SetForeground(LightMagenta);
    Print(position);
    SetForeground(Brown);
    Print("of");
    SetForeground(LightMagenta);
    Print(count);
    // A shorter counter leaves nothing of a longer one behind.
    Print(Repeat(' ', kCounterWidth - written()));
}

void DrawItem(const InventoryRecord& record) {
    for (const FieldColour& shown : kFieldColours) {
        FormPlace place = EntryPlace(shown.field);
        std::string text = shown.field == ItemField::Value ? FormatMoney(record.Value())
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
    DrawBox(6, 45, 8, kCounterColumn + kCounterWidth, Magenta, Black);
    DrawBox(9, 50, 11, 76, Magenta, Black);
}

void DrawListStatus() {
    Ui.HelpTopLine = 76;
    PrintAt(10, 52, "Total Value: ", Brown, Black);
    SetForeground(LightMagenta);
    Print(FormatMoney(Listing.ListTotal));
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
