// The texts that order records: the browse sort and the command-line list
// compare them the same way, byte by byte as unsigned codes, a key that
// begins another before it.
#pragma once

#include <string>
#include <string_view>

namespace trovian {

// The year, then month and day. A two-digit year stands for its place in
// the hundred years from 1969 to 2068 (69 is 00, 99 is 30, 00 is 31, 68 is
// 99), so that items bought since 2000 sort after those of the 1990s; these
// are the same hundred texts, so every other year keeps its place among
// them, as the stored bytes would have it.
std::string PurchaseDateKey(std::string_view storedDate);

// The value in cents, zero-padded to 17 digits; nothing or less is "0",
// shorter than and the start of every other value key.
std::string ValueKey(double dollars);

// The order of two keys (std::string compares chars as unsigned codes).
inline bool KeyBefore(std::string_view a, std::string_view b) {
    return a < b;
}

}  // namespace trovian
