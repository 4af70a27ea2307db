// The command-line actions: short processes that print and exit and never
// take the screen. Exit status 0 done, 1 refused or failed, 2 bad usage.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/inventory_record.h"
#include "ui/money_format.h"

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

// No bound: the inventory's own files are read whole.
inline constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();
// A whole file, through the file seam; one longer than most bytes is refused
// with file_too_large, so endless input ends.
std::error_code ReadWholeFile(const std::string& file, std::vector<std::uint8_t>& bytes,
                              std::size_t most);
// One of the inventory's own files, as the program opens them: without
// waiting on a pipe or a device, and nothing but a regular file is read.
std::error_code ReadInventoryFile(const std::string& file, std::vector<std::uint8_t>& bytes);
// The data file as it is on disk, read without taking the lock or creating
// it and without waiting: a missing file is an empty inventory, and only a
// regular file is read. On failure the reason goes to err, and the answer
// is false.
bool ReadDataFileFor(std::ostream& err, std::vector<std::uint8_t>& bytes);
// The inventory open and locked while a command changes it, closed at the
// end however it goes (an empty file it made goes again).
class OpenedInventory {
  public:
    OpenedInventory();
    ~OpenedInventory();
    OpenedInventory(const OpenedInventory&) = delete;
    OpenedInventory& operator=(const OpenedInventory&) = delete;
    // Tells err why the inventory could not be opened ("in use" while
    // another program has it): true then, and the command stops.
    bool Failed(std::ostream& err) const;

  private:
    std::error_code error_;
};
// A count and its noun, as "1 item" or "2 items".
std::string Counted(std::size_t count, std::string_view noun);

// The whole records of those bytes; a part record at the end is left out.
std::vector<InventoryRecord> WholeRecords(const std::vector<std::uint8_t>& bytes);

// A text field as it leaves the program: without its trailing blanks.
std::string TrimmedText(const InventoryRecord& record, ItemField field);
// Whether the tools total a stored value: only a damaged file holds one
// they do not, past any amount or not a number.
bool IsTotalled(double dollars);
// Whole cents of a stored value, rounded to the nearest; 0 for one the
// tools do not total.
std::int64_t ValueCents(double dollars);

// The bytes to a file the user named. A new or plain regular file is
// written under a temporary name and renamed into place (keeping its mode
// and owner), so a failed write leaves no half file; anything else (a pipe,
// a device, a file with other names) is written as a shell redirect would.
std::error_code WriteOutputFile(const std::string& file, std::string_view text);
// The inventory's file (the data file or its backup) that the path names,
// by whatever name or link, if any.
std::optional<std::string_view> InventoryFileAt(const std::string& file);
// No output goes over the data file or its backup: true, with the refusal
// ("will not <doing> over ...") written to err, when file names one of them.
bool RefusedAsInventoryFile(const std::optional<std::string>& file, std::string_view doing,
                            std::ostream& err);

// export: the CSV of the records, header first, or a workbook. The format
// is the one asked for, else the one the file name ends in, else CSV.
enum class ExportFormat { Csv, Xlsx };
std::optional<ExportFormat> FormatNamed(std::string_view name);
std::string ExportCsv(const std::vector<InventoryRecord>& records);
// A workbook is not written to out when that is a terminal.
int ExportCommand(const std::optional<std::string>& file, std::optional<ExportFormat> format,
                  bool outIsTerminal, std::ostream& out, std::ostream& err);

// import: checks every row, then appends all or nothing to an inventory
// that holds `held` items; faults come as "FILE:LINE: field: what is
// wrong". Rows of empty cells are passed over.
// The text may be UTF-8, UTF-16 with a byte-order mark or Windows-1252, its
// separator a comma, semicolon or tab. Warnings do not stop the import.
struct ImportResult {
    std::vector<InventoryRecord> records;
    std::vector<int> lines;  // where each record's row starts in the file
    std::vector<std::string> faults;
    std::vector<std::string> warnings;
};
ImportResult ParseImport(std::string_view bytes, std::string_view fileName, std::size_t held);
// Append adds the rows but refuses when any is an exact copy of an item
// held; AddDuplicates adds them all the same; Replace makes the rows the
// whole inventory. Every way keeps the backup, so undo takes it back.
enum class ImportMode { Append, AddDuplicates, Replace };
int ImportCommand(const std::string& file, std::ostream& err, ImportMode mode = ImportMode::Append);

// summary: count and value per category, then the whole inventory.
struct CategoryTotal {
    std::string name;
    int items = 0;
    CentsSum cents = 0;  // summed as whole cents, so the total is exact
};
// The categories that have items, in the list's order (names outside the
// list after them), then "All items".
std::vector<CategoryTotal> SummaryTotals(const std::vector<InventoryRecord>& records);
std::string SummaryTable(const std::vector<InventoryRecord>& records);
int SummaryCommand(std::ostream& out, std::ostream& err);

// report: the PDF of the inventory by category, to the file or to out,
// which must not be a terminal.
int ReportCommand(const std::vector<std::string>& arguments, bool outIsTerminal, std::ostream& out,
                  std::ostream& err);

// check: what the program would not have written, one line each, named
// after the file; the backup is checked the same way when there is one.
std::vector<std::string> CheckDataFile(const std::vector<std::uint8_t>& bytes,
                                       std::string_view file = "Trovian.Dat");
int CheckCommand(std::ostream& out, std::ostream& err);

// undo: the data file and Trovian.Bak trade places; tells the counts and
// the items that differ on err.
int UndoCommand(std::ostream& err);

}  // namespace trovian
