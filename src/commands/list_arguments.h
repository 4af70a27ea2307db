// The options of list and find, read from the command line.
#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

#include "commands/list_command.h"

namespace trovian {

// Fills options from the arguments after the command's name; findsText:
// the first argument that is no option is the text to find (find), else
// none is taken (list). 0 when they are sound; 2 (said on err) for bad
// usage; 1 for a text that no item can hold, so nothing can match.
int ReadListArguments(std::string_view command, const std::vector<std::string_view>& arguments,
                      bool findsText, ListOptions& options, std::ostream& err);

// The width a table takes: COLUMNS where it is set to a number, else the
// terminal's, else 80.
int ListWidth();

}  // namespace trovian
