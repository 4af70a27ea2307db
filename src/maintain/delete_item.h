// F8 in the item display: the item on screen deleted after a question, and
// the data file rebuilt without it.
#pragma once

#include "data/browse_list.h"
#include "data/inventory_record.h"

namespace trovian {

// record is the item on screen as the display read it. Returns Status when
// the user answers no, MainMenu after the deletion.
ListRedraw DeleteItem(const InventoryRecord& record);

}  // namespace trovian
