// F2 in the item display: the print prompt, the printer prompt and the
// paginated listing of the browse list or of the item on screen.
#pragma once

#include "data/browse_list.h"

namespace trovian {

struct PrintState {
    // The print prompt's highlighted choice: 1 "All", 2 "Just"; 0 before first use.
    int PrintChoice = 0;
    // The page being printed; every print prompt starts it at 1.
    int PageNumber = 0;
    // List positions of the first item of the page being printed and of the
    // last item to print.
    int PrintFrom = 0;
    int PrintTo = 0;
    // Every listed item, or the item on screen alone.
    bool PrintAll = false;
    // Items printed so far on the current page, 0 to 4.
    int ItemsOnPage = 0;
};

extern PrintState Printing;

// No choice made and nothing printed yet, as at start-up.
void ResetPrintState();

// Always returns Status: after Esc, after the listing, after a printer failure.
ListRedraw PrintPrompt();

// The printer prompt on the status line.
void PrinterReadyPrompt();

}  // namespace trovian
