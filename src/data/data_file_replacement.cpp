#include "data/data_file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "data/data_file.h"
#include "data/file_system.h"

namespace trovian {
namespace {

const std::string kDataName(kDataFileName);

// Makes the rename itself durable.
std::error_code FlushFolder(const std::string& folder) {
    UniqueFd fd(Files().Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0), CloseFile);
    if (!fd) return LastFileError();
    if (Files().Flush(fd.Get()) != 0) return LastFileError();
    return {};
}

// A rename over a file of several names would leave the others with the old items.
std::error_code CheckReplaceable() {
    struct stat named {};
    if (std::error_code error = CheckDataFileUnchanged(&named)) return error;
    if (named.st_nlink > 1) return DataError::HardLinked;
    return {};
}

}  // namespace

DataFileReplacement::~DataFileReplacement() {
    if (!scratch_) return;
    scratch_.Reset();
    Files().Unlink(temp_.c_str());
}

RebuildFailure DataFileReplacement::Begin() {
    if (std::error_code error = CheckReplaceable()) return {error, kDataName};
    // The bare names, unless the data file is reached through a link; then
    // the file it points to is rebuilt where it is, so the link goes on
    // pointing at the inventory.
    std::error_code ignored;
    std::string real;
    const bool linked = std::filesystem::is_symlink(kDataName, ignored) &&
                        Files().RealPath(kDataName.c_str(), real) == 0;
    data_ = linked ? real : kDataName;
    folder_ = linked ? std::filesystem::path(real).parent_path() : std::filesystem::path(".");
    const bool dataIsTempName = std::filesystem::path(data_).filename() == kTempFileName;
    temp_ = (std::filesystem::path(folder_) / (dataIsTempName ? kSpareTempFileName : kTempFileName))
                .lexically_normal();
    const std::string what = "cannot create " + std::filesystem::path(temp_).filename().string();

    if (std::error_code error = OpenTempFile(temp_, scratch_)) return {error, what};
    // An inventory kept private stays private, a shared one shared: the new
    // file takes the old one's owner and group, then its permissions (a
    // change of owner clears the set-id bits).
    struct stat old {};
    struct stat made {};
    if (Files().Stat(Inventory.dataFd.Get(), old) != 0 || Files().Stat(scratch_.Get(), made) != 0)
        return {LastFileError(), what};
    scratchDevice_ = made.st_dev;
    scratchInode_ = made.st_ino;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        Files().ChangeOwner(scratch_.Get(), old.st_uid, old.st_gid) != 0) {
        if (errno == EPERM) return {DataError::OwnerNotKept, kDataName};
        return {LastFileError(), what};
    }
    if (Files().ChangeMode(scratch_.Get(), old.st_mode & 07777) != 0)
        return {LastFileError(), what};
    return {};
}

RebuildFailure DataFileReplacement::Write(std::span<const std::uint8_t> bytes, off_t offset) {
    if (std::error_code error = WriteAll(scratch_.Get(), bytes.data(), bytes.size(), offset))
        return {error, "cannot write " + std::filesystem::path(temp_).filename().string()};
    length_ = std::max<off_t>(length_, offset + static_cast<off_t>(bytes.size()));
    return {};
}

RebuildFailure DataFileReplacement::Commit() {
    const std::string tempName = std::filesystem::path(temp_).filename();
    if (Files().Flush(scratch_.Get()) != 0) return {LastFileError(), "cannot flush " + tempName};
    // Nothing another program did to the data file meanwhile is replaced.
    if (std::error_code error = CheckReplaceable()) return {error, kDataName};
    // A step that keeps the old file before it is replaced belongs here: the
    // new one is on disk, the old one checked and still in place (a link to
    // it made now does not count as a name the rename would split).
    // The lock moves with the name: the new file is locked before it has it,
    // so no other program takes it in between.
    InventoryLock lock;
    if (Inventory.lock.IsHeld()) {
        if (std::error_code error = lock.Take(scratch_.Get(), scratchDevice_, scratchInode_))
            return {error, "cannot lock " + tempName};
    }
    if (Files().Rename(temp_.c_str(), data_.c_str()) != 0)
        return {LastFileError(), "cannot rename " + tempName};

    // The scratch file's descriptor is now the data file's.
    Inventory.dataFd = std::move(scratch_);
    if (lock.IsHeld()) Inventory.lock = std::move(lock);
    Inventory.dataDevice = scratchDevice_;
    Inventory.dataInode = scratchInode_;
    Inventory.dataLength = length_;
    Inventory.ItemCount = static_cast<int>(length_ / InventoryRecord::Size);
    if (std::error_code error = FlushFolder(folder_))
        return RebuildFailure{error, "cannot flush the folder", true};
    return {};
}

}  // namespace trovian
