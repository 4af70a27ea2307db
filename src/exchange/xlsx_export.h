// The inventory as an Office Open XML workbook, for spreadsheets that would
// strip the leading zeros of a CSV's serial numbers and dates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/inventory_record.h"

namespace trovian {

// Sheet "Inventory": the CSV's columns, every text as a text cell, the
// value as a dollar amount. Sheet "Summary": count and value per category
// and in all, as the summary gives them. The bytes of the .xlsx file go to
// workbook; on failure the reason comes back.
std::optional<std::string> XlsxWorkbook(const std::vector<InventoryRecord>& records,
                                        std::string& workbook);

}  // namespace trovian
