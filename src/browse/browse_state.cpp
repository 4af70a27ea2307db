#include "browse/browse.h"

#include "data/data_file.h"
#include "platform/key_codes.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/sounds.h"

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

bool ReadItem(int number, InventoryRecord& record) {
    std::error_code error = ReadRecord(RecordFile::Data, number, record);
    if (!error) return true;
    // Help stays at hand while the message waits.
    EnableTrap(TrapKey::F1);
    ErrorSound();
    ClearStatusLine();
    // The message and "Press any key..." share the 78 columns of the status line.
    std::string message = std::string(kDataFileName) + " cannot be read: " + Reason(error) + "--  ";
    ShowStatusMessage(message.substr(0, 62));
    return false;
}

}  // namespace trovian
