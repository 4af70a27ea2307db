// A new file that stands in for an old one takes its owner, group and
// permissions, so a private inventory stays private and a shared one
// shared. The replacement of the data file, the backup's copy and the
// export's file all go through here.
#pragma once

#include <sys/stat.h>

#include <system_error>

namespace trovian {

enum class OwnerRule {
    // The owner and the group, or nothing: a file that replaces the data
    // file must leave its owner the access it had.
    Exact,
    // A copy beside the file (the backup) may be the user's own where the
    // group is kept: a member of the group keeps the others' access.
    GroupEnough,
};

// Gives fd the owner and group of original as rule asks; OwnerNotKept where
// this user may not. made is fd's status, where the caller has it.
std::error_code GiveOwner(int fd, const struct stat& original, OwnerRule rule,
                          const struct stat* made = nullptr);
// Gives fd the permissions mode. Where the file system cannot set modes
// (ENOSYS, EOPNOTSUPP) but fd has them already, nothing needs doing.
std::error_code GiveMode(int fd, mode_t mode);
// Both, the owner first: a change of owner clears the set-id bits.
std::error_code GiveOwnerAndMode(int fd, const struct stat& original, OwnerRule rule,
                                 const struct stat* made = nullptr);

}  // namespace trovian
