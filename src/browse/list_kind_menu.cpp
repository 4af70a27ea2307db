#include <array>

#include "browse/browse.h"
#include "browse/find_items.h"
#include "browse/sort_items.h"
#include "data/browse_list.h"
#include "data/data_file.h"
#include "ui/screen.h"

namespace trovian {
namespace {

enum ListKind { AllItems = 1, CertainItems = 2 };

constexpr std::array<MenuEntry, 2> ListKindTable = {{
    {11, "All items", 46},
    {13, "Certain items", 61},
}};

constexpr std::array<LegendEntry, 1> kMainMenuLegend = {{{" Esc ", " Main Menu"}}};

// Starts a new list for the chosen kind: all items are counted now, found
// ones as the search finds them.
void PrepareList(int kind) {
    const int itemCount = Inventory.ItemCount;
    Listing.ListTitle = ListKindTable[kind - 1].label;
    Listing.ListCount = kind == AllItems ? itemCount : 0;
    Listing.ListTotal = 0;
    Listing.RecordIndex.assign(static_cast<std::size_t>(itemCount) + 1, 0);
    Browse.SortKeys.assign(static_cast<std::size_t>(itemCount) + 1, std::string());
}

}  // namespace

void ChooseListKind() {
    DrawBrowseMenuFrame("See current inventory", 15);
    DrawLegend(kStatusRow, 65, kMainMenuLegend);
    // Of two entries, Up and Down both reach the other.
    int& choice = Browse.ListChoice;
    if (!ChooseFromMenu(ListKindTable, 32, choice)) return;
    PrepareList(choice);
    if (choice == AllItems) {
        ChooseSortKey();
    } else {
        ChooseFindField();
    }
}

}  // namespace trovian
