/*
 * Finds the command named by argv[1] in a table, checks its arguments and runs it, giving back the
 * exit status. list, find and show leave early with their arguments untouched; for the others the
 * options of export and import are taken out first, and what remains is counted against the
 * table's limits. Workbooks and reports are made by helper programs, the rest by calls in this
 * process. Once a command has run, its status passes through Flushed, so output that could not be
 * written turns success into failure.
 */
#include "commands/tool_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>

#include "commands/extras_commands.h"
#include "commands/helper_programs.h"
#include "commands/list_command.h"
#include "commands/owner_command.h"
#include "data/data_file.h"
#include "data/exit_status.h"
#include "data/file_system.h"
#include "exchange/export_command.h"
#include "exchange/import_command.h"
#include "platform/unique_fd.h"

namespace trovian {
namespace {

// As many as the shell passes.
constexpr int kManyArguments = std::numeric_limits<int>::max();

// The limits count what is left after the options of export and import are removed. For list, find
// and show they are not consulted.
struct ToolCommand {
    std::string_view name;
    std::string_view usage;  // what follows the name
    int leastArguments;
    int mostArguments;
};

// The 10 of report is four options with a value each (8), --no-photos and the file. A new row also
// needs its branch in RunToolCommand.
constexpr ToolCommand kToolCommands[] = {
    {"export", "[--format csv|xlsx] [--photos] [FILE]", 0, 1},
    {"import", "[--replace | --duplicates] FILE", 1, 1},
    {"summary", "", 0, 0},
    {"check", "", 0, 0},
    {"report",
     "[--paper a4|letter] [--by category|room] [--claim NUMBER] [--loss-date DATE] [--no-photos] "
     "[FILE.pdf]",
     0, 10},
    {"undo", "", 0, 0},
    {"list", "[--sort FIELD] [--reverse] [--category NAME]... [--find TEXT] [--format FORMAT]", 0,
     0},
    {"find", "TEXT [--sort FIELD] [--reverse] [--category NAME]... [--format FORMAT]", 1, 1},
    {"show", "N", 1, 1},
    {"set", "N FIELD=VALUE...", 2, kManyArguments},
    {"attach", "N FILE... [--kind photo|receipt|manual|appraisal]", 2, kManyArguments},
    {"detach", "N NAME", 2, 2},
    {"adopt", "K N", 2, 2},
    {"owner", "[name=...] [address=...] [policy=...] [insurer=...] [phone=...] [email=...]", 0,
     kManyArguments},
};

// These read their own options and say what is wrong before the usage.
bool ReadsOwnOptions(std::string_view name) {
    return name == "list" || name == "find" || name == "show";
}

void ShowUsage(const ToolCommand& command) {
    std::cerr << "Usage: trovian " << command.name;
    if (!command.usage.empty()) std::cerr << ' ' << command.usage;
    std::cerr << '\n';
}

// A failed write to standard output fails the command, whatever it did.
int Flushed(int status) {
    // Also catches a write that failed earlier, since a stream in a failed state stays so through
    // the flush.
    if (!std::cout.flush()) {
        std::fprintf(stderr, "trovian: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return kToolFailed;
    }
    return status;
}

// The workbook with a column of the items' first photos: the report's
// program, which has the image library, makes them small in a private
// folder that the workbook's program then reads.
int WorkbookWithPhotos(const std::vector<std::string_view>& arguments) {
    std::error_code error;
    std::string folder =
        (std::filesystem::temp_directory_path(error) / "trovian-photos-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so folder names the new directory from
    // here on. If the temporary path could not be found, mkdtemp is not tried and the message
    // takes its reason from error, otherwise from errno.
    if (error || ::mkdtemp(folder.data()) == nullptr) {
        std::cerr << "trovian: cannot make a folder for the photos: "
                  << std::strerror(error ? error.value() : errno) << '\n';
        return kToolFailed;
    }
    // The workbook is tried only when the thumbnails were made; otherwise the first helper's
    // status is the answer.
    int status = StartHelper(kThumbnailHelper, {"--thumbnails", folder}, std::cerr);
    if (status == kToolDone) {
        std::vector<std::string_view> words{"--thumbnails", folder};
        words.insert(words.end(), arguments.begin(), arguments.end());
        status = StartHelper(kWorkbookHelper, words, std::cerr);
    }
    // Runs whether the helpers succeeded or not. The error is taken but not looked at, so a folder
    // that cannot be removed does not change the status.
    std::filesystem::remove_all(folder, error);
    return status;
}

// Shares its name with the find command of list_command.h; the number of arguments tells them
// apart, one for this lookup and three for the command. The pointer leads into the constant table
// and stays valid, and it is null for an unknown name.
const ToolCommand* FindCommand(std::string_view name) {
    for (const ToolCommand& command : kToolCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

}  // namespace

bool IsToolCommand(std::string_view name) {
    return FindCommand(name) != nullptr;
}

int RunToolCommand(int argc, char** argv) {
    // With no command or an unknown one the usage status is returned and nothing is printed.
    const ToolCommand* command = argc >= 2 ? FindCommand(argv[1]) : nullptr;
    if (command == nullptr) return kToolUsage;
    std::vector<std::string_view> arguments(argv + 2, argv + argc);
    if (ReadsOwnOptions(command->name)) {
        int status = command->name == "list"   ? ListCommand(arguments, std::cout, std::cerr)
                     : command->name == "find" ? FindCommand(arguments, std::cout, std::cerr)
                                               : ShowCommand(arguments, std::cout, std::cerr);
        // The command has already said what is wrong, so the usage line follows its message.
        if (status == kToolUsage) ShowUsage(*command);
        return Flushed(status);
    }
    // The photos are the workbook's only.
    bool photos = false;
    if (command->name == "export") {
        // Taken out wherever it stands, so that --format can then be looked for in first place:
        // "--photos --format xlsx a.xlsx" leaves "--format xlsx a.xlsx", and after the next step
        // only the file name.
        auto asked = std::ranges::remove(arguments, std::string_view("--photos"));
        photos = !asked.empty();
        arguments.erase(asked.begin(), asked.end());
    }
    // Only export takes an option; "--help" is not a file name to write.
    std::optional<ExportFormat> format;
    bool badOption = false;
    // Recognised only as the first of at least two arguments. Anywhere else, or without a value,
    // it stays in the list and the option test below refuses it.
    if (command->name == "export" && arguments.size() >= 2 && arguments[0] == "--format") {
        format = FormatNamed(arguments[1]);
        badOption = !format;
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    std::optional<ImportMode> importMode;
    if (command->name == "import") {
        // erase gives back the place after the removed word, so the loop steps forward only when
        // it keeps one. The same option twice is accepted; --replace with --duplicates is bad
        // usage.
        for (auto at = arguments.begin(); at != arguments.end();) {
            std::optional<ImportMode> mode;
            if (*at == "--replace") mode = ImportMode::Replace;
            if (*at == "--duplicates") mode = ImportMode::AddDuplicates;
            if (!mode) {
                ++at;
                continue;
            }
            // One way of importing at a time.
            badOption = badOption || (importMode && importMode != mode);
            importMode = mode;
            at = arguments.erase(at);
        }
    }
    // A lone "-" is not counted as an option and goes on as an ordinary argument.
    bool option = std::ranges::any_of(arguments, [](std::string_view argument) {
        return argument.size() > 1 && argument[0] == '-';
    });
    // The report and attach read their own options.
    if (command->name == "report" || command->name == "attach") option = false;
    const int count = static_cast<int>(arguments.size());
    if (badOption || option || count < command->leastArguments || count > command->mostArguments) {
        ShowUsage(*command);
        return kToolUsage;
    }
    int status = kToolFailed;
    if (command->name == "export") {
        std::optional<std::string> file;
        if (count == 1) file = std::string(arguments[0]);
        // The format given and the file's name both go into the choice, so it has to wait until
        // the options are gone and the name is known.
        const bool workbook = ChosenFormat(format, file) == ExportFormat::Xlsx;
        if (photos && !workbook) {
            std::cerr << "trovian: --photos is for a workbook: name a FILE.xlsx or give --format "
                         "xlsx\n";
            ShowUsage(*command);
            return kToolUsage;
        }
        // What is buffered goes out before a helper may write to the same standard output, which
        // keeps the order.
        std::cout.flush();
        if (photos) {
            status = WorkbookWithPhotos(arguments);
        } else if (workbook) {
            status = StartHelper(kWorkbookHelper, arguments, std::cerr);
        } else {
            status = ExportWith(file, ExportFormat::Csv, isatty(STDOUT_FILENO) == 1, std::cout,
                                std::cerr, nullptr);
        }
    } else if (command->name == "import") {
        // Neither option given means Append.
        status = ImportCommand(std::string(arguments[0]), std::cerr,
                               importMode.value_or(ImportMode::Append));
    } else if (command->name == "report") {
        std::cout.flush();
        status = StartHelper(kReportHelper, arguments, std::cerr);
    } else if (command->name == "summary") {
        status = SummaryCommand(std::cout, std::cerr);
    } else if (command->name == "undo") {
        status = UndoCommand(std::cerr);
    } else if (command->name == "set") {
        status = SetCommand(arguments, std::cerr);
    } else if (command->name == "attach") {
        status = AttachCommand(arguments, std::cerr);
    } else if (command->name == "detach") {
        status = DetachCommand(arguments, std::cerr);
    } else if (command->name == "adopt") {
        status = AdoptCommand(arguments, std::cerr);
    } else if (command->name == "owner") {
        status = OwnerCommand(arguments, std::cout, std::cerr);
    } else {
        // check is the one name left for this branch; a command added to the table without a
        // branch of its own would end up here and run check.
        status = CheckCommand(std::cout, std::cerr);
    }
    return Flushed(status);
}

}  // namespace trovian
