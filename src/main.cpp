// trovian: a personal inventory for the terminal.
#include <unistd.h>

#include <langinfo.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "data/data_file.h"
#include "help/help_text.h"
#include "platform/terminal_machine.h"
#include "shell/shell_state.h"
#include "tools/tool_commands.h"
#include "ui/program_names.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: trovian [--help | --version]\n"
    "       trovian export [FILE]\n"
    "       trovian import FILE\n"
    "       trovian summary\n"
    "       trovian check\n"
    "\n"
    "A personal inventory of the things you own, kept in Trovian.Dat in the\n"
    "current directory. Run it without arguments in an 80x25 terminal.\n"
    "\n"
    "  export [FILE]  write the inventory as CSV to FILE or standard output\n"
    "  import FILE    add the items of a CSV file to the inventory\n"
    "  summary        show the items and value of each category\n"
    "  check          report what is wrong with the data file\n"
    "  --help         show this text\n"
    "  --version      show the version\n";

void UseUtf8() {
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace trovian;
    if (argc >= 2 && IsToolCommand(argv[1])) return RunToolCommand(argc, argv);
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("%s %s\n", ProgramName.data(), VersionText.data());
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(kUsage.data(), stdout);
        return 0;
    }
    if (argc > 1) {
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("trovian: needs a terminal for its input and output\n", stderr);
        return 1;
    }
    if (std::error_code error = LockInventory()) {
        if (error == std::errc::resource_unavailable_try_again) {
            std::fputs("trovian: the inventory in this directory is in use by another trovian\n",
                       stderr);
        } else {
            std::fprintf(stderr, "trovian: cannot use this directory: %s\n", Reason(error).c_str());
        }
        return 1;
    }
    // A data file we cannot use ends start-up before the screen is taken.
    if (std::error_code error = OpenDataFile()) {
        std::fprintf(stderr, "trovian: cannot open %s: %s\n", kDataFileName.data(),
                     Reason(error).c_str());
        return 1;
    }

    UseUtf8();
    std::unique_ptr<TerminalMachine> machine;
    try {
        machine = std::make_unique<TerminalMachine>(stdin, stdout);
    } catch (const std::runtime_error&) {
        CloseInventory();
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "trovian: cannot use this terminal (TERM=%s)\n", term ? term : "");
        return 1;
    }
    return RunTrovian(*machine, StartOptions{DefaultHelpPlaces()});
}
