// Files the user names for a command's output.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace trovian {

// The bytes to a file the user named. A new or plain regular file is
// written under a temporary name and renamed into place (keeping its mode
// and owner), so a failed write leaves no half file; anything else (a pipe,
// a device, a file with other names) is written as a shell redirect would.
std::error_code WriteOutputFile(const std::string& file, std::string_view text);
// The inventory's file (the data file or its backup) that the path names,
// by whatever name or link, if any.
std::optional<std::string_view> InventoryFileAt(const std::string& file);
// No output goes over the data file or its backup: true, with the refusal
// ("will not <doing> over ...") written to err, when file names one of them.
bool RefusedAsInventoryFile(const std::optional<std::string>& file, std::string_view doing,
                            std::ostream& err);

}  // namespace trovian
