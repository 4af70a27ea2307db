// The command-line actions: short processes that print and exit and never
// take the screen. Exit status 0 done, 1 refused or failed, 2 bad usage.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/inventory_record.h"

namespace trovian {

inline constexpr int kToolDone = 0;
inline constexpr int kToolFailed = 1;
inline constexpr int kToolUsage = 2;

bool IsToolCommand(std::string_view name);
// argv[1] is the command; prints on standard output and error.
int RunToolCommand(int argc, char** argv);

// The CSV columns, in record order: header names of export and import.
struct CsvColumn {
    ItemField field;
    std::string_view Name;
};
inline constexpr CsvColumn CsvColumns[] = {
    {ItemField::Category, "Category"},
    {ItemField::BrandName, "Brand Name"},
    {ItemField::ModelNumber, "Model Number"},
    {ItemField::SerialNumber, "Serial Number"},
    {ItemField::ItemName, "Item Name"},
    {ItemField::PurchaseDate, "Purchase Date"},
    {ItemField::Value, "Value"},
    {ItemField::Description, "Description"},
};

// A whole file, through the file seam.
std::error_code ReadWholeFile(const std::string& file, std::vector<std::uint8_t>& bytes);
// The data file as it is on disk, read without taking the lock or creating
// it; a missing file is an empty inventory. On failure the reason goes to
// err, and the answer is false.
bool ReadDataFileFor(std::ostream& err, std::vector<std::uint8_t>& bytes);
// A count and its noun, as "1 item" or "2 items".
std::string Counted(std::size_t count, std::string_view noun);

// The whole records of those bytes; a part record at the end is left out.
std::vector<InventoryRecord> WholeRecords(const std::vector<std::uint8_t>& bytes);

// A text field as it leaves the program: without its trailing blanks.
std::string TrimmedText(const InventoryRecord& record, ItemField field);
// Whole cents of a stored value, rounded to the nearest.
std::int64_t ValueCents(double dollars);
// Cents as dollars with a point and two decimals, "-" before a negative.
std::string FormatCents(std::int64_t cents);

// export: the CSV of the records, header first.
std::string ExportCsv(const std::vector<InventoryRecord>& records);
int ExportCommand(const std::optional<std::string>& file, std::ostream& out, std::ostream& err);

// import: checks every row, then appends all or nothing to an inventory
// that holds `held` items; faults come as "FILE:LINE: field: what is
// wrong". Rows of empty cells are passed over.
struct ImportResult {
    std::vector<InventoryRecord> records;
    std::vector<std::string> faults;
};
ImportResult ParseImport(std::string_view csv, std::string_view fileName, std::size_t held);
int ImportCommand(const std::string& file, std::ostream& out, std::ostream& err);

// summary: count and value per category, then the whole inventory.
std::string SummaryTable(const std::vector<InventoryRecord>& records);
int SummaryCommand(std::ostream& out, std::ostream& err);

// check: what the program would not have written, one line each, named
// after the file; the backup is checked the same way when there is one.
std::vector<std::string> CheckDataFile(const std::vector<std::uint8_t>& bytes,
                                       std::string_view file = "Trovian.Dat");
int CheckCommand(std::ostream& out, std::ostream& err);

// undo: the data file and Trovian.Bak trade places; prints the counts and
// the items that differ.
int UndoCommand(std::ostream& out, std::ostream& err);

}  // namespace trovian
