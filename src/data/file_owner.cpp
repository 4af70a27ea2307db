/*
 * Gives a new file the owner, group and mode of the file it stands in for, through Files().
 * Ownership comes first, and when it is refused the function that does both returns before it
 * touches the mode.
 */
#include "data/file_owner.h"

#include <cerrno>

#include "data/data_file.h"
#include "data/file_system.h"

namespace trovian {

std::error_code GiveOwner(int fd, const struct stat& original, OwnerRule rule,
                          const struct stat* status) {
    struct stat made {};
    if (status != nullptr)
        made = *status;
    else if (Files().Stat(fd, made) != 0)
        return LastFileError();
    if (made.st_uid == original.st_uid && made.st_gid == original.st_gid) return {};
    if (Files().ChangeOwner(fd, original.st_uid, original.st_gid) == 0) return {};
    if (errno != EPERM) return LastFileError();
    if (rule == OwnerRule::Exact) return DataError::OwnerNotKept;
    // A member of the file's group may give it to a file of its own.
    if (made.st_gid == original.st_gid ||
        Files().ChangeOwner(fd, static_cast<uid_t>(-1), original.st_gid) == 0)
        return {};
    // A group that already matched has returned by now, so errno here comes from the group-only
    // call.
    if (errno == EPERM) return DataError::OwnerNotKept;
    return LastFileError();
}

std::error_code GiveMode(int fd, mode_t mode) {
    if (Files().ChangeMode(fd, mode) == 0) return {};
    // Taken before Stat, which may overwrite errno, so that a mode that does not match is reported
    // as the ChangeMode failure.
    std::error_code error = LastFileError();
    if (errno != ENOSYS && errno != EOPNOTSUPP) return error;
    struct stat made {};
    // The mask drops the file type bits: a regular file's 0100600 compares as 0600.
    if (Files().Stat(fd, made) == 0 && (made.st_mode & 07777) == mode) return {};
    return error;
}

std::error_code GiveOwnerAndMode(int fd, const struct stat& original, OwnerRule rule,
                                 const struct stat* made) {
    if (std::error_code error = GiveOwner(fd, original, rule, made)) return error;
    return GiveMode(fd, original.st_mode & 07777);
}

}  // namespace trovian
