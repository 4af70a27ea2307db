/*
 * Keeps an item as its raw 190 bytes and converts single fields on request. The accessors take a
 * field's position from ItemFieldTable, whose layout is checked against the record at compile
 * time, so a wrong offset or width there stops the build.
 */
#include "data/inventory_record.h"

#include <algorithm>
#include <bit>

namespace trovian {

static_assert(ItemFieldTable.back().Offset + ItemFieldTable.back().Width == InventoryRecord::Size);
// Fields must touch without gap or overlap: BrandName at 17 with width 25 ends at 42, where
// ModelNumber begins.
static_assert([] {
    for (std::size_t i = 1; i < ItemFieldTable.size(); ++i) {
        if (ItemFieldTable[i].Offset != ItemFieldTable[i - 1].Offset + ItemFieldTable[i - 1].Width)
            return false;
    }
    return true;
}());

static_assert(
    [] {
        for (std::size_t i = 0; i < ItemFieldTable.size(); ++i) {
            if (ItemFieldTable[i].field != static_cast<ItemField>(i)) return false;
        }
        return true;
    }(),
    "FieldInfo looks fields up by their place in the table");

InventoryRecord::InventoryRecord() {
    bytes_.fill(' ');
    // Must follow the fill: eight blank bytes would not read back as zero.
    SetValue(0);
}

std::string InventoryRecord::Text(ItemField field) const {
    const ItemFieldInfo& info = FieldInfo(field);
    return std::string(bytes_.begin() + info.Offset, bytes_.begin() + info.Offset + info.Width);
}

void InventoryRecord::SetText(ItemField field, std::string_view text) {
    const ItemFieldInfo& info = FieldInfo(field);
    auto start = bytes_.begin() + info.Offset;
    // Blanked first, so a shorter text leaves no tail of the old one.
    std::fill(start, start + info.Width, ' ');
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), info.Width), start);
}

double InventoryRecord::Value() const {
    const int offset = FieldInfo(ItemField::Value).Offset;
    std::uint64_t bits = 0;
    // Runs from the last byte down, so the byte at offset + 7 ends up most significant whatever
    // the machine's byte order.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes_[offset + i];
    return std::bit_cast<double>(bits);
}

void InventoryRecord::SetValue(double dollars) {
    const int offset = FieldInfo(ItemField::Value).Offset;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(dollars);
    for (int i = 0; i < 8; ++i)
        bytes_[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::string StoredEntry(std::string_view entry, int width) {
    std::string stored(entry.substr(0, width));
    // With width 10, an empty entry becomes n/a and seven blanks, while three blanks stay blanks.
    if (stored.empty() || stored == " " || stored == "  ") stored = "n/a";
    stored.resize(width, ' ');
    return stored;
}

std::string TrimmedText(const InventoryRecord& record, ItemField field) {
    return std::string(WithoutTrailingBlanks(record.Text(field)));
}

std::vector<InventoryRecord> WholeRecords(std::span<const std::uint8_t> bytes) {
    std::vector<InventoryRecord> records;
    records.reserve(bytes.size() / InventoryRecord::Size);
    // For 400 bytes this takes the records at 0 and 190 and stops at 380, since 570 is past the
    // end.
    for (std::size_t at = 0; at + InventoryRecord::Size <= bytes.size();
         at += InventoryRecord::Size) {
        InventoryRecord::Bytes one;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), InventoryRecord::Size,
                    one.begin());
        records.emplace_back(one);
    }
    return records;
}

}  // namespace trovian
