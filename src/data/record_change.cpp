#include "data/record_change.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "data/data_file.h"
#include "data/inventory_backup.h"

namespace trovian {
namespace {

// A folder this user cannot write to takes no backup, however it is tried.
bool FolderRefusesFiles(std::error_code kept) {
    if (kept != std::errc::permission_denied && kept != std::errc::operation_not_permitted)
        return false;
    return ::faccessat(AT_FDCWD, FindBackupPlaces().folder.c_str(), W_OK, AT_EACCESS) != 0 &&
           errno == EACCES;
}

}  // namespace

SavedRecord SaveRecord(int number, const InventoryRecord& record, const InventoryRecord* shown,
                       const std::function<std::error_code()>& prepareExtras) {
    if (std::error_code error = CheckDataFileUnchanged()) return {error, false, false, {}};
    if (shown != nullptr) {
        if (std::error_code error = CheckRecordUnchanged(number, *shown))
            return {error, false, false, {}};
    }
    if (prepareExtras) {
        if (std::error_code error = prepareExtras()) return {error, false, true, {}};
    }
    SavedRecord saved;
    PendingBackup backup;
    if (std::error_code kept = backup.KeepByCopy(Inventory.dataFd.Get())) {
        if (!FolderRefusesFiles(kept)) return {kept, true, false, {}};
        saved.backupLost = kept;
    }
    if (number == Inventory.ItemCount + 1)
        saved.error = AppendRecord(record);
    else
        saved.error = WriteRecord(RecordFile::Data, number, record);
    // A record written but not flushed goes back to what was shown; one
    // refused was not written at all.
    if (saved.error && saved.error != DataError::ChangedElsewhere && shown != nullptr) {
        [[maybe_unused]] std::error_code ignored = WriteRecord(RecordFile::Data, number, *shown);
    }
    backup.Settle(!saved.error);
    return saved;
}

}  // namespace trovian
