// The data layer's one way to the file system. Every call on the data and
// scratch files goes through here, so a test can make any single call fail
// with any errno. The calls keep the POSIX contract: -1 and errno on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace trovian {

// The offset of a read or write that goes where the descriptor stands.
inline constexpr off_t kStreamPlace = -1;

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    virtual int Open(const char* path, int flags, mode_t mode);
    virtual int Close(int fd);
    virtual int Stat(int fd, struct stat& status);
    // At offset (pread, pwrite), or at the descriptor's own place when the
    // offset is kStreamPlace, as a pipe or a terminal needs (read, write).
    virtual ssize_t Read(int fd, void* data, std::size_t size, off_t offset);
    virtual ssize_t Write(int fd, const void* data, std::size_t size, off_t offset);
    virtual int Flush(int fd);  // to the disk: fsync
    virtual int Rename(const char* from, const char* to);
    // A second name for a file, the first not followed if it is a link: link.
    virtual int Link(const char* from, const char* to);
    // Two names trade their files in one step: renameat2 RENAME_EXCHANGE.
    virtual int Exchange(const char* first, const char* second);
    virtual int Truncate(int fd, off_t length);
    virtual int ChangeMode(int fd, mode_t mode);                // fchmod
    virtual int ChangeOwner(int fd, uid_t owner, gid_t group);  // fchown
    virtual int Unlink(const char* path);
    // The absolute path with every link resolved: realpath.
    virtual int RealPath(const char* path, std::string& resolved);
    // What a name holds now: stat, or lstat where links are not followed.
    virtual int StatName(const char* path, struct stat& status, bool followLinks = true);
    // A second descriptor of the same open file (F_DUPFD_CLOEXEC).
    virtual int Duplicate(int fd);
    // An exclusive lock of the open file that never waits (flock).
    virtual int Lock(int fd);
};

// The file system in use; the real one unless a test put another in place.
FileSystem& Files();
// Puts a file system in place for the data layer; nullptr brings back the real one.
void UseFileSystem(FileSystem* files);

// Closes through Files(), for a UniqueFd of the data layer.
int CloseFile(int fd);

// errno of the last failed file call.
std::error_code LastFileError();
// Writes all size bytes at offset (or kStreamPlace) through Files(), again
// after an interruption; a write that takes nothing is an I/O error, not a
// wait for ever. The caller decides when to flush.
std::error_code WriteAll(int fd, const void* data, std::size_t size, off_t offset);
// Reads size bytes at offset, again after an interruption; what the file
// does not hold stays as it was.
std::error_code ReadAll(int fd, std::uint8_t* data, std::size_t size, off_t offset);

}  // namespace trovian
