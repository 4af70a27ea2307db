#include "data/file_failure.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "data/data_file.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/sounds.h"

namespace trovian {
namespace {

// Records read at once by a pass over the whole file.
constexpr int kReadBlock = 64;

bool Reported(std::error_code error) {
    if (error) ReportReadFailure(error);
    return static_cast<bool>(error);
}

}  // namespace

void ReportFileFailure(std::string_view what, std::error_code error) {
    ErrorSound();
    ClearStatusLine();
    // The message and "Press any key..." share the 78 columns of the status line.
    std::string message = error == DataError::ChangedElsewhere
                              ? std::string(kDataFileName) + " was changed by another program--  "
                              : std::string(what) + ": " + Reason(error) + "--  ";
    ShowStatusMessage(message.substr(0, 62));
}

bool ReportWriteFailure(std::string_view what, std::error_code error) {
    ReportFileFailure(what, error);
    if (error != DataError::ChangedElsewhere) return false;
    // Without the file the program cannot go on: it ends in order, saying why.
    if (std::error_code reopened = OpenInventory())
        throw std::system_error(reopened, "cannot open " + std::string(kDataFileName));
    return true;
}

void ReportReadFailure(std::error_code error) {
    EnableTrap(TrapKey::F1);
    ReportFileFailure(std::string(kDataFileName) + " cannot be read", error);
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
