// Writing a file the user named in one step, and the refusal to write
// over the inventory's own files.
#include "data/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>

#include "data/data_file.h"
#include "data/file_owner.h"
#include "data/file_system.h"
#include "data/inventory_backup.h"
#include "data/stop_cleanup.h"
#include "platform/unique_fd.h"

namespace trovian {

namespace {

// Writes text to fd from its current place, as a shell redirect does: a
// pipe or a terminal has no offsets.
std::error_code WriteStream(int fd, std::string_view text) {
    return WriteAll(fd, text.data(), text.size(), kStreamPlace);
}

std::error_code WriteDirectly(const std::string& file, std::string_view text) {
    UniqueFd fd(Files().Open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666),
                CloseFile);
    if (!fd) return LastFileError();
    std::error_code error = WriteStream(fd.Get(), text);
    if (fd.Reset() != 0 && !error) error = LastFileError();
    return error;
}

// A short name beside the target, so a long target name still fits.
std::string TemporaryBeside(const std::filesystem::path& target, int attempt) {
    return (target.parent_path() /
            (".trovian" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp"))
        .string();
}

// Written under a temporary name and renamed into place, so a failed
// export leaves no half file behind and an older export stays whole. The
// file replaced, if any, passes on its mode and owner; where its owner
// cannot be kept, ownerKept comes back false and nothing is written.
std::error_code WriteByRename(const std::string& file, std::string_view text,
                              const struct stat* replaced, bool& ownerKept) {
    ownerKept = true;
    std::string temporary;
    UniqueFd fd;
    int removedOnStop = -1;
    {
        // A signal that ends the command meanwhile takes the temporary file along.
        EndingSignalsHeld untilRemembered;
        for (int attempt = 0; !fd && attempt < 100; ++attempt) {
            temporary = TemporaryBeside(file, attempt);
            fd = UniqueFd(Files().Open(temporary.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666),
                          CloseFile);
            if (!fd && errno != EEXIST) break;
        }
        if (!fd) return LastFileError();
        struct stat made {};
        if (Files().Stat(fd.Get(), made) == 0)
            removedOnStop = RememberScratchFile(temporary, made.st_dev, made.st_ino);
    }
    std::error_code error;
    if (replaced) {
        error = GiveOwnerAndMode(fd.Get(), *replaced, OwnerRule::Exact);
        if (error == DataError::OwnerNotKept) {
            ownerKept = false;
            error.clear();
        }
    }
    if (ownerKept && !error) error = WriteAll(fd.Get(), text.data(), text.size(), 0);
    if (ownerKept && !error && Files().Flush(fd.Get()) != 0) error = LastFileError();
    if (fd.Reset() != 0 && !error) error = LastFileError();
    if (ownerKept && !error && Files().Rename(temporary.c_str(), file.c_str()) != 0)
        error = LastFileError();
    if (error || !ownerKept) Files().Unlink(temporary.c_str());
    ForgetScratchFile(removedOnStop);
    return error;
}

}  // namespace

// The bytes to the output's target. A new or plain regular file is replaced
// in one step; anything else (a pipe, a device, a file with other names or
// another owner) is written as a shell redirect would, so it stays what it is.
std::error_code WriteOutputFile(const std::string& file, std::string_view text) {
    struct stat named {};
    if (Files().StatName(file.c_str(), named, false) != 0) {
        if (errno != ENOENT) return LastFileError();
        bool kept = true;
        return WriteByRename(file, text, nullptr, kept);
    }
    struct stat target {};
    if (Files().StatName(file.c_str(), target) != 0) {
        // A link to nothing yet: the redirect makes its target.
        if (errno == ENOENT) return WriteDirectly(file, text);
        return LastFileError();
    }
    if (S_ISDIR(target.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    // A file this user may not write is refused, as the shell's > refuses
    // it, though the folder would take a new one in its place.
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return LastFileError();
    if (!S_ISREG(target.st_mode) || target.st_nlink > 1) return WriteDirectly(file, text);
    // A link is followed: its target is replaced, the link stays.
    std::string real = file;
    if (S_ISLNK(named.st_mode) && Files().RealPath(file.c_str(), real) != 0) return LastFileError();
    bool ownerKept = true;
    std::error_code error = WriteByRename(real, text, &target, ownerKept);
    if (!ownerKept) return WriteDirectly(file, text);
    return error;
}

namespace {

bool IsSameFile(const std::string& file, const std::string& place) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::equivalent(file, place, error)) return true;
    fs::path wanted = fs::weakly_canonical(place, error);
    if (error) return false;
    fs::path target = fs::weakly_canonical(file, error);
    return !error && target == wanted;
}

}  // namespace

// The CSV, the workbook or the report must not land where the records or
// their backup are, whatever path names them.
std::optional<std::string_view> InventoryFileAt(const std::string& file) {
    if (IsSameFile(file, std::string(kDataFileName))) return kDataFileName;
    if (IsSameFile(file, FindBackupPlaces().backup)) return kBackupFileName;
    return std::nullopt;
}

bool RefusedAsInventoryFile(const std::optional<std::string>& file, std::string_view doing,
                            std::ostream& err) {
    std::optional<std::string_view> kept = file ? InventoryFileAt(*file) : std::nullopt;
    if (kept) {
        err << "trovian: will not " << doing << " over the inventory"
            << (*kept == kBackupFileName ? "'s backup, " : " itself, ") << *kept << '\n';
    }
    return kept.has_value();
}

}  // namespace trovian
