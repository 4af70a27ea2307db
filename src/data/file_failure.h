// A failed file operation told to the user on the status line.
#pragma once

#include <string_view>
#include <system_error>

namespace trovian {

// The error sound, then what failed and why as a status-line message, and
// a wait for a key.
void ReportFileFailure(std::string_view what, std::error_code error);

}  // namespace trovian
