// The data file "Trovian.Dat" and the scratch file "Temp.Dat": records of
// 190 bytes back to back, addressed by number from 1. Every write goes to
// the disk before the caller goes on.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "data/inventory_lock.h"
#include "data/inventory_record.h"
#include "platform/unique_fd.h"

namespace trovian {

inline constexpr std::string_view kDataFileName = "Trovian.Dat";
inline constexpr std::string_view kTempFileName = "Temp.Dat";
// Where "Temp.Dat" is the data file itself (reached by a link) or a file
// that is not ours to remove, the scratch file is "Temp2.Dat", then
// "Temp3.Dat" and so on up to this one.
inline constexpr int kScratchNames = 9;
// Scratch name n, from 1: "Temp.Dat", then "Temp2.Dat" and so on.
std::string ScratchFileName(int n);
// A scratch file's mode until it is put in place: no data file in use has
// it (the program could not read one), so a leftover is told by it.
inline constexpr mode_t kScratchMode = S_IWUSR;
// And, where the file system keeps no modes (exFAT, FAT), by these bytes
// after its records (written with them, cut off just before the file takes
// the data file's place):
// shorter than half a record, so that a reader that rounds the length
// never counts them.
inline constexpr std::string_view kScratchMarker = "\n-- unfinished Trovian scratch file --\n";
static_assert(kScratchMarker.size() < InventoryRecord::Size / 2);

// The most items the program lets the file hold.
inline constexpr int kMaxItems = 999;
// Its digits: room enough on screen for any count or place in a list.
inline constexpr int kMaxItemDigits = [] {
    int digits = 0;
    for (int n = kMaxItems; n > 0; n /= 10)
        ++digits;
    return digits;
}();

// The largest inventory file a command reads, in records: a thousand times
// what the program lets a file grow to, so any file made elsewhere that is
// a list of items fits; a longer one (a sparse file of gigabytes, say) is
// refused unread instead of filling the memory.
inline constexpr std::int64_t kMostRecordsRead = 1000 * std::int64_t{kMaxItems};
inline constexpr std::int64_t kLargestFileRead = kMostRecordsRead * InventoryRecord::Size;

enum class RecordFile { Data = 1 };

// What can be wrong with the data file besides a failed call.
enum class DataError {
    NotRegularFile = 1,
    // A symbolic link whose target does not exist: nothing is made there.
    DanglingLink,
    // More records than ItemCount can hold.
    TooManyRecords,
    // The name no longer holds the file this program opened, or the file is
    // not as long as this program left it.
    ChangedElsewhere,
    // A replacement by rename would leave the other names with the old file.
    HardLinked,
    // The new file could not be given the old one's owner and group.
    OwnerNotKept,
    ScratchInUse,      // the scratch file's name holds a file another program holds
    ScratchNameTaken,  // and a file that is not a scratch file, say another inventory
    // The data file is really named as its backup or the backup's scratch file.
    BackupsName,
    // Something other than a file (a folder, a device) has the backup's name.
    BackupNotRegular,
    // The backup was kept for another data file in the same folder.
    BackupOfAnother,
    // Longer than kLargestFileRead: not read.
    TooLargeToRead,
};
std::error_code make_error_code(DataError error);

struct InventoryState {
    // Records in the data file, from its length.
    int ItemCount = 0;
    // The data file's length as this program last saw or made it.
    off_t dataLength = 0;
    UniqueFd dataFd;
    // The open data file's device and inode.
    dev_t dataDevice = 0;
    ino_t dataInode = 0;
    // Its modification and change times as this program last saw or made
    // them: a rewrite in place of the same length moves them.
    timespec dataModified{};
    timespec dataChanged{};
    InventoryLock lock;
};

extern InventoryState Inventory;

// Closes whatever is open, lets the lock go and starts afresh, as at start-up.
void ResetInventoryState();

// Opens the data file and sets ItemCount. The file is created empty only
// where no entry of its name exists.
std::error_code OpenDataFile();
// Opens the data file and locks it, so that only one program uses it at a
// time (resource_unavailable_try_again while another holds it). Opening it
// again keeps the lock, or moves it to the file the name now holds.
std::error_code OpenInventory();
void CloseDataFile();
// Removes the data file; used when the inventory is empty.
std::error_code DeleteDataFile();
// Closes the files at the end of a run and lets the lock go. A data file of
// length 0 is removed where the name is its own, not a link to it.
void CloseInventory();

// Compares the open data file with what its name holds now: device, inode,
// length, modification and change times. ChangedElsewhere on any
// difference; status gets what the name holds.
std::error_code CheckDataFileUnchanged(struct stat* status = nullptr);
// Takes the open data file's status as this program's own last look at it,
// after a change it made.
std::error_code RememberDataFile();
// ChangedElsewhere unless record number holds exactly expected: the bytes
// a change or a deletion relies on, as the screen showed them.
std::error_code CheckRecordUnchanged(int number, const InventoryRecord& expected);

// Where the data file really is: the bare name, unless it is reached through
// a symbolic link; then the link's target and the folder that holds it, so
// files kept beside it stay beside the inventory.
struct DataFilePlace {
    std::string file;
    std::string folder;
};
DataFilePlace FindDataFilePlace();
// Makes a rename in folder durable.
std::error_code FlushFolder(const std::string& folder);

// Makes a new file at path, for reading and writing, where no entry of the
// name is left: never through a link, never over another file.
UniqueFd CreateNewFile(const std::string& path, mode_t mode);
// Opens a fresh, empty scratch file at path, locked from the start, with
// its status in made. A leftover by that name is removed only when it is
// ours (the scratch mode, the marker after whole records, or nothing in it)
// and no program holds it; any other file is left alone (ScratchNameTaken,
// ScratchInUse).
std::error_code OpenTempFile(const std::string& path, UniqueFd& fd, InventoryLock& lock,
                             struct stat& made);
// Whether the open file ends with the scratch marker after whole records.
bool EndsWithScratchMarker(int fd, off_t length);
// Whether path still names the file with this device and inode, its link not followed.
bool NamesFile(const std::string& path, dev_t device, ino_t inode);

// A record that the file holds only in part reads as the bytes present and
// zero bytes after them.
std::error_code ReadRecord(RecordFile file, int number, InventoryRecord& record);
// The records from number first on, as many as records holds, in one read.
std::error_code ReadRecords(RecordFile file, int first, std::span<InventoryRecord> records);
// Writes record number (number ItemCount + 1 appends) and flushes it to disk.
// A failed write leaves the file as long as it was. A data file that another
// program has changed or replaced (CheckDataFileUnchanged) is not written.
std::error_code WriteRecord(RecordFile file, int number, const InventoryRecord& record);

// Writes the record after the last and counts it; on failure nothing is
// counted and the file keeps its length.
std::error_code AppendRecord(const InventoryRecord& record);

// The reason for a failure, as a sentence fragment.
std::string Reason(std::error_code error);
// Why file (at path) cannot be read, for a command's message: the reason,
// and for a file too large to read its size beside the largest read.
std::string ReadFailure(std::string_view file, const std::string& path, std::error_code error);

}  // namespace trovian

template <>
struct std::is_error_code_enum<trovian::DataError> : std::true_type {};
