// trovian summary: what the inventory is worth, by category.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "commands/inventory_reading.h"
#include "data/data_file.h"
#include "tools/csv.h"
#include "tools/tool_commands.h"
#include "ui/money_format.h"

namespace trovian {
namespace {

// The widths add up to 17 + 1 + 6 + 1 + 16 = 41, the length of the rule in SummaryTable. A
// string_view need not end in a null, so each length is passed as the precision.
std::string SummaryLine(std::string_view name, std::string_view items, std::string_view value) {
    char line[128];
    std::snprintf(line, sizeof line, "%-17.*s %6.*s %16.*s\n", static_cast<int>(name.size()),
                  name.data(), static_cast<int>(items.size()), items.data(),
                  static_cast<int>(value.size()), value.data());
    return line;
}

}  // namespace

// The last entry is the overall total, and SummaryTable relies on that place.
std::vector<CategoryTotal> SummaryTotals(const std::vector<InventoryRecord>& records) {
    // In the list's order; a name the list lacks (a damaged file) after them.
    std::vector<CategoryTotal> totals;
    for (std::string_view name : CategoryList)
        totals.push_back({std::string(name)});
    CategoryTotal all{"All items"};
    for (const InventoryRecord& record : records) {
        std::string name = Cp437ToUtf8(TrimmedText(record, ItemField::Category));
        auto total = std::ranges::find(totals, name, &CategoryTotal::name);
        // A name outside the list gets its own entry, which later records of the same name then
        // find.
        if (total == totals.end()) total = totals.insert(totals.end(), {name});
        // A value that is not totalled gives 0 cents here, so its item is counted while the sum
        // stays unchanged.
        std::int64_t cents = ValueCents(record.Value());
        ++total->items;
        total->cents += cents;
        ++all.items;
        all.cents += cents;
    }
    // Done before the overall total is added, so an empty inventory still gets its "All items"
    // line.
    std::erase_if(totals, [](const CategoryTotal& total) { return total.items == 0; });
    totals.push_back(all);
    return totals;
}

std::string SummaryTable(const std::vector<InventoryRecord>& records) {
    std::vector<CategoryTotal> totals = SummaryTotals(records);
    std::string table = SummaryLine("Category", "Items", "Value");
    for (const CategoryTotal& total : totals) {
        // The loop runs over references, so comparing addresses picks out the last entry even if a
        // category has the same name.
        if (&total == &totals.back()) table += std::string(41, '-') + "\n";
        table += SummaryLine(total.name, std::to_string(total.items), FormatCents(total.cents));
    }
    return table;
}

int SummaryCommand(std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    // Only an outright failure stops the summary; with any other outcome it goes on with the whole
    // records in the bytes.
    if (ReadInventoryFor(err, bytes) == InventoryRead::Failed) return kToolFailed;
    std::vector<InventoryRecord> records = WholeRecords(bytes);
    out << SummaryTable(records);
    // A total that quietly leaves values out would read as the whole worth.
    const auto left = std::ranges::count_if(
        records, [](const InventoryRecord& record) { return !IsTotalled(record.Value()); });
    if (left > 0) {
        err << "trovian: " << Counted(static_cast<std::size_t>(left), "value")
            << " beyond any amount (not counted in the totals); see trovian check\n";
    }
    return kToolDone;
}

}  // namespace trovian
