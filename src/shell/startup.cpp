#include <exception>

#include "browse/browse.h"
#include "data/browse_list.h"
#include "data/data_file.h"
#include "entry/entry_state.h"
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
    ResetHelpState();
    ResetBrowseList();
    ResetEntryState();
    ResetBrowseState();
    ResetMaintainState();
    ResetPrintState();
}

int RunTrovian(Machine& machine, const StartOptions& options) {
    // The screen store and the shared state start afresh.
    ResetProgramState(machine);
    int status = 0;
    std::exception_ptr failure;
    try {
        machine.SetBorderColour(Green);
        SetColour(Black, Black);
        HideCursor();
        ClearScreen();

        InstallTrapHandler(TrapKey::F1, ShowHelp);
        InstallTrapHandler(TrapKey::Esc, EscapeHandler);
        LoadHelpText(options.helpPlaces);
        EnableTrap(TrapKey::F1);

        ShowTitlePage();
        RunMainMenu();
    } catch (const StopRequested& stop) {
        // Killed or hung up: leave as in order, the records are all on disk.
        status = 128 + stop.signal;
    } catch (const std::exception&) {
        // An error ends the program in order too; the caller reports it once
        // the terminal is back.
        failure = std::current_exception();
    }
    ExitProgram();
    SetColour(White, Black);
    machine.SetBorderColour(Black);
    ClearScreen();
    if (failure) std::rethrow_exception(failure);
    return status;
}

void ExitProgram() {
    CloseInventory();
    ClearLockKeys();
}

}  // namespace trovian
