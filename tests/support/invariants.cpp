/*
 * Checks data bytes and screens against rules that hold after whatever keys were played, and
 * returns the first fault in words or an empty string. CheckDataFile reads the file for
 * CheckDataBytes, which compares the count and hands each record to CheckRecord; CheckScreen works
 * from the screen's cells alone. The remaining functions convert between bytes and records and
 * build repeatable inventories.
 */
#include "support/invariants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "data/item_fields.h"
#include "data/program_names.h"
#include "support/session.h"
#include "support/temp_dir.h"
#include "ui/screen.h"

namespace trovian::testing {
namespace {

constexpr double kLargestAmount = 999999.99;

bool Typable(std::uint8_t byte) {
    // What the field editor lets through: printable ASCII and the code
    // page above it.
    return byte >= 32 && byte != 127;
}

std::string Field(const InventoryRecord::Bytes& bytes, const ItemFieldInfo& info) {
    return std::string(bytes.begin() + info.Offset, bytes.begin() + info.Offset + info.Width);
}

std::string Padded(std::string_view text, int width) {
    std::string padded(text);
    // Besides adding blanks, this cuts a text longer than the width.
    padded.resize(static_cast<std::size_t>(width), ' ');
    return padded;
}

// The rule colour of each screen that has a fixed title; any other title is
// a browse list's, whose rules are magenta.
const std::map<std::string, int, std::less<>> kFixedTitles = {
    {"Title Page", Green},
    {"Main Menu", Green},
    {"Add an Item to Inventory", Cyan},
};

std::string Where(int row, int col) {
    return " at row " + std::to_string(row) + ", column " + std::to_string(col);
}

}  // namespace

std::string CheckRecord(const InventoryRecord::Bytes& bytes) {
    const ItemFieldInfo& category = FieldInfo(ItemField::Category);
    std::string name = Field(bytes, category);
    // A stored category fills its whole field, so each list entry is padded to that width before
    // comparing.
    bool known = std::any_of(CategoryList.begin(), CategoryList.end(),
                             [&](std::string_view c) { return Padded(c, category.Width) == name; });
    if (!known) return "category \"" + name + "\" is not one of the list";
    for (const ItemFieldInfo& info : ItemFieldTable) {
        // Category was matched against the list above, and Value is judged as a number below.
        if (info.field == ItemField::Category || info.field == ItemField::Value) continue;
        for (int i = info.Offset; i < info.Offset + info.Width; ++i) {
            if (!Typable(bytes[i]))
                return "byte " + std::to_string(bytes[i]) + " at offset " + std::to_string(i);
        }
    }
    double value = InventoryRecord(bytes).Value();
    double cents = value * 100;
    // A NaN would slip through every comparison here, so isfinite has to catch it. The tolerance
    // forgives binary rounding of whole cents, while 12.345 gives 1234.5 cents, half a cent off,
    // and is refused.
    if (!std::isfinite(value) || value < 0 || value > kLargestAmount ||
        std::abs(cents - std::round(cents)) > 1e-6) {
        return "value " + std::to_string(value) + " cannot be entered";
    }
    return {};
}

std::string CheckDataBytes(const std::vector<unsigned char>& bytes, int itemCount) {
    // Must come first, because the division below would silently drop a partial record.
    if (bytes.size() % InventoryRecord::Size != 0)
        return "data file of " + std::to_string(bytes.size()) + " bytes: not whole records";
    int records = static_cast<int>(bytes.size() / InventoryRecord::Size);
    if (records != itemCount)
        return std::to_string(records) + " records but ItemCount " + std::to_string(itemCount);
    for (int n = 0; n < records; ++n) {
        InventoryRecord::Bytes record;
        std::copy_n(bytes.begin() + n * InventoryRecord::Size, InventoryRecord::Size,
                    record.begin());
        // Records are numbered from 1 in the message, though n starts at 0.
        if (std::string wrong = CheckRecord(record); !wrong.empty())
            return "record " + std::to_string(n + 1) + ": " + wrong;
    }
    return {};
}

std::string CheckDataFile(const std::filesystem::path& file, int itemCount) {
    std::error_code error;
    // A missing file agrees only with a count of 0. With the error code, exists does not throw,
    // and a failed lookup counts as missing.
    if (!std::filesystem::exists(file, error))
        return itemCount == 0 ? "" : "no data file, but ItemCount " + std::to_string(itemCount);
    return CheckDataBytes(ReadBytes(file), itemCount);
}

std::string CheckScreen(const ScreenBuffer& screen) {
    // The heading: name and version, the centred title, the date.
    std::string heading = TextOf(screen, 1, 1, kScreenColumns);
    std::string name = std::string(ProgramName) + " " + std::string(VersionText);
    // Index 0 of the heading is column 1, so the name is expected from column 2.
    if (heading.compare(1, name.size(), name) != 0) return "no heading on row 1";
    std::size_t first = heading.find_first_not_of(' ', 1 + name.size());
    // The date starts at index 71. A first character found there or later is the date's, which
    // means the title is absent.
    if (first == std::string::npos || first >= 71) return "no title on row 1";
    // Searching back from index 70 keeps the date out of the title.
    std::size_t last = heading.find_last_not_of(' ', 70);
    std::string title = heading.substr(first, last + 1 - first);
    int titleCol = static_cast<int>(first) + 1;
    // "Main Menu" has 9 characters, and 40 - 9 / 2 puts it in column 36; a title of 10 starts in
    // column 35.
    if (titleCol != 40 - static_cast<int>(title.size()) / 2)
        return "title \"" + title + "\" not centred";
    if (screen.At(1, titleCol).Foreground() != Yellow) return "title not in yellow";
    std::string date = heading.substr(71, 8);
    if (date.size() != 8 || date[2] != '-' || date[5] != '-') return "no date on row 1";
    auto known = kFixedTitles.find(title);
    int ruleColour = known != kFixedTitles.end() ? known->second : Magenta;
    // The rules stop one column short of each edge; columns 1 and 80 are checked as blank below.
    for (int row : {2, 24}) {
        for (int col = 2; col <= 79; ++col) {
            Cell cell = screen.At(row, col);
            if (cell.ch != frame::kHorizontal || cell.Foreground() != ruleColour ||
                cell.Background() != Black)
                return "rule broken" + Where(row, col) + " under \"" + title + "\"";
        }
    }
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col : {1, kScreenColumns}) {
            Cell cell = screen.At(row, col);
            // A blank keeps the colours it was cleared in; only its background shows.
            if (cell.ch != ' ' || cell.Background() != Black)
                return "stray cell " + std::to_string(cell.ch) + "/" + std::to_string(cell.attr) +
                       Where(row, col);
        }
        for (int col = 1; col <= kScreenColumns; ++col) {
            Cell cell = screen.At(row, col);
            // Below 32 the program draws only the arrows of its legends.
            if (cell.ch < 32 && (cell.ch < 24 || cell.ch > 27))
                return "control byte " + std::to_string(cell.ch) + Where(row, col);
            // A blinking blank is let through, since it has no character to show.
            if (cell.Blinking() && cell.ch != ' ' &&
                (cell.Foreground() != Yellow || cell.Background() != Black))
                return "blink outside the blinking colour" + Where(row, col);
        }
    }
    return {};
}

std::vector<InventoryRecord> RecordsOf(const std::vector<unsigned char>& bytes) {
    std::vector<InventoryRecord> records;
    // Only whole records are taken: the condition leaves out a partial one at the end, and fewer
    // bytes than one record give an empty list.
    for (std::size_t at = 0; at + InventoryRecord::Size <= bytes.size();
         at += InventoryRecord::Size) {
        InventoryRecord::Bytes record;
        std::copy_n(bytes.begin() + static_cast<long>(at), InventoryRecord::Size, record.begin());
        records.emplace_back(record);
    }
    return records;
}

std::vector<unsigned char> BytesOf(const std::vector<InventoryRecord>& items) {
    std::vector<unsigned char> bytes;
    // Records follow one another with nothing between, so RecordsOf gets the same list back.
    for (const InventoryRecord& item : items)
        bytes.insert(bytes.end(), item.AllBytes().begin(), item.AllBytes().end());
    return bytes;
}

std::vector<InventoryRecord> MakeInventory(int count) {
    std::vector<InventoryRecord> items;
    for (int n = 1; n <= count; ++n) {
        char brand[16];
        // 37 and 1000 share no factor, so the names do not repeat within 1000 items. They are also
        // out of order: item 27 is "Brand 999" and item 28 "Brand 036".
        std::snprintf(brand, sizeof brand, "Brand %03d", n * 37 % 1000);
        std::string_view category = CategoryList[static_cast<std::size_t>(n) % CategoryList.size()];
        // Dividing whole cents by 100 keeps to amounts CheckRecord accepts, from 0 to 999.99; item
        // 1 costs 79.19.
        InventoryRecord item = MakeItem(category, brand, (n * 7919 % 100000) / 100.0);
        char date[8];
        // The first pair stays within 1 to 12 and the second within 1 to 28, a day every month
        // has. Item 1 gets "020201".
        std::snprintf(date, sizeof date, "%02d%02d%02d", n % 12 + 1, n % 28 + 1, n % 100);
        item.SetText(ItemField::PurchaseDate, date);
        items.push_back(item);
    }
    return items;
}

}  // namespace trovian::testing
