// One item as it is stored: 190 bytes, the eight fields back to back.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/item_fields.h"

namespace trovian {

class InventoryRecord {
  public:
    static constexpr int Size = 190;
    using Bytes = std::array<std::uint8_t, Size>;

    InventoryRecord();  // every text field blank, the value 0
    explicit InventoryRecord(const Bytes& bytes) : bytes_(bytes) {}

    // A text field as stored, padded to its width.
    std::string Text(ItemField field) const;
    // Left-justified and blank-padded, or cut, to the field's width.
    void SetText(ItemField field, std::string_view text);

    // Dollars, as an IEEE double stored least significant byte first.
    double Value() const;
    void SetValue(double dollars);

    // The whole record, for copying byte for byte.
    const Bytes& AllBytes() const { return bytes_; }

    bool operator==(const InventoryRecord&) const = default;

  private:
    Bytes bytes_{};
};

// The stored form of a typed text entry: empty, one or two blanks become
// "n/a"; the result is padded to the width.
std::string StoredEntry(std::string_view entry, int width);

// A text field as it leaves the program: without its trailing blanks.
std::string TrimmedText(const InventoryRecord& record, ItemField field);
// Any text without its trailing blanks, which pad every stored field.
constexpr std::string_view WithoutTrailingBlanks(std::string_view text) {
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// The whole records of bytes back to back; a part record at the end is
// left out.
std::vector<InventoryRecord> WholeRecords(std::span<const std::uint8_t> bytes);

}  // namespace trovian
