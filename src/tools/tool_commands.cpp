#include "tools/tool_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "data/data_file.h"
#include "data/file_system.h"

namespace trovian {
namespace {

struct ToolCommand {
    std::string_view name;
    std::string_view usage;  // what follows the name
    int leastArguments;
    int mostArguments;
};

constexpr ToolCommand kToolCommands[] = {
    {"export", "[FILE]", 0, 1},
    {"import", "FILE", 1, 1},
    {"summary", "", 0, 0},
    {"check", "", 0, 0},
    {"undo", "", 0, 0},
};

const ToolCommand* FindCommand(std::string_view name) {
    for (const ToolCommand& command : kToolCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

// Far above any amount the program writes, and small enough that 999 of
// them summed in cents stay within 64 bits.
constexpr double kLargestSummedDollars = 1e13;

}  // namespace

bool IsToolCommand(std::string_view name) {
    return FindCommand(name) != nullptr;
}

int RunToolCommand(int argc, char** argv) {
    const ToolCommand* command = argc >= 2 ? FindCommand(argv[1]) : nullptr;
    if (command == nullptr) return kToolUsage;
    int arguments = argc - 2;
    // No action takes options: "--help" is not a file name to write.
    bool option = std::any_of(argv + 2, argv + argc, [](const char* argument) {
        return argument[0] == '-' && argument[1] != '\0';
    });
    if (option || arguments < command->leastArguments || arguments > command->mostArguments) {
        std::cerr << "Usage: trovian " << command->name;
        if (!command->usage.empty()) std::cerr << ' ' << command->usage;
        std::cerr << '\n';
        return kToolUsage;
    }
    int status = kToolFailed;
    if (command->name == "export") {
        std::optional<std::string> file;
        if (arguments == 1) file = argv[2];
        status = ExportCommand(file, std::cout, std::cerr);
    } else if (command->name == "import") {
        status = ImportCommand(argv[2], std::cout, std::cerr);
    } else if (command->name == "summary") {
        status = SummaryCommand(std::cout, std::cerr);
    } else if (command->name == "undo") {
        status = UndoCommand(std::cout, std::cerr);
    } else {
        status = CheckCommand(std::cout, std::cerr);
    }
    if (!std::cout.flush()) {
        std::fprintf(stderr, "trovian: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return kToolFailed;
    }
    return status;
}

std::error_code ReadWholeFile(const std::string& file, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    int fd = Files().Open(file.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return LastFileError();
    std::error_code error;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        ssize_t got = Files().Read(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
        if (got < 0) {
            if (errno == EINTR) continue;
            error = LastFileError();
            break;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    Files().Close(fd);
    return error;
}

bool ReadDataFileFor(std::ostream& err, std::vector<std::uint8_t>& bytes) {
    std::error_code error = ReadWholeFile(std::string(kDataFileName), bytes);
    if (error == std::errc::no_such_file_or_directory) return true;
    if (error) err << "trovian: cannot read " << kDataFileName << ": " << Reason(error) << '\n';
    return !error;
}

std::string Counted(std::size_t count, std::string_view noun) {
    std::string text = std::to_string(count) + " " + std::string(noun);
    return count == 1 ? text : text + "s";
}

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
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::int64_t ValueCents(double dollars) {
    // Only a damaged file holds such a value; check reports it.
    if (!std::isfinite(dollars) || std::fabs(dollars) > kLargestSummedDollars) return 0;
    return std::llround(dollars * 100);
}

std::string FormatCents(std::int64_t cents) {
    std::uint64_t magnitude =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", cents < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 100),
                  static_cast<unsigned long long>(magnitude % 100));
    return text;
}

}  // namespace trovian
