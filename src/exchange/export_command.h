// export: the CSV of the records, header first, or a workbook.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/inventory_extras.h"
#include "data/inventory_record.h"

namespace trovian {

// The format is the one asked for, else the one the file name ends in,
// else CSV.
enum class ExportFormat { Csv, Xlsx };
std::optional<ExportFormat> FormatNamed(std::string_view name);
ExportFormat ChosenFormat(std::optional<ExportFormat> asked,
                          const std::optional<std::string>& file);
// With extras, their columns follow the eight: each field, then the
// attachments' names.
std::string ExportCsv(const std::vector<InventoryRecord>& records,
                      const InventoryExtras* extras = nullptr);

// Makes the bytes of a workbook of the records, with the extras' columns
// where extras is given; the reason on failure.
using WorkbookMaker =
    std::function<std::optional<std::string>(const std::vector<InventoryRecord>& records,
                                             std::string& workbook, const InventoryExtras* extras)>;
// The export in the format given; a workbook, made by makeWorkbook, is not
// written to out when that is a terminal. The program itself passes no
// maker: its workbooks are made by the workbook's own program, the only one
// that loads libxlsxwriter.
int ExportWith(const std::optional<std::string>& file, ExportFormat format, bool outIsTerminal,
               std::ostream& out, std::ostream& err, WorkbookMaker makeWorkbook);
// The export with the workbook made here (workbook_export.cpp), the extras
// in it; with thumbnails, a folder the report's program filled with them
// (data/thumbnail_list.h), a column of the items' first photos too.
int ExportCommand(const std::optional<std::string>& file, std::optional<ExportFormat> format,
                  bool outIsTerminal, std::ostream& out, std::ostream& err,
                  const std::optional<std::string>& thumbnails = std::nullopt);

}  // namespace trovian
