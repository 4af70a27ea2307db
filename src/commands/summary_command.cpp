// trovian summary: what the inventory is worth, by category.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "commands/tool_commands.h"
#include "data/category_totals.h"
#include "data/counted.h"
#include "data/data_file.h"
#include "data/exit_status.h"
#include "data/money_format.h"
#include "data/read_whole_file.h"
#include "exchange/csv.h"

namespace trovian {
namespace {

// The widths 17, 6 and 16 with two blanks make 41 columns, the length of the dashes in
// SummaryTable; change them together. The views need not end in a null, hence a precision beside
// each width. A text wider than its column pushes the rest to the right, and a line over 127
// characters would be cut, its line break first.
std::string SummaryLine(std::string_view name, std::string_view items, std::string_view value) {
    char line[128];
    std::snprintf(line, sizeof line, "%-17.*s %6.*s %16.*s\n", static_cast<int>(name.size()),
                  name.data(), static_cast<int>(items.size()), items.data(),
                  static_cast<int>(value.size()), value.data());
    return line;
}

}  // namespace

std::string SummaryTable(const std::vector<InventoryRecord>& records) {
    std::vector<CategoryTotal> totals = SummaryTotals(records);
    std::string table = SummaryLine("Category", "Items", "Value");
    for (const CategoryTotal& total : totals) {
        // The last total is the whole inventory's, so the dashes go above it. Comparing addresses
        // works because the loop takes references.
        if (&total == &totals.back()) table += std::string(41, '-') + "\n";
        table += SummaryLine(total.name, std::to_string(total.items), FormatCents(total.cents));
    }
    return table;
}

int SummaryCommand(std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    if (ReadInventoryFor(err, bytes) == InventoryRead::Failed) return kToolFailed;
    std::vector<InventoryRecord> records = WholeRecords(bytes);
    out << SummaryTable(records);
    // A total that quietly leaves values out would read as the whole worth.
    const auto left = std::ranges::count_if(
        records, [](const InventoryRecord& record) { return !IsTotalled(record.Value()); });
    // The warning goes to err and the status stays done, so the table on out can be piped on
    // unchanged.
    if (left > 0) {
        err << "trovian: " << Counted(static_cast<std::size_t>(left), "value")
            << " beyond any amount (not counted in the totals); see trovian check\n";
    }
    return kToolDone;
}

}  // namespace trovian
