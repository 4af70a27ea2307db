// import: checks every row, then appends all or nothing to an inventory
// that holds `held` items; faults come as "FILE:LINE: field: what is
// wrong". Rows of empty cells are passed over.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/extras_store.h"
#include "data/inventory_record.h"

namespace trovian {

// The text may be UTF-8, UTF-16 with a byte-order mark or Windows-1252, its
// separator a comma, semicolon or tab. Warnings do not stop the import.
struct ImportResult {
    std::vector<InventoryRecord> records;
    // Beside each record: its extras, where the file has their columns.
    std::vector<std::optional<ItemExtras>> extras;
    std::vector<std::string> faults;
    std::vector<std::string> warnings;
};
ImportResult ParseImport(std::string_view bytes, std::string_view fileName, std::size_t held);
int ImportCommand(const std::string& file, std::ostream& err);

}  // namespace trovian
