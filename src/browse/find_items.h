// Certain items: the ones whose chosen field contains a search pattern.
#pragma once

#include <string>
#include <string_view>

#include "data/text_match.h"

namespace trovian {

// The number a text begins with, leading blanks skipped; 0 when none.
int LeadingNumber(std::string_view text);

// The "Find by:" menu and the entry of the category or the pattern. Esc in
// the menu leaves to the main menu; Esc during the entry abandons the search
// through the Esc handler.
void ChooseFindField();
// Reads every record once and shows the matches in record order, or says
// that none matched and leaves to the main menu.
void FindItems();
// The work of it: the records whose field of FindChoice matches
// SearchPattern added to the list. False when a record could not be read
// (reported).
bool FindMatches();

}  // namespace trovian
