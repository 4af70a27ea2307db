// The bytes a listing should print, built line by line for comparing with
// what the printer got. The headless clock gives the date and time lines.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace trovian::testing {

extern const std::string kRule;   // 79 horizontal lines
extern const std::string kShade;  // 79 shaded blocks

// The lines as the printer gets them, each ended by CR LF.
std::string Lines(std::initializer_list<std::string_view> lines);

// The head of a page: three empty lines, the six header lines and the
// listing line between its shaded rules, then an empty line.
std::string PageHead(int page, std::string_view listingLine);

// The block of an item made by MakeItem.
std::string Block(std::string_view category, std::string_view brand, std::string_view money);

// "Brand1", "Brand2", ...
std::string Brand(int n);

// An "All" listing of items 1 to n, each "Tools", Brand(i) and i dollars.
std::string AllListing(int n, std::string_view total,
                       std::string_view title = "All items, sorted by Category");

}  // namespace trovian::testing
