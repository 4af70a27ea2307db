// One owner for a file descriptor: it is closed exactly once, when its owner
// goes or is given another, so no path out of a routine can leak it.
#pragma once

#include <unistd.h>

#include <utility>

namespace trovian {

class UniqueFd {
  public:
    // How the descriptor is closed: close(2) unless the owner says otherwise,
    // as the data layer does to keep its calls on its own seam.
    using CloseCall = int (*)(int fd);

    UniqueFd() = default;
    explicit UniqueFd(int fd, CloseCall closeCall = ::close) : fd_(fd), close_(closeCall) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)), close_(other.close_) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
            close_ = other.close_;
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    explicit operator bool() const { return IsOpen(); }

    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(fd_, -1); }

    // Closes what is held, if anything, and holds fd instead; the result of
    // the close, 0 when nothing was held.
    int Reset(int fd = -1) {
        int result = 0;
        if (fd_ >= 0 && fd_ != fd) result = close_(fd_);
        fd_ = fd;
        return result;
    }

  private:
    int fd_ = -1;
    CloseCall close_ = ::close;
};

}  // namespace trovian
