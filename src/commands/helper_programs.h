// The programs of their own that some commands run in, so that the program
// and its other commands load no library they do not need: the report
// (cairo, pango and the fonts) and the workbook (libxlsxwriter).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovian {

struct HelperProgram {
    std::string_view name;
    // The package that holds it, and what it does, named when it is missing.
    std::string_view package;
    std::string_view what;
};
inline constexpr HelperProgram kReportHelper{"trovian-report", "trovian-report", "the PDF report"};
// The report's program also makes the workbook's small photos.
inline constexpr HelperProgram kThumbnailHelper{
    "trovian-report", "trovian-report", "the report's program, which makes the workbook's photos,"};
inline constexpr HelperProgram kWorkbookHelper{"trovian-workbook", "trovian",
                                               "the workbook export"};

// Where the helper is, found from the running program as the build tree and
// an installed tree (moved anywhere) place it: beside the program, or in
// the libexec folder beside its bin; nothing when neither holds it.
std::optional<std::string> FindHelper(const HelperProgram& helper);

// Runs the helper with the arguments (no shell between), standard input
// and output its own, and returns its exit status; without the helper says
// on err which package to install and returns kToolFailed.
int StartHelper(const HelperProgram& helper, const std::vector<std::string_view>& arguments,
                std::ostream& err);

}  // namespace trovian
