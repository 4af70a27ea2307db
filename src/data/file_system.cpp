#include "data/file_system.h"

#include <fcntl.h>
#include <unistd.h>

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
    return ::pread(fd, data, size, offset);
}
ssize_t FileSystem::Write(int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}
int FileSystem::Flush(int fd) {
    return ::fsync(fd);
}
int FileSystem::Rename(const char* from, const char* to) {
    return std::rename(from, to);
}
int FileSystem::Truncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
int FileSystem::Unlink(const char* path) {
    return ::unlink(path);
}
int FileSystem::RealPath(const char* path, std::string& resolved) {
    char* real = ::realpath(path, nullptr);
    if (real == nullptr) return -1;
    resolved = real;
    std::free(real);
    return 0;
}

FileSystem& Files() {
    return *gFiles;
}

void UseFileSystem(FileSystem* files) {
    gFiles = files != nullptr ? files : &gRealFiles;
}

}  // namespace trovian
