// "Trovian.Bak": the inventory as it was before the last change, kept beside
// the file the data file really is, so that one command takes the change back.
// Where the backup stands, it holds a whole earlier state; the backup it
// replaces waits under a scratch name until the change has stood or failed.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <system_error>

namespace trovian {

inline constexpr std::string_view kBackupFileName = "Trovian.Bak";

// The data file, its backup and the folder that holds them: the bare names,
// unless the data file is reached through a link; then beside its target.
struct BackupPlaces {
    std::string data;
    std::string backup;
    std::string scratch;  // the new backup while it is made, then the old one
    std::string earlier;  // the old one where the file system cannot trade names
    std::string folder;
};
BackupPlaces FindBackupPlaces();

// How many of the backup's own names hold the file with this status: a stop
// between the backup's link and the rename leaves the data file under them
// too, and those names are not hard links a rename would split.
nlink_t BackupNamesOf(const struct stat& file);

// BackupsName where the data file really has the backup's name or one of
// its scratch names: keeping the backup would overwrite or remove it.
std::error_code CheckNotBackupsName();

// One change's backup: kept before the change, settled after it.
class PendingBackup {
  public:
    PendingBackup() = default;
    PendingBackup(const PendingBackup&) = delete;
    PendingBackup& operator=(const PendingBackup&) = delete;
    // A backup left unsettled was for a change that was not made.
    ~PendingBackup();

    // Before a rename replaces the data file: the old file under the
    // backup's name too, no copy; a copy of the open data file dataFd where
    // the file system has no hard links.
    std::error_code KeepByLink(int dataFd);
    // Before a write changes the open data file dataFd in place: a flushed copy.
    std::error_code KeepByCopy(int dataFd);
    // After the change: when the data file did not change, the earlier
    // backup comes back, so a failed change leaves both files as they were.
    void Settle(bool changed);

  private:
    std::error_code PutInPlace();

    BackupPlaces places_ = FindBackupPlaces();
    bool kept_ = false;
    std::string aside_;  // where the earlier backup waits; empty for none
};

struct ExchangeFailure {
    std::error_code error;   // none when the exchange went through
    std::string what;        // the step, as "cannot link Trovian.Dat"
    bool exchanged = false;  // the names had traded: only a later step failed

    explicit operator bool() const { return static_cast<bool>(error); }
};

// The data file and its backup trade names in one step where the file system
// can, else through the scratch name; the folder is flushed.
ExchangeFailure ExchangeWithBackup(const BackupPlaces& places);

}  // namespace trovian
