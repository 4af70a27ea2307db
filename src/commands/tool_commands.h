// The command-line actions: short processes that print and exit and never
// take the screen. Exit status 0 done, 1 refused or failed, 2 bad usage.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "data/exit_status.h"
#include "data/inventory_record.h"

namespace trovian {

bool IsToolCommand(std::string_view name);
// argv[1] is the command; prints on standard output and error.
int RunToolCommand(int argc, char** argv);

// summary: count and value per category, then the whole inventory.
std::string SummaryTable(const std::vector<InventoryRecord>& records);
int SummaryCommand(std::ostream& out, std::ostream& err);

// check: what the program would not have written, one line each, named
// after the file; the backup is checked the same way when there is one.
std::vector<std::string> CheckDataFile(const std::vector<std::uint8_t>& bytes,
                                       std::string_view file = "Trovian.Dat");
int CheckCommand(std::ostream& out, std::ostream& err);

// undo: the data file and Trovian.Bak trade places; tells the counts and
// the items that differ on err.
int UndoCommand(std::ostream& err);

}  // namespace trovian
