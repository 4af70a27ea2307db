// Choosing a category from the fixed list, and keying in an amount.
#pragma once

#include <string>

namespace trovian {

// Returns the chosen name of CategoryList, without trailing blanks. Outside
// a search, the name is left in yellow in the form's category field.
std::string PickCategory();

}  // namespace trovian
