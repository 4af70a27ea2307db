// Count and value per category, as the summary and the workbook give them.
#pragma once

#include <string>
#include <vector>

#include "data/inventory_record.h"
#include "data/money_format.h"

namespace trovian {

struct CategoryTotal {
    std::string name;
    int items = 0;
    CentsSum cents = 0;  // summed as whole cents, so the total is exact
};
// The categories that have items, in the list's order (names outside the
// list after them), then "All items".
std::vector<CategoryTotal> SummaryTotals(const std::vector<InventoryRecord>& records);

}  // namespace trovian
