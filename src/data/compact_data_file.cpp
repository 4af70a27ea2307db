#include "data/compact_data_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "data/data_file.h"
#include "data/file_system.h"

namespace trovian {
namespace {

std::error_code LastError() {
    return std::error_code(errno, std::generic_category());
}

bool IsMarked(const InventoryRecord& record) {
    const InventoryRecord::Bytes& bytes = record.AllBytes();
    return std::equal(kDeletionMarker.begin(), kDeletionMarker.end(), bytes.begin());
}

// The scratch file is flushed once, before the rename, not after each record.
std::error_code WriteUnflushed(int fd, int number, const InventoryRecord& record) {
    const InventoryRecord::Bytes& bytes = record.AllBytes();
    std::size_t done = 0;
    off_t offset = static_cast<off_t>(number - 1) * InventoryRecord::Size;
    while (done < bytes.size()) {
        ssize_t written = Files().Write(fd, bytes.data() + done, bytes.size() - done,
                                        offset + static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        done += static_cast<std::size_t>(written);
    }
    return {};
}

// A failure before the rename: the scratch file goes, the data file stays.
RebuildFailure Abandon(std::error_code error, std::string what) {
    CloseTempFile();
    Files().Unlink(std::string(kTempFileName).c_str());
    return RebuildFailure{error, std::move(what)};
}

// Makes the rename itself durable.
std::error_code FlushFolder() {
    int fd = Files().Open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return LastError();
    std::error_code error;
    if (Files().Flush(fd) != 0) error = LastError();
    Files().Close(fd);
    return error;
}

}  // namespace

RebuildFailure CompactDataFile(int deletedRecord, const std::function<void()>& betweenRecords) {
    const std::string tempName(kTempFileName);
    const std::string dataName(kDataFileName);
    if (std::error_code error = OpenTempFile()) return Abandon(error, "cannot create " + tempName);

    // The data file is only read: a program stopped now leaves it whole.
    int kept = 0;
    for (int number = 1; number <= Inventory.ItemCount; ++number) {
        if (betweenRecords) betweenRecords();
        InventoryRecord record;
        if (std::error_code error = ReadRecord(RecordFile::Data, number, record))
            return Abandon(error, "cannot read " + dataName);
        if (number == deletedRecord || IsMarked(record)) continue;
        if (std::error_code error = WriteUnflushed(Inventory.tempFd, ++kept, record))
            return Abandon(error, "cannot write " + tempName);
    }
    if (Files().Flush(Inventory.tempFd) != 0)
        return Abandon(LastError(), "cannot flush " + tempName);
    if (Files().Rename(tempName.c_str(), dataName.c_str()) != 0)
        return Abandon(LastError(), "cannot rename " + tempName);

    // The scratch file's descriptor is now the data file's.
    CloseDataFile();
    Inventory.dataFd = Inventory.tempFd;
    Inventory.tempFd = -1;
    Inventory.ItemCount = kept;
    if (std::error_code error = FlushFolder())
        return RebuildFailure{error, "cannot flush the folder", true};
    return {};
}

}  // namespace trovian
