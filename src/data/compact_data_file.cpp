#include "data/compact_data_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "data/data_file.h"
#include "data/file_system.h"
#include "data/inventory_backup.h"

namespace trovian {
namespace {

bool IsMarked(const InventoryRecord& record) {
    const InventoryRecord::Bytes& bytes = record.AllBytes();
    return std::equal(kDeletionMarker.begin(), kDeletionMarker.end(), bytes.begin());
}

// Where the rebuild works: the bare names, unless the data file is reached
// through a link; then the file it points to is rebuilt where it is, with
// the scratch file beside it, so the link goes on pointing at the inventory.
struct RebuildPlaces {
    std::string data = std::string(kDataFileName);
    std::string temp = std::string(kTempFileName);
    std::string folder = ".";
};

RebuildPlaces FindRebuildPlaces() {
    RebuildPlaces places;
    std::error_code error;
    std::string real;
    if (!std::filesystem::is_symlink(places.data, error) ||
        Files().RealPath(places.data.c_str(), real) != 0)
        return places;
    std::filesystem::path folder = std::filesystem::path(real).parent_path();
    return {real, folder / kTempFileName, folder};
}

const std::string kNoBackup = "cannot keep " + std::string(kBackupFileName);

// A failure before the rename: the scratch file goes, the data file stays.
RebuildFailure Abandon(const RebuildPlaces& places, std::error_code error, std::string what) {
    CloseTempFile();
    Files().Unlink(places.temp.c_str());
    return RebuildFailure{error, std::move(what)};
}

// The new file takes the permissions of the one it replaces, so an
// inventory kept private stays private. fd is the old file, or -1.
std::error_code KeepPermissions(int fd) {
    struct stat status {};
    if (fd < 0) return {};
    if (Files().Stat(fd, status) != 0 ||
        Files().ChangeMode(Inventory.tempFd, status.st_mode & 07777) != 0)
        return LastFileError();
    return {};
}

}  // namespace

RebuildFailure CompactDataFile(int deletedRecord, const std::function<void()>& betweenRecords) {
    const std::string tempName(kTempFileName);
    const std::string dataName(kDataFileName);
    const RebuildPlaces places = FindRebuildPlaces();
    if (std::error_code error = OpenTempFile(places.temp))
        return Abandon(places, error, "cannot create " + tempName);
    if (std::error_code error = KeepPermissions(Inventory.dataFd))
        return Abandon(places, error, "cannot create " + tempName);

    // The data file is only read: a program stopped now leaves it whole.
    int kept = 0;
    for (int number = 1; number <= Inventory.ItemCount; ++number) {
        if (betweenRecords) betweenRecords();
        InventoryRecord record;
        if (std::error_code error = ReadRecord(RecordFile::Data, number, record))
            return Abandon(places, error, "cannot read " + dataName);
        if (number == deletedRecord || IsMarked(record)) continue;
        // The scratch file is flushed once, before the rename, not after each record.
        const InventoryRecord::Bytes& bytes = record.AllBytes();
        off_t offset = static_cast<off_t>(kept) * InventoryRecord::Size;
        if (std::error_code error = WriteAll(Inventory.tempFd, bytes.data(), bytes.size(), offset))
            return Abandon(places, error, "cannot write " + tempName);
        ++kept;
    }
    if (Files().Flush(Inventory.tempFd) != 0)
        return Abandon(places, LastFileError(), "cannot flush " + tempName);
    // The old file is kept as the backup once the new one is on disk.
    PendingBackup backup;
    if (std::error_code error = backup.KeepByLink()) return Abandon(places, error, kNoBackup);
    if (Files().Rename(places.temp.c_str(), places.data.c_str()) != 0) {
        std::error_code error = LastFileError();
        backup.Settle(false);
        return Abandon(places, error, "cannot rename " + tempName);
    }
    backup.Settle(true);

    // The scratch file's descriptor is now the data file's.
    CloseDataFile();
    Inventory.dataFd = Inventory.tempFd;
    Inventory.tempFd = -1;
    Inventory.ItemCount = kept;
    Inventory.dataLength = static_cast<off_t>(kept) * InventoryRecord::Size;
    if (std::error_code error = FlushFolder(places.folder))
        return RebuildFailure{error, "cannot flush the folder", true};
    return {};
}

RebuildFailure ReplaceDataFile(const std::vector<std::uint8_t>& bytes) {
    const std::string tempName(kTempFileName);
    const RebuildPlaces places = FindRebuildPlaces();
    if (std::error_code error = OpenTempFile(places.temp))
        return Abandon(places, error, "cannot write " + tempName);
    int old = Files().Open(places.data.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (old < 0 && errno != ENOENT)
        return Abandon(places, LastFileError(), "cannot read " + std::string(kDataFileName));
    std::error_code kept = KeepPermissions(old);
    if (old >= 0) Files().Close(old);
    if (kept) return Abandon(places, kept, "cannot write " + tempName);
    if (std::error_code error = WriteAll(Inventory.tempFd, bytes.data(), bytes.size(), 0))
        return Abandon(places, error, "cannot write " + tempName);
    if (Files().Flush(Inventory.tempFd) != 0)
        return Abandon(places, LastFileError(), "cannot write " + tempName);
    CloseTempFile();
    PendingBackup backup;
    if (std::error_code error = backup.KeepByLink()) return Abandon(places, error, kNoBackup);
    if (Files().Rename(places.temp.c_str(), places.data.c_str()) != 0) {
        std::error_code error = LastFileError();
        backup.Settle(false);
        return Abandon(places, error,
                       "cannot rename " + tempName + " to " + std::string(kDataFileName));
    }
    backup.Settle(true);
    if (std::error_code error = FlushFolder(places.folder))
        return RebuildFailure{error, "cannot flush the folder", true};
    return {};
}

}  // namespace trovian
