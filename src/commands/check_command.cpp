// trovian check: whether the data file holds only what the program writes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "commands/extras_commands.h"
#include "commands/tool_commands.h"
#include "data/compact_data_file.h"
#include "data/counted.h"
#include "data/data_file.h"
#include "data/exit_status.h"
#include "data/extras_store.h"
#include "data/inventory_backup.h"
#include "data/inventory_extras.h"
#include "data/money_format.h"
#include "data/read_whole_file.h"
#include "data/sqlite_handle.h"
#include "exchange/csv.h"
#include "exchange/csv_columns.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

std::string Number(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// What is wrong with one record's value, or nothing.
std::string ValueFault(double value) {
    // Tested first: a NaN would slip through the comparisons below, and llround has no defined
    // result for it or for infinity.
    if (!std::isfinite(value)) return "not a finite number";
    // The sign bit catches negative zero, which is not less than zero.
    if (value < 0 || std::signbit(value)) return MoneyNumber(value) + " is negative";
    // Bounds the value before it is multiplied and rounded to an integer below.
    if (value > static_cast<double>(kLargestCents) / 100)
        return MoneyNumber(value) + " is more than " + FormatCents(kLargestCents);
    // Goes to whole cents and back and expects the same double. 12.34 becomes 1234 and returns as
    // 12.34; 12.345 rounds to a neighbouring cent, returns as a different number and is reported.
    if (static_cast<double>(std::llround(value * 100)) / 100 != value)
        return Number("%.10g is not a whole number of cents", value);
    return {};
}

}  // namespace

// Collects faults as text and prints nothing, so the caller decides where they go; an empty result
// means sound. Checking goes on after a fault, so one run lists problems from the whole file.
// Empty bytes give no fault.
std::vector<std::string> CheckDataFile(const std::vector<std::uint8_t>& bytes,
                                       std::string_view fileName) {
    std::vector<std::string> faults;
    const std::string file(fileName);
    const std::size_t whole = bytes.size() / InventoryRecord::Size;
    // With 400 bytes there are 2 whole records and 20 bytes over, reported as standing after
    // record 2. The whole records are still checked below.
    if (std::size_t rest = bytes.size() % InventoryRecord::Size) {
        faults.push_back(file + ": " + std::to_string(bytes.size()) +
                         " bytes is not a multiple of 190: " + std::to_string(rest) +
                         " bytes after record " + std::to_string(whole));
    }
    if (whole > static_cast<std::size_t>(kMaxItems)) {
        faults.push_back(file + ": " + std::to_string(whole) + " records, more than the " +
                         std::to_string(kMaxItems) + " the program keeps");
    }
    std::vector<InventoryRecord> records = WholeRecords(bytes);
    // Counts from 1 to match the record numbers in the messages, hence the n - 1 for the vector.
    for (std::size_t n = 1; n <= records.size(); ++n) {
        const InventoryRecord& record = records[n - 1];
        std::string where = file + ": record " + std::to_string(n) + ": ";
        std::string category = TrimmedText(record, ItemField::Category);
        // Tested before the category list, so a marked record gets this one fault and is not also
        // reported for an unknown category.
        if (category.starts_with(kDeletionMarker)) {
            faults.push_back(where + "carries the deletion marker");
        } else if (std::ranges::find(CategoryList, category) == CategoryList.end()) {
            faults.push_back(where + "Category: \"" + Cp437ToUtf8(category) +
                             "\" is not one of the fourteen categories");
        }
        for (const CsvColumn& column : CsvColumns) {
            // The value is judged as a number, so the test for control characters does not apply
            // to it.
            if (column.field == ItemField::Value) {
                std::string fault = ValueFault(record.Value());
                if (!fault.empty()) faults.push_back(where + "Value: " + fault);
                continue;
            }
            std::string text = record.Text(column.field);
            // The cast matters where char is signed: codes from 128 up, which are ordinary
            // characters in code page 437, would otherwise be negative and count as below 32.
            auto control = std::ranges::find_if(
                text, [](char c) { return static_cast<unsigned char>(c) < 32; });
            if (control != text.end()) {
                // Reports the first such byte of a field and no later ones, with its position
                // counted from 1.
                faults.push_back(where + std::string(column.Name) + ": byte " +
                                 std::to_string(static_cast<unsigned char>(*control)) +
                                 " (below 32) at character " +
                                 std::to_string(control - text.begin() + 1));
            }
        }
    }
    return faults;
}

namespace {

// The faults of one file, then its verdict; true when it is sound.
bool ReportCheck(const std::vector<std::uint8_t>& bytes, std::string_view file, std::ostream& out) {
    std::vector<std::string> faults = CheckDataFile(bytes, file);
    for (const std::string& fault : faults)
        out << fault << '\n';
    // The verdict line comes after the faults, and its count covers the file-level ones as well as
    // those of single records.
    if (!faults.empty()) {
        out << file << ": " << Counted(faults.size(), "fault") << " found\n";
        return false;
    }
    const std::size_t items = bytes.size() / InventoryRecord::Size;
    out << file << ": " << Counted(items, "item") << ", sound\n";
    return true;
}

// What a stop left beside the inventory, one line each: not faults of the
// inventory, which is whole, but files that stay until something takes them.
void ReportLeftovers(std::ostream& out) {
    // Prints nothing when there are no leftovers. The result has no influence on the verdict.
    for (const Leftover& leftover : Leftovers()) {
        out << leftover.path << ": ";
        switch (leftover.kind) {
            case Leftover::Kind::BackupStep:
                out << "left by a stopped change; the next start of trovian or of import or "
                       "undo finishes or rolls it back\n";
                break;
            case Leftover::Kind::StoppedRebuild:
                out << "a stopped rebuild's scratch file; the next deletion or import removes it\n";
                break;
            case Leftover::Kind::NotOurs:
                out << "a file by the scratch file's name that is not a stopped rebuild's; left "
                       "alone (remove it if it is not another inventory's)\n";
                break;
        }
    }
}

}  // namespace

namespace {

// The database beside the file: whole by its own check, and every extra
// with its item. Sound when there is no database.
bool ReportExtrasCheck(const std::vector<std::uint8_t>& bytes, std::ostream& out, std::ostream& err,
                       bool& failed) {
    // Returns true for sound extras or no database. False has two meanings, told apart by failed:
    // left alone, the database has faults; set to true, it could not be examined and no verdict
    // was reached.
    ExtrasStore store;
    std::error_code error = store.Open(false);
    // Opening without permission to create succeeds even when there is no database, so IsOpen is
    // what tells the two cases apart.
    if (!error && !store.IsOpen()) return true;
    const std::string file(kExtrasFileName);
    std::vector<std::string> faults;
    if (!error) error = store.CheckIntegrity(faults);
    // Handles a failure of the opening and of the integrity check alike, since the check is
    // skipped once opening has failed.
    if (error) {
        // A damaged file is a fault of the inventory, not a failure to look.
        if (error == std::errc::io_error || error.category() == SqliteCategory()) {
            out << file << ": damaged: " << Reason(error) << '\n';
            return false;
        }
        err << "trovian: cannot read " << file << ": " << Reason(error) << '\n';
        failed = true;
        return false;
    }
    for (std::string& fault : faults)
        fault = file + ": " + fault;
    InventoryExtras matched;
    std::vector<InventoryRecord> records = WholeRecords(bytes);
    // The database has already opened and been checked here, so a failure to match is reported as
    // damage and not as a failure to look.
    if (std::error_code read = MatchExtras(store, records, matched)) {
        out << file << ": damaged: " << Reason(read) << '\n';
        return false;
    }
    // Extras whose item is gone count as faults, added after those of the integrity check so that
    // one total covers both.
    for (std::string& line : OrphanLines(matched))
        faults.push_back(std::move(line));
    for (const std::string& fault : faults)
        out << fault << '\n';
    if (!faults.empty()) {
        out << file << ": " << Counted(faults.size(), "fault") << " found\n";
        return false;
    }
    out << file << ": " << Counted(matched.items.size(), "item") << " with extras, sound\n";
    return true;
}

}  // namespace

// Checks the inventory, its extras and the backup in turn and combines the verdicts. Faults and
// verdicts go to out, failures to read go to err. Unsound data and a failed read both end in
// kToolFailed.
int CheckCommand(std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    InventoryRead read = ReadInventoryFor(err, bytes);
    if (read == InventoryRead::Failed) return kToolFailed;
    // No file is no sound inventory: a check in the wrong folder says so.
    bool sound = read == InventoryRead::Read && ReportCheck(bytes, kDataFileName, out);
    bool failed = false;
    // The call stands left of && so that the extras are checked even when the inventory is already
    // known to be unsound. The backup below follows the same order.
    sound = ReportExtrasCheck(bytes, out, err, failed) && sound;
    if (failed) return kToolFailed;
    std::vector<std::uint8_t> backup;
    const std::string backupPath = FindBackupPlaces().backup;
    std::error_code error = ReadInventoryFile(backupPath, backup);
    // A missing backup is no fault: it is passed over and leaves the verdict as it was.
    if (error && error != std::errc::no_such_file_or_directory) {
        err << "trovian: " << ReadFailure(kBackupFileName, backupPath, error) << '\n';
        return kToolFailed;
    }
    if (!error) sound = ReportCheck(backup, kBackupFileName, out) && sound;
    if (read == InventoryRead::Read) ReportLeftovers(out);
    return sound ? kToolDone : kToolFailed;
}

}  // namespace trovian
