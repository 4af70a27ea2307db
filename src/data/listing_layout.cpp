/*
 * Builds the text of a listing: page heads, one block of lines per item and the closing line. The
 * functions keep no state; a ListingHead carries what they share, and its all flag chooses between
 * the whole list and a single item. Heads and blocks come back as separate lines without line
 * ends, so the caller has to add those.
 */
#include "data/listing_layout.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "data/money_format.h"
#include "data/program_names.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

constexpr int kLineWidth = 79;

// Code page 437 rules.
constexpr char kRuleLine = static_cast<char>(196);
constexpr char kShadedBlock = static_cast<char>(176);

// A sign position, the digits and one trailing blank.
std::string PrintedNumber(int number) {
    // The sign takes the place of the leading blank: 5 gives " 5 " and -5 gives "-5 ".
    std::string text(number < 0 ? 0 : 1, ' ');
    text += std::to_string(number);
    return text += ' ';
}

struct ItemBlockLine {
    std::string_view label;
    std::optional<ItemField> field;  // none: the line is the label alone
};

// The first ten lines of an item's block; the description and a rule of
// stars follow.
constexpr std::array<ItemBlockLine, 10> ItemBlockTable = {{
    {"     Category:  ", ItemField::Category},
    {"   Brand Name:  ", ItemField::BrandName},
    {"    Item Name:  ", ItemField::ItemName},
    {"", std::nullopt},
    {" Model Number:  ", ItemField::ModelNumber},
    {"Serial Number:  ", ItemField::SerialNumber},
    {"", std::nullopt},
    {"Purchase Date:  ", ItemField::PurchaseDate},
    {"        Value:  ", ItemField::Value},
    {"Description-", std::nullopt},
}};

}  // namespace

std::string ListingJobTitle(const ListingHead& head) {
    return std::string(ProgramName) + ": " + (head.all ? head.title : "1 item");
}

std::string PrintableText(const InventoryRecord& item, ItemField field) {
    std::string text = item.Text(field);
    // Each control byte is replaced by one blank, not dropped, so the field keeps its stored width
    // and the columns stay aligned.
    for (char& ch : text) {
        auto code = static_cast<std::uint8_t>(ch);
        if (IsControlByte(code)) ch = ' ';
    }
    return text;
}

std::vector<std::string> ListingPageHead(const ListingHead& head, int pageNumber) {
    char date[40];
    char time[24];
    // The tm fields count months from 0 and years from 1900, so a tm_mon of 2 prints as 03.
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", head.made.tm_mon + 1, head.made.tm_mday,
                  head.made.tm_year + 1900);
    std::snprintf(time, sizeof time, "%02d:%02d", head.made.tm_hour, head.made.tm_min);

    std::vector<std::string> lines(kListingPageTopLines);
    lines.push_back(std::string(kLineWidth, kRuleLine));
    // No blank is needed after "Page", because PrintedNumber brings its own: page 3 reads "Page 3
    // ".
    lines.push_back(std::string(ProgramName) + ", " + std::string(VersionText) +
                    "             Personal Inventory Program                  Page" +
                    PrintedNumber(pageNumber));
    lines.push_back(std::string(kLineWidth, kRuleLine));
    lines.push_back(std::string("Date: ") + date);
    lines.push_back(std::string("Time: ") + time + " hrs.");
    // As long as the two lines above it: "Time: 09:05 hrs." has 16 characters.
    lines.push_back(std::string(16, kRuleLine));

    lines.push_back(std::string(kLineWidth, kShadedBlock));
    if (head.all) {
        lines.push_back(head.title + ":  --     " + PrintedNumber(head.listCount) + "items listed");
    } else {
        lines.push_back("Single Item Listing--   1 of" + PrintedNumber(head.itemCount) +
                        "items currently on file");
    }
    lines.push_back(std::string(kLineWidth, kShadedBlock));
    lines.emplace_back();
    return lines;
}

std::vector<std::string> ListingItemBlock(const InventoryRecord& item) {
    std::vector<std::string> lines;
    for (const ItemBlockLine& line : ItemBlockTable) {
        std::string text(line.label);
        // An empty optional equals no field, so label-only lines pass both branches and keep just
        // their label.
        if (line.field == ItemField::Value) {
            text += FormatMoney(item.Value());
        } else if (line.field) {
            text += PrintableText(item, *line.field);
        }
        lines.push_back(std::move(text));
    }
    // Three characters, the 74 of the description and two more stars make 79, the width of the
    // rule below.
    lines.push_back("** " + PrintableText(item, ItemField::Description) + "**");
    lines.emplace_back(kLineWidth, '*');
    return lines;
}

std::string ListingEnd(const ListingHead& head) {
    std::string end = "End of Listing--  ";
    // Only a whole listing gets the total and a line end; for a single item the caption stands
    // alone, without a line end.
    if (head.all) (end += "Total Value of above:  " + FormatMoney(head.total)) += kListingLineEnd;
    return end;
}

}  // namespace trovian
