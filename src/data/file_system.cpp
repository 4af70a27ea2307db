/*
 * Passes file calls on to the operating system through one replaceable object. Files() yields the
 * FileSystem in use, and the helpers below call it rather than the system, so they follow a
 * replacement too. Failures travel in errno until LastFileError turns them into an error_code,
 * while WriteAll and ReadAll loop over calls that may move fewer bytes than asked.
 */
#include "data/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace trovian {
namespace {

FileSystem gRealFiles;
FileSystem* gFiles = &gRealFiles;

}  // namespace

int FileSystem::Open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int FileSystem::Close(int fd) {
    return ::close(fd);
}
int FileSystem::Stat(int fd, struct stat& status) {
    return ::fstat(fd, &status);
}
ssize_t FileSystem::Read(int fd, void* data, std::size_t size, off_t offset) {
    return offset == kStreamPlace ? ::read(fd, data, size) : ::pread(fd, data, size, offset);
}
ssize_t FileSystem::Write(int fd, const void* data, std::size_t size, off_t offset) {
    return offset == kStreamPlace ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
}
int FileSystem::Flush(int fd) {
    return ::fsync(fd);
}
int FileSystem::Rename(const char* from, const char* to) {
    return std::rename(from, to);
}
int FileSystem::Link(const char* from, const char* to) {
    return ::link(from, to);
}
int FileSystem::Exchange(const char* first, const char* second) {
    // Both names must exist, and a file system or kernel without the exchange fails with EINVAL or
    // ENOSYS.
    return ::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
}
int FileSystem::Truncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
int FileSystem::ChangeMode(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int FileSystem::ChangeOwner(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}
int FileSystem::Unlink(const char* path) {
    return ::unlink(path);
}
int FileSystem::RealPath(const char* path, std::string& resolved) {
    // Given a null buffer, realpath allocates the result itself, hence the free once it is copied.
    char* real = ::realpath(path, nullptr);
    if (real == nullptr) return -1;
    resolved = real;
    std::free(real);
    return 0;
}

int FileSystem::StatName(const char* path, struct stat& status, bool followLinks) {
    return followLinks ? ::stat(path, &status) : ::lstat(path, &status);
}
int FileSystem::Duplicate(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
int FileSystem::Lock(int fd) {
    // A lock held through another open of the file fails at once with EWOULDBLOCK; descriptors
    // from Duplicate share one lock.
    return ::flock(fd, LOCK_EX | LOCK_NB);
}

FileSystem& Files() {
    return *gFiles;
}

void UseFileSystem(FileSystem* files) {
    // Only the pointer is kept, so the object must outlive its use here.
    gFiles = files != nullptr ? files : &gRealFiles;
}

int CloseFile(int fd) {
    return Files().Close(fd);
}

std::error_code LastFileError() {
    // Call it right after the failure, before another call can change errno.
    return std::error_code(errno, std::generic_category());
}

std::error_code WriteAll(int fd, const void* data, std::size_t size, off_t offset) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t written = Files().Write(fd, bytes, size, offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return LastFileError();
        }
        if (written == 0) return std::make_error_code(std::errc::io_error);
        bytes += written;
        size -= static_cast<std::size_t>(written);
        // Of 10 bytes at offset 100, a write that takes 4 leaves 6 for offset 104. kStreamPlace
        // must stay -1, or the next write would go to a real offset.
        if (offset != kStreamPlace) offset += written;
    }
    return {};
}

std::error_code ReadAll(int fd, std::uint8_t* data, std::size_t size, off_t offset) {
    std::size_t have = 0;
    while (have < size) {
        ssize_t got = Files().Read(fd, data + have, size - have, offset + static_cast<off_t>(have));
        if (got < 0) {
            if (errno == EINTR) continue;
            return LastFileError();
        }
        // The file ended early, which still returns success, so the caller must prepare the buffer
        // or check the size itself.
        if (got == 0) break;  // the rest stays as it was
        have += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace trovian
