#include "browse/browse.h"

#include <algorithm>

#include "data/data_file.h"
#include "platform/key_codes.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/sounds.h"

namespace trovian {

BrowseState Browse;

namespace {

// Records read at once by a pass over the whole file.
constexpr int kReadBlock = 64;

bool Reported(std::error_code error) {
    if (!error) return false;
    // Help stays at hand while the message waits.
    EnableTrap(TrapKey::F1);
    ErrorSound();
    ClearStatusLine();
    // The message and "Press any key..." share the 78 columns of the status line.
    std::string message = std::string(kDataFileName) + " cannot be read: " + Reason(error) + "--  ";
    ShowStatusMessage(message.substr(0, 62));
    return true;
}

}  // namespace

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
    return !Reported(ReadRecord(RecordFile::Data, number, record));
}

bool ReadEveryItem(const std::function<void(int number, const InventoryRecord&)>& visit) {
    std::vector<InventoryRecord> block;
    const int count = Inventory.ItemCount;
    for (int first = 1; first <= count; first += kReadBlock) {
        block.resize(static_cast<std::size_t>(std::min(kReadBlock, count - first + 1)));
        if (Reported(ReadRecords(RecordFile::Data, first, block))) return false;
        for (std::size_t i = 0; i < block.size(); ++i)
            visit(first + static_cast<int>(i), block[i]);
    }
    return true;
}

}  // namespace trovian
