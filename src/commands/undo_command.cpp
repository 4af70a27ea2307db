// trovian undo: the data file and its backup trade places, so the last change
// is taken back, and a second undo makes it again.
#include <filesystem>
#include <map>
#include <ostream>

#include "commands/tool_commands.h"
#include "data/counted.h"
#include "data/data_file.h"
#include "data/exit_status.h"
#include "data/extras_change.h"
#include "data/extras_store.h"
#include "data/inventory_backup.h"
#include "data/money_format.h"
#include "data/opened_inventory.h"
#include "data/read_whole_file.h"
#include "exchange/csv.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

// Differing items listed before the rest is only counted.
constexpr std::size_t kMostListedItems = 10;

std::string ItemLine(const InventoryRecord& record) {
    return Cp437ToUtf8(TrimmedText(record, ItemField::Category) + ", " +
                       TrimmedText(record, ItemField::BrandName) + ", " +
                       TrimmedText(record, ItemField::ItemName)) +
           ", " + FormatCents(ValueCents(record.Value()));
}

// "+ " for each item the undo brings back, "- " for each it takes away;
// an item held twice on one side and once on the other differs once.
std::vector<std::string> DifferingItems(const std::vector<InventoryRecord>& before,
                                        const std::vector<InventoryRecord>& after) {
    std::map<InventoryRecord::Bytes, int> held;
    for (const InventoryRecord& record : before)
        ++held[record.AllBytes()];
    std::vector<std::string> lines;
    for (const InventoryRecord& record : after) {
        if (int& count = held[record.AllBytes()]; count > 0)
            --count;
        else
            lines.push_back("+ " + ItemLine(record));
    }
    for (const InventoryRecord& record : before) {
        if (int& count = held[record.AllBytes()]; count > 0) {
            --count;
            lines.push_back("- " + ItemLine(record));
        }
    }
    return lines;
}

}  // namespace

int UndoCommand(std::ostream& err) {
    // Held until the end: no running program changes either file meanwhile.
    OpenedInventory inventory;
    if (inventory.Failed(err)) return kToolFailed;
    std::vector<std::uint8_t> later;
    if (!ReadDataFileFor(err, later)) return kToolFailed;
    // The last change an edit of the extras alone: taken back in the
    // database, the data file as it is.
    {
        ExtrasStore store;
        std::error_code error = store.Open(false);
        bool undone = false;
        if (!error && store.IsOpen())
            error = store.UndoEdit(InventoryDigest(WholeRecords(later)), undone);
        if (error) {
            err << "trovian: cannot write " << kExtrasFileName << ": " << Reason(error)
                << "; nothing undone\n";
            return kToolFailed;
        }
        if (undone) {
            err << kExtrasFileName
                << ": the last change to the extras is taken back (a second undo makes it "
                   "again)\n";
            return kToolDone;
        }
    }
    const BackupPlaces places = FindBackupPlaces();
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::symlink_status(places.backup, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        err << "trovian: nothing to undo\n";
        return kToolFailed;
    }
    // A link by the backup's name would become the data file.
    if (!error && status.type() != std::filesystem::file_type::regular) {
        err << "trovian: " << kBackupFileName << " is not a regular file; nothing undone\n";
        return kToolFailed;
    }
    std::vector<std::uint8_t> earlier;
    if (!error) error = ReadInventoryFile(places.backup, earlier);
    if (error) {
        err << "trovian: " << ReadFailure(kBackupFileName, places.backup, error)
            << "; nothing undone\n";
        return kToolFailed;
    }
    if (earlier.size() % InventoryRecord::Size != 0) {
        err << "trovian: " << kBackupFileName << " is " << earlier.size()
            << " bytes, not a whole number of records; see trovian check. Nothing undone\n";
        return kToolFailed;
    }
    // The extras of that change come back with its items.
    if (std::error_code error = PrepareExtrasUndo(WholeRecords(later), WholeRecords(earlier))) {
        err << "trovian: cannot write " << kExtrasFileName << ": " << Reason(error)
            << "; nothing undone\n";
        return kToolFailed;
    }

    ExchangeFailure failure = ExchangeWithBackup(places);
    if (std::error_code error = SettleExtras())
        err << "trovian: cannot write " << kExtrasFileName << ": " << Reason(error)
            << "; the next command settles the extras\n";
    if (failure) {
        err << "trovian: " << failure.what << ": " << Reason(failure.error)
            << (failure.exchanged ? "; undone, but it may not be on disk yet\n"
                                  : "; nothing undone\n");
        return kToolFailed;
    }
    const std::vector<InventoryRecord> before = WholeRecords(later);
    const std::vector<InventoryRecord> after = WholeRecords(earlier);
    err << kDataFileName << ": " << Counted(before.size(), "item") << " before the undo, "
        << Counted(after.size(), "item") << " after\n";
    const std::vector<std::string> lines = DifferingItems(before, after);
    for (std::size_t n = 0; n < lines.size() && n < kMostListedItems; ++n)
        err << lines[n] << '\n';
    if (lines.size() > kMostListedItems)
        err << "and " << lines.size() - kMostListedItems << " more\n";
    return kToolDone;
}

}  // namespace trovian
