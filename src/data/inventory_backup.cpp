#include "data/inventory_backup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "data/data_file.h"
#include "data/file_system.h"
#include "data/inventory_record.h"
#include "platform/unique_fd.h"

namespace trovian {
namespace {

constexpr std::string_view kBackupScratchName = "Backup.Tmp";
constexpr std::string_view kEarlierBackupName = "Backup.Old";

// A file made where no entry of the name is left, never through a link.
UniqueFd CreateFresh(const std::string& path, std::error_code& error) {
    UniqueFd fd;
    if (Files().Unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = LastFileError();
        return fd;
    }
    fd = CreateNewFile(path, 0600);
    if (!fd) error = LastFileError();
    return fd;
}

// The copy of what dataFd holds, with its owner, group and permissions
// (after the owner: a change of owner clears the set-id bits), flushed.
std::error_code CopyInto(int dataFd, int copyFd) {
    struct stat status {};
    struct stat made {};
    if (Files().Stat(dataFd, status) != 0 || Files().Stat(copyFd, made) != 0)
        return LastFileError();
    if ((made.st_uid != status.st_uid || made.st_gid != status.st_gid) &&
        Files().ChangeOwner(copyFd, status.st_uid, status.st_gid) != 0) {
        if (errno == EPERM) return DataError::OwnerNotKept;
        return LastFileError();
    }
    if (Files().ChangeMode(copyFd, status.st_mode & 07777) != 0) return LastFileError();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    if (std::error_code error = ReadAll(dataFd, bytes.data(), bytes.size(), 0)) return error;
    if (std::error_code error = WriteAll(copyFd, bytes.data(), bytes.size(), 0)) return error;
    if (Files().Flush(copyFd) != 0) return LastFileError();
    return {};
}

}  // namespace

BackupPlaces FindBackupPlaces() {
    DataFilePlace place = FindDataFilePlace();
    const std::filesystem::path folder(place.folder);
    if (place.folder == ".")
        return {place.file, std::string(kBackupFileName), std::string(kBackupScratchName),
                std::string(kEarlierBackupName), "."};
    return {place.file, folder / kBackupFileName, folder / kBackupScratchName,
            folder / kEarlierBackupName, place.folder};
}

nlink_t BackupNamesOf(const struct stat& file) {
    const BackupPlaces places = FindBackupPlaces();
    nlink_t names = 0;
    for (const std::string& name : {places.backup, places.scratch, places.earlier}) {
        struct stat named {};
        if (Files().StatName(name.c_str(), named, false) == 0 && named.st_dev == file.st_dev &&
            named.st_ino == file.st_ino)
            ++names;
    }
    return names;
}

std::error_code CheckNotBackupsName() {
    const BackupPlaces places = FindBackupPlaces();
    const std::filesystem::path name = std::filesystem::path(places.data).filename();
    if (name == kBackupFileName || name == kBackupScratchName || name == kEarlierBackupName)
        return DataError::BackupsName;
    return {};
}

PendingBackup::~PendingBackup() {
    Settle(false);
}

std::error_code PendingBackup::KeepByLink(int dataFd) {
    if (std::error_code error = CheckNotBackupsName()) return error;
    const char* scratch = places_.scratch.c_str();
    if (Files().Unlink(scratch) != 0 && errno != ENOENT) return LastFileError();
    if (Files().Link(places_.data.c_str(), scratch) != 0) {
        // FAT and exFAT have no hard links.
        if (errno == EPERM || errno == EOPNOTSUPP) return KeepByCopy(dataFd);
        if (errno != ENOENT) return LastFileError();
        // No data file yet: the earlier state is an empty inventory.
        std::error_code error;
        UniqueFd fd = CreateFresh(places_.scratch, error);
        if (error) return error;
    }
    return PutInPlace();
}

std::error_code PendingBackup::KeepByCopy(int dataFd) {
    if (std::error_code error = CheckNotBackupsName()) return error;
    std::error_code error;
    UniqueFd fd = CreateFresh(places_.scratch, error);
    if (!error) error = CopyInto(dataFd, fd.Get());
    if (error) {
        Files().Unlink(places_.scratch.c_str());
        return error;
    }
    return PutInPlace();
}

// The new backup takes the backup's name in one step; the earlier one waits
// under the scratch name where the file system can trade the two names, else
// renamed aside first, so that a failed change can put it back.
std::error_code PendingBackup::PutInPlace() {
    const char* scratch = places_.scratch.c_str();
    const char* backup = places_.backup.c_str();
    const char* earlier = places_.earlier.c_str();
    auto fail = [&] {
        std::error_code error = LastFileError();
        if (!aside_.empty()) Files().Rename(earlier, backup);
        aside_.clear();
        Files().Unlink(scratch);
        return error;
    };
    if (Files().Exchange(scratch, backup) == 0) {
        aside_ = places_.scratch;
    } else if (errno != ENOENT && errno != EINVAL && errno != ENOSYS) {
        return fail();
    } else {
        if (errno != ENOENT) {
            if (Files().Rename(backup, earlier) == 0)
                aside_ = places_.earlier;
            else if (errno != ENOENT)
                return fail();
        }
        if (Files().Rename(scratch, backup) != 0) return fail();
    }
    kept_ = true;
    if (std::error_code error = FlushFolder(places_.folder)) {
        Settle(false);
        return error;
    }
    return {};
}

void PendingBackup::Settle(bool changed) {
    if (!kept_) return;
    kept_ = false;
    const char* backup = places_.backup.c_str();
    const std::string aside = std::exchange(aside_, {});
    if (!changed) {
        // The backup equals the data file: the earlier one is worth more.
        if (aside.empty())
            Files().Unlink(backup);
        else
            Files().Rename(aside.c_str(), backup);
        return;
    }
    if (!aside.empty()) Files().Unlink(aside.c_str());
}

ExchangeFailure ExchangeWithBackup(const BackupPlaces& places) {
    const char* data = places.data.c_str();
    const char* backup = places.backup.c_str();
    const char* scratch = places.scratch.c_str();
    const std::string dataName(kDataFileName);
    if (Files().Exchange(data, backup) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return {LastFileError(),
                    "cannot exchange " + dataName + " and " + std::string(kBackupFileName)};
        // The data file keeps a name at every moment: the scratch name first.
        if (Files().Unlink(scratch) != 0 && errno != ENOENT)
            return {LastFileError(), "cannot remove " + std::string(kBackupScratchName)};
        if (Files().Link(data, scratch) != 0) return {LastFileError(), "cannot link " + dataName};
        if (Files().Rename(backup, data) != 0) {
            ExchangeFailure failure{LastFileError(),
                                    "cannot rename " + std::string(kBackupFileName)};
            Files().Unlink(scratch);
            return failure;
        }
        if (Files().Rename(scratch, backup) != 0) {
            ExchangeFailure failure{LastFileError(),
                                    "cannot rename " + std::string(kBackupScratchName)};
            // Back as it was, with a data file at every moment.
            if (Files().Link(data, backup) == 0 && Files().Rename(scratch, data) == 0)
                return failure;
            failure.what = "the later inventory is left in " + std::string(kBackupScratchName);
            failure.exchanged = true;
            return failure;
        }
    }
    if (std::error_code error = FlushFolder(places.folder))
        return {error, "cannot flush the folder", true};
    return {};
}

}  // namespace trovian
