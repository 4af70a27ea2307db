/*
 * Adds up items and cents per category in one pass over the records, beginning with a zero row for
 * each listed name and dropping the rows still at zero afterwards.
 */
#include "data/category_totals.h"

#include <algorithm>

#include "data/money_format.h"
#include "platform/cp437.h"

namespace trovian {

std::vector<CategoryTotal> SummaryTotals(const std::vector<InventoryRecord>& records) {
    // In the list's order; a name the list lacks (a damaged file) after them.
    std::vector<CategoryTotal> totals;
    for (std::string_view name : CategoryList)
        totals.push_back({std::string(name)});
    CategoryTotal all{"All items"};
    for (const InventoryRecord& record : records) {
        std::string name = Cp437ToUtf8(TrimmedText(record, ItemField::Category));
        auto total = std::ranges::find(totals, name, &CategoryTotal::name);
        if (total == totals.end()) total = totals.insert(totals.end(), {name});
        std::int64_t cents = ValueCents(record.Value());
        ++total->items;
        total->cents += cents;
        ++all.items;
        all.cents += cents;
    }
    std::erase_if(totals, [](const CategoryTotal& total) { return total.items == 0; });
    // Added after the erase, so an empty inventory still yields this one row, with 0 items and 0
    // cents.
    totals.push_back(all);
    return totals;
}

}  // namespace trovian
