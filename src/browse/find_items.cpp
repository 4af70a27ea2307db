/*
 * Lets the user pick a field and a pattern, then collects the records that match. ChooseFindField
 * stores both in Browse and calls FindItems, which has FindMatches fill Listing and then shows the
 * list. FindMatches adds to the count and total without clearing them, so Listing must be empty
 * before a search. The choice counts from 1 everywhere, so each table lookup subtracts 1.
 */
#include "browse/find_items.h"

#include <array>
#include <charconv>

#include "browse/browse.h"
#include "browse/item_display.h"
#include "data/browse_list.h"
#include "data/data_file.h"
#include "entry/category_picker.h"
#include "file_messages/file_failure.h"
#include "ui/field_editor.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/sounds.h"

namespace trovian {
namespace {

// The values are menu positions and must follow the order of FindFieldTable.
enum FindField { ByCategory = 1, ByBrandName, ByItemName, ByPurchaseDate, ByDescription, ByYear };

struct FindFieldInfo {
    std::string_view name;
    int patternWidth;  // 0: the pattern is picked from the category list
    ItemField field;
};

// The year has no field of its own: it searches the purchase date, of which only the last two
// characters are compared.
constexpr std::array<FindFieldInfo, 6> FindFieldTable = {{
    {"Category", 0, ItemField::Category},
    {"Brand Name", 25, ItemField::BrandName},
    {"Item Name", 30, ItemField::ItemName},
    {"Purchase Date", 6, ItemField::PurchaseDate},
    {"Description", 35, ItemField::Description},
    {"Year Received", 4, ItemField::PurchaseDate},
}};

// Entries take rows 12 to 17, just above the menu frame's bottom at row 18. Another table entry
// would need a taller frame.
constexpr std::array<MenuEntry, FindFieldTable.size()> kFindMenu = [] {
    std::array<MenuEntry, FindFieldTable.size()> menu{};
    for (std::size_t i = 0; i < FindFieldTable.size(); ++i)
        menu[i] = MenuEntry{12 + static_cast<int>(i), FindFieldTable[i].name};
    return menu;
}();

constexpr int kYearFloor = 1800;

// The year typed in full; below the floor the entry starts again, empty.
std::string EnterYear(int width) {
    for (;;) {
        std::string text;
        EditField(22, 40, width, Black, White, text);
        // A number of 1800 or more has at least four digits, so two can be taken from the end.
        // "1999" gives "99", while "99" typed alone is refused.
        if (LeadingNumber(text) >= kYearFloor) return text.substr(text.size() - 2);
        ErrorSound();
    }
}

std::string EnterPattern(int choice) {
    const int width = FindFieldTable[choice - 1].patternWidth;
    if (width == 0) {
        // The picker's frames stay on screen during a search.
        PrintAt(11, 32, "Category", Brown, Black);
        return PickCategory();
    }
    // The right edge leaves a blank column after the field: for width 25 the field ends at column
    // 64 and the frame stands at 66.
    DrawBox(21, 38, 23, width + 41, Red, Black);
    PrintAt(20, 38, "Enter the search pattern:", LightRed, Black);
    if (choice == ByYear) return EnterYear(width);
    std::string text;
    EditField(22, 40, width, Black, White, text);
    return text;
}

// The text of a record that a search compares with its pattern.
std::string ComparedText(const InventoryRecord& record, int choice) {
    std::string text = record.Text(FindFieldTable[choice - 1].field);
    // A stored date of "010224" is compared as "24", the same form that EnterYear returns.
    if (choice == ByYear) return text.substr(text.size() - 2);
    return text;
}

}  // namespace

int LeadingNumber(std::string_view text) {
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos) return 0;
    // A year has four digits; anything longer is a year far enough.
    constexpr unsigned kFarYear = 100000;
    // Stays 0 when the text does not begin with a digit, as from_chars then leaves it alone.
    unsigned number = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), number);
    // On overflow from_chars also leaves the number unchanged, so without this line a huge number
    // would count as 0. The minimum below caps the rest: "123456" gives 100000.
    if (error == std::errc::result_out_of_range) number = kFarYear;
    return static_cast<int>(std::min(number, kFarYear));
}

void ChooseFindField() {
    DrawBrowseMenuFrame("Certain items", 18);
    PrintAt(10, 32, "Find by:", Cyan, Black);
    // A reference, so the menu's choice is remembered for next time and is the one FindMatches
    // reads.
    int& choice = Browse.FindChoice;
    if (!ChooseFromMenu(kFindMenu, 32, choice)) return;
    // Appended to the title, which must therefore be set anew before each search.
    Listing.ListTitle += " found by ";
    Listing.ListTitle += FindFieldTable[choice - 1].name;

    // Esc now abandons the search through its handler.
    Ui.FindingItems = true;
    EnableTrap(TrapKey::Esc);
    Browse.SearchPattern = EnterPattern(choice);
    DisableTrap(TrapKey::Esc);
    Ui.FindingItems = false;
    FindItems();
}

bool FindMatches() {
    return ReadEveryItem([](int number, const InventoryRecord& record) {
        // Help can open between two records.
        CheckPoint();
        // Returning here skips this record only; the reading goes on.
        if (!PatternMatches(ComparedText(record, Browse.FindChoice), Browse.SearchPattern)) return;
        // Counted first, so the index fills from [1]: matches at records 4 and 9 give [1] = 4, [2]
        // = 9 and a count of 2.
        ++Listing.ListCount;
        Listing.ListTotal += record.Value();
        Listing.RecordIndex[Listing.ListCount] = number;
    });
}

void FindItems() {
    PrintAt(kStatusRow, 2, "Searching...", BlinkingYellow, Black);
    // Puts the message on screen before the reading starts.
    TheMachine().Show();
    if (!FindMatches()) return;
    // ShowItemList starts at position 1, so an empty list must not reach it.
    if (Listing.ListCount == 0) {
        ErrorSound();
        ShowStatusMessage("No matches given the above choices--   ", Yellow);
        return;
    }
    ShowItemList();
}

}  // namespace trovian
