#include "data/compact_data_file.h"

#include <algorithm>
#include <string>

#include "data/data_file.h"

namespace trovian {
namespace {

bool IsMarked(const InventoryRecord& record) {
    const InventoryRecord::Bytes& bytes = record.AllBytes();
    return std::equal(kDeletionMarker.begin(), kDeletionMarker.end(), bytes.begin());
}

}  // namespace

RebuildFailure CompactDataFile(int deletedRecord, const std::function<void()>& betweenRecords,
                               const InventoryRecord* shown) {
    DataFileReplacement replacement;
    if (RebuildFailure failure = replacement.Begin()) return failure;

    // The data file is only read: a program stopped now leaves it whole.
    int kept = 0;
    for (int number = 1; number <= Inventory.ItemCount; ++number) {
        if (betweenRecords) betweenRecords();
        InventoryRecord record;
        if (std::error_code error = ReadRecord(RecordFile::Data, number, record))
            return {error, "cannot read " + std::string(kDataFileName)};
        if (number == deletedRecord && shown != nullptr && !(record == *shown))
            return {DataError::ChangedElsewhere, std::string(kDataFileName)};
        if (number == deletedRecord || IsMarked(record)) continue;
        // The scratch file is flushed once, before the rename, not after each record.
        off_t offset = static_cast<off_t>(kept) * InventoryRecord::Size;
        if (RebuildFailure failure = replacement.Write(record.AllBytes(), offset)) return failure;
        ++kept;
    }
    return replacement.Commit();
}

RebuildFailure ReplaceDataFile(const std::vector<std::uint8_t>& bytes) {
    DataFileReplacement replacement;
    if (RebuildFailure failure = replacement.Begin()) return failure;
    if (RebuildFailure failure = replacement.Write(bytes, 0)) return failure;
    return replacement.Commit();
}

}  // namespace trovian
