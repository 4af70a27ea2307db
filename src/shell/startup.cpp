#include "browse/browse.h"
#include "data/browse_list.h"
#include "data/data_file.h"
#include "help/help_text.h"
#include "maintain/modify_item.h"
#include "platform/machine.h"
#include "print/print_prompt.h"
#include "shell/shell_state.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace trovian {

ShellState Shell;

void ResetProgramState(Machine& machine) {
    ResetUiState(machine);
    Shell = ShellState{};
    Help = HelpState{};
    Listing = BrowseList{};
    Browse = BrowseState{};
    Maintain = MaintainState{};
    Printing = PrintState{};
}

int RunTrovian(Machine& machine, const StartOptions& options) {
    // The screen store and the shared state start afresh.
    ResetProgramState(machine);
    machine.SetBorderColour(Green);
    SetColour(Black, Black);
    HideCursor();
    ClearScreen();

    InstallTrapHandler(TrapKey::F1, ShowHelp);
    InstallTrapHandler(TrapKey::Esc, EscapeHandler);
    LoadHelpText(options.helpPlaces);
    EnableTrap(TrapKey::F1);

    int status = 0;
    try {
        ShowTitlePage();
        RunMainMenu();
    } catch (const StopRequested& stop) {
        // Killed or hung up: leave as in order, the records are all on disk.
        status = 128 + stop.signal;
    }
    ExitProgram();
    SetColour(White, Black);
    machine.SetBorderColour(Black);
    ClearScreen();
    return status;
}

void ExitProgram() {
    CloseInventory();
    ClearLockKeys();
}

}  // namespace trovian
