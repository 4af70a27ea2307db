#include "browse/browse.h"

#include "data/data_file.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/sounds.h"

namespace trovian {

BrowseState Browse;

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
