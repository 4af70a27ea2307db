// trovian export [--format csv|xlsx] [FILE]: the inventory as CSV or as a
// workbook.
#include "exchange/export_command.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "data/counted.h"
#include "data/data_file.h"
#include "data/exit_status.h"
#include "data/money_format.h"
#include "data/output_file.h"
#include "data/read_whole_file.h"
#include "exchange/csv.h"
#include "exchange/csv_columns.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

// Only the name's ending is lowered, as kEnding is lower case already: "List.XLSX" matches. The
// cast is needed because std::tolower is undefined for negative char values.
bool EndsInXlsx(std::string_view file) {
    constexpr std::string_view kEnding = ".xlsx";
    return file.size() >= kEnding.size() &&
           std::ranges::equal(
               file.substr(file.size() - kEnding.size()), kEnding,
               [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

// The header and the rows both walk CsvColumns, which keeps names and cells in the same order. The
// value is written by MoneyNumber; the other fields are trimmed and converted from CP437 to UTF-8,
// and CsvRow does the quoting.
std::string ExportCsv(const std::vector<InventoryRecord>& records) {
    std::vector<std::string> fields;
    for (const CsvColumn& column : CsvColumns)
        fields.emplace_back(column.Name);
    std::string csv = CsvRow(fields);
    for (const InventoryRecord& record : records) {
        fields.clear();
        for (const CsvColumn& column : CsvColumns) {
            if (column.field == ItemField::Value) {
                fields.push_back(MoneyNumber(record.Value()));
            } else {
                fields.push_back(Cp437ToUtf8(TrimmedText(record, column.field)));
            }
        }
        csv += CsvRow(fields);
    }
    return csv;
}

// The match is exact, so "CSV" gives nullopt and the caller decides what to do about it.
std::optional<ExportFormat> FormatNamed(std::string_view name) {
    if (name == "csv") return ExportFormat::Csv;
    if (name == "xlsx") return ExportFormat::Xlsx;
    return std::nullopt;
}

ExportFormat ChosenFormat(std::optional<ExportFormat> asked,
                          const std::optional<std::string>& file) {
    // An explicit format wins over the file name: Csv asked for with "list.xlsx" writes CSV text
    // into that file.
    if (asked) return *asked;
    return file && EndsInXlsx(*file) ? ExportFormat::Xlsx : ExportFormat::Csv;
}

// The export is built whole in memory before the output is touched, so a failed read or a failed
// workbook writes no part of it.
int ExportWith(const std::optional<std::string>& file, ExportFormat format, bool outIsTerminal,
               std::ostream& out, std::ostream& err, WorkbookMaker makeWorkbook) {
    if (RefusedAsInventoryFile(file, "export", err)) return kToolFailed;
    if (!file && outIsTerminal && format == ExportFormat::Xlsx) {
        err << "trovian: will not write a workbook to the terminal; name a FILE.xlsx or redirect "
               "the output\n";
        return kToolFailed;
    }
    std::vector<std::uint8_t> bytes;
    if (ReadInventoryFor(err, bytes) == InventoryRead::Failed) return kToolFailed;
    std::vector<InventoryRecord> records = WholeRecords(bytes);
    std::string exported;
    // makeWorkbook is called only for a workbook, so a CSV export works with an empty maker.
    if (format == ExportFormat::Csv) {
        exported = ExportCsv(records);
    } else if (std::optional<std::string> failure = makeWorkbook(records, exported)) {
        err << "trovian: cannot make the workbook: " << *failure << '\n';
        return kToolFailed;
    }
    if (!file) {
        out << exported;
        return kToolDone;
    }
    if (std::error_code error = WriteOutputFile(*file, exported)) {
        err << "trovian: cannot write " << *file << ": "
            << (error == std::errc::is_a_directory ? "it is a folder; name a file in it"
                                                   : Reason(error))
            << '\n';
        return kToolFailed;
    }
    // The count goes to err and only when a file was named; output sent to out carries the export
    // alone.
    err << Counted(records.size(), "item") << " exported to " << *file << '\n';
    return kToolDone;
}

}  // namespace trovian
