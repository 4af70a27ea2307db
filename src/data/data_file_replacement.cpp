#include "data/data_file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "data/data_file.h"
#include "data/file_owner.h"
#include "data/file_system.h"
#include "data/inventory_backup.h"
#include "data/stop_cleanup.h"

namespace trovian {
namespace {

const std::string kDataName(kDataFileName);

// A rename over a file of several names would leave the others with the old items.
std::error_code CheckReplaceable() {
    struct stat named {};
    if (std::error_code error = CheckDataFileUnchanged(&named)) return error;
    if (named.st_nlink - BackupNamesOf(named) > 1) return DataError::HardLinked;
    return CheckNotBackupsName();
}

}  // namespace

DataFileReplacement::~DataFileReplacement() {
    // Removed while still locked and still remembered, and only while the
    // name holds our file.
    if (scratch_ && NamesFile(temp_, scratchDevice_, scratchInode_)) Files().Unlink(temp_.c_str());
    ForgetScratchFile(removedOnStop_);
    if (!scratch_) return;
    scratch_.Reset();
    scratchLock_.Release();
}

RebuildFailure DataFileReplacement::Begin() {
    if (std::error_code error = CheckReplaceable()) return {error, kDataName};
    // A data file reached through a link is rebuilt where it is, so the
    // link goes on pointing at the inventory.
    DataFilePlace place = FindDataFilePlace();
    data_ = std::move(place.file);
    folder_ = std::move(place.folder);
    std::string what;
    struct stat made {};
    {
        EndingSignalsHeld untilRemembered;
        std::error_code error;
        for (int n = 1; n <= kScratchNames; ++n) {
            const std::string name = ScratchFileName(n);
            if (std::filesystem::path(data_).filename() == name) continue;
            temp_ = (std::filesystem::path(folder_) / name).lexically_normal();
            if (what.empty()) what = "cannot create " + name;
            error = OpenTempFile(temp_, scratch_, scratchLock_, made);
            // A name that holds another program's file, or another inventory, is passed over.
            if (error != DataError::ScratchInUse && error != DataError::ScratchNameTaken) break;
        }
        if (error) return {error, what};
        scratchDevice_ = made.st_dev;
        scratchInode_ = made.st_ino;
        removedOnStop_ = RememberScratchFile(temp_, scratchDevice_, scratchInode_);
    }
    // An inventory kept private stays private, a shared one shared: the new
    // file takes the old one's owner and group, then, once whole, its
    // permissions (a change of owner clears the set-id bits).
    struct stat old {};
    if (Files().Stat(Inventory.dataFd.Get(), old) != 0) return {LastFileError(), what};
    if (std::error_code owner = GiveOwner(scratch_.Get(), old, OwnerRule::Exact, &made))
        return {owner, owner == DataError::OwnerNotKept ? kDataName : what};
    mode_ = old.st_mode & 07777;
    return {};
}

RebuildFailure DataFileReplacement::Write(std::span<const std::uint8_t> bytes, off_t offset) {
    // The marker stays after the last record at every moment, in the same
    // write, so that a leftover stopped anywhere is known as ours.
    const off_t end = offset + static_cast<off_t>(bytes.size());
    std::vector<std::uint8_t> written(bytes.begin(), bytes.end());
    if (end >= length_) written.insert(written.end(), kScratchMarker.begin(), kScratchMarker.end());
    if (std::error_code error = WriteAll(scratch_.Get(), written.data(), written.size(), offset))
        return {error, "cannot write " + std::filesystem::path(temp_).filename().string()};
    length_ = std::max<off_t>(length_, end);
    return {};
}

RebuildFailure DataFileReplacement::Commit() {
    const std::string tempName = std::filesystem::path(temp_).filename();
    if (Files().Flush(scratch_.Get()) != 0) return {LastFileError(), "cannot flush " + tempName};
    // Nothing another program did to the data file meanwhile is replaced.
    if (std::error_code error = CheckReplaceable()) return {error, kDataName};
    // The old file is kept as the backup now: the new one is on disk, the
    // old one checked and still in place (the backup's link made now is not
    // a name the rename would split).
    PendingBackup backup;
    // The backup's link and its removal move the old file's change time:
    // the data file that stays after a failure is as this program left it.
    auto keptOld = [&backup](RebuildFailure failure) {
        backup.Settle(false);
        [[maybe_unused]] std::error_code ignored = RememberDataFile();
        return failure;
    };
    if (std::error_code error = backup.KeepByLink(Inventory.dataFd.Get()))
        return keptOld({error, "cannot keep " + std::string(kBackupFileName)});
    // Only our own scratch file is renamed over the data file.
    if (!NamesFile(temp_, scratchDevice_, scratchInode_))
        return keptOld({DataError::ChangedElsewhere, "cannot rename " + tempName});
    // The marks of a leftover (the marker, the scratch mode) go only now,
    // just before the rename: the new file is whole on disk already.
    if (Files().Truncate(scratch_.Get(), length_) != 0)
        return keptOld({LastFileError(), "cannot write " + tempName});
    if (std::error_code error = GiveMode(scratch_.Get(), mode_))
        return keptOld({error, "cannot create " + tempName});
    if (Files().Rename(temp_.c_str(), data_.c_str()) != 0)
        return keptOld({LastFileError(), "cannot rename " + tempName});
    ForgetScratchFile(std::exchange(removedOnStop_, -1));
    backup.Settle(true);

    // The scratch file's descriptor is now the data file's; its lock, held
    // since it was made, moves with the name.
    Inventory.dataFd = std::move(scratch_);
    if (Inventory.lock.IsHeld()) Inventory.lock = std::move(scratchLock_);
    scratchLock_.Release();
    Inventory.dataDevice = scratchDevice_;
    Inventory.dataInode = scratchInode_;
    Inventory.dataLength = length_;
    // The rename moved its change time; where it cannot be read now, the
    // next change reads the file anew.
    [[maybe_unused]] std::error_code ignored = RememberDataFile();
    Inventory.ItemCount = static_cast<int>(length_ / InventoryRecord::Size);
    if (std::error_code error = FlushFolder(folder_))
        return RebuildFailure{error, "cannot flush the folder", true};
    return {};
}

}  // namespace trovian
