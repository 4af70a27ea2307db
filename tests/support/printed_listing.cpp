/*
 * Composes the expected bytes of a printed listing from the bottom up: padded fields make lines,
 * lines make page heads and item blocks, and AllListing joins those into pages. The fixed field
 * texts match those that MakeItem stores, so both have to change together.
 */
#include "support/printed_listing.h"

#include <cstdio>

namespace trovian::testing {

const std::string kRule(79, '\xC4');
const std::string kShade(79, '\xB0');

namespace {

// Fills up with blanks on the right, and cuts a text that is longer than width.
std::string Pad(std::string_view text, std::size_t width) {
    std::string padded(text);
    padded.resize(width, ' ');
    return padded;
}

}  // namespace

std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines)
        (out += line) += "\r\n";
    return out;
}

std::string PageHead(int page, std::string_view listingLine) {
    return Lines({"", "", "", kRule,
                  "Trovian, 6.1             Personal Inventory Program                  Page " +
                      std::to_string(page) + " ",
                  kRule, "Date: 07-04-1990", "Time: 14:05 hrs.", std::string(16, '\xC4'), kShade,
                  listingLine, kShade, ""});
}

// The description row is 3 + 74 + 2 = 79 characters wide, the same as the row of asterisks that
// closes the block.
std::string Block(std::string_view category, std::string_view brand, std::string_view money) {
    return Lines({"     Category:  " + Pad(category, 17), "   Brand Name:  " + Pad(brand, 25),
                  "    Item Name:  " + Pad(std::string(brand) + " item", 30), "",
                  " Model Number:  M-1       ", "Serial Number:  S-1                 ", "",
                  "Purchase Date:  070490", "        Value:  " + std::string(money), "Description-",
                  "** " + Pad("A thing", 74) + "**", std::string(79, '*')});
}

std::string Brand(int n) {
    return "Brand" + std::to_string(n);
}

// With n at 0 the loop adds nothing, which leaves only the closing line and its form feed, without
// a page head.
std::string AllListing(int n, std::string_view total, std::string_view title) {
    std::string listed = std::string(title) + ":  --      " + std::to_string(n) + " items listed";
    std::string out;
    for (int i = 1; i <= n; ++i) {
        // Four items go on a page, so items 1, 5 and 9 start one. For item 5 the page number is (5
        // + 3) / 4 = 2. The form feed goes between pages, hence none before item 1.
        if (i % 4 == 1) {
            if (i > 1) out += "\f";
            out += PageHead((i + 3) / 4, listed);
        }
        char money[16];
        // The amount is right-aligned in six places before the cents: 12 gives a dollar sign, four
        // blanks and 12.00.
        std::snprintf(money, sizeof money, "$%6d.00", i);
        out += Block("Tools", Brand(i), money);
    }
    return out + "End of Listing--  Total Value of above:  " + std::string(total) + "\r\n\f";
}

}  // namespace trovian::testing
