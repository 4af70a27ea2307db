/*
 * Offers the remaining bytes to the supplied write call until all are taken, sleeping in poll when
 * the descriptor is full, and maps an errno that ends the attempt to a printer status.
 */
#include "platform/timed_write.h"

#include <poll.h>

#include <cerrno>

namespace trovian {

PrinterStatus StatusOf(int error) {
    switch (error) {
        case ENOSPC:
            return PrinterStatus::OutOfPaper;  // a full disk, or /dev/full
        case EAGAIN:
        case ETIMEDOUT:
            return PrinterStatus::TimeOut;
        default:
            return PrinterStatus::IoError;
    }
}

PrinterStatus WriteWithin(int fd, std::string_view bytes, std::chrono::milliseconds timeout,
                          WriteCall write) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so partial writes and interrupted waits do not extend it.
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return StatusOf(errno);
        // Rounded up, so 0.4 ms left waits 1 ms instead of counting as expired.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return PrinterStatus::TimeOut;
        pollfd ready{fd, POLLOUT, 0};
        // A poll that times out also loops back for one last write before TimeOut is returned.
        if (poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return StatusOf(errno);
    }
    return PrinterStatus::Ready;
}

}  // namespace trovian
