// trovian import FILE: the rows of a CSV appended to the inventory, all or
// nothing, read as spreadsheets write it.

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <sstream>

#include "data/compact_data_file.h"
#include "data/counted.h"
#include "data/data_file.h"
#include "data/exit_status.h"
#include "data/extra_fields.h"
#include "data/money_format.h"
#include "data/opened_inventory.h"
#include "data/read_whole_file.h"
#include "data/text_match.h"
#include "exchange/csv.h"
#include "exchange/csv_columns.h"
#include "exchange/import_command.h"
#include "exchange/import_duplicates.h"
#include "exchange/spreadsheet_cells.h"
#include "exchange/text_encoding.h"

namespace trovian {
namespace {

std::string_view TrimBlanks(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    // Text of blanks only ends here, since substr throws when asked to start at npos.
    if (first == std::string_view::npos) return {};
    return WithoutTrailingBlanks(text.substr(first));
}

// Far more than 999 rows of CSV take, even in UTF-16: more is not a list
// of items, and endless input ends here.
constexpr std::size_t kLargestImport = 16 << 20;
// Faults (or warnings) shown before the rest are only counted: a screenful.
constexpr std::size_t kFaultsShown = 20;
// Copies of items held named before the rest is only counted.
constexpr std::size_t kCopiesShown = 5;

// The first lines, then how many more.
void ShowAScreenful(const std::vector<std::string>& lines, std::string_view more,
                    std::ostream& err) {
    // With 23 lines, 20 are printed and the other 3 are only counted.
    for (std::size_t i = 0; i < lines.size() && i < kFaultsShown; ++i)
        err << lines[i] << '\n';
    if (lines.size() > kFaultsShown)
        err << "trovian: and " << Counted(lines.size() - kFaultsShown, more) << '\n';
}

constexpr int kColumns = std::size(CsvColumns);

// A purchase date too long for its field: a date in a form not read.
constexpr std::string_view kDateNotRead =
    "is not a date in a form the import reads: write it as MMDDYY (031599), M/D/YY, M/D/YYYY "
    "or YYYY-MM-DD";

// Where each column of CsvColumns stands in the rows; -1 while not found.
using ColumnPlaces = std::array<int, kColumns>;
// The same for the extras' columns, which a file may leave out, and the
// attachments' names, which bring no files.
constexpr int kExtraColumns = std::size(ExtraFieldTable);
// The fields array has no initial value: FindColumns fills it with -1 before use. `any` is set by
// the extras' columns only, not by the attachments column.
struct ExtraPlaces {
    std::array<int, kExtraColumns> fields;
    int attachments = -1;
    bool any = false;
};

// Collects faults as finished message lines. It keeps only a view of the file name and a reference
// to the caller's vector, so both must outlive it. ParseImport passes result.faults, and can
// therefore tell from that vector whether anything has gone wrong so far.
class FaultList {
  public:
    FaultList(std::string_view fileName, std::vector<std::string>& faults)
        : fileName_(fileName), faults_(faults) {}
    void Add(int line, std::string_view field, const std::string& what) {
        faults_.push_back(Where(line, field) + what);
    }
    // Gives the start of a message, such as "items.csv:4: Value: ". Warnings use it too, so that
    // they name their place in the same way as faults.
    std::string Where(int line, std::string_view field) const {
        std::ostringstream text;
        text << fileName_ << ':' << line << ": " << field << ": ";
        return text.str();
    }
    // The fourteen names, the first time a message needs them.
    std::string CategoryNames() {
        // Later messages only point back to the first. That works because faults are shown in the
        // order they were added, so the message with the full list comes before those that refer
        // to it.
        if (categoriesListed_) return "use one of the fourteen named above";
        categoriesListed_ = true;
        std::string names = "use one of ";
        for (std::string_view name : CategoryList) {
            names += name;
            names += name == CategoryList.back() ? "" : ", ";
        }
        return names;
    }

  private:
    std::string_view fileName_;
    std::vector<std::string>& faults_;
    bool categoriesListed_ = false;
};

std::string ColumnNames() {
    std::string names;
    for (const CsvColumn& column : CsvColumns) {
        if (!names.empty()) names += ", ";
        names += column.Name;
    }
    return names;
}

// Finds the columns by header name, so they may stand in any order. It goes through the whole
// header and collects every fault it finds instead of stopping at the first. After a fault the
// places may still hold -1, so they must not be used as indexes until the fault list is known to
// be empty.
ColumnPlaces FindColumns(const CsvRecord& header, FaultList& faults, ExtraPlaces& extras) {
    ColumnPlaces places;
    places.fill(-1);
    extras.fields.fill(-1);
    for (int i = 0; i < static_cast<int>(header.fields.size()); ++i) {
        std::string_view name = TrimBlanks(header.fields[i]);
        auto column = std::ranges::find_if(
            CsvColumns, [&](const CsvColumn& c) { return SameLetters(c.Name, name); });
        auto extra = std::ranges::find_if(
            ExtraFieldTable, [&](const ExtraFieldInfo& e) { return SameLetters(e.header, name); });
        // A name is looked for among the extras and the attachments header only when it is not one
        // of the record's own columns, so those take precedence.
        if (column == std::end(CsvColumns) && extra != std::end(ExtraFieldTable)) {
            // The pointer difference is the entry's index in ExtraFieldTable, which the fields
            // array follows entry by entry.
            int& place = extras.fields[extra - ExtraFieldTable];
            if (place >= 0)
                faults.Add(header.line, "header",
                           "column " + QuotedCell(extra->header) + " appears twice: keep one");
            place = i;
            // Tells ParseImport to make an ItemExtras for its rows. It is set together with a
            // place, so a place of 0 or more in the fields array implies `any`.
            extras.any = true;
        } else if (column == std::end(CsvColumns) && SameLetters(kAttachmentsHeader, name)) {
            extras.attachments = i;
        } else if (column == std::end(CsvColumns)) {
            faults.Add(
                header.line, "header",
                "unknown column " + QuotedCell(name) + ": name the columns " + ColumnNames());
        } else if (places[column - CsvColumns] >= 0) {
            faults.Add(header.line, "header",
                       "column " + QuotedCell(column->Name) + " appears twice: keep one");
        } else {
            places[column - CsvColumns] = i;
        }
    }
    // One fault for each missing column, so the user can complete the header in one go.
    for (int c = 0; c < kColumns; ++c) {
        if (places[c] < 0)
            faults.Add(header.line, "header",
                       "no column " + QuotedCell(CsvColumns[c].Name) + ": add it to the first row");
    }
    return places;
}

// How the cells of one file are read.
struct CellReading {
    // Derived from the file's separator and handed to ParseAmount with each value.
    NumberStyle numbers;
    FaultList& faults;
    std::vector<std::string>& warnings;
};

// One field of a row into the record, or its fault.
void StoreField(const CsvColumn& column, const std::string& raw, int line, InventoryRecord& record,
                CellReading& reading) {
    // A field with a fault is left unset in the record. That does no harm, since one fault makes
    // ParseImport drop the records. Category and Value return early and so skip the spreadsheet,
    // character set and width checks, which are for the cells stored as text.
    FaultList& faults = reading.faults;
    if (column.field == ItemField::Category) {
        std::string_view name = TrimBlanks(raw);
        auto known = std::ranges::find_if(CategoryList,
                                          [&](std::string_view c) { return SameLetters(c, name); });
        // What is stored is the list's spelling of the category, not the letters typed in the
        // cell.
        if (known == CategoryList.end())
            faults.Add(line, column.Name,
                       QuotedCell(name) +
                           " is not one of the fourteen categories: " + faults.CategoryNames());
        else
            record.SetText(column.field, *known);
        return;
    }
    if (column.field == ItemField::Value) {
        std::string fault;
        // The amount comes as whole cents and is stored in dollars: 1234 is stored as 12.34.
        if (std::optional<std::int64_t> cents = ParseAmount(raw, reading.numbers, fault))
            record.SetValue(static_cast<double>(*cents) / 100);
        else
            faults.Add(line, column.Name, QuotedCell(raw) + " " + fault);
        return;
    }
    std::string cell = raw;
    if (column.field == ItemField::PurchaseDate) {
        std::string fault;
        // A date that ParseDate returns can still be too wide for the field. That case is caught
        // at the end, by the width check, with a message of its own.
        std::optional<std::string> date = ParseDate(TrimBlanks(raw), fault);
        if (!date) {
            faults.Add(line, column.Name, QuotedCell(raw) + " " + fault);
            return;
        }
        // An empty or blank cell is kept as it is, so an item without a purchase date can be
        // imported.
        if (!TrimBlanks(raw).empty()) cell = *date;
    }
    if (column.field == ItemField::ModelNumber || column.field == ItemField::SerialNumber) {
        // Only a warning: the row is still imported, with the text that ScientificNotation returns
        // in place of the cell's.
        if (std::optional<std::string> number = ScientificNotation(TrimBlanks(raw))) {
            reading.warnings.push_back(
                faults.Where(line, column.Name) + QuotedCell(raw) +
                " looks like a number a spreadsheet rewrote, its digits lost: check it, and "
                "export .xlsx next time to keep every digit");
            cell = *number;
        }
    }
    // A date is expected in the purchase date column, so only the other text columns are checked.
    // The cell is stored as it stands; the warning asks the user to look at it.
    if (column.field != ItemField::PurchaseDate && LooksLikeSpreadsheetDate(TrimBlanks(raw))) {
        reading.warnings.push_back(faults.Where(line, column.Name) + QuotedCell(raw) +
                                   " looks like a date a spreadsheet made of the text typed "
                                   "there (3/4 becomes 2026/03/04): check it, and export .xlsx "
                                   "next time to keep every text as it is");
    }
    // The conversion comes before the width check because the field is measured in CP437 bytes. An
    // é takes two bytes in UTF-8 but one in CP437, so measuring the cell itself would refuse texts
    // that fit.
    Cp437Result text = Utf8ToCp437(cell);
    const int width = FieldInfo(column.field).Width;
    // Blanks past the end are only padding.
    std::size_t length = WithoutTrailingBlanks(text.text).size();
    // The conversion error is tested first, because the text then ends at the bad character and
    // its length means nothing.
    if (text.error)
        faults.Add(line, column.Name, *text.error);
    else if (length > static_cast<std::size_t>(width) && column.field == ItemField::PurchaseDate)
        // Too long for a date of its own: a form the import does not read.
        faults.Add(line, column.Name, QuotedCell(raw) + " " + std::string(kDateNotRead));
    else if (length > static_cast<std::size_t>(width))
        faults.Add(line, column.Name,
                   std::to_string(length) + " characters, the field holds " +
                       std::to_string(width) + ": shorten it");
    else
        record.SetText(column.field, StoredEntry(text.text, width));
}

}  // namespace

// Turns the bytes of a CSV into records, in steps that need each other's result: decode, find the
// separator, split into rows, find the columns, then read the cells. `held` is the number of items
// that already take up room. The result has either faults and no rows, or rows and no faults;
// warnings may come with both. Records, lines and extras run parallel: the same index means the
// same row.
ImportResult ParseImport(std::string_view bytes, std::string_view fileName, std::size_t held) {
    ImportResult result;
    FaultList faults(fileName, result.faults);
    DecodedText text = DecodeText(bytes);
    if (text.error) {
        faults.Add(1, "file", *text.error + ": save it again as CSV in UTF-8");
        return result;
    }
    if (text.readAs == TextEncoding::Windows1252) {
        result.warnings.push_back("trovian: " + std::string(fileName) +
                                  " is not UTF-8 text; read as Windows-1252");
    }
    bool namedLine = false;
    const char separator = FindSeparator(text.utf8, namedLine);
    // Rows of empty cells (a spreadsheet's empty lines below its table) are
    // passed over as they are read.
    CsvReadResult read = ReadCsv(text.utf8, separator, false);
    // ReadCsv has read the "sep=" line as an ordinary first record. Removing it brings the header
    // to the front; the line numbers in the other records still count it, so messages match the
    // file.
    if (namedLine && !read.records.empty()) read.records.erase(read.records.begin());
    // When ReadCsv failed before its first record the file is not empty; its own error is added at
    // the end instead.
    if (read.records.empty() && !read.error)
        faults.Add(1, "header", "the file is empty: it needs the header row, then the items");
    CellReading reading{StyleForSeparator(separator), faults, result.warnings};

    if (!read.records.empty()) {
        const CsvRecord& header = read.records.front();
        ExtraPlaces extraPlaces;
        ColumnPlaces places = FindColumns(header, faults, extraPlaces);
        bool attachmentsWarned = false;
        // Rows are read only through a sound header.
        const std::size_t rows = result.faults.empty() ? read.records.size() : 1;
        const std::size_t limit = kMaxItems;
        // The sizes are unsigned, so without the test an inventory above the limit would wrap
        // round to an enormous room.
        const std::size_t room = held < limit ? limit - held : 0;
        std::size_t items = 0;
        for (std::size_t r = 1; r < rows; ++r) {
            const CsvRecord& row = read.records[r];
            // Equality reports the lack of room once: with room for 3, the fourth row adds the
            // fault and the fifth does not. Rows are counted before their fields are checked, so a
            // malformed one takes up room too.
            if (++items == room + 1) {
                faults.Add(row.line, "row",
                           "no room: the inventory holds " + std::to_string(held) +
                               " items and takes at most " + std::to_string(kMaxItems) +
                               ": import fewer rows");
            }
            // This check must stay ahead of the cells below. The places are indexes into the
            // header, and only a row with as many fields as the header can be indexed with them
            // without running past its end.
            if (row.fields.size() != header.fields.size()) {
                // More fields: a text split at a separator; fewer: a field left out.
                const bool more = row.fields.size() > header.fields.size();
                faults.Add(row.line, "row",
                           std::to_string(row.fields.size()) + " fields where the header has " +
                               std::to_string(header.fields.size()) +
                               (more ? ": put a text that holds the separator in double quotes"
                                     : ": a field is missing: give the row one for every "
                                       "column, empty where there is nothing"));
                continue;
            }
            InventoryRecord record;
            for (int c = 0; c < kColumns; ++c)
                StoreField(CsvColumns[c], row.fields[places[c]], row.line, record, reading);
            // Past the room nothing is imported: the rows are checked, not kept.
            if (items > room) continue;
            // The three vectors grow together, past the same `continue`, which keeps their indexes
            // in step. A row with a fault is added as well; the clearing at the end removes it.
            result.records.push_back(record);
            result.lines.push_back(row.line);
            std::optional<ItemExtras> extras;
            // Without an extras column in the file the row's entry stays nullopt, which is
            // different from extras that are present but empty.
            if (extraPlaces.any) extras.emplace();
            for (int e = 0; e < kExtraColumns; ++e) {
                const int place = extraPlaces.fields[e];
                if (place < 0 || place >= static_cast<int>(row.fields.size())) continue;
                const ExtraFieldInfo& info = ExtraFieldTable[e];
                std::string_view cell = row.fields[place];
                // Blanks around a number or date are a spreadsheet's, not the user's.
                if (info.field != ExtraField::Notes) cell = TrimBlanks(cell);
                // Dereferencing extras is sound here: a place of 0 or more means that FindColumns
                // has set `any` as well.
                if (std::optional<std::string> fault = SetExtraField(*extras, info.field, cell))
                    faults.Add(row.line, info.header, *fault);
            }
            result.extras.push_back(std::move(extras));
            const int attachments = extraPlaces.attachments;
            // Given once for the file, at the first row that names attachments, and not repeated
            // for the rows after it.
            if (attachments >= 0 && attachments < static_cast<int>(row.fields.size()) &&
                !TrimBlanks(row.fields[attachments]).empty() && !attachmentsWarned) {
                attachmentsWarned = true;
                result.warnings.push_back(
                    faults.Where(row.line, kAttachmentsHeader) +
                    "names alone bring no files: attach them with trovian attach N FILE");
            }
        }
    }
    // Added last, after the rows before the break have been checked, so one run reports their
    // faults as well as the broken quoting.
    if (read.error) faults.Add(read.errorLine, "row", *read.error);
    // All or nothing: a single fault drops the good rows too. The warnings stay, since the caller
    // shows them along with the faults.
    if (!result.faults.empty()) {
        result.records.clear();
        result.extras.clear();
        result.lines.clear();
    }
    return result;
}

namespace {

// The first few copies named, then why nothing is imported and what to do.
void RefuseCopies(const std::vector<HeldCopy>& copies, const std::vector<InventoryRecord>& held,
                  const std::string& file, std::ostream& err) {
    for (std::size_t i = 0; i < copies.size() && i < kCopiesShown; ++i) {
        // Item numbers count from 1, so item 1 is held[0].
        err << "trovian: " << file << ':' << copies[i].line << ": the same as item "
            << copies[i].item << " ("
            << ItemInBrief(held[static_cast<std::size_t>(copies[i].item - 1)]) << ")\n";
    }
    // With 7 copies, 5 are named and 2 are counted.
    if (copies.size() > kCopiesShown)
        err << "trovian: and " << Counted(copies.size() - kCopiesShown, "more row") << '\n';
    err << "trovian: " << Counted(copies.size(), "row")
        << (copies.size() == 1 ? " is an item" : " are items")
        << " the inventory holds already; nothing imported. Use import --replace to replace "
           "the inventory with the file, or import --duplicates to add them anyway\n";
}

}  // namespace

// Reads and checks everything first and changes the data file in one place, the ReplaceDataFile
// call near the end. The returns before it therefore import nothing. Warnings are shown on each
// path that has parsed the file, ahead of the message that gives the outcome.
int ImportCommand(const std::string& file, std::ostream& err, ImportMode mode) {
    std::vector<std::uint8_t> csv;
    if (std::error_code error = ReadWholeFile(file, csv, kLargestImport)) {
        if (error == std::errc::file_too_large)
            err << "trovian: " << file << " is larger than " << (kLargestImport >> 20)
                << " MB, far more than " << kMaxItems
                << " items take: import a CSV of items; nothing imported\n";
        else
            err << "trovian: cannot read " << file << ": " << Reason(error) << '\n';
        return kToolFailed;
    }

    // Lives until the function returns, and so spans both the reading of the data file and its
    // replacement.
    OpenedInventory inventory;
    if (inventory.Failed(err)) return kToolFailed;
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFileFor(err, bytes)) return kToolFailed;
    // New records are appended right behind these bytes. After a partial record they would start
    // at the wrong offset, and each would be read shifted.
    if (bytes.size() % InventoryRecord::Size != 0) {
        err << "trovian: " << kDataFileName << " is not a whole number of records; "
            << "see trovian check. Nothing imported\n";
        return kToolFailed;
    }
    // Counted before a replacing import clears the bytes, because the closing message still needs
    // the old number.
    const std::size_t before = bytes.size() / InventoryRecord::Size;
    const bool replacing = mode == ImportMode::Replace;
    // Rows that replace the inventory have all its room.
    ImportResult import = ParseImport({reinterpret_cast<const char*>(csv.data()), csv.size()}, file,
                                      replacing ? 0 : before);
    if (!import.faults.empty()) {
        ShowAScreenful(import.warnings, "more warning", err);
        ShowAScreenful(import.faults, "more fault", err);
        err << "trovian: nothing imported\n";
        return kToolFailed;
    }
    // No rows and no faults, as with a file that holds only the header. When appending there is
    // simply nothing to do, which counts as success.
    if (import.records.empty()) {
        ShowAScreenful(import.warnings, "more warning", err);
        // An empty file is no reason to empty the inventory.
        if (replacing) {
            err << "trovian: " << file << " has no items; the inventory is not replaced\n";
            return kToolFailed;
        }
        err << "trovian: " << file << " has no items to import\n";
        return kToolDone;
    }
    if (!replacing) {
        const std::vector<InventoryRecord> held = WholeRecords(bytes);
        ImportComparison comparison = CompareWithHeld(held, import.records, import.lines, file);
        // Only Append refuses rows that the inventory already holds. The other mode that gets here
        // goes on and adds them; lookalikes are just warned about in both.
        if (mode == ImportMode::Append && !comparison.copies.empty()) {
            ShowAScreenful(import.warnings, "more warning", err);
            RefuseCopies(comparison.copies, held, file, err);
            return kToolFailed;
        }
        for (std::string& lookalike : comparison.lookalikes)
            import.warnings.push_back("trovian: " + std::move(lookalike));
    } else {
        // With the old records gone, the imported ones become the whole file and `kept` below
        // comes out as 0.
        bytes.clear();
    }
    ShowAScreenful(import.warnings, "more warning", err);
    bytes.reserve(bytes.size() + import.records.size() * InventoryRecord::Size);
    for (const InventoryRecord& record : import.records)
        bytes.insert(bytes.end(), record.AllBytes().begin(), record.AllBytes().end());
    // The extras of each added row stand at its place after the items kept.
    std::vector<std::optional<ItemExtras>> added(bytes.size() / InventoryRecord::Size);
    // With 10 items kept and 3 imported, added has 13 entries and kept is 10, so the new extras go
    // to indexes 10 to 12. The entries of the kept items stay nullopt.
    const std::size_t kept = added.size() - import.records.size();
    for (std::size_t i = 0; i < import.extras.size() && kept + i < added.size(); ++i)
        added[kept + i] = import.extras[i];
    const std::size_t after = bytes.size() / InventoryRecord::Size;
    if (RebuildFailure failure = ReplaceDataFile(bytes, added)) {
        err << "trovian: " << failure.what << ": " << Reason(failure.error);
        // Three outcomes: the data file was not replaced, it was replaced but the extras are still
        // waiting, or it was replaced and another step failed. Only the first counts as a failed
        // import.
        if (!failure.replaced)
            err << "; nothing imported\n";
        else if (failure.extrasWaiting)
            err << "; the items are imported, their extras wait in " << kExtrasFileName
                << " for the next command\n";
        else
            err << "; the items are imported but may not be on disk yet\n";
        // The items are in the inventory: a failure would have them imported twice.
        return failure.replaced ? kToolDone : kToolFailed;
    }
    if (replacing) {
        err << Counted(before, "item") << " replaced by " << Counted(after, "item") << " from "
            << file << " (trovian undo takes it back)\n";
    } else {
        err << Counted(import.records.size(), "item") << " imported from " << file
            << "; the inventory holds " << Counted(after, "item") << " now\n";
    }
    return kToolDone;
}

}  // namespace trovian
