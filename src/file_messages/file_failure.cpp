#include "file_messages/file_failure.h"

#include <algorithm>
#include <array>
#include <cerrno>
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

// The message and "Press any key..." share the 78 columns of the status line.
constexpr std::size_t kMessageWidth = 62;
// The usual end of a message, then one blank less where a reason needs it.
constexpr std::array<std::string_view, 2> kMessageEnds = {"--  ", "-- "};

struct ShortReason {
    int error;
    std::string_view text;
};
// Shorter words for the reasons whose usual wording is long, so that a
// message stays whole within the line.
constexpr std::array<ShortReason, 14> kShortReasons = {{
    {ENOSPC, "disk full"},
    {ELOOP, "too many links"},
    {EROFS, "read-only disk"},
    {EDQUOT, "quota exceeded"},
    {ENOENT, "no such file"},
    {EBUSY, "device busy"},
    {EPERM, "not permitted"},
    {EOVERFLOW, "too large"},
    {ENOMEM, "out of memory"},
    {EINTR, "interrupted"},
    {EAGAIN, "busy, try again"},
    {ENAMETOOLONG, "name too long"},
    {EMFILE, "too many open files"},
    {ESTALE, "stale file handle"},
}};

struct ShortDataReason {
    DataError error;
    std::string_view text;
};
constexpr std::array<ShortDataReason, 10> kShortDataReasons = {{
    {DataError::DanglingLink, "link to nothing"},
    {DataError::TooManyRecords, "too many records"},
    {DataError::HardLinked, "hard linked"},
    {DataError::OwnerNotKept, "owner not kept"},
    {DataError::ScratchInUse, "in use"},
    {DataError::ScratchNameTaken, "name taken"},
    {DataError::BackupsName, "backup's name"},
    {DataError::BackupNotRegular, "not a file, left alone"},
    {DataError::BackupOfAnother, "another's backup"},
    {DataError::TooLargeToRead, "too large"},
}};

std::string ShortenedReason(std::error_code error) {
    for (const ShortDataReason& reason : kShortDataReasons) {
        if (error == reason.error) return std::string(reason.text);
    }
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        for (const ShortReason& reason : kShortReasons) {
            if (reason.error == error.value()) return std::string(reason.text);
        }
    }
    return "error " + std::to_string(error.value());
}

// What failed and why, in the words that fit: the usual reason, else a
// shorter one, else the error's number; never a cut.
std::string FittedMessage(std::string_view what, std::error_code error) {
    for (const std::string& reason : {Reason(error), ShortenedReason(error)}) {
        for (std::string_view end : kMessageEnds) {
            std::string message = std::string(what) + ": " + reason + std::string(end);
            if (message.size() <= kMessageWidth) return message;
        }
    }
    return std::string(what) + std::string(kMessageEnds[0]);
}

bool Reported(std::error_code error) {
    if (error) ReportReadFailure(error);
    return static_cast<bool>(error);
}

}  // namespace

void ReportFileFailure(std::string_view what, std::error_code error) {
    ErrorSound();
    ClearStatusLine();
    ShowStatusMessage(error == DataError::ChangedElsewhere
                          ? std::string(kDataFileName) + " was changed by another program--  "
                          : FittedMessage(what, error));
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
