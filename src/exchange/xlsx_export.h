// The inventory as an Office Open XML workbook, for spreadsheets that would
// strip the leading zeros of a CSV's serial numbers and dates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/inventory_extras.h"
#include "data/inventory_record.h"

namespace trovian {

// A PNG small enough for a row, of the item's first photo.
struct WorkbookThumbnail {
    std::string png;  // empty where the item has no photo
    int width = 0;    // pixels
    int height = 0;
};
// Sheet "Inventory": the CSV's columns, every text as a text cell, a
// purchase date the calendar has as a date, the value as a dollar amount.
// With extras, their columns follow the eight, the replacement value as a
// dollar amount, the quantity as a number and the warranty as a date; with
// thumbnails (one per record), a last column "Photos". Sheet "Summary":
// count and value per category and in all, as the summary gives them, the
// last row's totals as formulas. The bytes of the .xlsx file go to
// workbook; on failure the reason comes back.
std::optional<std::string> XlsxWorkbook(const std::vector<InventoryRecord>& records,
                                        std::string& workbook,
                                        const InventoryExtras* extras = nullptr,
                                        const std::vector<WorkbookThumbnail>& thumbnails = {});
// The thumbnails of a folder the report's program filled (thumbnail_list.h),
// one per record, empty for a record without one; a file it does not hold
// is none.
std::vector<WorkbookThumbnail> ReadThumbnails(const std::string& folder, std::size_t records);

}  // namespace trovian
