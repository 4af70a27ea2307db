// report: the PDF of the inventory by category, to the file or to out,
// which must not be a terminal. It runs in a program of its own, the only
// one that loads the fonts and the graphics libraries.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace trovian {

// The arguments are those after "report".
int ReportCommand(const std::vector<std::string>& arguments, bool outIsTerminal, std::ostream& out,
                  std::ostream& err);

}  // namespace trovian
