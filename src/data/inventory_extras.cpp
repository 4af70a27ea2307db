/*
 * Joins the stored extras to the data file's records through the key KeysOf computes for each
 * record. ReadExtras opens the store and hands it to MatchExtras, which fills the two index lists
 * that ForRecord and Orphan later read. Those lists hold positions in items, so items must not be
 * reordered or shortened while they are in use.
 */
#include "data/inventory_extras.h"

#include <map>

#include "data/extras_change.h"

namespace trovian {

const StoredItem* InventoryExtras::ForRecord(int number) const {
    if (number < 1 || number > static_cast<int>(itemOf.size())) return nullptr;
    int item = itemOf[number - 1];
    return item == kNoExtras ? nullptr : &items[item];
}

const StoredItem* InventoryExtras::Orphan(int number) const {
    if (number < 1 || number > static_cast<int>(orphans.size())) return nullptr;
    return &items[orphans[number - 1]];
}

std::error_code MatchExtras(ExtrasStore& store, std::span<const InventoryRecord> records,
                            InventoryExtras& matched) {
    matched = {};
    // Sized before the early returns, so with a closed store or after a failed read every record
    // still counts as having no extras.
    matched.itemOf.assign(records.size(), kNoExtras);
    // Without a database no record is fingerprinted.
    if (!store.IsOpen()) return {};
    matched.keys = KeysOf(records);
    // A change a stop left pending reads as the data file decides it.
    bool pending = false;
    if (std::error_code error = store.HasPending(pending)) return error;
    if (pending) {
        if (std::error_code error = store.ReadAsStanding(InventoryDigest(records))) return error;
    }
    if (std::error_code error = store.ReadItems(matched.items)) return error;
    std::map<ItemKey, int> recordOf;
    // Keys of one file never repeat, since equal records differ in occurrence, so each emplace
    // adds an entry.
    for (std::size_t n = 0; n < matched.keys.size(); ++n)
        recordOf.emplace(matched.keys[n], static_cast<int>(n));
    for (std::size_t i = 0; i < matched.items.size(); ++i) {
        auto found = recordOf.find(matched.items[i].key);
        if (found == recordOf.end())
            matched.orphans.push_back(static_cast<int>(i));
        else
            matched.itemOf[found->second] = static_cast<int>(i);
    }
    return {};
}

std::error_code ReadExtras(std::span<const InventoryRecord> records, InventoryExtras& matched) {
    ExtrasStore store;
    if (std::error_code error = store.Open(false)) return error;
    return MatchExtras(store, records, matched);
}

std::error_code ReadPolicyholder(Policyholder& owner) {
    // Cleared first, so a failed open or an absent database leaves no earlier policyholder behind.
    owner = {};
    ExtrasStore store;
    if (std::error_code error = store.Open(false)) return error;
    return store.IsOpen() ? store.ReadPolicyholder(owner) : std::error_code{};
}

}  // namespace trovian
