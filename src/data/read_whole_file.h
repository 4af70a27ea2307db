// Files read whole by the command-line actions, and the records of their
// bytes.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "data/inventory_record.h"

namespace trovian {

// No bound: the inventory's own files are read whole.
inline constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();
// A whole file, through the file seam; one longer than most bytes is refused
// with file_too_large, so endless input ends.
std::error_code ReadWholeFile(const std::string& file, std::vector<std::uint8_t>& bytes,
                              std::size_t most);
// One of the inventory's own files, as the program opens them: without
// waiting on a pipe or a device, and nothing but a regular file is read.
std::error_code ReadInventoryFile(const std::string& file, std::vector<std::uint8_t>& bytes);
// The data file as it is on disk, read without taking the lock or creating
// it and without waiting: a missing file is an empty inventory, and only a
// regular file is read. On failure the reason goes to err, and the answer
// is false.
bool ReadDataFileFor(std::ostream& err, std::vector<std::uint8_t>& bytes);

enum class InventoryRead {
    Read,     // bytes hold the data file
    Missing,  // the folder has no data file: said on err, bytes empty
    Failed,   // it could not be read: said on err
};
// The data file of the current folder, read as ReadDataFileFor reads it;
// where there is none, "no inventory in FOLDER (no Trovian.Dat)" on err, so
// that a command run in the wrong folder does not pass for an empty inventory.
InventoryRead ReadInventoryFor(std::ostream& err, std::vector<std::uint8_t>& bytes);

}  // namespace trovian
