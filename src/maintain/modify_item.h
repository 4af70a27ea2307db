// F4 in the item display: one field of the item on screen changed and its
// record rewritten in place.
#pragma once

#include "data/browse_list.h"
#include "data/inventory_record.h"

namespace trovian {

struct MaintainState {
    // The field list's highlighted row of ItemFieldTable, 1-8; 0 before first use.
    int ModifyFieldChoice = 0;
};

extern MaintainState Maintain;

// No field chosen yet, as at start-up.
void ResetMaintainState();

// record is the item on screen as the display read it. Returns Status when
// the user leaves the field list, Screen after the record was written. Esc
// during the entry leaves through the Esc handler instead (an EscapeAbort
// bound for the item display), with nothing written.
ListRedraw ModifyItem(InventoryRecord& record);

}  // namespace trovian
