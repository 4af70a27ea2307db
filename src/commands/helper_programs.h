// The report's own program: `trovian report` starts it, so that the
// program and its other commands load no graphics library.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovian {

inline constexpr std::string_view kReportHelperName = "trovian-report";
// The package that holds it, named when it is missing.
inline constexpr std::string_view kReportPackageName = "trovian-report";

// Where the helper is, found from the running program as the build tree and
// an installed tree (moved anywhere) place it: beside the program, or in
// the libexec folder beside its bin; nothing when neither holds it.
std::optional<std::string> FindReportHelper();

// Runs the helper with the arguments after "report" (no shell between),
// standard input and output its own, and returns its exit status; without
// the helper says on err which package to install and returns kToolFailed.
int StartReportHelper(const std::vector<std::string_view>& arguments, std::ostream& err);

}  // namespace trovian
