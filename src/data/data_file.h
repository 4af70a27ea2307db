// The data file "Trovian.Dat" and the scratch file "Temp.Dat": records of
// 190 bytes back to back, addressed by number from 1. Every write goes to
// the disk before the caller goes on.
#pragma once

#include <sys/types.h>

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "data/inventory_record.h"

namespace trovian {

inline constexpr std::string_view kDataFileName = "Trovian.Dat";
inline constexpr std::string_view kTempFileName = "Temp.Dat";

// The most items the program lets the file hold.
inline constexpr int kMaxItems = 999;
// Its digits: room enough on screen for any count or place in a list.
inline constexpr int kMaxItemDigits = [] {
    int digits = 0;
    for (int n = kMaxItems; n > 0; n /= 10)
        ++digits;
    return digits;
}();

enum class RecordFile { Data = 1, Temp = 3 };

// What can be wrong with the data file besides a failed call.
enum class DataError {
    NotRegularFile = 1,
    // A symbolic link whose target does not exist: nothing is made there.
    DanglingLink,
    // More records than ItemCount can hold.
    TooManyRecords,
    // The file is not as long as this program left it.
    ChangedElsewhere,
};
std::error_code make_error_code(DataError error);

struct InventoryState {
    // Records in the data file, from its length.
    int ItemCount = 0;
    // The data file's length as this program last saw or made it.
    off_t dataLength = 0;
    int dataFd = -1;
    int tempFd = -1;
    int lockFd = -1;

    // The category picker's highlighted name, 1-14; 0 before its first use.
    int PickerSelection = 0;
    // The add form's last stored text of each field (the typed ones only).
    std::array<std::string, ItemFieldTable.size()> RememberedTexts;
};

extern InventoryState Inventory;

// Closes whatever is open and starts afresh, as at start-up.
void ResetInventoryState();

// Only one program may use an inventory at a time. The lock is on the
// directory that holds the data file (a link to it resolved), so it holds
// across the rebuild's rename and any two paths to one file exclude each other.
std::error_code LockInventory();
// Lets the lock go, so another program may take the inventory.
void UnlockInventory();

// Opens the data file and sets ItemCount. The file is created empty only
// where no entry of its name exists.
std::error_code OpenDataFile();
void CloseDataFile();
// Removes the data file; used when the inventory is empty.
std::error_code DeleteDataFile();
// Closes the files at the end of a run; a data file of length 0 is removed.
void CloseInventory();

// Opens a fresh, empty scratch file.
std::error_code OpenTempFile(const std::string& path = std::string(kTempFileName));
void CloseTempFile();

// A record that the file holds only in part reads as the bytes present and
// zero bytes after them.
std::error_code ReadRecord(RecordFile file, int number, InventoryRecord& record);
// The records from number first on, as many as records holds, in one read.
std::error_code ReadRecords(RecordFile file, int first, std::span<InventoryRecord> records);
// Writes record number (number ItemCount + 1 appends) and flushes it to disk.
// A failed write leaves the file as long as it was. A data file whose length
// another program has changed is not written.
std::error_code WriteRecord(RecordFile file, int number, const InventoryRecord& record);

// Writes the record after the last and counts it; on failure nothing is
// counted and the file keeps its length.
std::error_code AppendRecord(const InventoryRecord& record);

// The reason for a failure, as a sentence fragment.
std::string Reason(std::error_code error);

}  // namespace trovian

template <>
struct std::is_error_code_enum<trovian::DataError> : std::true_type {};
