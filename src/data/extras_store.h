// "Trovian.Db": what the 190-byte record cannot hold, in an SQLite database
// beside the data file. Per item: room, quantity, replacement value,
// warranty, place of purchase, condition, notes and the attachments kept in
// "Trovian.Files/"; for the whole inventory: the policyholder. The file is
// made only when the first extra is set; without it every item simply has
// none.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/inventory_record.h"
#include "data/item_key.h"
#include "data/sqlite_handle.h"

namespace trovian {

inline constexpr std::string_view kExtrasFileName = "Trovian.Db";
inline constexpr std::string_view kAttachmentsFolderName = "Trovian.Files";

// The schema this program writes, in user_version. A database of an older
// version is brought up to it when opened; a newer one is refused.
inline constexpr int kExtrasSchemaVersion = 2;

enum class ExtrasError {
    NewerSchema = 1,  // written by a later program
    NoSuchItem,       // no extras under that key
};
std::error_code make_error_code(ExtrasError error);

// An unset quantity counts as one.
inline constexpr std::int64_t kDefaultQuantity = 1;

struct ItemExtras {
    std::string room;
    std::optional<std::int64_t> quantity;
    std::optional<std::int64_t> replacementCents;  // exact cents
    std::string warrantyUntil;                     // "YYYY-MM-DD", empty when unset
    std::string boughtAt;
    std::string condition;
    std::string notes;  // any length, UTF-8

    bool IsEmpty() const;
    std::int64_t Quantity() const { return quantity.value_or(kDefaultQuantity); }
    bool operator==(const ItemExtras&) const = default;
};

inline constexpr std::string_view AttachmentKinds[] = {"photo", "receipt", "manual", "appraisal"};

struct Attachment {
    std::string sha256;        // its file's name in Trovian.Files
    std::string originalName;  // the name it was attached under, without folders
    std::string kind;          // one of AttachmentKinds
    std::string mediaType;     // as "image/jpeg"
    std::int64_t size = 0;     // bytes
    std::string attachedAt;    // local time, "YYYY-MM-DD HH:MM:SS"
    bool operator==(const Attachment&) const = default;
};

struct Policyholder {
    std::string name;
    std::string address;
    std::string policy;
    std::string insurer;
    std::string phone;
    std::string email;
    bool IsEmpty() const;
    bool operator==(const Policyholder&) const = default;
};

// One item's extras as stored: under its key, with the record as it was
// when they were last written (so an orphan can still be told by its brand,
// name and serial).
struct StoredItem {
    ItemKey key;
    InventoryRecord record;
    ItemExtras extras;
    std::vector<Attachment> attachments;  // in the order they were attached
};

// Where the database and the attachments are: beside the file the data file
// really is.
std::string ExtrasPath();
std::string AttachmentsFolder();
// Whether the database beside the data file is there at all.
bool ExtrasStoreExists();

class ExtrasStore {
  public:
    // Opens the database at path (journal_mode=DELETE, synchronous=FULL,
    // foreign keys on) and brings its schema up to date. A missing file is
    // made only with create; otherwise the store stays closed, with no error.
    std::error_code Open(const std::string& path, bool create);
    // The database beside the data file, made only with create.
    std::error_code Open(bool create) { return Open(ExtrasPath(), create); }
    bool IsOpen() const { return db_.IsOpen(); }
    void Close() { db_.Close(); }

    // Every item that has extras or attachments.
    std::error_code ReadItems(std::vector<StoredItem>& items);
    // The item under key; nullopt when it has nothing stored.
    std::error_code ReadItem(const ItemKey& key, std::optional<StoredItem>& item);

    // Sets the item's extras (all of them: what is empty is cleared). An
    // item left with no extras and no attachments is removed.
    std::error_code WriteExtras(const ItemKey& key, const InventoryRecord& record,
                                const ItemExtras& extras);
    std::error_code AddAttachment(const ItemKey& key, const InventoryRecord& record,
                                  const Attachment& attachment);
    // Removes the item's attachments of that original name (or that SHA-256);
    // removed tells how many went.
    std::error_code RemoveAttachment(const ItemKey& key, std::string_view name, int& removed);
    // Gives everything stored under from to the record with key to (which
    // must have nothing stored): an adoption, or a record that changed.
    std::error_code MoveItem(const ItemKey& from, const ItemKey& to, const InventoryRecord& record);
    // Removes the item's extras and attachments.
    std::error_code RemoveItem(const ItemKey& key);

    // The policyholder; all fields empty when none was set.
    std::error_code ReadPolicyholder(Policyholder& owner);
    std::error_code WritePolicyholder(const Policyholder& owner);

    // The attachment files that some item or an undo step still refers to.
    std::error_code ReferencedFiles(std::set<std::string>& names);
    // PRAGMA integrity_check: one line per problem; none when it is whole.
    std::error_code CheckIntegrity(std::vector<std::string>& problems);

    // A change across both files, told by the data file's SHA-256 before and
    // after it. First the extras as they are to be once the data file
    // holds after are written beside the current ones, with the pending
    // change; the data file changes; then SettlePending looks at the data
    // file: where it holds after, the new extras take the current ones'
    // place (and those are kept for undo), otherwise they are dropped.
    std::error_code PrepareChange(const std::vector<StoredItem>& next,
                                  const std::string& beforeFile, const std::string& afterFile);
    // An undo of the data file from beforeFile to afterFile brings back the
    // extras kept for undo only where they belong to that change: prepared
    // tells whether they do.
    std::error_code PrepareUndo(const std::string& beforeFile, const std::string& afterFile,
                                bool& prepared);
    // Before an edit of the extras alone (set, attach, detach, adopt, F6),
    // with the data file's digest: the extras as they are become the undo
    // step, so that undo takes the edit back and a second undo makes it again.
    std::error_code KeepForUndo(const std::string& dataFile);
    // Undo of such an edit, where it is the last step and the data file is
    // still as it left it: the extras and the undo step trade places.
    std::error_code UndoEdit(const std::string& dataFile, bool& undone);
    // Whether the last step is an edit of the extras alone (KeepForUndo).
    std::error_code LastStepIsAnEdit(bool& edit);
    // Settles a pending change by the digest of what the data file holds now.
    std::error_code SettlePending(const std::string& dataFile);
    std::error_code HasPending(bool& pending);
    // For a reader that cannot settle (it does not hold the lock): the
    // extras that stand for a data file of that digest are read from now
    // on, those a pending change made where the file holds its after.
    std::error_code ReadAsStanding(const std::string& dataFile);

    SqliteDatabase& Database() { return db_; }

  private:
    std::error_code InsertItems(std::int64_t state, const std::vector<StoredItem>& items);
    std::error_code Migrate();
    std::error_code ItemId(const ItemKey& key, std::int64_t& id);
    std::error_code EnsureItem(const ItemKey& key, const InventoryRecord& record, std::int64_t& id);
    std::error_code DropIfEmpty(std::int64_t id);

    SqliteDatabase db_;
    std::int64_t readState_ = 0;  // which extras ReadItems and ReadItem read
};

}  // namespace trovian

template <>
struct std::is_error_code_enum<trovian::ExtrasError> : std::true_type {};
