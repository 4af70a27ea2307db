/*
 * Picks the subcommand named on the command line, checks its arguments against a table and hands
 * it the standard streams. The rest is shared by the commands: reading files whole, cutting the
 * bytes into records, and turning values into cents. Reading and parsing are separate steps, so a
 * data file with a partial last record can still be read. Failures travel as error codes up to the
 * function that has a stream to report them on.
 */
#include "tools/tool_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>

#include "commands/list_command.h"
#include "data/data_file.h"
#include "data/file_system.h"
#include "platform/unique_fd.h"

namespace trovian {
namespace {

// The argument counts apply to what is left once the options handled in RunToolCommand have been
// taken out.
struct ToolCommand {
    std::string_view name;
    std::string_view usage;  // what follows the name
    int leastArguments;
    int mostArguments;
};

constexpr ToolCommand kToolCommands[] = {
    {"export", "[--format csv|xlsx] [FILE]", 0, 1},
    {"import", "[--replace | --duplicates] FILE", 1, 1},
    {"summary", "", 0, 0},
    {"check", "", 0, 0},
    {"report", "[--paper a4|letter] [FILE.pdf]", 0, 3},
    {"undo", "", 0, 0},
    {"list", "[--sort FIELD] [--reverse] [--category NAME]... [--find TEXT] [--format FORMAT]", 0,
     0},
    {"find", "TEXT [--sort FIELD] [--reverse] [--category NAME]... [--format FORMAT]", 1, 1},
    {"show", "N", 1, 1},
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

// The result points into the constant table, so it stays valid; null means the name is not a
// command.
const ToolCommand* FindCommand(std::string_view name) {
    for (const ToolCommand& command : kToolCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

// Far above any amount the program writes; a larger value is damage.
constexpr double kLargestSummedDollars = 1e13;

const std::string kDataName(kDataFileName);

}  // namespace

bool IsToolCommand(std::string_view name) {
    return FindCommand(name) != nullptr;
}

int RunToolCommand(int argc, char** argv) {
    const ToolCommand* command = argc >= 2 ? FindCommand(argv[1]) : nullptr;
    // An unknown name returns the usage status without printing anything, unlike wrong arguments
    // to a known command, which print its usage line.
    if (command == nullptr) return kToolUsage;
    std::vector<std::string_view> arguments(argv + 2, argv + argc);
    // These commands get their arguments untouched, and the table's counts are not applied to
    // them.
    if (ReadsOwnOptions(command->name)) {
        int status = command->name == "list"   ? ListCommand(arguments, std::cout, std::cerr)
                     : command->name == "find" ? FindCommand(arguments, std::cout, std::cerr)
                                               : ShowCommand(arguments, std::cout, std::cerr);
        if (status == kToolUsage) ShowUsage(*command);
        // Output is buffered, so a full disk may show only at this flush. The failure then
        // overrides the command's own status, so that a cut-off list does not pass for success.
        if (!std::cout.flush()) {
            std::fprintf(stderr, "trovian: cannot write to standard output: %s\n",
                         std::strerror(errno));
            return kToolFailed;
        }
        return status;
    }
    // Only export takes an option; "--help" is not a file name to write.
    std::optional<ExportFormat> format;
    bool badOption = false;
    // The option counts only in first place and with a value after it. "export --format csv
    // out.csv" leaves one argument, while a bare "--format" stays in the list and is refused below
    // as an unknown option.
    if (command->name == "export" && arguments.size() >= 2 && arguments[0] == "--format") {
        format = FormatNamed(arguments[1]);
        badOption = !format;
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    std::optional<ImportMode> importMode;
    if (command->name == "import") {
        // The flags may stand before or after the file name. Erasing moves the next argument to
        // this position, so the iterator advances only when nothing was erased.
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
    // A lone "-" is too short to count as an option and passes as an ordinary argument.
    bool option = std::ranges::any_of(arguments, [](std::string_view argument) {
        return argument.size() > 1 && argument[0] == '-';
    });
    // The report reads its own options.
    if (command->name == "report") option = false;
    const int count = static_cast<int>(arguments.size());
    if (badOption || option || count < command->leastArguments || count > command->mostArguments) {
        ShowUsage(*command);
        return kToolUsage;
    }
    int status = kToolFailed;
    if (command->name == "export") {
        std::optional<std::string> file;
        if (count == 1) file = std::string(arguments[0]);
        status = ExportCommand(file, format, isatty(STDOUT_FILENO) == 1, std::cout, std::cerr);
    } else if (command->name == "import") {
        status = ImportCommand(std::string(arguments[0]), std::cerr,
                               importMode.value_or(ImportMode::Append));
    } else if (command->name == "report") {
        status = ReportCommand({arguments.begin(), arguments.end()}, isatty(STDOUT_FILENO) == 1,
                               std::cout, std::cerr);
    } else if (command->name == "summary") {
        status = SummaryCommand(std::cout, std::cerr);
    } else if (command->name == "undo") {
        status = UndoCommand(std::cerr);
    } else {
        status = CheckCommand(std::cout, std::cerr);
    }
    // The same late check as above, for the commands that print through std::cout.
    if (!std::cout.flush()) {
        std::fprintf(stderr, "trovian: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return kToolFailed;
    }
    return status;
}

namespace {

// Everything fd holds from its start, up to most bytes; more is refused.
std::error_code ReadFrom(int fd, std::vector<std::uint8_t>& bytes, std::size_t most) {
    std::uint8_t chunk[64 * 1024];
    bool seekable = true;
    for (;;) {
        // The number of bytes gathered so far doubles as the file offset, so each read continues
        // where the last one ended.
        ssize_t got = seekable
                          ? Files().Read(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()))
                          : ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            // A signal interrupted the read before any data came; the same read is simply
            // repeated.
            if (errno == EINTR) continue;
            // A pipe has no offsets: read it as it comes.
            if (errno == ESPIPE && seekable) {
                seekable = false;
                continue;
            }
            return LastFileError();
        }
        if (got == 0) return {};
        // The size does not exceed the limit at this point, so the subtraction cannot wrap,
        // whereas adding the two sizes could overflow for a very large limit.
        if (static_cast<std::size_t>(got) > most - bytes.size())
            return std::make_error_code(std::errc::file_too_large);
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}  // namespace

// Accepts pipes as well as regular files. After an error the vector may hold the part already
// read, so the error has to be checked first.
std::error_code ReadWholeFile(const std::string& file, std::vector<std::uint8_t>& bytes,
                              std::size_t most) {
    bytes.clear();
    UniqueFd fd(Files().Open(file.c_str(), O_RDONLY | O_CLOEXEC, 0), CloseFile);
    if (!fd) return LastFileError();
    return ReadFrom(fd.Get(), bytes, most);
}

std::error_code ReadInventoryFile(const std::string& file, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before the type
    // check could refuse it.
    UniqueFd fd(Files().Open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0), CloseFile);
    struct stat status {};
    if (!fd || Files().Stat(fd.Get(), status) != 0) return LastFileError();
    // Checked on the open descriptor, not on the path, so the file tested is the one that is read.
    if (!S_ISREG(status.st_mode)) return DataError::NotRegularFile;
    return ReadFrom(fd.Get(), bytes, kWholeFile);
}

// A missing data file is an empty inventory, not a failure: the result is true and the bytes are
// empty. Any other error is reported here, so a caller that gets false need only return its
// failure status.
bool ReadDataFileFor(std::ostream& err, std::vector<std::uint8_t>& bytes) {
    std::error_code error = ReadInventoryFile(kDataName, bytes);
    if (error == std::errc::no_such_file_or_directory) return true;
    if (error) err << "trovian: cannot read " << kDataFileName << ": " << Reason(error) << '\n';
    return !error;
}

// Ties the open inventory to a scope. The constructor keeps the error instead of throwing, so
// Failed must be asked before the inventory is used.
OpenedInventory::OpenedInventory() : error_(OpenInventory()) {}

OpenedInventory::~OpenedInventory() {
    CloseInventory();
}

// Prints the reason and returns true when the opening failed. The error for a lock held elsewhere
// gets its own wording, because the file itself may be sound.
bool OpenedInventory::Failed(std::ostream& err) const {
    if (error_ == std::errc::resource_unavailable_try_again)
        err << "trovian: " << kDataFileName << " is in use by another trovian\n";
    else if (error_)
        err << "trovian: cannot read " << kDataFileName << ": " << Reason(error_) << '\n';
    return static_cast<bool>(error_);
}

// Gives "1 item", but "0 items" and "2 items"; it suits only nouns that take a plain s.
std::string Counted(std::size_t count, std::string_view noun) {
    std::string text = std::to_string(count) + " " + std::string(noun);
    return count == 1 ? text : text + "s";
}

// Bytes after the last whole record are dropped without notice: two and a half records give two. A
// caller that must not lose them has to check the size itself.
std::vector<InventoryRecord> WholeRecords(const std::vector<std::uint8_t>& bytes) {
    std::vector<InventoryRecord> records;
    records.reserve(bytes.size() / InventoryRecord::Size);
    for (std::size_t at = 0; at + InventoryRecord::Size <= bytes.size();
         at += InventoryRecord::Size) {
        InventoryRecord::Bytes one;
        std::copy_n(bytes.begin() + at, InventoryRecord::Size, one.begin());
        records.emplace_back(one);
    }
    return records;
}

std::string TrimmedText(const InventoryRecord& record, ItemField field) {
    std::string text = record.Text(field);
    // For a field of blanks alone npos + 1 wraps to 0, and the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool IsTotalled(double dollars) {
    // The bound also keeps ValueCents in range: 1e13 dollars are 1e15 cents, well within 64 bits.
    return std::isfinite(dollars) && std::fabs(dollars) <= kLargestSummedDollars;
}

std::int64_t ValueCents(double dollars) {
    // check reports a value not totalled.
    return IsTotalled(dollars) ? std::llround(dollars * 100) : 0;
}

}  // namespace trovian
