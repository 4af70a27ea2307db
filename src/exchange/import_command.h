// import: checks every row, then appends all or nothing to an inventory
// that holds `held` items; faults come as "FILE:LINE: field: what is
// wrong". Rows of empty cells are passed over.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "data/inventory_record.h"

namespace trovian {

// The text may be UTF-8, UTF-16 with a byte-order mark or Windows-1252, its
// separator a comma, semicolon or tab. Warnings do not stop the import.
struct ImportResult {
    std::vector<InventoryRecord> records;
    std::vector<int> lines;  // where each record's row starts in the file
    std::vector<std::string> faults;
    std::vector<std::string> warnings;
};
ImportResult ParseImport(std::string_view bytes, std::string_view fileName, std::size_t held);
// Append adds the rows but refuses when any is an exact copy of an item
// held; AddDuplicates adds them all the same; Replace makes the rows the
// whole inventory. Every way keeps the backup, so undo takes it back.
enum class ImportMode { Append, AddDuplicates, Replace };
int ImportCommand(const std::string& file, std::ostream& err, ImportMode mode = ImportMode::Append);

}  // namespace trovian
