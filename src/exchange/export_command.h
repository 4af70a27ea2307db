// export: the CSV of the records, header first, or a workbook.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/inventory_record.h"

namespace trovian {

// The format is the one asked for, else the one the file name ends in,
// else CSV.
enum class ExportFormat { Csv, Xlsx };
std::optional<ExportFormat> FormatNamed(std::string_view name);
std::string ExportCsv(const std::vector<InventoryRecord>& records);
// A workbook is not written to out when that is a terminal.
int ExportCommand(const std::optional<std::string>& file, std::optional<ExportFormat> format,
                  bool outIsTerminal, std::ostream& out, std::ostream& err);

}  // namespace trovian
