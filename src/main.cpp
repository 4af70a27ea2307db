// trovian: a personal inventory for the terminal.
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "data/data_file.h"
#include "data/stop_cleanup.h"
#include "help/help_text.h"
#include "platform/terminal_machine.h"
#include "shell/shell_state.h"
#include "tools/tool_commands.h"
#include "ui/program_names.h"

namespace {

using namespace trovian;

constexpr std::string_view kUsage =
    "Usage: trovian [--help | --version]\n"
    "       trovian export [--format csv|xlsx] [FILE]\n"
    "       trovian import FILE\n"
    "       trovian summary\n"
    "       trovian check\n"
    "       trovian report [--paper a4|letter] [FILE.pdf]\n"
    "       trovian undo\n"
    "\n"
    "A personal inventory of the things you own, kept in Trovian.Dat in the\n"
    "current directory. Run it without arguments in an 80x25 terminal.\n"
    "\n"
    "  export [FILE]  write the inventory as CSV, or as a workbook to FILE.xlsx,\n"
    "                 to FILE or standard output\n"
    "  import FILE    add the items of a CSV file (as spreadsheets save it)\n"
    "  summary        show the items and value of each category\n"
    "  check          report what is wrong with the data file\n"
    "  report [FILE.pdf]\n"
    "                 make a PDF report of the items by category, with\n"
    "                 subtotals and a chart, in FILE.pdf or on standard output\n"
    "                 (not a terminal); --paper a4|letter chooses the paper\n"
    "  undo           take the last change back (a second undo makes it again)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "The keys, the files, printing and the exit statuses: man trovian\n";

void UseUtf8() {
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Ends the program with a message on stderr.
int Fail(const std::string& message) {
    std::fprintf(stderr, "trovian: %s\n", message.c_str());
    return 1;
}

// A failed write to standard output is an error like any other.
int WriteOut(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        return Fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    return 0;
}

int RefuseArgument(std::string_view argument) {
    std::fprintf(stderr, "trovian: unknown argument: %.*s\n\n", static_cast<int>(argument.size()),
                 argument.data());
    std::fputs(kUsage.data(), stderr);
    return 2;
}

// A run with arguments does what they ask and ends.
int RunArguments(std::span<char*> arguments) {
    if (arguments.size() > 1) return RefuseArgument(arguments[1]);
    std::string_view action = arguments[0];
    if (action == "--version")
        return WriteOut(std::string(ProgramName) + " " + std::string(VersionText) + "\n");
    if (action == "--help") return WriteOut(kUsage);
    return RefuseArgument(action);
}

// The program itself, in the terminal it was started in.
int RunInTerminal() {
    if (!AreTerminals(stdin, stdout)) return Fail("needs a terminal for its input and output");
    // A data file we cannot use ends start-up before the screen is taken.
    if (std::error_code error = OpenInventory()) {
        if (error == std::errc::resource_unavailable_try_again)
            return Fail(std::string(kDataFileName) + " is in use by another trovian");
        return Fail("cannot open " + std::string(kDataFileName) + ": " + Reason(error));
    }

    UseUtf8();
    std::unique_ptr<TerminalMachine> machine;
    try {
        machine = std::make_unique<TerminalMachine>(stdin, stdout);
    } catch (const std::runtime_error&) {
        CloseInventory();
        const char* term = std::getenv("TERM");
        return Fail("cannot use this terminal (TERM=" + std::string(term ? term : "") + ")");
    }
    // The terminal is given back (the machine's destructor) before an error
    // that ends the run is reported.
    return RunTrovian(*machine, StartOptions{DefaultHelpPlaces()});
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever ends the program on an error leaves through here: the files
    // closed, a one-line message, status 1; never std::terminate.
    // A signal that ends the program or a command removes the scratch file
    // it was writing; the terminal's own handlers, installed later, run first.
    InstallStopCleanup();
    try {
        if (argc > 1 && IsToolCommand(argv[1])) {
            // Past the file-size limit a write fails with EFBIG, and the
            // action removes its scratch file and says so.
            std::signal(SIGXFSZ, SIG_IGN);
            return RunToolCommand(argc, argv);
        }
        if (argc > 1) return RunArguments({argv + 1, argv + argc});
        return RunInTerminal();
    } catch (const std::exception& error) {
        CloseInventory();
        return Fail(error.what());
    } catch (...) {
        CloseInventory();
        return Fail("unexpected error");
    }
}
