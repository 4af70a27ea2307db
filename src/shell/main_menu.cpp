/*
 * Shows the main menu and runs the chosen entry in a loop until the user confirms quitting.
 * Shell.MenuChoice carries the highlighted entry between the steps: the menu changes it, CarryOut
 * acts on it, and a refusal or a cancelled quit sets it to a suitable next entry. The Outcome
 * tells the loop whether to draw the screen again, and an EscapeAbort thrown by an operation ends
 * up here too.
 */
#include <array>
#include <string>
#include <string_view>

#include "browse/browse.h"
#include "data/data_file.h"
#include "entry/add_form.h"
#include "shell/shell_state.h"
#include "ui/escape_abort.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/sounds.h"
#include "ui/yes_no_question.h"

namespace trovian {
namespace {

// Counted from 1 in the order of MainMenuTable, which is indexed with the choice minus 1; 0 means
// nothing is chosen yet.
enum MainMenuEntry { SeeInventory = 1, AddItem = 2, QuitProgram = 3 };

constexpr std::array<MenuEntry, 3> MainMenuTable = {{
    {8, "See current inventory", 46},
    {10, "Add item to inventory", 106},
    {14, "Quit program...", 208},
}};

constexpr std::array<LegendEntry, 1> kMenuLegend = {{{" F1 ", " Help"}}};

constexpr int kMenuColumn = 30;

int FirstChoice() {
    return Inventory.ItemCount == 0 ? AddItem : SeeInventory;
}

void Refuse(std::string_view message, int nextChoice) {
    ErrorSound();
    ShowStatusMessage(message);
    Shell.MenuChoice = nextChoice;
}

// True when the user confirms.
bool ConfirmQuit() {
    ShortBeep();
    PrintAt(15, kMenuColumn, "Are you sure?  ", Yellow, Black);
    SetForeground(LightRed);
    Print("y/n");
    if (AwaitYesNo()) return true;
    // Blanks the 15 characters of the question and the 3 of "y/n".
    PrintAt(15, kMenuColumn, Repeat(' ', 18));
    Shell.MenuChoice = FirstChoice();
    return false;
}

enum class Outcome { Redraw, Refresh, Quit };

// Carries out the highlighted entry: Redraw after an operation that used
// the screen, Refresh after a refusal or a cancelled quit.
Outcome CarryOut() {
    switch (Shell.MenuChoice) {
        case SeeInventory:
            if (Inventory.ItemCount == 0) {
                Refuse("There are no items to see!     ", AddItem);
                return Outcome::Refresh;
            }
            ChooseListKind();
            return Outcome::Redraw;
        case AddItem:
            // A file made elsewhere may already hold more than the limit.
            if (Inventory.ItemCount >= kMaxItems) {
                Refuse("No more than " + std::to_string(kMaxItems) + " items at a time--      ",
                       SeeInventory);
                return Outcome::Refresh;
            }
            RunAddForm();
            return Outcome::Redraw;
        case QuitProgram:
        // Any other value is treated as a request to quit, which still has to be confirmed.
        default:
            return ConfirmQuit() ? Outcome::Quit : Outcome::Refresh;
    }
}

}  // namespace

void DrawMainMenu() {
    DrawScreenFrame("Main Menu", Green);
    DrawBox(6, 28, 16, 52, Green, Black);
    // The separator keeps the box's colours.
    PrintAt(12, kMenuColumn, Repeat(frame::kHorizontal, 21));
}

void DrawMainMenuEntries() {
    DrawMenu(MainMenuTable, kMenuColumn, Shell.MenuChoice);
    // MenuChoice must be 1 to 3 here, because 0 would index before the table.
    Ui.HelpTopLine = MainMenuTable[Shell.MenuChoice - 1].helpLine;
}

void RunMainMenu() {
    bool redraw = true;
    for (;;) {
        if (redraw) {
            DrawMainMenu();
            // An empty inventory always highlights AddItem. Otherwise only an unset choice is
            // replaced, so the user returns to the entry last used.
            if (Inventory.ItemCount == 0) {
                Shell.MenuChoice = AddItem;
            } else if (Shell.MenuChoice == 0) {
                Shell.MenuChoice = SeeInventory;
            }
        } else {
            ClearStatusLine();
        }
        redraw = false;
        DrawLegend(kStatusRow, 2, kMenuLegend);
        // Esc has nothing to go back to here.
        while (!ChooseFromMenu(MainMenuTable, kMenuColumn, Shell.MenuChoice)) {
        }
        try {
            // Only CarryOut is inside the try, so Esc in an operation leads back to a redrawn menu
            // and not out of the loop.
            Outcome outcome = CarryOut();
            if (outcome == Outcome::Quit) return;
            redraw = outcome == Outcome::Redraw;
        } catch (const EscapeAbort&) {
            redraw = true;  // an abandoned operation: nothing of it was written
        }
    }
}

}  // namespace trovian
