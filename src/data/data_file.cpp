#include "data/data_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "data/file_system.h"

namespace trovian {

InventoryState Inventory;

namespace {

std::error_code LastError() {
    return std::error_code(errno, std::generic_category());
}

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
            return LastError();
        }
        if (got == 0) break;  // the rest stays zero
        have += static_cast<std::size_t>(got);
    }
    return {};
}

std::error_code WriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
    while (size > 0) {
        ssize_t written = Files().Write(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += written;
    }
    return {};
}

}  // namespace

void ResetInventoryState() {
    Close(Inventory.dataFd);
    Close(Inventory.tempFd);
    int lockFd = Inventory.lockFd;
    Inventory = InventoryState{};
    Inventory.lockFd = lockFd;
}

std::error_code LockInventory() {
    if (Inventory.lockFd >= 0) return {};
    int fd = Files().Open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return LastError();
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::error_code error = LastError();
        Files().Close(fd);
        return error;
    }
    Inventory.lockFd = fd;
    return {};
}

std::error_code OpenDataFile() {
    Close(Inventory.dataFd);
    int fd = Files().Open(std::string(kDataFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return LastError();
    struct stat status {};
    if (Files().Stat(fd, status) != 0) {
        std::error_code error = LastError();
        Files().Close(fd);
        return error;
    }
    if (!S_ISREG(status.st_mode)) {
        Files().Close(fd);
        return std::make_error_code(std::errc::invalid_argument);
    }
    Inventory.dataFd = fd;
    // A length that is not a whole number of records rounds to the nearest.
    Inventory.ItemCount =
        static_cast<int>((status.st_size + InventoryRecord::Size / 2) / InventoryRecord::Size);
    return {};
}

void CloseDataFile() {
    Close(Inventory.dataFd);
}

std::error_code DeleteDataFile() {
    if (Files().Unlink(std::string(kDataFileName).c_str()) != 0 && errno != ENOENT)
        return LastError();
    return {};
}

std::error_code OpenTempFile() {
    Close(Inventory.tempFd);
    std::string name(kTempFileName);
    // A leftover is removed, and a link by that name is never followed.
    if (Files().Unlink(name.c_str()) != 0 && errno != ENOENT) return LastError();
    int fd = Files().Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return LastError();
    Inventory.tempFd = fd;
    return {};
}

void CloseTempFile() {
    Close(Inventory.tempFd);
}

void CloseInventory() {
    CloseDataFile();
    CloseTempFile();
    if (Inventory.ItemCount == 0) DeleteDataFile();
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
    if (Files().Stat(fd, before) != 0) return LastError();
    const InventoryRecord::Bytes& bytes = record.AllBytes();
    off_t offset = RecordOffset(number);
    std::error_code error = WriteAll(fd, bytes.data(), bytes.size(), offset);
    if (!error && Files().Flush(fd) != 0) error = LastError();
    if (error && offset + InventoryRecord::Size > before.st_size) {
        // No half record stays behind an append that failed.
        [[maybe_unused]] int ignored = Files().Truncate(fd, before.st_size);
    }
    return error;
}

std::error_code AppendRecord(const InventoryRecord& record) {
    std::error_code error = WriteRecord(RecordFile::Data, Inventory.ItemCount + 1, record);
    if (!error) ++Inventory.ItemCount;
    return error;
}

std::string Reason(std::error_code error) {
    if (error == std::errc::invalid_argument) return "not a regular file";
    return std::strerror(error.value());
}

}  // namespace trovian
