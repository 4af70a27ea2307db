// The browse list shown one item at a time, with its place in the list,
// the list's total value and the keys that print, modify and delete.
#pragma once

#include "data/browse_list.h"
#include "data/inventory_record.h"

namespace trovian {

// Shows the list from its first item until a key leaves browsing.
void ShowItemList();
// The levels the display redraws from: the whole screen; the total, the
// modified note and the legend; the item on screen, then its key.
void DrawListScreen();
void DrawListStatus();
// Reads and draws the item at ListPosition, waits for a key and acts on it;
// returns the level to go on at.
ListRedraw ShowCurrentItem();
// Its first half: the record at ListPosition read into record and drawn
// with the counter. False when it could not be read (reported).
bool DrawCurrentItem(InventoryRecord& record);
// The place in the list and its count, inside their box whatever the count.
void DrawCounter();

}  // namespace trovian
