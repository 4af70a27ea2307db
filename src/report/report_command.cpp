// trovian report [--paper a4|letter] [FILE.pdf]: the inventory as a PDF
// report by category.
#include <paper.h>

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
#include "report/report_layout.h"
#include "report/report_pdf.h"

namespace trovian {
namespace {

constexpr std::string_view kReportUsage = "Usage: trovian report [--paper a4|letter] [FILE.pdf]\n";

// The size libpaper gives the named paper, or the system's paper
// (PAPERSIZE, /etc/papersize) when none is named.
std::optional<ReportPaper> FindPaper(const std::optional<std::string>& chosen) {
    paperinit();
    std::string name;
    if (chosen) {
        name = *chosen;
    } else if (char* system = systempapername()) {
        name = system;
        std::free(system);
    } else {
        name = defaultpapername();
    }
    std::optional<ReportPaper> paper;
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
        if (*epoch != '\0' && *end == '\0') {
            gmtime_r(&fixed, &made);
            return made;
        }
    }
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &made);
    return made;
}

struct ReportArguments {
    std::optional<std::string> paper;
    std::optional<std::string> file;
};

std::optional<ReportArguments> ParseArguments(const std::vector<std::string>& arguments) {
    ReportArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::optional<std::string> paper;
        if (argument == "--paper" && i + 1 < arguments.size()) {
            paper = arguments[++i];
        } else if (argument.starts_with("--paper=")) {
            paper = argument.substr(8);
        } else if (argument.starts_with("-") || parsed.file) {
            return std::nullopt;
        } else {
            parsed.file = argument;
            continue;
        }
        // Any paper the system knows, as PAPERSIZE takes it; whether the
        // report fits it is told below, as for the system's paper.
        if (parsed.paper || paper->empty()) return std::nullopt;
        parsed.paper = paper;
    }
    return parsed;
}

}  // namespace

int ReportCommand(const std::vector<std::string>& arguments, bool outIsTerminal, std::ostream& out,
                  std::ostream& err) {
    std::optional<ReportArguments> parsed = ParseArguments(arguments);
    if (!parsed) {
        err << kReportUsage;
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
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    if (!PaperHoldsReport(*paper, *fonts)) {
        err << "trovian: " << paper->name
            << " paper is too small for the report; choose --paper a4|letter\n";
        return kToolFailed;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadDataFileFor(err, bytes)) return kToolFailed;
    std::vector<InventoryRecord> records = WholeRecords(bytes);

    std::tm made = MadeNow();
    ReportLayout layout = LayOutReport(records, made, *paper, *fonts);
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
