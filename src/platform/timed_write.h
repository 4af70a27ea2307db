// Writing to a printer's descriptor without ever blocking for good.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string_view>

#include "platform/printer.h"

namespace trovian {

using WriteCall = ssize_t (*)(int fd, const void* data, std::size_t size);

// Writes all of bytes to the non-blocking fd with write, waiting in poll
// while it is full; bytes not taken within timeout count as a time-out.
PrinterStatus WriteWithin(int fd, std::string_view bytes, std::chrono::milliseconds timeout,
                          WriteCall write);

// The printer status for an errno.
PrinterStatus StatusOf(int error);

}  // namespace trovian
