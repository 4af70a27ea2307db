/*
 * Rebuilds the present state of the inventory's files in a subfolder, then forks a child that
 * moves there, opens the inventory and runs the caller's judge. The answer comes back through a
 * pipe. The file names are relative, so the current folder has to be the inventory's own. The
 * child leaves the parent's current folder and in-memory inventory as they were.
 */
#include "support/next_start.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string_view>

#include "data/data_file.h"
#include "data/file_system.h"
#include "data/inventory_backup.h"

namespace trovian::testing {
namespace {

namespace fs = std::filesystem;

const std::string_view kNames[] = {kDataFileName, kBackupFileName, kBackupScratchName,
                                   kEarlierBackupName, kBackupCopyName};
const fs::path kCopyFolder = "next-start";

}  // namespace

std::string NamesNow() {
    std::string key;
    for (std::string_view name : kNames) {
        // lstat looks at the name itself and does not follow a symbolic link. A missing name adds
        // nothing to the key, so its coming or going changes the key.
        struct stat status {};
        if (::lstat(std::string(name).c_str(), &status) != 0) continue;
        key += std::string(name) + ":" + std::to_string(status.st_ino) + ":" +
               std::to_string(status.st_size) + ":" + std::to_string(status.st_mtim.tv_nsec) + ";";
    }
    return key;
}

std::string AtTheNextStart(const std::function<std::string()>& judge) {
    fs::remove_all(kCopyFolder);
    fs::create_directory(kCopyFolder);
    // First copy made of each inode. If two names share inode 7, the second becomes a hard link to
    // the first copy, so the link count and shared contents match the original folder.
    std::map<ino_t, fs::path> copied;
    for (std::string_view name : kNames) {
        struct stat status {};
        if (::lstat(std::string(name).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        const fs::path to = kCopyFolder / name;
        if (auto found = copied.find(status.st_ino); found != copied.end())
            fs::create_hard_link(found->second, to);
        else
            fs::copy_file(name, to);
        copied.emplace(status.st_ino, to);
    }
    int answer[2];
    if (::pipe(answer) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        UseFileSystem(nullptr);
        std::string said;
        if (::chdir(kCopyFolder.c_str()) != 0) {
            said = "cannot enter the copy";
        } else {
            // The fork carried over the parent's inventory state, which has to go before the
            // opening reads the copy.
            ResetInventoryState();
            if (std::error_code error = OpenInventory())
                said = "the next start fails: " + error.message();
            else
                said = judge();
            CloseInventory();
        }
        // After this write, _exit skips the exit handlers and static destructors that the child
        // inherited from the parent.
        [[maybe_unused]] ssize_t put = ::write(answer[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(answer[1]);
    // The parent's write end is already closed, so read returns 0 once the child is gone. Reading
    // comes before waitpid because a child with an answer larger than the pipe's buffer would
    // otherwise block for good.
    std::string said;
    char buffer[256];
    for (ssize_t got; (got = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(got));
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::remove_all(kCopyFolder);
    if (!WIFEXITED(status)) return "the next start ended by a signal";
    return said;
}

std::string RecordsAtOpening(std::vector<InventoryRecord>& records) {
    ResetInventoryState();
    if (std::error_code error = OpenInventory()) return "cannot open: " + error.message();
    records.assign(static_cast<std::size_t>(Inventory.ItemCount), InventoryRecord{});
    // The error is kept rather than returned at once, so that the inventory is closed and reset on
    // failure too.
    std::error_code error = ReadRecords(RecordFile::Data, 1, records);
    CloseInventory();
    ResetInventoryState();
    return error ? "cannot read: " + error.message() : "";
}

}  // namespace trovian::testing
