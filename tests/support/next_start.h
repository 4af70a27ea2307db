// What the next start finds after a stop at this very moment: the
// inventory's files, as they are now, copied into a folder of their own
// (hard links kept as links), where a child process opens the inventory as
// the program and every command do at start. Kill tests judge that state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/inventory_record.h"

namespace trovian::testing {

// Runs judge in the copy after the start's own finishing of an interrupted
// step; its answer ("" when all is well), or what went wrong in the child.
std::string AtTheNextStart(const std::function<std::string()>& judge);

// A key for the names of the inventory's files as they stand now (which
// names exist, their lengths and files): the next start can only differ
// where this does.
std::string NamesNow();

// The records of the current folder's inventory as a program reads them
// once it has opened it (settling what a stop left): "" or what failed.
std::string RecordsAtOpening(std::vector<InventoryRecord>& records);

}  // namespace trovian::testing
