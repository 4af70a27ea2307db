#include "data/inventory_backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "data/data_file.h"
#include "data/file_owner.h"
#include "data/file_system.h"
#include "data/stop_cleanup.h"
#include "platform/unique_fd.h"

namespace trovian {

std::error_code BackupBelongsTo(const BackupPlaces& places, std::string& owner) {
    owner = std::string(kDataFileName);
    UniqueFd fd(Files().Open(places.owner.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0),
                CloseFile);
    if (!fd) return errno == ENOENT ? std::error_code() : LastFileError();
    // A file name, no more: a longer file is not ours.
    std::array<std::uint8_t, 256> bytes{};
    ssize_t got = Files().Read(fd.Get(), bytes.data(), bytes.size(), 0);
    if (got < 0) return LastFileError();
    if (got > 0 && got < static_cast<ssize_t>(bytes.size()) && bytes[got - 1] == '\n')
        owner.assign(bytes.begin(), bytes.begin() + got - 1);
    return {};
}

namespace {

// Bytes copied at a time: a copy of any size takes this much memory.
constexpr std::size_t kCopyBlock = 64 * 1024;

std::string Shown(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

bool LacksHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP;
}

bool LacksExchange(int error) {
    return error == EINVAL || error == ENOSYS;
}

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

// What fromFd holds, copied into toFd a block at a time with its owner,
// group and permissions, then flushed.
std::error_code CopyInto(int fromFd, int toFd, const struct stat& made) {
    struct stat status {};
    if (Files().Stat(fromFd, status) != 0) return LastFileError();
    if (std::error_code error = GiveOwnerAndMode(toFd, status, OwnerRule::GroupEnough, &made))
        return error;
    std::vector<std::uint8_t> block(kCopyBlock);
    for (off_t at = 0;;) {
        ssize_t got = Files().Read(fromFd, block.data(), block.size(), at);
        if (got < 0) {
            if (errno == EINTR) continue;
            return LastFileError();
        }
        if (got == 0) break;
        if (std::error_code error = WriteAll(toFd, block.data(), static_cast<std::size_t>(got), at))
            return error;
        at += got;
    }
    if (Files().Flush(toFd) != 0) return LastFileError();
    return {};
}

// A whole copy of from under the name to: written under copyName, flushed,
// then renamed, so that to never holds a part.
std::error_code CopyWhole(int fromFd, const std::string& copyName, const std::string& to) {
    std::error_code error;
    UniqueFd fd;
    struct stat made {};
    int removedOnStop = -1;
    {
        EndingSignalsHeld untilRemembered;
        fd = CreateFresh(copyName, error);
        if (!error && Files().Stat(fd.Get(), made) != 0) error = LastFileError();
        if (!error) removedOnStop = RememberScratchFile(copyName, made.st_dev, made.st_ino);
    }
    if (!error) error = CopyInto(fromFd, fd.Get(), made);
    if (!error && Files().Rename(copyName.c_str(), to.c_str()) != 0) error = LastFileError();
    if (error) Files().Unlink(copyName.c_str());
    ForgetScratchFile(removedOnStop);
    return error;
}

std::error_code CopyWhole(const std::string& from, const std::string& copyName,
                          const std::string& to) {
    UniqueFd fd(Files().Open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0), CloseFile);
    if (!fd) return LastFileError();
    return CopyWhole(fd.Get(), copyName, to);
}

// How the first file waits under the via name where names cannot trade.
enum class KeepFirst {
    LinkOrCopy,    // its name stays: a link, else a copy (no hard links)
    LinkOrRename,  // a scratch name: a link, else moved
};

// first and second trade their files: in one step where the file system
// can, else first's file waits under via, second's takes first's name and
// via's takes second's. Every state between the steps is one that
// FinishInterruptedSteps finishes or rolls back. A failed step is undone
// where it can be; traded says the files had traded already.
ExchangeFailure TradeNames(const std::string& first, const std::string& second,
                           const std::string& via, const std::string& copyName, KeepFirst keep) {
    if (Files().Exchange(first.c_str(), second.c_str()) == 0) return {};
    if (!LacksExchange(errno))
        return {LastFileError(), "cannot exchange " + Shown(first) + " and " + Shown(second)};
    if (Files().Unlink(via.c_str()) != 0 && errno != ENOENT)
        return {LastFileError(), "cannot remove " + Shown(via)};
    bool moved = false;
    if (Files().Link(first.c_str(), via.c_str()) != 0) {
        if (!LacksHardLinks(errno)) return {LastFileError(), "cannot link " + Shown(first)};
        if (keep == KeepFirst::LinkOrRename) {
            if (Files().Rename(first.c_str(), via.c_str()) != 0)
                return {LastFileError(), "cannot rename " + Shown(first)};
            moved = true;
        } else if (std::error_code error = CopyWhole(first, copyName, via)) {
            return {error, "cannot copy " + Shown(first)};
        }
    }
    if (Files().Rename(second.c_str(), first.c_str()) != 0) {
        ExchangeFailure failure{LastFileError(), "cannot rename " + Shown(second)};
        if (moved)
            Files().Rename(via.c_str(), first.c_str());
        else
            Files().Unlink(via.c_str());
        return failure;
    }
    if (Files().Rename(via.c_str(), second.c_str()) != 0) {
        ExchangeFailure failure{LastFileError(), "cannot rename " + Shown(via)};
        // Back as it was, with a file under first's name at every moment
        // where it has to keep one; a scratch name may go empty meanwhile.
        if (!moved && Files().Link(first.c_str(), second.c_str()) == 0 &&
            Files().Rename(via.c_str(), first.c_str()) == 0)
            return failure;
        if (moved && Files().Rename(first.c_str(), second.c_str()) == 0 &&
            Files().Rename(via.c_str(), first.c_str()) == 0)
            return failure;
        // Else once more; what still fails the next run finishes.
        if (Files().Rename(via.c_str(), second.c_str()) == 0) return {};
        failure.what = "the later inventory is left in " + Shown(via);
        failure.exchanged = true;
        return failure;
    }
    return {};
}

// Whether the entry exactly so named is in the folder.
bool ListsEntry(const std::string& folder, std::string_view name) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return true;  // cannot tell: taken as listed
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// A regular file by that name, not followed if it is a link.
bool IsRegularAt(const std::string& path, struct stat& status) {
    return Files().StatName(path.c_str(), status, false) == 0 && S_ISREG(status.st_mode);
}

// Records whose backup stands under the backup's name now, where it is not
// the folder's own Trovian.Dat or where another was recorded: written under
// the copy's name, flushed, renamed. Made after the backup took its place,
// so that a stop between the two leaves a backup that undo refuses rather
// than one it takes for another's.
std::error_code RecordOwner(const BackupPlaces& places) {
    const std::string name = Shown(places.data);
    std::string recorded;
    if (std::error_code error = BackupBelongsTo(places, recorded)) return error;
    if (IsSameName(places.folder, recorded, name)) return {};
    if (name == kDataFileName) {
        if (Files().Unlink(places.owner.c_str()) != 0 && errno != ENOENT) return LastFileError();
        return FlushFolder(places.folder);
    }
    std::error_code error;
    UniqueFd fd = CreateFresh(places.copy, error);
    const std::string line = name + "\n";
    if (!error) error = WriteAll(fd.Get(), line.data(), line.size(), 0);
    if (!error && Files().Flush(fd.Get()) != 0) error = LastFileError();
    if (!error && Files().Rename(places.copy.c_str(), places.owner.c_str()) != 0)
        error = LastFileError();
    if (error) {
        Files().Unlink(places.copy.c_str());
        return error;
    }
    return FlushFolder(places.folder);
}

}  // namespace

BackupPlaces FindBackupPlaces() {
    DataFilePlace place = FindDataFilePlace();
    auto beside = [&](std::string_view name) {
        if (place.folder == ".") return std::string(name);
        return (std::filesystem::path(place.folder) / name).string();
    };
    return {place.file,
            beside(kBackupFileName),
            beside(kBackupScratchName),
            beside(kEarlierBackupName),
            beside(kBackupCopyName),
            beside(kBackupOwnerName),
            place.folder};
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

bool IsSameName(const std::string& folder, std::string_view entry, std::string_view name) {
    if (entry == name) return true;
    if (!SameLetters(entry, name)) return false;
    // The other spelling finds a file, but no entry is spelled so: the file
    // system ignores case, and the name is entry's.
    struct stat named {};
    const std::string path = (std::filesystem::path(folder) / name).string();
    return Files().StatName(path.c_str(), named, false) == 0 && !ListsEntry(folder, name);
}

std::error_code CheckNotBackupsName() {
    const BackupPlaces places = FindBackupPlaces();
    const std::string name = Shown(places.data);
    for (std::string_view own : {kBackupFileName, kBackupScratchName, kEarlierBackupName,
                                 kBackupCopyName, kBackupOwnerName}) {
        if (IsSameName(places.folder, name, own)) return DataError::BackupsName;
    }
    return {};
}

void FinishInterruptedSteps() {
    if (CheckNotBackupsName()) return;
    const BackupPlaces places = FindBackupPlaces();
    struct stat data {};
    const bool haveData = Files().StatName(places.data.c_str(), data) == 0;
    // A second name of the data file: a rebuild's backup, made by a link
    // just before a rename that never came.
    auto isData = [&](const struct stat& status) {
        return haveData && status.st_dev == data.st_dev && status.st_ino == data.st_ino;
    };
    struct stat backup {};
    auto backupState = [&] {
        if (Files().StatName(places.backup.c_str(), backup, false) == 0) return 1;
        return errno == ENOENT ? 0 : -1;  // -1: cannot tell, nothing is moved
    };
    struct stat status {};
    // A copy is whole only once renamed.
    if (IsRegularAt(places.copy, status)) Files().Unlink(places.copy.c_str());
    // The new backup set aside where names cannot trade: it takes the
    // backup's empty name, unless it is the data file's own second name.
    if (IsRegularAt(places.earlier, status)) {
        if (!isData(status) && backupState() == 0)
            Files().Rename(places.earlier.c_str(), places.backup.c_str());
        else if (backupState() >= 0)
            Files().Unlink(places.earlier.c_str());
    }
    // A whole inventory waiting: the old data file of an undo, or the
    // earlier backup, takes the backup's name where that is empty or holds
    // only the data file's second name; otherwise it has served.
    if (IsRegularAt(places.scratch, status)) {
        const int state = backupState();
        if (isData(status))
            Files().Unlink(places.scratch.c_str());
        else if (state == 0 || (state == 1 && S_ISREG(backup.st_mode) && isData(backup)))
            Files().Rename(places.scratch.c_str(), places.backup.c_str());
        else if (state == 1)
            Files().Unlink(places.scratch.c_str());
    }
}

std::vector<Leftover> Leftovers() {
    const BackupPlaces places = FindBackupPlaces();
    const std::string dataName = Shown(places.data);
    std::vector<std::pair<std::string, bool>> names;  // the name, whether a rebuild's
    for (int n = 1; n <= kScratchNames; ++n)
        names.emplace_back(ScratchFileName(n), true);
    for (std::string_view name : {kBackupScratchName, kEarlierBackupName, kBackupCopyName})
        names.emplace_back(std::string(name), false);
    std::vector<Leftover> left;
    for (const auto& [name, rebuild] : names) {
        if (IsSameName(places.folder, dataName, name)) continue;
        const std::string path =
            places.folder == "." ? name : (std::filesystem::path(places.folder) / name).string();
        struct stat status {};
        if (Files().StatName(path.c_str(), status, false) != 0) continue;
        Leftover::Kind kind = Leftover::Kind::BackupStep;
        if (rebuild) {
            UniqueFd fd(
                Files().Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0),
                CloseFile);
            const bool ours =
                S_ISREG(status.st_mode) &&
                ((status.st_mode & 07777 & ~kScratchMode) == 0 || status.st_size == 0 ||
                 (fd && EndsWithScratchMarker(fd.Get(), status.st_size)));
            kind = ours ? Leftover::Kind::StoppedRebuild : Leftover::Kind::NotOurs;
        }
        left.push_back({path, kind});
    }
    return left;
}

PendingBackup::~PendingBackup() {
    ForgetScratchFile(removedOnStop_);
    Settle(false);
}

std::error_code PendingBackup::KeepByLink(int dataFd) {
    if (std::error_code error = CheckNotBackupsName()) return error;
    const char* scratch = places_.scratch.c_str();
    if (Files().Unlink(scratch) != 0 && errno != ENOENT) return LastFileError();
    bool linked = false;
    int linkError = 0;
    {
        // A signal before the new backup takes its place takes the link along.
        EndingSignalsHeld untilRemembered;
        linked = Files().Link(places_.data.c_str(), scratch) == 0;
        linkError = errno;
        struct stat made {};
        if (linked && Files().StatName(scratch, made, false) == 0)
            removedOnStop_ = RememberScratchFile(places_.scratch, made.st_dev, made.st_ino);
    }
    if (!linked) {
        // FAT and exFAT have no hard links.
        if (LacksHardLinks(linkError)) return KeepByCopy(dataFd);
        if (linkError != ENOENT) return std::error_code(linkError, std::generic_category());
        // No data file yet: the earlier state is an empty inventory.
        std::error_code error;
        UniqueFd fd = CreateFresh(places_.scratch, error);
        if (error) return error;
    }
    return PutInPlace();
}

std::error_code PendingBackup::KeepByCopy(int dataFd) {
    if (std::error_code error = CheckNotBackupsName()) return error;
    if (std::error_code error = CopyWhole(dataFd, places_.copy, places_.scratch)) return error;
    return PutInPlace();
}

// The new backup, whole under the scratch name, takes the backup's name;
// the earlier one waits under the scratch name until the change has stood,
// so that a failed change can put it back.
std::error_code PendingBackup::PutInPlace() {
    ForgetScratchFile(std::exchange(removedOnStop_, -1));
    struct stat earlier {};
    if (Files().StatName(places_.backup.c_str(), earlier, false) != 0) {
        if (errno != ENOENT ||
            Files().Rename(places_.scratch.c_str(), places_.backup.c_str()) != 0) {
            std::error_code error = LastFileError();
            Files().Unlink(places_.scratch.c_str());
            return error;
        }
    } else if (S_ISDIR(earlier.st_mode) ||
               (!S_ISREG(earlier.st_mode) && !S_ISLNK(earlier.st_mode))) {
        // A folder or a device by that name is not ours to move; a link is
        // only a name, replaced as any earlier backup.
        Files().Unlink(places_.scratch.c_str());
        return DataError::BackupNotRegular;
    } else if (ExchangeFailure failure =
                   TradeNames(places_.scratch, places_.backup, places_.earlier, places_.copy,
                              KeepFirst::LinkOrRename)) {
        // Traded already, the later step not done: the earlier backup back.
        if (failure.exchanged &&
            Files().Rename(places_.scratch.c_str(), places_.backup.c_str()) == 0)
            Files().Unlink(places_.earlier.c_str());
        if (!failure.exchanged) Files().Unlink(places_.scratch.c_str());
        return failure.error;
    } else {
        earlierWaits_ = true;
    }
    kept_ = true;
    std::error_code error = FlushFolder(places_.folder);
    if (!error) error = RecordOwner(places_);
    if (error) {
        Settle(false);
        return error;
    }
    return {};
}

void PendingBackup::Settle(bool changed) {
    if (!kept_) return;
    kept_ = false;
    const char* backup = places_.backup.c_str();
    const char* scratch = places_.scratch.c_str();
    const bool earlierWaits = std::exchange(earlierWaits_, false);
    if (!changed) {
        // The backup equals the data file: the earlier one is worth more.
        if (earlierWaits)
            Files().Rename(scratch, backup);
        else
            Files().Unlink(backup);
        return;
    }
    if (earlierWaits) Files().Unlink(scratch);
}

ExchangeFailure ExchangeWithBackup(const BackupPlaces& places) {
    const std::string dataName(kDataFileName);
    // A data file of one of the backup's names would be moved or removed,
    // and one of other names would leave them with the undone state.
    if (std::error_code error = CheckNotBackupsName()) return {error, dataName};
    struct stat data {};
    if (Files().StatName(places.data.c_str(), data) == 0 && data.st_nlink - BackupNamesOf(data) > 1)
        return {DataError::HardLinked, dataName};
    // The backup of another inventory sharing the folder would swap its
    // items in.
    std::string owner;
    if (std::error_code error = BackupBelongsTo(places, owner))
        return {error, "cannot read " + std::string(kBackupOwnerName)};
    if (!IsSameName(places.folder, owner, Shown(places.data)))
        return {DataError::BackupOfAnother, std::string(kBackupFileName) + " is the backup of " +
                                                owner + ", not of " + Shown(places.data)};
    ExchangeFailure failure =
        TradeNames(places.data, places.backup, places.scratch, places.copy, KeepFirst::LinkOrCopy);
    if (failure) {
        // The data file is shown by the name the user knows.
        const std::string real = Shown(places.data);
        if (std::size_t at = failure.what.find(real); at != std::string::npos)
            failure.what.replace(at, real.size(), dataName);
        return failure;
    }
    if (std::error_code error = FlushFolder(places.folder))
        return {error, "cannot flush the folder", true};
    return {};
}

}  // namespace trovian
