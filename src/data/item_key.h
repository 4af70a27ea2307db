// How the extras find their item: the fingerprint of the record's 190 bytes
// and which of the records with those bytes it is, counted from the start of
// the file. Reordering, deleting or appending records by any program keeps
// the key of every record whose bytes and rank among its equals stay.
#pragma once

#include <compare>
#include <span>
#include <string>
#include <vector>

#include "data/inventory_record.h"

namespace trovian {

struct ItemKey {
    std::string fingerprint;  // SHA-256 of the record, 64 hex digits
    int occurrence = 1;       // 1 for the first record with those bytes, 2 for the next
    auto operator<=>(const ItemKey&) const = default;
};

std::string RecordFingerprint(const InventoryRecord& record);
// The key of every record, in file order.
std::vector<ItemKey> KeysOf(std::span<const InventoryRecord> records);

}  // namespace trovian
