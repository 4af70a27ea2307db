#include <array>

#include "browse/browse.h"
#include "browse/find_items.h"
#include "browse/sort_items.h"
#include "data/browse_list.h"
#include "data/data_file.h"
#include "platform/key_codes.h"
#include "ui/keyboard.h"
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
    PrintAt(8, 30, "See current inventory", Brown, Black);
    DrawBox(9, 30, 15, 50, Green, Black);
    DrawLegend(kStatusRow, 65, kMainMenuLegend);
    int& choice = Browse.ListChoice;
    if (choice == 0) choice = AllItems;
    for (;;) {
        DrawMenu(ListKindTable, 32, choice);
        Ui.HelpTopLine = ListKindTable[choice - 1].helpLine;
        ReadKey();
        if (Ui.KeyCode == kUp || Ui.KeyCode == kDown || Ui.KeyCode == kSpace) {
            choice = MenuStep(choice, static_cast<int>(ListKindTable.size()), 1);
        } else if (Ui.KeyCode == kEnter) {
            break;
        } else if (Ui.KeyCode == kEsc) {
            return;
        }
    }
    PrepareList(choice);
    if (choice == AllItems) {
        ChooseSortKey();
    } else {
        ChooseFindField();
    }
}

}  // namespace trovian
