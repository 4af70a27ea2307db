/*
 * Turns records into keys by hashing their bytes and counting repeats.
 */
#include "data/item_key.h"

#include <unordered_map>

#include "data/sha256.h"

namespace trovian {

std::string RecordFingerprint(const InventoryRecord& record) {
    return Sha256Hex(record.AllBytes());
}

std::vector<ItemKey> KeysOf(std::span<const InventoryRecord> records) {
    std::vector<ItemKey> keys;
    keys.reserve(records.size());
    std::unordered_map<std::string, int> seen;
    for (const InventoryRecord& record : records) {
        std::string fingerprint = RecordFingerprint(record);
        // A new map entry starts at 0, so three equal records get occurrences 1, 2 and 3.
        int occurrence = ++seen[fingerprint];
        keys.push_back({std::move(fingerprint), occurrence});
    }
    return keys;
}

}  // namespace trovian
