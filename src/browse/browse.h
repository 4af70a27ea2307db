// Browsing: all items sorted by a key, or the items a search finds, shown
// one at a time. Its own state is the menus' remembered choices, the search
// pattern and the sort keys; the browse list itself lives in data/.
#pragma once

#include <string>
#include <vector>

#include "data/inventory_record.h"

namespace trovian {

struct BrowseState {
    // 1 "All items", 2 "Certain items"; 0 before first use.
    int ListChoice = 0;
    // The highlighted entry of FindFieldTable, 1-6; 0 before first use.
    int FindChoice = 0;
    // The highlighted entry of SortKeyTable, 1-4; 0 before first use.
    int SortChoice = 0;
    std::string SearchPattern;
    // One key per record at [1] to [ItemCount]; [0] is unused.
    std::vector<std::string> SortKeys;
};

extern BrowseState Browse;

// "See current inventory" with items in the file: the first browse menu,
// then sorting or finding, then the item display, until back at the main
// menu (which redraws itself).
void ChooseListKind();

// Reads a record of the data file; a failure is reported on the status line
// and the caller leaves browsing.
bool ReadItem(int number, InventoryRecord& record);

}  // namespace trovian
