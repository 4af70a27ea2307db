// The printed listing as lines of code page 437 text, laid out from the list
// and its records with no printer, clock or screen in sight: the printing
// loop sends these lines, and the report reads the same items.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "data/inventory_record.h"

namespace trovian {

inline constexpr std::string_view kListingLineEnd = "\r\n";
// Sent with no line end after it.
inline constexpr std::string_view kListingFormFeed = "\f";
inline constexpr int kListingItemsPerPage = 4;
// The empty lines at a page top, where a printer that is not ready shows.
inline constexpr int kListingPageTopLines = 3;

// What a listing is of and when it was made.
struct ListingHead {
    std::string title;  // the list's title, for a listing of all items
    bool all = false;   // every listed item, or the item on screen alone
    int listCount = 0;  // items in the list
    int itemCount = 0;  // records in the whole data file
    double total = 0;   // the list's total
    std::tm made{};
};

// The name a print spooler shows for the listing's job.
std::string ListingJobTitle(const ListingHead& head);

// A text field as stored, but with control bytes as blanks: a line end or
// form feed from a file made elsewhere would break the page, and an escape
// would reach the printer as a command. Bytes from 128 up are CP437 text.
std::string PrintableText(const InventoryRecord& item, ItemField field);

// The thirteen lines before a page's first item: the page top, the header
// with the page number, date and time, and the listing line.
std::vector<std::string> ListingPageHead(const ListingHead& head, int pageNumber);
// The twelve lines of one item.
std::vector<std::string> ListingItemBlock(const InventoryRecord& item);
// What follows the last item, up to the closing form feed: "End of
// Listing--  " and, for all items, the total with its line end.
std::string ListingEnd(const ListingHead& head);

// True when the item at this place of the listing (from 0) starts a page.
constexpr bool StartsListingPage(int place) {
    return place % kListingItemsPerPage == 0;
}

}  // namespace trovian
