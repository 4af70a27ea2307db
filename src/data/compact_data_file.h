// The rebuild after a deletion: every record but the deleted one copied in
// order into "Temp.Dat", which then takes the data file's place in one step.
// A program stopped at any moment leaves the old file or the new one whole;
// just before the rename the old one is linked as the backup, Trovian.Bak.
// An import replaces the data file the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace trovian {

// The deletion marker: a record whose category begins with it is dropped by
// the next rebuild too.
inline constexpr std::string_view kDeletionMarker = "Delete";

struct RebuildFailure {
    std::error_code error;  // none when the rebuild went through
    std::string what;       // the step and its file, as "cannot write Temp.Dat"
    // The rebuilt file had already taken the data file's place: the item is
    // gone, only the folder's flush failed.
    bool replaced = false;

    explicit operator bool() const { return static_cast<bool>(error); }
};

// Leaves the data file without record deletedRecord and without any marked
// record; ItemCount then counts the records kept. On a failure before the
// rename the data file is as it was and "Temp.Dat" is removed. betweenRecords
// runs before each record is copied.
RebuildFailure CompactDataFile(int deletedRecord, const std::function<void()>& betweenRecords = {});

// The whole new inventory into the scratch file, flushed, then renamed over
// the data file in one step, where the rebuild would put it. On a failure
// before the rename the data file is untouched.
RebuildFailure ReplaceDataFile(const std::vector<std::uint8_t>& bytes);

}  // namespace trovian
