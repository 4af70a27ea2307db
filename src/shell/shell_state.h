// The program shell: start-up, title page, main menu, Esc handler, exit.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/machine.h"

namespace trovian {

struct ShellState {
    // The highlighted main-menu entry, 1-3; 0 before the menu is first shown.
    int MenuChoice = 0;
};

extern ShellState Shell;

struct StartOptions {
    std::vector<std::filesystem::path> helpPlaces;
};

// Runs the program on a machine, the data file already open: start-up, the
// title page and the main menu, until the user quits. Returns the exit status.
// A std::exception that ends the run comes out after the exit steps.
int RunTrovian(Machine& machine, const StartOptions& options);

// Resets the shared state to its start values; the data file stays open.
void ResetProgramState(Machine& machine);

void ShowTitlePage();
// The main menu, until the user quits.
void RunMainMenu();
// Its frame and box, and its entries with the highlight on MenuChoice.
void DrawMainMenu();
void DrawMainMenuEntries();
// The Esc trap's handler: abandons the operation in progress.
[[noreturn]] void EscapeHandler();
// Closes the files, removes an empty data file, switches the locks off.
void ExitProgram();

}  // namespace trovian
