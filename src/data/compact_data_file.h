// The rebuild after a deletion: every record but the deleted one copied in
// order into "Temp.Dat", which then takes the data file's place in one step.
// A program stopped at any moment leaves the old file or the new one whole;
// just before the rename the old one is linked as the backup, Trovian.Bak.
// An import replaces the data file the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data/data_file_replacement.h"
#include "data/extras_store.h"
#include "data/inventory_record.h"

namespace trovian {

// The deletion marker: a record whose category begins with it is dropped by
// the next rebuild too.
inline constexpr std::string_view kDeletionMarker = "Delete";

// Leaves the data file without record deletedRecord and without any marked
// record; ItemCount then counts the records kept. On a failure before the
// rename the data file is as it was and "Temp.Dat" is removed. betweenRecords
// runs before each record is copied. Where shown is given, the deleted record
// must still hold its bytes (ChangedElsewhere otherwise): the one the user saw.
RebuildFailure CompactDataFile(int deletedRecord, const std::function<void()>& betweenRecords = {},
                               const InventoryRecord* shown = nullptr);

// The whole new inventory into the scratch file, flushed, then renamed over
// the open data file in one step, where the rebuild would put it. On a
// failure before the rename the data file is untouched.
// added[j], where given, holds the extras that record j brings, a record
// the inventory did not hold in that place before.
RebuildFailure ReplaceDataFile(const std::vector<std::uint8_t>& bytes,
                               std::span<const std::optional<ItemExtras>> added = {});

}  // namespace trovian
