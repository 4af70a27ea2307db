// The stored extras matched with the records of the data file: which item
// has which, and which extras have lost their record (orphans: the record
// was changed or removed by another program).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "data/extras_store.h"
#include "data/inventory_record.h"
#include "data/item_key.h"

namespace trovian {

inline constexpr int kNoExtras = -1;

struct InventoryExtras {
    std::vector<ItemKey> keys;      // per record, in file order; none without a database
    std::vector<int> itemOf;        // per record: its index in items, or kNoExtras
    std::vector<StoredItem> items;  // everything stored
    std::vector<int> orphans;       // indices in items that no record has, in stored order

    // The extras of record number (from 1), or nullptr.
    const StoredItem* ForRecord(int number) const;
    // Orphan number (from 1), or nullptr.
    const StoredItem* Orphan(int number) const;
};

// The store may be closed: then nothing has extras.
std::error_code MatchExtras(ExtrasStore& store, std::span<const InventoryRecord> records,
                            InventoryExtras& matched);
// The same from the database beside the data file, where there is one: a
// reader never makes it.
std::error_code ReadExtras(std::span<const InventoryRecord> records, InventoryExtras& matched);
// The policyholder from that database, empty where there is none.
std::error_code ReadPolicyholder(Policyholder& owner);

}  // namespace trovian
