#include "data/data_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "data/file_system.h"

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
        }
        return "unknown error";
    }
};

const std::string kDataName(kDataFileName);

int& Descriptor(RecordFile file) {
    return file == RecordFile::Data ? Inventory.dataFd : Inventory.tempFd;
}

void Close(int& fd) {
    if (fd >= 0) Files().Close(fd);
    fd = -1;
}

off_t RecordOffset(int number) {
    return static_cast<off_t>(number - 1) * InventoryRecord::Size;
}

// Reads size bytes at offset; what the file does not hold stays as it was.
std::error_code ReadAll(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
    std::size_t have = 0;
    while (have < size) {
        ssize_t got = Files().Read(fd, data + have, size - have, offset + static_cast<off_t>(have));
        if (got < 0) {
            if (errno == EINTR) continue;
            return LastFileError();
        }
        if (got == 0) break;  // the rest stays zero
        have += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace

std::error_code make_error_code(DataError error) {
    static const DataErrorCategory category;
    return {static_cast<int>(error), category};
}

void ResetInventoryState() {
    Close(Inventory.dataFd);
    Close(Inventory.tempFd);
    int lockFd = Inventory.lockFd;
    Inventory = InventoryState{};
    Inventory.lockFd = lockFd;
}

std::error_code LockInventory() {
    if (Inventory.lockFd >= 0) return {};
    // Without a data file yet, it will be made here.
    std::string directory = ".";
    std::string real;
    if (Files().RealPath(kDataName.c_str(), real) == 0)
        directory = std::filesystem::path(real).parent_path();
    int fd = Files().Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return LastFileError();
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::error_code error = LastFileError();
        Files().Close(fd);
        return error;
    }
    Inventory.lockFd = fd;
    return {};
}

void UnlockInventory() {
    Close(Inventory.lockFd);
}

std::error_code OpenDataFile() {
    Close(Inventory.dataFd);
    int fd = Files().Open(kDataName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0 && errno == ENOENT) {
        // Made only where no entry of that name exists: a link that points
        // nowhere is not followed into another directory.
        fd = Files().Open(kDataName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            // Either the name is such a link, or a file appeared in between.
            fd = Files().Open(kDataName.c_str(), O_RDWR | O_CLOEXEC, 0);
            if (fd < 0 && errno == ENOENT) return DataError::DanglingLink;
        }
    }
    if (fd < 0) return LastFileError();
    struct stat status {};
    std::error_code error;
    if (Files().Stat(fd, status) != 0) {
        error = LastFileError();
    } else if (!S_ISREG(status.st_mode)) {
        error = DataError::NotRegularFile;
    }
    // A length that is not a whole number of records rounds to the nearest.
    std::int64_t count =
        (std::int64_t{status.st_size} + InventoryRecord::Size / 2) / InventoryRecord::Size;
    if (!error && count > std::numeric_limits<int>::max()) error = DataError::TooManyRecords;
    if (error) {
        Files().Close(fd);
        return error;
    }
    Inventory.dataFd = fd;
    Inventory.dataLength = status.st_size;
    Inventory.ItemCount = static_cast<int>(count);
    return {};
}

void CloseDataFile() {
    Close(Inventory.dataFd);
}

std::error_code DeleteDataFile() {
    if (Files().Unlink(kDataName.c_str()) != 0 && errno != ENOENT) return LastFileError();
    return {};
}

std::error_code OpenTempFile(const std::string& name) {
    Close(Inventory.tempFd);
    // A leftover is removed, and a link by that name is never followed.
    if (Files().Unlink(name.c_str()) != 0 && errno != ENOENT) return LastFileError();
    int fd = Files().Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return LastFileError();
    Inventory.tempFd = fd;
    return {};
}

void CloseTempFile() {
    Close(Inventory.tempFd);
}

void CloseInventory() {
    // Only a file with nothing in it goes: a short one may hold bytes that
    // someone still needs, and one that another program moved over ours
    // (ours then has no name left) is not ours to remove.
    struct stat status {};
    bool empty = Inventory.dataFd >= 0 && Files().Stat(Inventory.dataFd, status) == 0 &&
                 status.st_size == 0 && status.st_nlink > 0;
    CloseDataFile();
    CloseTempFile();
    if (empty) DeleteDataFile();
}

std::error_code ReadRecord(RecordFile file, int number, InventoryRecord& record) {
    InventoryRecord::Bytes bytes{};
    if (std::error_code error =
            ReadAll(Descriptor(file), bytes.data(), bytes.size(), RecordOffset(number)))
        return error;
    record = InventoryRecord(bytes);
    return {};
}

std::error_code ReadRecords(RecordFile file, int first, std::span<InventoryRecord> records) {
    std::vector<std::uint8_t> bytes(records.size() * InventoryRecord::Size);
    if (std::error_code error =
            ReadAll(Descriptor(file), bytes.data(), bytes.size(), RecordOffset(first)))
        return error;
    for (std::size_t i = 0; i < records.size(); ++i) {
        InventoryRecord::Bytes one;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * one.size()), one.size(),
                    one.begin());
        records[i] = InventoryRecord(one);
    }
    return {};
}

std::error_code WriteRecord(RecordFile file, int number, const InventoryRecord& record) {
    int fd = Descriptor(file);
    struct stat before {};
    if (Files().Stat(fd, before) != 0) return LastFileError();
    // Records written over what another program put there would be lost to both.
    if (file == RecordFile::Data && before.st_size != Inventory.dataLength)
        return DataError::ChangedElsewhere;
    const InventoryRecord::Bytes& bytes = record.AllBytes();
    off_t offset = RecordOffset(number);
    std::error_code error = WriteAll(fd, bytes.data(), bytes.size(), offset);
    if (!error && Files().Flush(fd) != 0) error = LastFileError();
    if (error && offset + InventoryRecord::Size > before.st_size) {
        // No half record stays behind an append that failed.
        [[maybe_unused]] int ignored = Files().Truncate(fd, before.st_size);
    }
    if (!error && file == RecordFile::Data)
        Inventory.dataLength = std::max<off_t>(before.st_size, offset + InventoryRecord::Size);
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

}  // namespace trovian
