/*
 * Keeps the extras with their items while the data file changes. The coming set of extras is first
 * handed to the store with digests of the records before and after; the caller then writes the
 * data file, and settling gives the store the digest of what the file really holds. So preparing
 * must come before the write and settling after it. A change still pending is settled before
 * another is prepared.
 */
#include "data/extras_change.h"

#include <algorithm>
#include <map>
#include <set>

#include "data/attachment_files.h"
#include "data/data_file.h"
#include "data/item_key.h"
#include "data/sha256.h"

namespace trovian {

namespace {

// What the data file holds now, by its name: what the next open reads.
std::error_code DataFileDigest(std::string& digest) {
    std::error_code error = Sha256OfFile(FindDataFilePlace().file, digest);
    // An empty inventory may have no file at all, so a missing one gets the digest of an empty
    // list.
    if (error == std::errc::no_such_file_or_directory) {
        digest = InventoryDigest({});
        return {};
    }
    return error;
}

// Needs an open store. The data file is hashed only when a change is pending. Unreferenced files
// are cleared last, and not at all after an error, so a failed settling costs no attachment.
std::error_code SettleOpenStore(ExtrasStore& store) {
    bool pending = false;
    if (std::error_code error = store.HasPending(pending)) return error;
    if (pending) {
        std::string digest;
        if (std::error_code error = DataFileDigest(digest)) return error;
        if (std::error_code error = store.SettlePending(digest)) return error;
    }
    return RemoveUnreferencedFiles(store, AttachmentsFolder());
}

}  // namespace

std::string InventoryDigest(std::span<const InventoryRecord> records) {
    Sha256 hasher;
    for (const InventoryRecord& record : records)
        hasher.Update(record.AllBytes());
    return hasher.FinishHex();
}

std::vector<int> SameOrder(std::size_t count) {
    std::vector<int> origin(count);
    for (std::size_t j = 0; j < count; ++j)
        origin[j] = static_cast<int>(j);
    return origin;
}

// deleted counts from 0, unlike record numbers: count 4 and deleted 1 give 0, 2, 3.
std::vector<int> WithoutRecord(std::size_t count, std::size_t deleted) {
    std::vector<int> origin;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != deleted) origin.push_back(static_cast<int>(i));
    }
    return origin;
}

// Covers a caller that leaves early after Prepare, whether or not it wrote the data file: the
// digest taken now tells. An error cannot be returned from here.
ExtrasChange::~ExtrasChange() {
    if (!prepared_) return;
    [[maybe_unused]] std::error_code ignored = Settle();
}

// origin[j] is the place in before, from 0, of the record that becomes after[j], or kAddedRecord;
// added[j] holds the extras of a new one. Having nothing to prepare is a success.
std::error_code ExtrasChange::Prepare(std::span<const InventoryRecord> before,
                                      std::span<const InventoryRecord> after,
                                      std::span<const int> origin,
                                      std::span<const std::optional<ItemExtras>> added) {
    prepared_ = false;
    bool adds = false;
    for (const std::optional<ItemExtras>& extras : added)
        adds = adds || (extras && !extras->IsEmpty());
    if (std::error_code error = store_.Open(adds)) return error;
    if (!store_.IsOpen()) return {};
    if (std::error_code error = SettleOpenStore(store_)) return error;

    std::vector<StoredItem> current;
    if (std::error_code error = store_.ReadItems(current)) return error;
    std::map<ItemKey, std::size_t> stored;
    for (std::size_t i = 0; i < current.size(); ++i)
        stored.emplace(current[i].key, i);
    const std::vector<ItemKey> beforeKeys = KeysOf(before);
    const std::vector<ItemKey> afterKeys = KeysOf(after);

    bool changed = false;
    std::vector<bool> carried(current.size(), false);
    std::vector<StoredItem> next;
    std::set<ItemKey> taken;
    for (std::size_t j = 0; j < after.size(); ++j) {
        // A record past the end of origin counts as added. PrepareRecord appends this way: with 3
        // records before, origin is 0, 1, 2 and j = 3 is new.
        int from = j < origin.size() ? origin[j] : kAddedRecord;
        if (from != kAddedRecord) {
            auto found = stored.find(beforeKeys[from]);
            if (found == stored.end()) continue;
            StoredItem item = current[found->second];
            carried[found->second] = true;
            if (item.key != afterKeys[j] || item.record != after[j]) changed = true;
            item.key = afterKeys[j];
            item.record = after[j];
            taken.insert(item.key);
            next.push_back(std::move(item));
        } else if (j < added.size() && added[j] && !added[j]->IsEmpty()) {
            next.push_back({afterKeys[j], after[j], *added[j], {}});
            taken.insert(afterKeys[j]);
            changed = true;
        }
    }
    // The extras of a deleted record go (undo keeps them); an orphan stays,
    // out of the way of any key the change gives.
    std::set<ItemKey> beforeSet(beforeKeys.begin(), beforeKeys.end());
    // Counts down across the whole loop, so two orphans moved aside never get the same rank: the
    // first tries -1, the next goes on below it.
    int spare = 0;
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (carried[i]) continue;
        if (beforeSet.contains(current[i].key)) {
            changed = true;
            continue;
        }
        StoredItem orphan = current[i];
        if (taken.contains(orphan.key)) {
            // A rank no record has.
            do
                orphan.key.occurrence = --spare;
            while (stored.contains(orphan.key));
            changed = true;
        }
        next.push_back(std::move(orphan));
    }
    // A change of the items that moves no extras still follows an edit of
    // the extras alone as the step undo takes back, once the data file holds it.
    if (!changed && !std::ranges::equal(before, after)) {
        if (std::error_code error = store_.LastStepIsAnEdit(changed)) return error;
    }
    if (!changed) return {};
    if (std::error_code error =
            store_.PrepareChange(next, InventoryDigest(before), InventoryDigest(after)))
        return error;
    // Set only once the store has taken the change, so after a failure Settle and the destructor
    // do nothing.
    prepared_ = true;
    return {};
}

// number must lie from 1 to ItemCount + 1. Without a store it returns before the whole data file
// is read.
std::error_code ExtrasChange::PrepareRecord(int number, const InventoryRecord& record) {
    if (!ExtrasStoreExists()) return {};
    std::vector<InventoryRecord> before(Inventory.ItemCount);
    if (std::error_code error = ReadRecords(RecordFile::Data, 1, before)) return error;
    std::vector<InventoryRecord> after = before;
    if (number == Inventory.ItemCount + 1)
        after.push_back(record);
    else
        after[number - 1] = record;
    return Prepare(before, after, SameOrder(before.size()));
}

std::error_code ExtrasChange::Settle() {
    if (!prepared_) return {};
    // Cleared first, so that the destructor does not try a failed settling again.
    prepared_ = false;
    return SettleOpenStore(store_);
}

// The undo is only prepared here: it stays pending until SettleExtras, or another settling, runs
// after the data file is put back.
std::error_code PrepareExtrasUndo(std::span<const InventoryRecord> current,
                                  std::span<const InventoryRecord> earlier) {
    ExtrasStore store;
    if (std::error_code error = store.Open(false)) return error;
    if (!store.IsOpen()) return {};
    if (std::error_code error = SettleOpenStore(store)) return error;
    bool prepared = false;
    return store.PrepareUndo(InventoryDigest(current), InventoryDigest(earlier), prepared);
}

std::error_code SettleExtras() {
    ExtrasStore store;
    if (std::error_code error = store.Open(false)) return error;
    if (!store.IsOpen()) return {};
    return SettleOpenStore(store);
}

}  // namespace trovian
