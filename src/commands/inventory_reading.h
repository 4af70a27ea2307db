// How the commands that only read the inventory find it, and how they show
// its texts to a person.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace trovian {

enum class InventoryRead {
    Read,     // bytes hold the data file
    Missing,  // the folder has no data file: said on err, bytes empty
    Failed,   // it could not be read: said on err
};
// The data file of the current folder, read as ReadDataFileFor reads it;
// where there is none, "no inventory in FOLDER (no Trovian.Dat)" on err, so
// that a command run in the wrong folder does not pass for an empty inventory.
InventoryRead ReadInventoryFor(std::ostream& err, std::vector<std::uint8_t>& bytes);

// Stored code page 437 text as UTF-8 for a terminal: a control byte (below
// 32, or 127) as its escape, "\x1b", the way import messages show them, so
// that none reaches the terminal as a command.
std::string TerminalText(std::string_view cp437);

}  // namespace trovian
