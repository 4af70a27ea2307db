// A change made in place in the data file (an added record, a changed one):
// the outside change looked for first, the backup kept, the record written
// and flushed, the backup settled. The add form and the change of a field
// both save this one way.
#pragma once

#include <functional>
#include <system_error>

#include "data/inventory_record.h"

namespace trovian {

struct SavedRecord {
    std::error_code error;       // none when the record is on disk
    bool noBackup = false;       // the backup could not be kept: nothing written
    bool noExtras = false;       // the extras could not be made ready: nothing written
    std::error_code backupLost;  // written, but the folder takes no backup: why
};

// Writes record number (ItemCount + 1 appends it and counts it). Nothing is
// written to a data file another program changed, nor over a record that
// no longer holds shown, the bytes the screen showed (when given). Where
// the folder cannot take a backup at all (write-protected while the file is
// not), the record is written without one and backupLost says why. A
// record whose write failed is put back to shown. prepareExtras, when
// given, makes the extras ready for the change once the file has been
// found unchanged and before anything is written.
SavedRecord SaveRecord(int number, const InventoryRecord& record,
                       const InventoryRecord* shown = nullptr,
                       const std::function<std::error_code()>& prepareExtras = {});

}  // namespace trovian
