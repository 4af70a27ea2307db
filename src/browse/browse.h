// Browsing: all items sorted by a key, or the items a search finds, shown
// one at a time. Its own state is the menus' remembered choices, the search
// pattern and the sort keys; the browse list itself lives in data/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "browse/extras_box.h"
#include "ui/screen.h"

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
    // The item display's view of the extras.
    ExtrasView Extras;
};

extern BrowseState Browse;

// The menus' choices, the pattern and the keys as at start-up.
void ResetBrowseState();

// "See current inventory" with items in the file: the first browse menu,
// then sorting or finding, then the item display, until back at the main
// menu (which redraws itself).
void ChooseListKind();

// The frame of a browse menu: its title above a box from row 9 to bottom.
// Blanks after a short title cover a longer one drawn before it.
void DrawBrowseMenuFrame(std::string_view title, int bottom);

}  // namespace trovian
