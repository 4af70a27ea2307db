/*
 * Counts file calls by kind and makes chosen ones fail. Each override asks Enter first: on true it
 * returns -1 with errno set and the real call is not made, on false it passes its arguments to the
 * base class. The counts are not reset, so Fail works from the count at the time it is called.
 */
#include "support/faulty_file_system.h"

#include <cerrno>

namespace trovian::testing {

void FaultyFileSystem::Fail(Call call, int error, int nth) {
    // After 2 calls, nth 1 marks call 3. Each kind holds one such mark, so a second Fail replaces
    // a pending one.
    failAt_[Index(call)] = calls_[Index(call)] + nth;
    errors_[Index(call)] = error;
}

bool FaultyFileSystem::Enter(Call call, const char* path) {
    // Runs before errno is set, so file work done by the hook cannot overwrite the error reported.
    if (before) before(call, path);
    int number = ++calls_[Index(call)];
    if (number == failAt_[Index(call)]) {
        // Clearing the mark makes the failure happen once.
        failAt_[Index(call)] = 0;
        errno = errors_[Index(call)];
        return true;
    }
    // Reached only when no marked failure applied, which gives Fail's error precedence over
    // Lack's.
    if (lacking_[Index(call)] == 0) return false;
    errno = lacking_[Index(call)];
    return true;
}

int FaultyFileSystem::Open(const char* path, int flags, mode_t mode) {
    return Enter(Call::Open, path) ? -1 : FileSystem::Open(path, flags, mode);
}
int FaultyFileSystem::Close(int fd) {
    return Enter(Call::Close, nullptr) ? -1 : FileSystem::Close(fd);
}
int FaultyFileSystem::Stat(int fd, struct stat& status) {
    return Enter(Call::Stat, nullptr) ? -1 : FileSystem::Stat(fd, status);
}
ssize_t FaultyFileSystem::Read(int fd, void* data, std::size_t size, off_t offset) {
    return Enter(Call::Read, nullptr) ? -1 : FileSystem::Read(fd, data, size, offset);
}
ssize_t FaultyFileSystem::Write(int fd, const void* data, std::size_t size, off_t offset) {
    return Enter(Call::Write, nullptr) ? -1 : FileSystem::Write(fd, data, size, offset);
}
int FaultyFileSystem::Flush(int fd) {
    return Enter(Call::Flush, nullptr) ? -1 : FileSystem::Flush(fd);
}
// The hook is told only the first of the two paths.
int FaultyFileSystem::Rename(const char* from, const char* to) {
    return Enter(Call::Rename, from) ? -1 : FileSystem::Rename(from, to);
}
int FaultyFileSystem::Link(const char* from, const char* to) {
    return Enter(Call::Link, from) ? -1 : FileSystem::Link(from, to);
}
int FaultyFileSystem::Exchange(const char* first, const char* second) {
    return Enter(Call::Exchange, first) ? -1 : FileSystem::Exchange(first, second);
}
int FaultyFileSystem::Truncate(int fd, off_t length) {
    return Enter(Call::Truncate, nullptr) ? -1 : FileSystem::Truncate(fd, length);
}
int FaultyFileSystem::ChangeMode(int fd, mode_t mode) {
    return Enter(Call::ChangeMode, nullptr) ? -1 : FileSystem::ChangeMode(fd, mode);
}
int FaultyFileSystem::Unlink(const char* path) {
    return Enter(Call::Unlink, path) ? -1 : FileSystem::Unlink(path);
}
int FaultyFileSystem::RealPath(const char* path, std::string& resolved) {
    return Enter(Call::RealPath, path) ? -1 : FileSystem::RealPath(path, resolved);
}
int FaultyFileSystem::ChangeOwner(int fd, uid_t owner, gid_t group) {
    return Enter(Call::ChangeOwner, nullptr) ? -1 : FileSystem::ChangeOwner(fd, owner, group);
}

}  // namespace trovian::testing
