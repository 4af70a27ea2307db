// The program's one match rule: a pattern found anywhere in a text, capitals
// and small letters alike. The browse search and the command-line find share it.
#pragma once

#include <string>
#include <string_view>

namespace trovian {

// Letters a to z, and the code page 437 letters that have a capital there,
// turned to capitals; every other byte as it is.
std::string Capitalised(std::string_view text);
// True when the pattern occurs anywhere in the text, capitals and small
// letters alike; an empty pattern occurs everywhere.
bool PatternMatches(std::string_view text, std::string_view pattern);

// Whether two names are the same but for the case of the letters A to Z:
// a category, a column or a field as someone types it.
bool SameLetters(std::string_view a, std::string_view b);

}  // namespace trovian
