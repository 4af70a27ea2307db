// A file system for fault tests: the real one, except that a chosen call
// fails with a chosen errno, and a hook can act just before any call.
#pragma once

#include <array>
#include <functional>

#include "data/file_system.h"

namespace trovian::testing {

class FaultyFileSystem : public FileSystem {
  public:
    enum class Call {
        Open,
        Close,
        Stat,
        Read,
        Write,
        Flush,
        Rename,
        Link,
        Exchange,
        Truncate,
        ChangeMode,
        Unlink,
        RealPath,
        ChangeOwner,
        Count
    };

    // Puts itself in place for the data layer while it lives.
    FaultyFileSystem() { UseFileSystem(this); }
    ~FaultyFileSystem() override { UseFileSystem(nullptr); }
    FaultyFileSystem(const FaultyFileSystem&) = delete;
    FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

    // The nth call of that kind from now on (1 is the next one) fails with error.
    void Fail(Call call, int error, int nth = 1);
    // Every call of that kind fails with error, as on a file system that
    // cannot do it at all; a call made to fail by Fail fails as told.
    void Lack(Call call, int error) { lacking_[Index(call)] = error; }
    // How many calls of that kind were made, failed ones included.
    int Calls(Call call) const { return calls_[Index(call)]; }

    // Runs before every call with its kind and path (nullptr for calls on a
    // descriptor), for instance to plant a link between two calls.
    std::function<void(Call, const char* path)> before;

    int Open(const char* path, int flags, mode_t mode) override;
    int Close(int fd) override;
    int Stat(int fd, struct stat& status) override;
    ssize_t Read(int fd, void* data, std::size_t size, off_t offset) override;
    ssize_t Write(int fd, const void* data, std::size_t size, off_t offset) override;
    int Flush(int fd) override;
    int Rename(const char* from, const char* to) override;
    int Link(const char* from, const char* to) override;
    int Exchange(const char* first, const char* second) override;
    int Truncate(int fd, off_t length) override;
    int ChangeMode(int fd, mode_t mode) override;
    int Unlink(const char* path) override;
    int RealPath(const char* path, std::string& resolved) override;
    int ChangeOwner(int fd, uid_t owner, gid_t group) override;

  private:
    static constexpr int kCalls = static_cast<int>(Call::Count);
    static int Index(Call call) { return static_cast<int>(call); }
    // True when this call is to fail; errno is then set.
    bool Enter(Call call, const char* path);

    std::array<int, kCalls> calls_{};
    std::array<int, kCalls> failAt_{};  // the call number that fails; 0 for none
    std::array<int, kCalls> errors_{};
    std::array<int, kCalls> lacking_{};  // the error of every call; 0 for none
};

}  // namespace trovian::testing
