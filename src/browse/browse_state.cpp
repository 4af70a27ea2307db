#include "browse/browse.h"

#include <algorithm>
#include <string>

#include "platform/key_codes.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace trovian {

BrowseState Browse;

namespace {

// The longest title, "See current inventory": a later one covers it.
constexpr std::size_t kTitleWidth = 21;

}  // namespace

void DrawBrowseMenuFrame(std::string_view title, int bottom) {
    PrintAt(8, 30, title, Brown, Black);
    Print(std::string(kTitleWidth - std::min(title.size(), kTitleWidth), ' '));
    DrawBox(9, 30, bottom, 50, Green, Black);
}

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
