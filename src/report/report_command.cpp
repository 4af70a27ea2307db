// trovian report [--paper a4|letter] [--by category|room] [--claim NUMBER]
// [--loss-date YYYY-MM-DD] [--no-photos] [FILE.pdf]: the inventory as a PDF
// report, grouped by category or by room.
#include <paper.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <ostream>

#include "data/counted.h"
#include "data/data_file.h"
#include "data/exit_status.h"
#include "data/output_file.h"
#include "data/read_whole_file.h"
#include "report/report_command.h"
#include "report/report_extras.h"
#include "report/report_layout.h"
#include "report/report_pdf.h"

namespace trovian {
namespace {

constexpr std::string_view kReportUsage =
    "Usage: trovian report [--paper a4|letter] [--by category|room] [--claim NUMBER]\n"
    "                      [--loss-date YYYY-MM-DD] [--no-photos] [FILE.pdf]\n";

// The size libpaper gives the named paper, or the system's paper
// (PAPERSIZE, /etc/papersize) when none is named.
std::optional<ReportPaper> FindPaper(const std::optional<std::string>& chosen) {
    // libpaper's lookups run between paperinit and paperdone, so the name and size are put into
    // the result before paperdone.
    paperinit();
    std::string name;
    if (chosen) {
        name = *chosen;
    } else if (char* system = systempapername()) {
        // systempapername allocates the string it returns, so it is copied and then freed here.
        name = system;
        std::free(system);
    } else {
        name = defaultpapername();
    }
    std::optional<ReportPaper> paper;
    // The word struct is needed because the local variable paper hides libpaper's type of that
    // name. An unknown name gives no paper; the caller tells a wrong --paper from an unknown
    // system paper by whether one was chosen.
    if (const struct paper* found = paperinfo(name.c_str()))
        paper = ReportPaper{papername(found), paperpswidth(found), paperpsheight(found)};
    paperdone();
    return paper;
}

// The time the report was made: now, or SOURCE_DATE_EPOCH for a report
// that must come out the same every time.
std::tm MadeNow() {
    std::tm made{};
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        std::time_t fixed = std::strtoll(epoch, &end, 10);
        // The whole variable must be a number: "86400" gives 2 January 1970, 00:00, while an empty
        // value or "86400x" falls through to the clock.
        if (*epoch != '\0' && *end == '\0') {
            // In UTC, so the result does not depend on the machine's time zone; the clock's time
            // below is local.
            gmtime_r(&fixed, &made);
            return made;
        }
    }
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &made);
    return made;
}

// An empty optional means the option was not given, which sets it apart from one given with an
// empty text. Without a file the PDF goes to out.
struct ReportArguments {
    std::optional<std::string> paper;
    std::optional<std::string> file;
    std::optional<std::string> by;
    std::optional<std::string> claim;
    std::optional<std::string> lossDate;
    bool noPhotos = false;
};

// The options that take a value, as "--name VALUE" or "--name=VALUE"; each
// at most once.
struct ValueOption {
    std::string_view name;
    // Points to the member that takes the value, so one loop can fill any of them and notice a
    // repeat.
    std::optional<std::string> ReportArguments::*value;
};
constexpr ValueOption kValueOptions[] = {
    {"--paper", &ReportArguments::paper},
    {"--by", &ReportArguments::by},
    {"--claim", &ReportArguments::claim},
    {"--loss-date", &ReportArguments::lossDate},
};
constexpr std::string_view kGroupings[] = {"category", "room"};

// Walks the arguments once and gives up with nullopt on the first it cannot use, which the caller
// answers with the usage text.
std::optional<ReportArguments> ParseArguments(const std::vector<std::string>& arguments) {
    ReportArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--no-photos") {
            parsed.noPhotos = true;
            continue;
        }
        const ValueOption* option = nullptr;
        std::optional<std::string> value;
        for (const ValueOption& candidate : kValueOptions) {
            std::string withValue = std::string(candidate.name) + "=";
            // The next argument is taken whatever it looks like: "--claim --no-photos" makes
            // "--no-photos" the claim. An option's name at the very end finds no value here and is
            // refused below for its hyphen.
            if (argument == candidate.name && i + 1 < arguments.size()) {
                option = &candidate;
                value = arguments[++i];
            } else if (argument.starts_with(withValue)) {
                option = &candidate;
                value = argument.substr(withValue.size());
            }
            if (option) break;
        }
        if (!option) {
            // What matches no option is the output file, unless it begins with a hyphen or a file
            // was named already.
            if (argument.starts_with("-") || parsed.file) return std::nullopt;
            parsed.file = argument;
            continue;
        }
        // A value already set means the option came twice.
        if (parsed.*(option->value)) return std::nullopt;
        parsed.*(option->value) = value;
    }
    // Any paper the system knows, as PAPERSIZE takes it; whether the report
    // fits it is told below, as for the system's paper.
    if (parsed.paper && parsed.paper->empty()) return std::nullopt;
    if (parsed.by && std::ranges::find(kGroupings, *parsed.by) == std::end(kGroupings))
        return std::nullopt;
    return parsed;
}

}  // namespace

// The arguments, the output and the paper are settled before the inventory is read, and nothing is
// written until the whole PDF stands in memory. Messages go to err, since out may carry the PDF.
int ReportCommand(const std::vector<std::string>& arguments, bool outIsTerminal, std::ostream& out,
                  std::ostream& err) {
    std::optional<ReportArguments> parsed = ParseArguments(arguments);
    if (!parsed) {
        err << kReportUsage;
        return kToolUsage;
    }
    if (parsed->lossDate && !IsoDate(*parsed->lossDate)) {
        err << "trovian: the date of loss must be a date written YYYY-MM-DD, as 2026-03-15\n";
        return kToolUsage;
    }
    if (RefusedAsInventoryFile(parsed->file, "write the report", err)) return kToolFailed;
    if (!parsed->file && outIsTerminal) {
        err << "trovian: will not write a PDF to the terminal; name a FILE.pdf or redirect the "
               "output\n";
        return kToolFailed;
    }
    std::optional<ReportPaper> paper = FindPaper(parsed->paper);
    if (!paper && parsed->paper) {
        err << "trovian: no paper is named " << *parsed->paper << "; choose --paper a4|letter\n"
            << kReportUsage;
        return kToolUsage;
    }
    if (!paper) {
        err << "trovian: the system's paper size is unknown; choose one with --paper a4|letter\n";
        return kToolFailed;
    }
    // The same fonts serve the paper's test and the layout, so both work with the same text
    // widths.
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    if (!PaperHoldsReport(*paper, *fonts)) {
        err << "trovian: " << paper->name
            << " paper is too small for the report; choose --paper a4|letter\n";
        return kToolFailed;
    }
    std::vector<std::uint8_t> bytes;
    // In a folder without an inventory the report says so, and is empty.
    if (ReadInventoryFor(err, bytes) == InventoryRead::Failed) return kToolFailed;
    std::vector<InventoryRecord> records = WholeRecords(bytes);

    ReportRequest request;
    if (!ReadReportExtras(records, request, err)) return kToolFailed;
    // Without --by the comparison is false, which gives the grouping by category.
    request.grouping = parsed->by == "room" ? ReportGrouping::Room : ReportGrouping::Category;
    request.photos = !parsed->noPhotos;
    request.claim = parsed->claim.value_or("");
    request.lossDate = parsed->lossDate.value_or("");

    // Taken once and handed to both the layout and the PDF, so the two cannot differ.
    std::tm made = MadeNow();
    ReportLayout layout = LayOutReport(request, made, *paper, *fonts);
    std::string pdf = ReportPdf(layout, made);
    if (pdf.empty()) {
        err << "trovian: cannot make the PDF\n";
        return kToolFailed;
    }
    if (!parsed->file) {
        out << pdf;
        return kToolDone;
    }
    if (std::error_code error = WriteOutputFile(*parsed->file, pdf)) {
        err << "trovian: cannot write " << *parsed->file << ": " << Reason(error) << '\n';
        return kToolFailed;
    }
    err << "Report of " << Counted(records.size(), "item") << " on "
        << Counted(layout.pages.size(), "page") << " written to " << *parsed->file << '\n';
    return kToolDone;
}

}  // namespace trovian
