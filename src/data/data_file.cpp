#include "data/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "data/extras_change.h"
#include "data/file_system.h"
#include "data/inventory_backup.h"

namespace trovian {

InventoryState Inventory;

namespace {

class DataErrorCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "trovian data file"; }
    std::string message(int error) const override {
        switch (static_cast<DataError>(error)) {
            case DataError::NotRegularFile:
                return "not a regular file";
            case DataError::DanglingLink:
                return "a symbolic link to a file that does not exist";
            case DataError::TooManyRecords:
                return "more records than the program can count";
            case DataError::ChangedElsewhere:
                return "changed by another program";
            case DataError::HardLinked:
                return "its hard links would be split";
            case DataError::OwnerNotKept:
                return "its owner and group cannot be kept";
            case DataError::ScratchInUse:
                return "in use by another program";
            case DataError::ScratchNameTaken:
                return "a file of that name that is not a scratch file";
            case DataError::BackupsName:
                return "it has the backup's own name";
            case DataError::BackupNotRegular:
                return "not a regular file, left alone";
            case DataError::BackupOfAnother:
                return "another inventory's backup";
            case DataError::TooLargeToRead:
                return "larger than the largest inventory a command reads";
        }
        return "unknown error";
    }
};

const std::string kDataName(kDataFileName);

off_t RecordOffset(int number) {
    return static_cast<off_t>(number - 1) * InventoryRecord::Size;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

void Remember(const struct stat& status) {
    Inventory.dataDevice = status.st_dev;
    Inventory.dataInode = status.st_ino;
    Inventory.dataLength = status.st_size;
    Inventory.dataModified = status.st_mtim;
    Inventory.dataChanged = status.st_ctim;
}

// Whether status is the open data file as this program last left it.
bool AsLeft(const struct stat& status) {
    return status.st_dev == Inventory.dataDevice && status.st_ino == Inventory.dataInode &&
           status.st_size == Inventory.dataLength &&
           SameTime(status.st_mtim, Inventory.dataModified) &&
           SameTime(status.st_ctim, Inventory.dataChanged);
}

}  // namespace

std::error_code make_error_code(DataError error) {
    static const DataErrorCategory category;
    return {static_cast<int>(error), category};
}

std::string ScratchFileName(int n) {
    if (n == 1) return std::string(kTempFileName);
    const std::size_t dot = kTempFileName.find('.');
    return std::string(kTempFileName.substr(0, dot)) + std::to_string(n) +
           std::string(kTempFileName.substr(dot));
}

void ResetInventoryState() {
    Inventory = InventoryState{};
}

std::error_code OpenDataFile() {
    CloseDataFile();
    UniqueFd fd(Files().Open(kDataName.c_str(), O_RDWR | O_CLOEXEC, 0), CloseFile);
    if (!fd && errno == ENOENT) {
        // Made only where no entry of that name exists: a link that points
        // nowhere is not followed into another directory.
        fd = UniqueFd(Files().Open(kDataName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666),
                      CloseFile);
        if (!fd && errno == EEXIST) {
            // Either the name is such a link, or a file appeared in between.
            fd = UniqueFd(Files().Open(kDataName.c_str(), O_RDWR | O_CLOEXEC, 0), CloseFile);
            if (!fd && errno == ENOENT) return DataError::DanglingLink;
        }
    }
    if (!fd) return LastFileError();
    struct stat status {};
    if (Files().Stat(fd.Get(), status) != 0) return LastFileError();
    if (!S_ISREG(status.st_mode)) return DataError::NotRegularFile;
    // A length that is not a whole number of records rounds to the nearest.
    std::int64_t count =
        (std::int64_t{status.st_size} + InventoryRecord::Size / 2) / InventoryRecord::Size;
    if (count > std::numeric_limits<int>::max()) return DataError::TooManyRecords;
    Inventory.dataFd = std::move(fd);
    Remember(status);
    Inventory.ItemCount = static_cast<int>(count);
    return {};
}

std::error_code OpenInventory() {
    // Another program's rebuild may put a new file in place between the open
    // and the lock: the lock counts only on the file the name still holds.
    constexpr int kAttempts = 3;
    std::error_code error;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if ((error = OpenDataFile())) return error;
        error =
            Inventory.lock.Take(Inventory.dataFd.Get(), Inventory.dataDevice, Inventory.dataInode);
        if (error) {
            CloseDataFile();
            return error;
        }
        if (!(error = CheckDataFileUnchanged())) {
            // Under the lock: what a stop left between two steps of keeping
            // the backup or of an undo is finished or rolled back, then a
            // change across both files that a stop cut short is settled;
            // where the database cannot be written the next open tries
            // again, and the data file is usable meanwhile. Removing a second
            // name of the data file moves its change time.
            FinishInterruptedSteps();
            [[maybe_unused]] std::error_code settled = SettleExtras();
            [[maybe_unused]] std::error_code ignored = RememberDataFile();
            return {};
        }
    }
    CloseDataFile();
    return error;
}

void CloseDataFile() {
    Inventory.dataFd.Reset();
}

std::error_code CheckDataFileUnchanged(struct stat* status) {
    struct stat named {};
    if (Files().StatName(kDataName.c_str(), named) != 0)
        return errno == ENOENT ? make_error_code(DataError::ChangedElsewhere) : LastFileError();
    if (status != nullptr) *status = named;
    if (!AsLeft(named)) return DataError::ChangedElsewhere;
    return {};
}

std::error_code RememberDataFile() {
    // Through its name, so that only the file this program holds is taken.
    struct stat status {};
    if (Files().StatName(kDataName.c_str(), status) != 0) return LastFileError();
    if (status.st_dev != Inventory.dataDevice || status.st_ino != Inventory.dataInode)
        return DataError::ChangedElsewhere;
    Remember(status);
    return {};
}

std::error_code CheckRecordUnchanged(int number, const InventoryRecord& expected) {
    if (number < 1 || number > Inventory.ItemCount) return DataError::ChangedElsewhere;
    InventoryRecord held;
    if (std::error_code error = ReadRecord(RecordFile::Data, number, held)) return error;
    if (held.AllBytes() != expected.AllBytes()) return DataError::ChangedElsewhere;
    return {};
}

std::error_code DeleteDataFile() {
    if (Files().Unlink(kDataName.c_str()) != 0 && errno != ENOENT) return LastFileError();
    return {};
}

DataFilePlace FindDataFilePlace() {
    std::error_code ignored;
    std::string real;
    if (!std::filesystem::is_symlink(kDataName, ignored) ||
        Files().RealPath(kDataName.c_str(), real) != 0)
        return {kDataName, "."};
    return {real, std::filesystem::path(real).parent_path()};
}

std::error_code FlushFolder(const std::string& folder) {
    UniqueFd fd(Files().Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), CloseFile);
    if (!fd) return LastFileError();
    if (Files().Flush(fd.Get()) != 0) return LastFileError();
    return {};
}

bool NamesFile(const std::string& path, dev_t device, ino_t inode) {
    struct stat named {};
    return Files().StatName(path.c_str(), named, false) == 0 && named.st_dev == device &&
           named.st_ino == inode;
}

UniqueFd CreateNewFile(const std::string& path, mode_t mode) {
    return UniqueFd(
        Files().Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode),
        CloseFile);
}

bool EndsWithScratchMarker(int fd, off_t length) {
    const auto size = static_cast<off_t>(kScratchMarker.size());
    if (length < size || (length - size) % InventoryRecord::Size != 0) return false;
    std::string tail(kScratchMarker.size(), '\0');
    if (ReadAll(fd, reinterpret_cast<std::uint8_t*>(tail.data()), tail.size(), length - size))
        return false;
    return tail == kScratchMarker;
}

std::error_code OpenTempFile(const std::string& path, UniqueFd& fd, InventoryLock& lock,
                             struct stat& made) {
    fd.Reset();
    lock.Release();
    struct stat named {};
    if (Files().StatName(path.c_str(), named, false) == 0 && S_ISREG(named.st_mode)) {
        // Only a scratch file is ever removed: a file without its mode or its
        // marker may be another inventory's data file that a link leads to.
        const bool scratchMode = (named.st_mode & 07777 & ~kScratchMode) == 0;
        UniqueFd leftover(
            Files().Open(path.c_str(),
                         (scratchMode ? O_WRONLY : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                         0),
            CloseFile);
        if (!leftover) return scratchMode ? LastFileError() : DataError::ScratchNameTaken;
        // An empty file holds nothing to lose.
        if (!scratchMode && named.st_size != 0 &&
            !EndsWithScratchMarker(leftover.Get(), named.st_size))
            return DataError::ScratchNameTaken;
        // A running program holds its scratch file: not a leftover to remove.
        InventoryLock held;
        if (std::error_code error = held.Take(leftover.Get(), named.st_dev, named.st_ino))
            return error == std::errc::resource_unavailable_try_again
                       ? make_error_code(DataError::ScratchInUse)
                       : error;
        // Removed while locked, and only if the name still holds what was locked.
        if (!NamesFile(path, named.st_dev, named.st_ino)) return DataError::ScratchInUse;
        if (Files().Unlink(path.c_str()) != 0 && errno != ENOENT) return LastFileError();
    } else if (Files().Unlink(path.c_str()) != 0 && errno != ENOENT) {
        // Anything else by that name, a link included, goes unfollowed.
        return LastFileError();
    }
    UniqueFd opened = CreateNewFile(path, kScratchMode);
    if (!opened) return LastFileError();
    if (Files().Stat(opened.Get(), made) != 0) {
        // Made by us a moment ago (O_EXCL), empty, and not yet known by its inode.
        std::error_code error = LastFileError();
        Files().Unlink(path.c_str());
        return error;
    }
    if (std::error_code error = lock.Take(opened.Get(), made.st_dev, made.st_ino)) {
        if (NamesFile(path, made.st_dev, made.st_ino)) Files().Unlink(path.c_str());
        return error;
    }
    fd = std::move(opened);
    return {};
}

void CloseInventory() {
    // Only a file with nothing in it goes: a short one may hold bytes that
    // someone still needs, one that another program changed or moved over
    // ours is not ours to remove, and a link keeps pointing at its target.
    struct stat link {};
    bool empty = Inventory.dataFd && Inventory.dataLength == 0 && !CheckDataFileUnchanged() &&
                 Files().StatName(kDataName.c_str(), link, false) == 0 && !S_ISLNK(link.st_mode);
    // Removed while still locked: no other program takes the name meanwhile.
    if (empty) DeleteDataFile();
    CloseDataFile();
    Inventory.lock.Release();
}

std::error_code ReadRecord(RecordFile, int number, InventoryRecord& record) {
    InventoryRecord::Bytes bytes{};
    if (std::error_code error =
            ReadAll(Inventory.dataFd.Get(), bytes.data(), bytes.size(), RecordOffset(number)))
        return error;
    record = InventoryRecord(bytes);
    return {};
}

std::error_code ReadRecords(RecordFile, int first, std::span<InventoryRecord> records) {
    std::vector<std::uint8_t> bytes(records.size() * InventoryRecord::Size);
    if (std::error_code error =
            ReadAll(Inventory.dataFd.Get(), bytes.data(), bytes.size(), RecordOffset(first)))
        return error;
    std::ranges::copy(WholeRecords(bytes), records.begin());
    return {};
}

std::error_code WriteRecord(RecordFile, int number, const InventoryRecord& record) {
    int fd = Inventory.dataFd.Get();
    struct stat before {};
    if (Files().Stat(fd, before) != 0) return LastFileError();
    // Records written over what another program put there would be lost to
    // both, and ones written to a file it replaced or removed would be lost.
    if (!AsLeft(before)) return DataError::ChangedElsewhere;
    if (std::error_code error = CheckDataFileUnchanged()) return error;
    const InventoryRecord::Bytes& bytes = record.AllBytes();
    off_t offset = RecordOffset(number);
    std::error_code error = WriteAll(fd, bytes.data(), bytes.size(), offset);
    if (!error && Files().Flush(fd) != 0) error = LastFileError();
    if (error && offset + InventoryRecord::Size > before.st_size) {
        // No half record stays behind an append that failed.
        [[maybe_unused]] int ignored = Files().Truncate(fd, before.st_size);
    }
    // The write moved the times, also one that failed: they are ours now.
    // Where they cannot be read, or the file did not get its length back,
    // the next change finds the file changed and reads it anew.
    if (!error)
        Inventory.dataLength = std::max<off_t>(before.st_size, offset + InventoryRecord::Size);
    struct stat after {};
    if (Files().StatName(kDataName.c_str(), after) == 0 && after.st_dev == before.st_dev &&
        after.st_ino == before.st_ino && after.st_size == Inventory.dataLength)
        Remember(after);
    return error;
}

std::error_code AppendRecord(const InventoryRecord& record) {
    std::error_code error = WriteRecord(RecordFile::Data, Inventory.ItemCount + 1, record);
    if (!error) ++Inventory.ItemCount;
    return error;
}

std::string Reason(std::error_code error) {
    return error.message();
}

std::string ReadFailure(std::string_view file, const std::string& path, std::error_code error) {
    struct stat status {};
    if (error != DataError::TooLargeToRead || Files().StatName(path.c_str(), status) != 0)
        return "cannot read " + std::string(file) + ": " + Reason(error);
    return std::string(file) + " is " + std::to_string(status.st_size) +
           " bytes, larger than the largest inventory a command reads (" +
           std::to_string(kLargestFileRead) + " bytes, " + std::to_string(kMostRecordsRead) +
           " records); not read";
}

}  // namespace trovian
