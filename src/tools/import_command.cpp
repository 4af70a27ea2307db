// trovian import FILE: the rows of a CSV appended to the inventory, all or
// nothing.

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <sstream>

#include "data/compact_data_file.h"
#include "data/data_file.h"
#include "tools/csv.h"
#include "tools/tool_commands.h"

namespace trovian {
namespace {

constexpr std::int64_t kMostCents = 99999999;  // $999999.99, the entry's eight digits

// Strips blanks only, not tabs, and returns a view into the caller's text, which must outlive it.
std::string_view TrimBlanks(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// In double quotes, for a message.
std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// Folds A to Z only, so the comparison does not depend on the locale and other bytes must match
// exactly.
bool SameLetters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Digits, then optionally a point and up to two decimals; no sign.
std::optional<std::int64_t> ParseCents(std::string_view text) {
    // For "12.5" the digits give 12, the decimal makes it 125, and the padding at the end makes it
    // 1250 cents.
    std::int64_t cents = 0;
    std::size_t at = 0;
    int digits = 0;
    // The cap keeps a long run of digits from overflowing. It lies high enough that a capped
    // amount is still above kMostCents after two decimals are added, so the caller refuses it as
    // too large.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
        cents = std::min(cents * 10 + (text[at] - '0'), kMostCents * 100 + 1);
    int decimals = 0;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++decimals) {
            // Further decimals are counted but not added, which lets the check below refuse
            // "1.234" instead of cutting it short.
            if (decimals < 2) cents = cents * 10 + (text[at] - '0');
        }
    }
    // "5." and ".5" pass, a lone point or an empty text does not. Anything left unread, such as a
    // sign or a thousands comma, is refused too.
    if (at != text.size() || digits + decimals == 0 || decimals > 2) return std::nullopt;
    for (; decimals < 2; ++decimals)
        cents *= 10;
    return cents;
}

// Lets go of the lock at the end only when this command took it.
class InventoryLock {
  public:
    // Whether the lock was already held must be noted before LockInventory runs, so it is read in
    // the initialiser and the lock is taken in the body.
    InventoryLock() : taken_(Inventory.lockFd < 0) { error_ = LockInventory(); }
    ~InventoryLock() {
        if (taken_ && !error_) UnlockInventory();
    }
    // A copy would release the same lock a second time.
    InventoryLock(const InventoryLock&) = delete;
    InventoryLock& operator=(const InventoryLock&) = delete;
    std::error_code Error() const { return error_; }

  private:
    bool taken_;
    std::error_code error_;
};

constexpr int kColumns = std::size(CsvColumns);
// Where each column of CsvColumns stands in the rows; -1 while not found.
using ColumnPlaces = std::array<int, kColumns>;

// Collects messages such as "items.csv:3: Value: ..." in the caller's vector. It keeps a view of
// the file name and a reference to the vector, so both must outlive it.
class FaultList {
  public:
    FaultList(std::string_view fileName, std::vector<std::string>& faults)
        : fileName_(fileName), faults_(faults) {}
    void Add(int line, std::string_view field, const std::string& what) {
        std::ostringstream text;
        text << fileName_ << ':' << line << ": " << field << ": " << what;
        faults_.push_back(text.str());
    }

  private:
    std::string_view fileName_;
    std::vector<std::string>& faults_;
};

// Matches the header against CsvColumns, in any order and letter case. Unknown, repeated and
// missing columns are all reported, so one run shows everything wrong with the header. If it adds
// no fault, every place is a valid index into the header's fields.
ColumnPlaces FindColumns(const CsvRecord& header, FaultList& faults) {
    ColumnPlaces places;
    places.fill(-1);
    for (int i = 0; i < static_cast<int>(header.fields.size()); ++i) {
        std::string_view name = TrimBlanks(header.fields[i]);
        auto column = std::ranges::find_if(
            CsvColumns, [&](const CsvColumn& c) { return SameLetters(c.Name, name); });
        if (column == std::end(CsvColumns)) {
            faults.Add(header.line, "header", "unknown column " + Quoted(name));
        } else if (places[column - CsvColumns] >= 0) {
            faults.Add(header.line, "header", "column " + Quoted(column->Name) + " appears twice");
        } else {
            // The first of two equal columns keeps its place; the second is only reported.
            places[column - CsvColumns] = i;
        }
    }
    for (int c = 0; c < kColumns; ++c) {
        if (places[c] < 0)
            faults.Add(header.line, "header", "no column " + Quoted(CsvColumns[c].Name));
    }
    return places;
}

// One field of a row into the record, or its fault.
void StoreField(const CsvColumn& column, const std::string& raw, int line, InventoryRecord& record,
                FaultList& faults) {
    // The category is stored in the list's own spelling, whatever case the CSV uses, because the
    // totals compare names exactly.
    if (column.field == ItemField::Category) {
        std::string_view name = TrimBlanks(raw);
        auto known = std::ranges::find_if(CategoryList,
                                          [&](std::string_view c) { return SameLetters(c, name); });
        if (known == CategoryList.end())
            faults.Add(line, column.Name, Quoted(name) + " is not one of the fourteen categories");
        else
            record.SetText(column.field, *known);
        return;
    }
    if (column.field == ItemField::Value) {
        std::optional<std::int64_t> cents = ParseCents(TrimBlanks(raw));
        // An amount over the limit and one that does not parse share a message, which quotes the
        // field untrimmed, as it stands in the file.
        if (!cents || *cents > kMostCents)
            faults.Add(
                line, column.Name,
                Quoted(raw) + " is not an amount from 0 to 999999.99 with at most two decimals");
        else
            record.SetValue(static_cast<double>(*cents) / 100);
        return;
    }
    // Converted before measuring, since the width counts CP437 bytes: an accented letter takes two
    // bytes in UTF-8 but one in the record.
    Cp437Result text = Utf8ToCp437(raw);
    const int width = FieldInfo(column.field).Width;
    // Blanks past the end are only padding.
    std::size_t length = text.text.find_last_not_of(' ') + 1;
    if (text.error)
        faults.Add(line, column.Name, *text.error);
    else if (length > static_cast<std::size_t>(width))
        faults.Add(
            line, column.Name,
            std::to_string(length) + " characters, the field holds " + std::to_string(width));
    else
        record.SetText(column.field, StoredEntry(text.text, width));
}

// A spreadsheet saves the empty lines below its table as rows of empty cells.
bool IsBlankRow(const CsvRecord& row) {
    return std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& field) {
        return field.find_first_not_of(' ') == std::string::npos;
    });
}

}  // namespace

// Reads the whole CSV and gathers as many faults as it can, so the user can mend them in one go.
// The result holds either records or faults, not both. The held argument is the number of items
// already in the inventory and serves only to check the room left.
ImportResult ParseImport(std::string_view csv, std::string_view fileName, std::size_t held) {
    ImportResult result;
    FaultList faults(fileName, result.faults);
    CsvReadResult read = ReadCsv(csv);
    // A text that fails in its very first row also has no records, but it gets the reader's own
    // fault below instead.
    if (read.records.empty() && !read.error) faults.Add(1, "header", "the file is empty");

    if (!read.records.empty()) {
        const CsvRecord& header = read.records.front();
        // From here on faults holds just the header's faults, which is what the next test relies
        // on.
        ColumnPlaces places = FindColumns(header, faults);
        // Rows are read only through a sound header.
        const std::size_t rows = result.faults.empty() ? read.records.size() : 1;
        const std::size_t limit = kMaxItems;
        // An inventory already at or over the limit leaves no room; the comparison keeps the
        // unsigned subtraction from wrapping.
        const std::size_t room = held < limit ? limit - held : 0;
        std::size_t items = 0;
        for (std::size_t r = 1; r < rows; ++r) {
            const CsvRecord& row = read.records[r];
            if (IsBlankRow(row)) continue;
            // Equality reports the lack of room once, at the first row too many: with room for 2,
            // the third item gets the message and later ones do not repeat it. Blank rows do not
            // count, but rows with faults do.
            if (++items == room + 1) {
                faults.Add(row.line, "row",
                           "no room: the inventory holds " + std::to_string(held) +
                               " items and takes at most " + std::to_string(kMaxItems));
            }
            // The places index the row by the header's layout, so a row of another length must be
            // skipped before they are used.
            if (row.fields.size() != header.fields.size()) {
                faults.Add(row.line, "row",
                           std::to_string(row.fields.size()) + " fields where the header has " +
                               std::to_string(header.fields.size()));
                continue;
            }
            InventoryRecord record;
            for (int c = 0; c < kColumns; ++c)
                StoreField(CsvColumns[c], row.fields[places[c]], row.line, record, faults);
            // A record with a faulty field is added as well; that does no harm, because a single
            // fault clears the whole list at the end.
            result.records.push_back(record);
        }
    }
    // Comes after the rows, so faults in the rows read before the CSV broke off are listed first.
    if (read.error) faults.Add(read.errorLine, "row", *read.error);
    if (!result.faults.empty()) result.records.clear();
    return result;
}

int ImportCommand(const std::string& file, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> csv;
    if (std::error_code error = ReadWholeFile(file, csv)) {
        err << "trovian: cannot read " << file << ": " << Reason(error) << '\n';
        return kToolFailed;
    }

    // Taken before the data file is read and held until the function returns, so that another
    // holder of the lock cannot change the file between the reading and the replacement and have
    // its change overwritten.
    InventoryLock lock;
    if (std::error_code error = lock.Error()) {
        if (error == std::errc::resource_unavailable_try_again)
            err << "trovian: the inventory in this directory is in use by another trovian\n";
        else
            err << "trovian: cannot use this directory: " << Reason(error) << '\n';
        return kToolFailed;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFileFor(err, bytes)) return kToolFailed;
    // Records are found by their offset alone, so appending after a partial one would shift every
    // new item. A missing data file reads as empty and passes, and the import then creates it.
    if (bytes.size() % InventoryRecord::Size != 0) {
        err << "trovian: " << kDataFileName << " is not a whole number of records; "
            << "see trovian check. Nothing imported\n";
        return kToolFailed;
    }
    ImportResult import = ParseImport({reinterpret_cast<const char*>(csv.data()), csv.size()}, file,
                                      bytes.size() / InventoryRecord::Size);
    if (!import.faults.empty()) {
        for (const std::string& fault : import.faults)
            err << fault << '\n';
        err << "trovian: nothing imported\n";
        return kToolFailed;
    }
    if (import.records.empty()) {
        out << "trovian: " << file << " has no items to import\n";
        return kToolDone;
    }
    // The new file is put together in memory, old bytes first and unchanged, and then replaces the
    // old one in a single step, so a failure cannot leave half of the rows appended.
    bytes.reserve(bytes.size() + import.records.size() * InventoryRecord::Size);
    for (const InventoryRecord& record : import.records)
        bytes.insert(bytes.end(), record.AllBytes().begin(), record.AllBytes().end());
    // A failure can also come after the new file is in place. The message tells the two cases
    // apart, since importing again after the second would add the items twice.
    if (RebuildFailure failure = ReplaceDataFile(bytes)) {
        err << "trovian: " << failure.what << ": " << Reason(failure.error)
            << (failure.replaced ? "; the items are imported but may not be on disk yet\n"
                                 : "; nothing imported\n");
        return kToolFailed;
    }
    out << Counted(import.records.size(), "item") << " imported from " << file << '\n';
    return kToolDone;
}

}  // namespace trovian
