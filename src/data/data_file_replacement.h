// A new data file written beside the old one and put in its place in one
// step: a fresh scratch file with the old file's mode, owner and group,
// written unflushed, flushed once, renamed over the data file, then the
// folder flushed. A program stopped at any moment leaves the old file or the
// new one whole. The rebuild after a deletion and an import both go this way.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "data/inventory_lock.h"
#include "platform/unique_fd.h"

namespace trovian {

struct RebuildFailure {
    std::error_code error;  // none when the rebuild went through
    std::string what;       // the step and its file, as "cannot write Temp.Dat"
    // The rebuilt file had already taken the data file's place: the item is
    // gone, only the folder's flush failed.
    bool replaced = false;
    // Replaced, and only the extras of the change wait in the database,
    // settled by the next program or command that opens the inventory.
    bool extrasWaiting = false;

    explicit operator bool() const { return static_cast<bool>(error); }
};

class DataFileReplacement {
  public:
    DataFileReplacement() = default;
    DataFileReplacement(const DataFileReplacement&) = delete;
    DataFileReplacement& operator=(const DataFileReplacement&) = delete;
    // A scratch file not put in place is removed, whatever way the caller
    // leaves (a failure, a signal's stop request).
    ~DataFileReplacement();

    // Checks that the open data file is still what its name holds, with no
    // other name but the backup's, then opens a fresh scratch file beside it (where a link to
    // it leads) with its mode, owner and group.
    RebuildFailure Begin();
    // Bytes into the scratch file at offset, unflushed.
    RebuildFailure Write(std::span<const std::uint8_t> bytes, off_t offset);
    // Flushes the scratch file, checks the data file again, links it as the
    // backup, locks the new file and renames it over the data file, then
    // flushes the folder. The
    // new file is then the open data file, with ItemCount its records.
    RebuildFailure Commit();

  private:
    std::string data_;    // the data file where it really is
    std::string temp_;    // the scratch file beside it
    std::string folder_;  // the folder that holds both
    UniqueFd scratch_;
    InventoryLock scratchLock_;  // from the moment the scratch file is made
    dev_t scratchDevice_ = 0;
    ino_t scratchInode_ = 0;
    off_t length_ = 0;        // of what was written
    mode_t mode_ = 0;         // the data file's, for the new file once it is whole
    int removedOnStop_ = -1;  // the scratch file's place among those a signal removes
};

}  // namespace trovian
