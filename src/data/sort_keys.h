// The texts that order records: the browse sort and the command-line list
// compare them the same way, byte by byte as unsigned codes, a key that
// begins another before it.
#pragma once

#include <string>
#include <string_view>

namespace trovian {

// Year with its century first, then month and day, so that items bought
// since 2000 sort after those of the 1990s. A year that is not two digits
// gets two blanks for its century and sorts before every dated item.
std::string PurchaseDateKey(std::string_view storedDate);

// The value in cents, zero-padded to 17 digits; nothing or less is "0",
// shorter than and the start of every other value key.
std::string ValueKey(double dollars);

// The order of two keys (std::string compares chars as unsigned codes).
inline bool KeyBefore(std::string_view a, std::string_view b) {
    return a < b;
}

}  // namespace trovian
