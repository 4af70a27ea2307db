#include "data/compact_data_file.h"

#include <algorithm>
#include <string>

#include "data/data_file.h"
#include "data/extras_change.h"

namespace trovian {
namespace {

bool IsMarked(const InventoryRecord& record) {
    const InventoryRecord::Bytes& bytes = record.AllBytes();
    return std::equal(kDeletionMarker.begin(), kDeletionMarker.end(), bytes.begin());
}

// The extras stand with whichever file the change left; a database that
// cannot say so now is settled by the next open.
void SettleAfter(ExtrasChange& extras, RebuildFailure& failure) {
    std::error_code error = extras.Settle();
    if (error && !failure)
        failure = {error, "cannot write " + std::string(kExtrasFileName), true, true};
}

}  // namespace

RebuildFailure CompactDataFile(int deletedRecord, const std::function<void()>& betweenRecords,
                               const InventoryRecord* shown) {
    DataFileReplacement replacement;
    if (RebuildFailure failure = replacement.Begin()) return failure;

    // The records as they are and as they will be, for the extras to follow.
    std::vector<InventoryRecord> before, after;
    std::vector<int> origin;

    // The data file is only read: a program stopped now leaves it whole.
    int kept = 0;
    for (int number = 1; number <= Inventory.ItemCount; ++number) {
        if (betweenRecords) betweenRecords();
        InventoryRecord record;
        if (std::error_code error = ReadRecord(RecordFile::Data, number, record))
            return {error, "cannot read " + std::string(kDataFileName)};
        if (number == deletedRecord && shown != nullptr && !(record == *shown))
            return {DataError::ChangedElsewhere, std::string(kDataFileName)};
        before.push_back(record);
        if (number == deletedRecord || IsMarked(record)) continue;
        after.push_back(record);
        origin.push_back(number - 1);
        // The scratch file is flushed once, before the rename, not after each record.
        off_t offset = static_cast<off_t>(kept) * InventoryRecord::Size;
        if (RebuildFailure failure = replacement.Write(record.AllBytes(), offset)) return failure;
        ++kept;
    }
    ExtrasChange extras;
    if (std::error_code error = extras.Prepare(before, after, origin))
        return {error, "cannot write " + std::string(kExtrasFileName)};
    RebuildFailure failure = replacement.Commit();
    SettleAfter(extras, failure);
    return failure;
}

RebuildFailure ReplaceDataFile(const std::vector<std::uint8_t>& bytes,
                               std::span<const std::optional<ItemExtras>> added) {
    DataFileReplacement replacement;
    if (RebuildFailure failure = replacement.Begin()) return failure;

    // The records kept in their place, those after them added. Without a
    // database and with no extras to add, nothing more is read.
    ExtrasChange extras;
    const bool addsExtras = std::ranges::any_of(added, [](const std::optional<ItemExtras>& extras) {
        return extras && !extras->IsEmpty();
    });
    std::vector<InventoryRecord> before, after;
    std::vector<int> origin;
    if (addsExtras || ExtrasStoreExists()) {
        before.resize(Inventory.ItemCount);
        if (std::error_code error = ReadRecords(RecordFile::Data, 1, before))
            return {error, "cannot read " + std::string(kDataFileName)};
    }
    for (std::size_t offset = 0; offset + InventoryRecord::Size <= bytes.size();
         offset += InventoryRecord::Size) {
        InventoryRecord::Bytes record{};
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), record.size(),
                    record.begin());
        const std::size_t j = after.size();
        after.emplace_back(record);
        origin.push_back(j < before.size() && before[j] == after[j] ? static_cast<int>(j)
                                                                    : kAddedRecord);
    }
    if (std::error_code error = extras.Prepare(before, after, origin, added))
        return {error, "cannot write " + std::string(kExtrasFileName)};

    if (RebuildFailure failure = replacement.Write(bytes, 0)) return failure;
    RebuildFailure failure = replacement.Commit();
    SettleAfter(extras, failure);
    return failure;
}

}  // namespace trovian
