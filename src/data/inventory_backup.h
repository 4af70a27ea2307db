// "Trovian.Bak": the inventory as it was before the last change, kept beside
// the file the data file really is, so that one command takes the change back.
// Where the backup stands, it holds a whole earlier state; the backup it
// replaces waits under a scratch name until the change has stood or failed.
// Every step leaves names from which the next run finishes or rolls back
// what a stop interrupted (FinishInterruptedSteps).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace trovian {

inline constexpr std::string_view kBackupFileName = "Trovian.Bak";
// A whole inventory waiting for its turn: the new backup before it takes
// the backup's name, the earlier one until the change has stood, the data
// file's old state while an undo trades names.
inline constexpr std::string_view kBackupScratchName = "Backup.Tmp";
// A second waiting name where the file system cannot trade two names.
inline constexpr std::string_view kEarlierBackupName = "Backup.Old";
// A copy while it is written: never whole until it is renamed.
inline constexpr std::string_view kBackupCopyName = "Backup.New";
// The name of the data file the backup belongs to, where that is not
// "Trovian.Dat": two inventories reached through links may share a folder.
inline constexpr std::string_view kBackupOwnerName = "Backup.Of";

// The data file, its backup and the folder that holds them: the bare names,
// unless the data file is reached through a link; then beside its target.
struct BackupPlaces {
    std::string data;
    std::string backup;
    std::string scratch;  // kBackupScratchName
    std::string earlier;  // kEarlierBackupName
    std::string copy;     // kBackupCopyName
    std::string owner;    // kBackupOwnerName
    std::string folder;
};
BackupPlaces FindBackupPlaces();

// How many of the backup's own names hold the file with this status: a stop
// between the backup's link and the rename leaves the data file under them
// too, and those names are not hard links a rename would split.
nlink_t BackupNamesOf(const struct stat& file);

// Whether name, in folder, is the entry called entry there, as the file
// system compares names: exactly, or with case ignored where it ignores case.
bool IsSameName(const std::string& folder, std::string_view entry, std::string_view name);

// BackupsName where the data file really has the backup's name or one of
// its scratch names, as the file system compares names: keeping the backup
// would overwrite or remove it.
std::error_code CheckNotBackupsName();

// The real name of the data file the backup belongs to, as recorded; its
// own name, Trovian.Dat, where nothing is recorded.
std::error_code BackupBelongsTo(const BackupPlaces& places, std::string& owner);

// What a stop between two steps of keeping the backup or of an undo left:
// the step finished or rolled back, so that the backup's name holds a whole
// earlier inventory and no waiting name is left. Runs under the data file's
// lock; a data file of one of those names, and anything at them that is
// not a regular file, is left alone.
void FinishInterruptedSteps();

// A waiting or scratch name that holds something, for check to name: what
// is left when nothing finished it yet.
struct Leftover {
    enum class Kind {
        BackupStep,      // the next start finishes or rolls back its step
        StoppedRebuild,  // known as a stopped rebuild's: the next rebuild removes it
        NotOurs,         // a scratch name holding a file not known as ours: left alone
    };
    std::string path;
    Kind kind;
};
std::vector<Leftover> Leftovers();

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
    bool earlierWaits_ = false;  // the earlier backup waits under the scratch name
    int removedOnStop_ = -1;     // the new backup's scratch name, until it takes its place
};

struct ExchangeFailure {
    std::error_code error;   // none when the exchange went through
    std::string what;        // the step, as "cannot link Trovian.Dat"
    bool exchanged = false;  // the names had traded: only a later step failed

    explicit operator bool() const { return static_cast<bool>(error); }
};

// The data file and its backup trade names in one step where the file system
// can, else through the scratch name (a link, or a flushed copy where there
// are no hard links); the folder is flushed.
ExchangeFailure ExchangeWithBackup(const BackupPlaces& places);

}  // namespace trovian
