// F2 in the item display: the print prompt, the printer prompt and the
// paginated listing of the browse list or of the item on screen.
#pragma once

#include "data/browse_list.h"

namespace trovian {

struct PrintState {
    // The print prompt's highlighted choice: 1 "All", 2 "Just"; 0 before first use.
    int PrintChoice = 0;
    // The page being printed; the item display sets it to 1 on F2.
    int PageNumber = 0;
};

extern PrintState Printing;

// Always returns Status: after Esc, after the listing, after a printer failure.
ListRedraw PrintPrompt();

}  // namespace trovian
