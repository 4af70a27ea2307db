// A change to the data file that the extras follow, all or nothing across
// the two files: the extras as they are to be are written to the database
// first, beside the current ones, with the data file's SHA-256 before and
// after; then the data file changes; then whichever the data file holds
// decides which extras stand. A stop at any point is settled the same way
// by the next program or command that opens the inventory.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "data/extras_store.h"
#include "data/inventory_record.h"

namespace trovian {

// origin[j] of a change: the index among the records before of the record
// that is record j after, or this for a record the change adds.
inline constexpr int kAddedRecord = -1;

class ExtrasChange {
  public:
    ExtrasChange() = default;
    ExtrasChange(const ExtrasChange&) = delete;
    ExtrasChange& operator=(const ExtrasChange&) = delete;
    // A change prepared and never settled is settled by the file as it is.
    ~ExtrasChange();

    // Before the data file goes from before to after. added[j], where
    // given, holds the extras that an added record j brings. Where nothing
    // of the extras changes (or there is no database and nothing is added)
    // nothing is written, unless the last step was an edit of the extras
    // alone: the change then takes its place as the step undo takes back.
    std::error_code Prepare(std::span<const InventoryRecord> before,
                            std::span<const InventoryRecord> after, std::span<const int> origin,
                            std::span<const std::optional<ItemExtras>> added = {});
    // Before record number of the data file becomes record, or is added
    // as it (ItemCount + 1).
    std::error_code PrepareRecord(int number, const InventoryRecord& record);
    // After the data file change, made or failed.
    std::error_code Settle();
    bool IsPrepared() const { return prepared_; }

  private:
    ExtrasStore store_;
    bool prepared_ = false;
};

// The change's origins where after is before with one record changed.
std::vector<int> SameOrder(std::size_t count);
// Where record deleted (from 0) is left out and the records after it move up.
std::vector<int> WithoutRecord(std::size_t count, std::size_t deleted);

// Before undo trades the data file (holding current) with its backup
// (holding earlier): the extras kept for undo come back with it where they
// belong to the change it takes back. Settled by SettleExtras.
std::error_code PrepareExtrasUndo(std::span<const InventoryRecord> current,
                                  std::span<const InventoryRecord> earlier);
// Settles a change that a stop left pending, by what the data file holds
// now, and removes the attachment files nothing refers to.
std::error_code SettleExtras();

// The SHA-256 of the data file these records make.
std::string InventoryDigest(std::span<const InventoryRecord> records);

}  // namespace trovian
