// The browse list: the items being browsed, as record numbers in display
// order, with the title, count, position, total and modified flag that the
// item display shows. Browsing builds it; modifying, deleting and printing
// read and change it. Nothing of the records themselves is kept here.
#pragma once

#include <string>
#include <vector>

namespace trovian {

struct BrowseList {
    std::string ListTitle;
    int ListCount = 0;
    // The list position of the item on screen, 1 to ListCount.
    int ListPosition = 0;
    // Record numbers in display order at [1] to [ListCount]; [0] is unused.
    std::vector<int> RecordIndex;
    double ListTotal = 0;  // dollars
    bool ListModified = false;

    // The record number of the item on screen.
    int CurrentRecord() const { return RecordIndex[ListPosition]; }
};

extern BrowseList Listing;

// An empty list, as at start-up.
void ResetBrowseList();

// Where the item display goes on after a screen that one of its keys ran:
// the whole screen, the status (total, note, legend) and then the item, the
// item alone, or out of browsing to the main menu.
enum class ListRedraw { Screen, Status, Item, MainMenu };

}  // namespace trovian
