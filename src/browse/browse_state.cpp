#include "browse/browse.h"

#include "platform/key_codes.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace trovian {

BrowseState Browse;

bool ChooseFromMenu(std::span<const MenuEntry> entries, int col, int& choice) {
    const int count = static_cast<int>(entries.size());
    if (choice == 0) choice = 1;
    for (;;) {
        DrawMenu(entries, col, choice);
        if (int helpLine = entries[choice - 1].helpLine) Ui.HelpTopLine = helpLine;
        ReadKey();
        if (Ui.KeyCode == kDown || Ui.KeyCode == kSpace) {
            choice = MenuStep(choice, count, 1);
        } else if (Ui.KeyCode == kUp) {
            choice = MenuStep(choice, count, -1);
        } else if (Ui.KeyCode == kEnter) {
            return true;
        } else if (Ui.KeyCode == kEsc) {
            return false;
        }
    }
}

}  // namespace trovian
