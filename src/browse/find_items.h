// Certain items: the ones whose chosen field contains a search pattern.
#pragma once

#include <string>
#include <string_view>

namespace trovian {

// Letters a to z, and the seven code page 437 letters that have a capital
// there, turned to capitals; every other byte as it is.
std::string Capitalised(std::string_view text);
// True when the pattern occurs anywhere in the text, capitals and small
// letters alike; an empty pattern occurs everywhere.
bool PatternMatches(std::string_view text, std::string_view pattern);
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
