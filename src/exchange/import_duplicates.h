// Rows of an import set beside the items the inventory holds already, so
// that importing an export back does not double the inventory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/inventory_record.h"

namespace trovian {

struct HeldCopy {
    int line = 0;  // of the row in the imported file
    int item = 0;  // the item it copies, numbered from 1 as list numbers them
};

struct ImportComparison {
    // Rows whose eight fields, after the import's conversions, equal an
    // item's: the same item imported again.
    std::vector<HeldCopy> copies;
    // Rows that only look like an item held (the same serial number, or the
    // same category, brand, model and name), with what differs: added.
    std::vector<std::string> lookalikes;
};

// rows[i] came from line lines[i] of the file named fileName.
ImportComparison CompareWithHeld(const std::vector<InventoryRecord>& held,
                                 const std::vector<InventoryRecord>& rows,
                                 const std::vector<int>& lines, std::string_view fileName);

// An item in a few words for a message: category, brand, name and value.
std::string ItemInBrief(const InventoryRecord& record);

}  // namespace trovian
