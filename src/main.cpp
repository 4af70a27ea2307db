// trovian: a personal inventory for the terminal.
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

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

#include "commands/tool_commands.h"
#include "data/data_file.h"
#include "data/program_names.h"
#include "data/stop_cleanup.h"
#include "help/help_text.h"
#include "platform/terminal_machine.h"
#include "shell/shell_state.h"

namespace {

using namespace trovian;

// The view covers a string literal, so its data ends in a zero byte; the calls that hand
// kUsage.data() to fputs depend on that. --help sends the text to standard output, a misuse sends
// it to stderr after the complaint.
constexpr std::string_view kUsage =
    "Usage: trovian [-C DIR] [--help | --version]\n"
    "       trovian [-C DIR] list [--sort FIELD] [--reverse] [--category NAME]\n"
    "                             [--find TEXT] [--warranty-ends-within DAYS]\n"
    "                             [--format table|csv|json|tsv]\n"
    "       trovian [-C DIR] find TEXT [--sort FIELD] [--reverse] [--category NAME]\n"
    "                                  [--format table|csv|json|tsv]\n"
    "       trovian [-C DIR] show N\n"
    "       trovian [-C DIR] export [--format csv|xlsx] [--photos] [FILE]\n"
    "       trovian [-C DIR] import [--replace | --duplicates] FILE\n"
    "       trovian [-C DIR] summary\n"
    "       trovian [-C DIR] check\n"
    "       trovian [-C DIR] report [--paper a4|letter] [--by category|room]\n"
    "                               [--claim NUMBER] [--loss-date YYYY-MM-DD]\n"
    "                               [--no-photos] [FILE.pdf]\n"
    "       trovian [-C DIR] owner [FIELD=VALUE...]\n"
    "       trovian [-C DIR] undo\n"
    "       trovian [-C DIR] set N FIELD=VALUE...\n"
    "       trovian [-C DIR] attach N FILE... [--kind KIND]\n"
    "       trovian [-C DIR] detach N NAME\n"
    "       trovian [-C DIR] adopt K N\n"
    "\n"
    "A personal inventory of the things you own, kept in Trovian.Dat in the\n"
    "current directory. Run it without arguments in an 80x25 terminal.\n"
    "\n"
    "  -C DIR         work on the inventory in DIR, as if started there\n"
    "                   trovian -C ~/house summary\n"
    "  list           one line an item (numbered as show takes them) and the total\n"
    "                   trovian list\n"
    "    --sort FIELD   by number, category, brand, model, serial, name, date,\n"
    "                   value or description\n"
    "                   trovian list --sort date\n"
    "    --reverse      the other way round (unsorted: the file's order backwards)\n"
    "                   trovian list --sort value --reverse\n"
    "    --category NAME  only items of that category; give it again for more\n"
    "                   trovian list --category jewelry --category cash\n"
    "    --find TEXT    only items with TEXT in any field, capitals or not\n"
    "                   trovian list --find sony\n"
    "    --warranty-ends-within DAYS  only items whose warranty ends from today\n"
    "                   to DAYS days on; room, quantity, replacement and warranty\n"
    "                   are columns (and --sort fields) where items have extras\n"
    "                   trovian list --warranty-ends-within 90d\n"
    "    --format F     table (fitted to the terminal), csv (as export writes it),\n"
    "                   json or tsv\n"
    "                   trovian list --format json > items.json\n"
    "  find TEXT      list --find TEXT, with list's other options; exit status 1\n"
    "                 when nothing matches\n"
    "                   trovian find SN-4471\n"
    "  show N         item N whole, every field labelled, with its extras and\n"
    "                 where its attachments are\n"
    "                   trovian show 12\n"
    "  export [FILE]  write the inventory as CSV, or as a workbook to FILE.xlsx,\n"
    "                 to FILE or standard output\n"
    "                   trovian export inventory.xlsx\n"
    "    --format csv|xlsx  either, whatever the name\n"
    "                   trovian export --format csv > items.csv\n"
    "    --photos       a workbook's column of each item's first photo, small\n"
    "                   trovian export --photos inventory.xlsx\n"
    "  import FILE    add the items of a CSV file (as spreadsheets save it); rows\n"
    "                 that are items the inventory holds already are refused\n"
    "                   trovian import items.csv\n"
    "    --replace      the file's items replace the whole inventory instead\n"
    "                   trovian import --replace edited.csv\n"
    "    --duplicates   add rows the inventory holds already all the same\n"
    "                   trovian import --duplicates second-set.csv\n"
    "  summary        show the items and value of each category\n"
    "                   trovian summary\n"
    "  check          report what is wrong with the data file\n"
    "                   trovian check\n"
    "  report [FILE.pdf]\n"
    "                 make a PDF report of the items by category, with\n"
    "                 subtotals and a chart, in FILE.pdf or on standard output\n"
    "                 (not a terminal)\n"
    "                   trovian report inventory.pdf\n"
    "    --paper a4|letter  the paper, instead of the system's\n"
    "                   trovian report --paper a4 inventory.pdf\n"
    "    --by category|room  group the items by category (the default) or room\n"
    "    --claim NUMBER, --loss-date YYYY-MM-DD  the claim this report is for\n"
    "                   trovian report --claim C-12 --loss-date 2026-03-15 claim.pdf\n"
    "    --no-photos    leave out the photos and receipts\n"
    "  owner [FIELD=VALUE...]\n"
    "                 show the policyholder the report names, or set name, address,\n"
    "                 policy, insurer, phone or email (an empty value clears one)\n"
    "                   trovian owner name=\"Ana Lee\" policy=HX-1182-77\n"
    "  undo           take the last change back (a second undo makes it again)\n"
    "                   trovian undo\n"
    "  set N FIELD=VALUE...\n"
    "                 give item N extras, kept in Trovian.Db: room, quantity,\n"
    "                 replacement (dollars), warranty (YYYY-MM-DD), bought-at,\n"
    "                 condition, notes; an empty VALUE clears the field\n"
    "                   trovian set 12 room=Kitchen warranty=2027-05-31\n"
    "  attach N FILE...\n"
    "                 copy photos, receipts, manuals or appraisals into\n"
    "                 Trovian.Files and attach them to item N\n"
    "                   trovian attach 12 receipt.pdf\n"
    "    --kind K       photo, receipt, manual or appraisal\n"
    "                   trovian attach 12 --kind manual manual.pdf\n"
    "  detach N NAME  take the attachment NAME off item N\n"
    "                   trovian detach 12 receipt.pdf\n"
    "  adopt K N      give the extras of orphan K (see check) to item N\n"
    "                   trovian adopt 1 12\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "In the program, F6 at an item edits its extras.\n"
    "The keys, the files, printing and the exit statuses: man trovian\n";

// Only the character set comes from the environment: the screens' numbers,
// dates and messages are the program's own, in any locale.
void UseUtf8() {
    // The first call takes the character set from the environment, and the second replaces it when
    // it is not UTF-8, as under LANG=C. LC_ALL here would also bring in the locale's decimal signs
    // and month names.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Ends the program with a message on stderr.
int Fail(const std::string& message) {
    // Returning the status lets callers report and leave in one step with return Fail(...). The
    // message goes in as an argument, never as the format, so a percent sign in a file's name
    // prints as it is.
    std::fprintf(stderr, "trovian: %s\n", message.c_str());
    return 1;
}

// A failed write to standard output is an error like any other.
int WriteOut(std::string_view text) {
    // The flush belongs to the test: fwrite may only fill the buffer, and a full disk then shows
    // up when the buffer is written out.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        return Fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    }
    return 0;
}

int RefuseArgument(std::string_view argument) {
    // A string_view need not end in a zero byte, so the length goes along as the precision, which
    // printf takes as an int.
    std::fprintf(stderr, "trovian: unknown argument: %.*s\n\n", static_cast<int>(argument.size()),
                 argument.data());
    std::fputs(kUsage.data(), stderr);
    // Status 2 marks a misused command line, as opposed to the 1 that Fail gives for a run that
    // went wrong.
    return 2;
}

// A run with arguments does what they ask and ends.
int RunArguments(std::span<char*> arguments) {
    // Needs at least one argument, which main makes sure of. Both options stand alone, so a second
    // argument is refused before the first is looked at: --help extra complains about extra and
    // does not print the help as asked.
    if (arguments.size() > 1) return RefuseArgument(arguments[1]);
    std::string_view action = arguments[0];
    if (action == "--version")
        return WriteOut(std::string(ProgramName) + " " + std::string(VersionText) + "\n");
    if (action == "--help") return WriteOut(kUsage);
    return RefuseArgument(action);
}

// The program itself, in the terminal it was started in.
int RunInTerminal() {
    // Comes before the data file is opened, so a run in a pipe ends without touching the
    // inventory.
    if (!AreTerminals(stdin, stdout)) return Fail("needs a terminal for its input and output");
    // A data file we cannot use ends start-up before the screen is taken.
    if (std::error_code error = OpenInventory()) {
        // This error is told apart because it means another run holds the file, which the user can
        // put right by ending that one.
        if (error == std::errc::resource_unavailable_try_again)
            return Fail(std::string(kDataFileName) + " is in use by another trovian");
        return Fail("cannot open " + std::string(kDataFileName) + ": " + Reason(error));
    }

    // The character set has to be settled before the machine for the terminal is built.
    UseUtf8();
    // Declared outside the try so that it outlives it. Only the construction is inside: a
    // runtime_error thrown later by RunTrovian then goes on to main with its own message, and is
    // not mistaken for an unusable terminal.
    std::unique_ptr<TerminalMachine> machine;
    try {
        machine = std::make_unique<TerminalMachine>(stdin, stdout);
    } catch (const std::runtime_error&) {
        // This exception ends here and never reaches the handlers in main, so the inventory opened
        // above has to be closed here.
        CloseInventory();
        // getenv gives null when TERM is not set, and a std::string cannot be made from null; the
        // message then shows an empty name.
        const char* term = std::getenv("TERM");
        return Fail("cannot use this terminal (TERM=" + std::string(term ? term : "") + ")");
    }
    // The terminal is given back (the machine's destructor) before an error
    // that ends the run is reported.
    return RunTrovian(*machine, StartOptions{DefaultHelpPlaces()});
}

// -C DIR: the folder the inventory is in, entered before anything else.
// 0 when entered; 2 for a folder that does not exist or is not one.
int EnterFolder(const char* folder) {
    struct stat status {};
    // Only a path that exists and is something else is answered here. When stat itself fails,
    // chdir is tried all the same and its error gives the reason.
    if (::stat(folder, &status) == 0 && !S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "trovian: -C %s: not a folder\n", folder);
        return 2;
    }
    if (::chdir(folder) == 0) return 0;
    // Kept at once, because fprintf may change errno before the status is chosen from it.
    const int error = errno;
    std::fprintf(stderr, "trovian: -C %s: %s\n", folder, std::strerror(error));
    // A name that leads nowhere counts as misuse, 2. A folder that exists but cannot be entered,
    // for lack of permission say, gives 1.
    return error == ENOENT || error == ENOTDIR ? 2 : 1;
}

}  // namespace

// Takes the -C options off the front, then picks one of three ways: a tool command, a lone option
// such as --help, or the program in the terminal. The folder comes first because the data file is
// looked for in the current directory.
int main(int argc, char** argv) {
    // -C DIR (or -CDIR), as often as given, each from the one before.
    while (argc > 1 && std::string_view(argv[1]).starts_with("-C")) {
        // argv[1] starts with -C, so index 2 is at worst its ending zero. "-C" alone takes the
        // next argument as the folder, "-Chouse" carries it along.
        const bool joined = argv[1][2] != '\0';
        if (!joined && argc < 3) {
            std::fprintf(stderr, "trovian: -C needs a folder\n\n");
            std::fputs(kUsage.data(), stderr);
            return 2;
        }
        // Each folder is entered as it is met, so a relative one starts from the one before: -C
        // /home -C ana ends in /home/ana.
        if (int status = EnterFolder(joined ? argv[1] + 2 : argv[2])) return status;
        const int used = joined ? 1 : 2;
        // The program's name moves onto the last argument used up, which becomes the new argv[0].
        // From {trovian, -C, house, list}, used is 2: the name goes over house, argv moves on by
        // two to {trovian, list}, and argc falls from 4 to 2.
        argv[used] = argv[0];
        argv += used;
        argc -= used;
    }
    // A signal that ends the program or a command removes the scratch file
    // it was writing; the terminal's own handlers, installed later, run first.
    InstallStopCleanup();
    // Whatever ends the program on an error leaves through here: the files
    // closed, a one-line message, status 1; never std::terminate.
    try {
        // The command sees its arguments as if -C had never been given, with its own name at
        // argv[1].
        if (argc > 1 && IsToolCommand(argv[1])) {
            // Past the file-size limit a write fails with EFBIG, and the
            // action removes its scratch file and says so.
            std::signal(SIGXFSZ, SIG_IGN);
            return RunToolCommand(argc, argv);
        }
        // The range leaves out the program's name and holds at least one argument, as RunArguments
        // needs.
        if (argc > 1) return RunArguments({argv + 1, argv + argc});
        return RunInTerminal();
    } catch (const std::exception& error) {
        // By now the stack has been unwound, so the objects of the run that failed are gone before
        // the inventory is closed.
        CloseInventory();
        return Fail(error.what());
    } catch (...) {
        // Something thrown that is not a std::exception has no text to show, so the message is a
        // fixed one; the status is the same 1.
        CloseInventory();
        return Fail("unexpected error");
    }
}
