/*
 * Indexes the held items three ways, by whole record, by serial number and by description, then
 * looks each row up in that order and stops at the first match. An exact match goes to the copies
 * as a pair of numbers; a weaker one becomes a finished message naming the item and the fields
 * that differ. The indexes are filled before the first row is read and not added to afterwards, so
 * rows are not compared with one another.
 */
#include "exchange/import_duplicates.h"

#include <map>
#include <tuple>

#include "data/money_format.h"
#include "exchange/csv_columns.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

// A serial number that tells one item from another: not left out.
bool IsSerial(const std::string& serial) {
    return !serial.empty() && serial != "n/a";
}

using Description = std::tuple<std::string, std::string, std::string, std::string>;
Description Described(const InventoryRecord& record) {
    return {record.Text(ItemField::Category), record.Text(ItemField::BrandName),
            record.Text(ItemField::ModelNumber), record.Text(ItemField::ItemName)};
}

std::string DifferingFields(const InventoryRecord& a, const InventoryRecord& b) {
    std::string names;
    for (const CsvColumn& column : CsvColumns) {
        const bool same = column.field == ItemField::Value
                              ? a.Value() == b.Value()
                              : a.Text(column.field) == b.Text(column.field);
        if (same) continue;
        if (!names.empty()) names += ", ";
        names += column.Name;
    }
    return names;
}

}  // namespace

std::string ItemInBrief(const InventoryRecord& record) {
    return Cp437ToUtf8(TrimmedText(record, ItemField::Category) + ", " +
                       TrimmedText(record, ItemField::BrandName) + ", " +
                       TrimmedText(record, ItemField::ItemName)) +
           ", " + FormatCents(ValueCents(record.Value()));
}

ImportComparison CompareWithHeld(const std::vector<InventoryRecord>& held,
                                 const std::vector<InventoryRecord>& rows,
                                 const std::vector<int>& lines, std::string_view fileName) {
    // The first item of each kind, so a message names the earliest.
    std::map<InventoryRecord::Bytes, int> whole;
    std::map<std::string, int> bySerial;
    std::map<Description, int> byDescription;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const int item = static_cast<int>(i + 1);
        // emplace leaves an existing key alone: if items 2 and 5 share a serial number, the index
        // keeps 2.
        whole.emplace(held[i].AllBytes(), item);
        std::string serial = TrimmedText(held[i], ItemField::SerialNumber);
        if (IsSerial(serial)) bySerial.emplace(serial, item);
        byDescription.emplace(Described(held[i]), item);
    }
    ImportComparison comparison;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const InventoryRecord& row = rows[r];
        // Must come before the weaker tests: a copy also matches by description, and would be
        // reported there with an empty list of differences.
        if (auto copy = whole.find(row.AllBytes()); copy != whole.end()) {
            // lines is indexed in step with rows, so it needs at least as many entries.
            comparison.copies.push_back({lines[r], copy->second});
            continue;
        }
        std::string serial = TrimmedText(row, ItemField::SerialNumber);
        std::string_view alike;
        int item = 0;
        // The serial number outranks the description: a row with item 3's serial and item 1's
        // description is reported against item 3. A row whose serial is left out or not held can
        // still match by description.
        if (auto same = bySerial.find(serial); IsSerial(serial) && same != bySerial.end()) {
            alike = "the serial number";
            item = same->second;
        } else if (auto like = byDescription.find(Described(row)); like != byDescription.end()) {
            alike = "the category, brand, model and name";
            item = like->second;
        }
        // Items count from 1, so 0 is free to mean no match; held[item - 1] below relies on this
        // check.
        if (item == 0) continue;
        comparison.lookalikes.push_back(
            std::string(fileName) + ":" + std::to_string(lines[r]) + ": has " + std::string(alike) +
            " of item " + std::to_string(item) + " (" +
            ItemInBrief(held[static_cast<std::size_t>(item - 1)]) + ") but differs in " +
            DifferingFields(row, held[static_cast<std::size_t>(item - 1)]) +
            ": added as an item of its own");
    }
    return comparison;
}

}  // namespace trovian
