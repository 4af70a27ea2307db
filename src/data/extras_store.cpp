#include "data/extras_store.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "data/data_file.h"
#include "data/file_system.h"
#include "data/sha256.h"

namespace trovian {

namespace {

// Gives the store's own errors texts of their own, so that they travel as std::error_code next to
// file and SQLite errors. The switch has no default; a value outside the two cases falls through
// to "unknown error".
class ExtrasErrorCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "extras"; }
    std::string message(int value) const override {
        switch (static_cast<ExtrasError>(value)) {
            case ExtrasError::NewerSchema:
                return "written by a newer version of the program";
            case ExtrasError::NoSuchItem:
                return "no extras stored for that item";
        }
        return "unknown error";
    }
};

// Which extras a row holds: the current ones, the ones a change in progress
// is about to put in place, or the ones undo would bring back.
enum ItemState : std::int64_t { kCurrent = 0, kUndo = 1, kNext = 2, kTrading = 3 };

// What a pending change is: one that puts new extras in place, or an undo
// that trades the current ones with those kept for undo.
constexpr std::string_view kChangeKind = "change";
constexpr std::string_view kUndoKind = "undo";

// Each step brings a database of the version before it up by one.
constexpr const char* SchemaSteps[] = {
    // 1: the extras, the attachments and the policyholder.
    "CREATE TABLE items("
    " id INTEGER PRIMARY KEY,"
    " state INTEGER NOT NULL DEFAULT 0,"
    " fingerprint TEXT NOT NULL,"
    " occurrence INTEGER NOT NULL,"
    " record BLOB NOT NULL,"
    " room TEXT NOT NULL DEFAULT '',"
    " quantity INTEGER,"
    " replacement_cents INTEGER,"
    " warranty_until TEXT NOT NULL DEFAULT '',"
    " bought_at TEXT NOT NULL DEFAULT '',"
    " condition TEXT NOT NULL DEFAULT '',"
    " notes TEXT NOT NULL DEFAULT '');"
    "CREATE UNIQUE INDEX items_by_key ON items(state, fingerprint, occurrence);"
    "CREATE TABLE attachments("
    " id INTEGER PRIMARY KEY,"
    " item INTEGER NOT NULL REFERENCES items(id) ON DELETE CASCADE,"
    " sha256 TEXT NOT NULL,"
    " original_name TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " media_type TEXT NOT NULL,"
    " size INTEGER NOT NULL,"
    " attached_at TEXT NOT NULL);"
    "CREATE INDEX attachments_by_item ON attachments(item);"
    "CREATE TABLE policyholder("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " name TEXT NOT NULL DEFAULT '',"
    " address TEXT NOT NULL DEFAULT '',"
    " policy TEXT NOT NULL DEFAULT '',"
    " insurer TEXT NOT NULL DEFAULT '',"
    " phone TEXT NOT NULL DEFAULT '',"
    " email TEXT NOT NULL DEFAULT '');",
    // 2: a change across both files in progress, and the last one for undo,
    // each told by the data file's SHA-256 before and after it.
    "CREATE TABLE pending_change("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " kind TEXT NOT NULL,"
    " before_file TEXT NOT NULL,"
    " after_file TEXT NOT NULL);"
    "CREATE TABLE undo_step("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " before_file TEXT NOT NULL,"
    " after_file TEXT NOT NULL);",
};
// SchemaSteps[v] takes a database from version v to v + 1, so the number of steps is the version
// reached. Adding a step without raising kExtrasSchemaVersion, or the other way round, stops the
// build here. Databases already at a version do not run its step again, so a changed schema needs
// a new step at the end.
static_assert(std::size(SchemaSteps) == kExtrasSchemaVersion);

// ReadItemRow reads these by position, from id at 0 to notes at 10. A column added or moved here
// must be added or moved there as well, for both ReadItems and ReadItem.
constexpr const char* kItemColumns =
    "id, fingerprint, occurrence, record, room, quantity, replacement_cents, warranty_until, "
    "bought_at, condition, notes";

// Fills everything of the item but its attachments, which the callers read with a second statement
// by the id handed back.
void ReadItemRow(const SqliteStatement& row, StoredItem& item, std::int64_t& id) {
    id = row.Integer(0);
    item.key = {row.Text(1), static_cast<int>(row.Integer(2))};
    std::vector<std::uint8_t> bytes = row.Blob(3);
    InventoryRecord::Bytes record{};
    // Copies only as many bytes as both sides have: a shorter blob leaves zeros at the end of the
    // record, and a longer one is cut. The stored length is never relied on to match.
    for (std::size_t i = 0; i < record.size() && i < bytes.size(); ++i)
        record[i] = bytes[i];
    item.record = InventoryRecord(record);
    item.extras.room = row.Text(4);
    // A NULL column is an amount not given, which is not the same as 0. DropIfEmpty tests for NULL
    // in the same way.
    item.extras.quantity = row.OptionalInteger(5);
    item.extras.replacementCents = row.OptionalInteger(6);
    item.extras.warrantyUntil = row.Text(7);
    item.extras.boughtAt = row.Text(8);
    item.extras.condition = row.Text(9);
    item.extras.notes = row.Text(10);
}

// The item id comes first, at 0, for ReadItems to match the row with its item. The rest follow the
// order in which ReadAttachmentRow fills Attachment.
constexpr const char* kAttachmentColumns =
    "item, sha256, original_name, kind, media_type, size, attached_at";

// Fills the fields by their order in Attachment, so reordering that struct or the column list
// would put texts in the wrong fields without an error from the compiler. Column 0, the item id,
// is left to the caller.
Attachment ReadAttachmentRow(const SqliteStatement& row) {
    return {row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Integer(5), row.Text(6)};
}

}  // namespace

// Lets an ExtrasError be returned where a std::error_code is expected, as Migrate and MoveItem do.
// Categories are compared by address, so there has to be one object for the whole program, which
// the static gives.
std::error_code make_error_code(ExtrasError error) {
    static const ExtrasErrorCategory category;
    return {static_cast<int>(error), category};
}

// Tests whether a quantity or replacement price is present, not whether it is zero: a quantity of
// 0 is something entered and makes the extras not empty. DropIfEmpty states the same rule in SQL,
// so a new field has to go into both.
bool ItemExtras::IsEmpty() const {
    return room.empty() && !quantity && !replacementCents && warrantyUntil.empty() &&
           boughtAt.empty() && condition.empty() && notes.empty();
}

// Compares with a default one, so a field added to Policyholder is covered as long as its
// comparison covers it.
bool Policyholder::IsEmpty() const {
    return *this == Policyholder{};
}

std::string ExtrasPath() {
    return (std::filesystem::path(FindDataFilePlace().folder) / kExtrasFileName).string();
}

std::string AttachmentsFolder() {
    return (std::filesystem::path(FindDataFilePlace().folder) / kAttachmentsFolderName).string();
}

// Only a plain "no such file" counts as absent. Where the lookup fails for another reason, such as
// a folder that may not be read, the answer is yes, so that the caller goes on to Open and meets
// the error instead of taking the extras for none.
bool ExtrasStoreExists() {
    struct stat status {};
    return Files().StatName(ExtrasPath().c_str(), status) == 0 || errno != ENOENT;
}

std::error_code ExtrasStore::Open(const std::string& path, bool create) {
    Close();
    if (!create) {
        struct stat status {};
        if (Files().StatName(path.c_str(), status) != 0) {
            // Without create, a missing file is success with no database opened: there are simply
            // no extras. A caller that passes create as false can't take success alone as a sign
            // that there is something to read.
            if (errno == ENOENT) return {};
            return LastFileError();
        }
    }
    // The items are found by their records' digests.
    if (std::error_code error = Sha256Unavailable()) return error;
    if (std::error_code error = db_.Open(path, create)) return error;
    // The rollback journal, so that the folder may be on a network share.
    for (const char* pragma :
         {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
        // These run before Migrate because SQLite ignores a change of foreign_keys inside a
        // transaction. That setting is also per connection and not kept in the file; without it,
        // deleting an item would leave its attachment rows behind, since the ON DELETE CASCADE
        // would not act.
        if (std::error_code error = db_.Execute(pragma)) {
            Close();
            return error;
        }
    }
    if (std::error_code error = Migrate()) {
        Close();
        return error;
    }
    return {};
}

// Reads the version once outside a transaction, so that a database already up to date costs no
// write, and refuses a newer one before touching it. Otherwise the steps and the new version
// number go in with one commit.
std::error_code ExtrasStore::Migrate() {
    auto readVersion = [this](std::int64_t& version) {
        SqliteStatement statement;
        if (std::error_code error = statement.Prepare(db_, "PRAGMA user_version")) return error;
        bool row = false;
        if (std::error_code error = statement.Step(row)) return error;
        version = row ? statement.Integer(0) : 0;
        return std::error_code{};
    };
    std::int64_t version = 0;
    if (std::error_code error = readVersion(version)) return error;
    if (version == kExtrasSchemaVersion) return {};
    if (version > kExtrasSchemaVersion) return ExtrasError::NewerSchema;

    SqliteTransaction transaction(db_);
    if (std::error_code error = transaction.Begin()) return error;
    // Another program may have brought it up meanwhile.
    if (std::error_code error = readVersion(version)) return error;
    // A new database has user_version 0 and runs SchemaSteps[0] and then SchemaSteps[1]; one at
    // version 1 runs only SchemaSteps[1].
    for (; version < kExtrasSchemaVersion; ++version) {
        if (std::error_code error = db_.Execute(SchemaSteps[version])) return error;
    }
    // The version is our own number, never outside input.
    std::string setVersion = "PRAGMA user_version=" + std::to_string(kExtrasSchemaVersion);
    if (std::error_code error = db_.Execute(setVersion.c_str())) return error;
    return transaction.Commit();
}

// Reads the set chosen by readState_ with two statements, items first and then all their
// attachments, rather than one query per item. After an error the list may be partly filled and is
// not to be used.
std::error_code ExtrasStore::ReadItems(std::vector<StoredItem>& items) {
    items.clear();
    SqliteStatement statement;
    std::string sql =
        std::string("SELECT ") + kItemColumns + " FROM items WHERE state = ?1 ORDER BY id";
    if (std::error_code error = statement.Prepare(db_, sql.c_str())) return error;
    statement.Bind(1, readState_);
    std::vector<std::int64_t> ids;
    for (;;) {
        bool row = false;
        if (std::error_code error = statement.Step(row)) return error;
        if (!row) break;
        StoredItem item;
        std::int64_t id = 0;
        ReadItemRow(statement, item, id);
        items.push_back(std::move(item));
        ids.push_back(id);
    }
    SqliteStatement attachments;
    sql = std::string("SELECT ") + kAttachmentColumns +
          " FROM attachments JOIN items ON items.id = attachments.item"
          " WHERE items.state = ?1 ORDER BY attachments.id";
    if (std::error_code error = attachments.Prepare(db_, sql.c_str())) return error;
    attachments.Bind(1, readState_);
    for (;;) {
        bool row = false;
        if (std::error_code error = attachments.Step(row)) return error;
        if (!row) break;
        // The ids rise with the rows read: found by halving.
        auto place = std::ranges::lower_bound(ids, attachments.Integer(0));
        // ids[n] belongs to items[n]. With ids 3, 7, 9 an attachment of item 7 is found at place 1
        // and goes to items[1]. One whose item is not among the rows read above is passed over, as
        // lower_bound then gives the next higher id or the end.
        if (place != ids.end() && *place == attachments.Integer(0))
            items[place - ids.begin()].attachments.push_back(ReadAttachmentRow(attachments));
    }
    return {};
}

// No extras for the key is success with item left empty. The result is handed over only once the
// attachments are read too, so an error never leaves half an item in it.
std::error_code ExtrasStore::ReadItem(const ItemKey& key, std::optional<StoredItem>& item) {
    item.reset();
    SqliteStatement statement;
    std::string sql = std::string("SELECT ") + kItemColumns +
                      " FROM items WHERE state = ?1 AND fingerprint = ?2 AND occurrence = ?3";
    if (std::error_code error = statement.Prepare(db_, sql.c_str())) return error;
    statement.Bind(1, readState_);
    statement.Bind(2, key.fingerprint);
    statement.Bind(3, std::int64_t{key.occurrence});
    bool row = false;
    if (std::error_code error = statement.Step(row)) return error;
    if (!row) return {};
    StoredItem found;
    std::int64_t id = 0;
    ReadItemRow(statement, found, id);

    SqliteStatement attachments;
    sql = std::string("SELECT ") + kAttachmentColumns +
          " FROM attachments WHERE item = ?1 ORDER BY id";
    if (std::error_code error = attachments.Prepare(db_, sql.c_str())) return error;
    attachments.Bind(1, id);
    for (;;) {
        if (std::error_code error = attachments.Step(row)) return error;
        if (!row) break;
        found.attachments.push_back(ReadAttachmentRow(attachments));
    }
    item = std::move(found);
    return {};
}

// Gives 0 where there is no row; SQLite numbers the rows it adds from 1. It looks among the
// current rows whatever readState_ says, so edits go to the current set even after ReadAsStanding
// has turned the reads to another.
std::error_code ExtrasStore::ItemId(const ItemKey& key, std::int64_t& id) {
    id = 0;
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db_, "SELECT id FROM items WHERE state = ?1 AND fingerprint = ?2 AND occurrence = ?3"))
        return error;
    statement.Bind(1, std::int64_t{kCurrent});
    statement.Bind(2, key.fingerprint);
    statement.Bind(3, std::int64_t{key.occurrence});
    bool row = false;
    if (std::error_code error = statement.Step(row)) return error;
    if (row) id = statement.Integer(0);
    return {};
}

// Finds the current row for the key or adds one with the schema's defaults, and hands back its id.
// An added row is still empty, so this belongs inside the caller's transaction, together with what
// fills the row.
std::error_code ExtrasStore::EnsureItem(const ItemKey& key, const InventoryRecord& record,
                                        std::int64_t& id) {
    if (std::error_code error = ItemId(key, id)) return error;
    SqliteStatement statement;
    const auto& bytes = record.AllBytes();
    if (id != 0) {
        // The record as it is now, for telling an orphan later.
        if (std::error_code error =
                statement.Prepare(db_, "UPDATE items SET record = ?1 WHERE id = ?2"))
            return error;
        statement.BindBlob(1, bytes.data(), bytes.size());
        statement.Bind(2, id);
        return statement.Run();
    }
    if (std::error_code error = statement.Prepare(
            db_,
            "INSERT INTO items(state, fingerprint, occurrence, record) VALUES (?1, ?2, ?3, ?4)"))
        return error;
    statement.Bind(1, std::int64_t{kCurrent});
    statement.Bind(2, key.fingerprint);
    statement.Bind(3, std::int64_t{key.occurrence});
    statement.BindBlob(4, bytes.data(), bytes.size());
    if (std::error_code error = statement.Run()) return error;
    id = db_.LastInsertId();
    return {};
}

// Keeps the rule that an edit leaves no row that says nothing: the row goes only if each field is
// blank and no attachment refers to it. An id with something in it is left alone, and that is not
// an error.
std::error_code ExtrasStore::DropIfEmpty(std::int64_t id) {
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db_,
            "DELETE FROM items WHERE id = ?1 AND room = '' AND quantity IS NULL"
            " AND replacement_cents IS NULL AND warranty_until = '' AND bought_at = ''"
            " AND condition = '' AND notes = ''"
            " AND NOT EXISTS (SELECT 1 FROM attachments WHERE item = ?1)"))
        return error;
    statement.Bind(1, id);
    return statement.Run();
}

// Replaces all the extras fields of the item at once; attachments stay as they are. A field left
// empty in extras is cleared in the row, not kept.
std::error_code ExtrasStore::WriteExtras(const ItemKey& key, const InventoryRecord& record,
                                         const ItemExtras& extras) {
    SqliteTransaction transaction(db_);
    if (std::error_code error = transaction.Begin()) return error;
    std::int64_t id = 0;
    if (std::error_code error = EnsureItem(key, record, id)) return error;
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db_,
            "UPDATE items SET room = ?1, quantity = ?2, replacement_cents = ?3,"
            " warranty_until = ?4, bought_at = ?5, condition = ?6, notes = ?7 WHERE id = ?8"))
        return error;
    statement.Bind(1, extras.room);
    statement.Bind(2, extras.quantity);
    statement.Bind(3, extras.replacementCents);
    statement.Bind(4, extras.warrantyUntil);
    statement.Bind(5, extras.boughtAt);
    statement.Bind(6, extras.condition);
    statement.Bind(7, extras.notes);
    statement.Bind(8, id);
    if (std::error_code error = statement.Run()) return error;
    // Writing empty extras is how an item's extras are cleared: EnsureItem finds or adds the row,
    // the update blanks it, and this takes it out again unless it has attachments.
    if (std::error_code error = DropIfEmpty(id)) return error;
    return transaction.Commit();
}

// Adds the entry only, creating the item's row where it has none yet. The table sets no limit on
// repeats, so adding the same attachment twice gives two entries.
std::error_code ExtrasStore::AddAttachment(const ItemKey& key, const InventoryRecord& record,
                                           const Attachment& attachment) {
    SqliteTransaction transaction(db_);
    if (std::error_code error = transaction.Begin()) return error;
    std::int64_t id = 0;
    if (std::error_code error = EnsureItem(key, record, id)) return error;
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db_,
            "INSERT INTO attachments(item, sha256, original_name, kind, media_type, size,"
            " attached_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"))
        return error;
    statement.Bind(1, id);
    statement.Bind(2, attachment.sha256);
    statement.Bind(3, attachment.originalName);
    statement.Bind(4, attachment.kind);
    statement.Bind(5, attachment.mediaType);
    statement.Bind(6, attachment.size);
    statement.Bind(7, attachment.attachedAt);
    if (std::error_code error = statement.Run()) return error;
    return transaction.Commit();
}

// The name may be the original file name or the digest. Every entry of the item that matches goes,
// so two files attached under the same name are both removed and removed becomes 2.
std::error_code ExtrasStore::RemoveAttachment(const ItemKey& key, std::string_view name,
                                              int& removed) {
    removed = 0;
    SqliteTransaction transaction(db_);
    if (std::error_code error = transaction.Begin()) return error;
    std::int64_t id = 0;
    if (std::error_code error = ItemId(key, id)) return error;
    // An item without a row has nothing to remove: success, with removed at 0.
    if (id == 0) return transaction.Commit();
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db_, "DELETE FROM attachments WHERE item = ?1 AND (original_name = ?2 OR sha256 = ?2)"))
        return error;
    statement.Bind(1, id);
    statement.Bind(2, name);
    if (std::error_code error = statement.Run()) return error;
    // Taken before DropIfEmpty, whose own delete would replace the count of the last statement.
    removed = static_cast<int>(db_.Changes());
    if (std::error_code error = DropIfEmpty(id)) return error;
    return transaction.Commit();
}

// Gives the row a new key and record but keeps its id, so the attachments, which refer to the id,
// come along untouched. Where the new key already has a current row, the unique index items_by_key
// refuses the update and nothing moves.
std::error_code ExtrasStore::MoveItem(const ItemKey& from, const ItemKey& to,
                                      const InventoryRecord& record) {
    SqliteTransaction transaction(db_);
    if (std::error_code error = transaction.Begin()) return error;
    std::int64_t id = 0;
    if (std::error_code error = ItemId(from, id)) return error;
    if (id == 0) return ExtrasError::NoSuchItem;
    SqliteStatement statement;
    const auto& bytes = record.AllBytes();
    if (std::error_code error = statement.Prepare(
            db_, "UPDATE items SET fingerprint = ?1, occurrence = ?2, record = ?3 WHERE id = ?4"))
        return error;
    statement.Bind(1, to.fingerprint);
    statement.Bind(2, std::int64_t{to.occurrence});
    statement.BindBlob(3, bytes.data(), bytes.size());
    statement.Bind(4, id);
    if (std::error_code error = statement.Run()) return error;
    return transaction.Commit();
}

// The attachment rows go with the item by the cascade. A key without a row deletes nothing and is
// still success. One statement is atomic by itself, so there is no transaction here.
std::error_code ExtrasStore::RemoveItem(const ItemKey& key) {
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db_, "DELETE FROM items WHERE state = ?1 AND fingerprint = ?2 AND occurrence = ?3"))
        return error;
    statement.Bind(1, std::int64_t{kCurrent});
    statement.Bind(2, key.fingerprint);
    statement.Bind(3, std::int64_t{key.occurrence});
    return statement.Run();
}

// Before anything has been written there is no row, and every field comes back empty.
std::error_code ExtrasStore::ReadPolicyholder(Policyholder& owner) {
    owner = {};
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db_, "SELECT name, address, policy, insurer, phone, email FROM policyholder"))
        return error;
    bool row = false;
    if (std::error_code error = statement.Step(row)) return error;
    if (row) {
        owner = {statement.Text(0), statement.Text(1), statement.Text(2),
                 statement.Text(3), statement.Text(4), statement.Text(5)};
    }
    return {};
}

// The id is fixed at 1, so each write replaces the whole row before it; a field left empty is
// stored as empty.
std::error_code ExtrasStore::WritePolicyholder(const Policyholder& owner) {
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db_,
            "INSERT OR REPLACE INTO policyholder(id, name, address, policy, insurer, phone,"
            " email) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6)"))
        return error;
    statement.Bind(1, owner.name);
    statement.Bind(2, owner.address);
    statement.Bind(3, owner.policy);
    statement.Bind(4, owner.insurer);
    statement.Bind(5, owner.phone);
    statement.Bind(6, owner.email);
    return statement.Run();
}

// Takes the attachments of items in every state, not just the current ones. A file that only the
// extras kept for undo or those of a pending change refer to still counts as in use, and undo can
// bring its entry back.
std::error_code ExtrasStore::ReferencedFiles(std::set<std::string>& names) {
    names.clear();
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(db_, "SELECT DISTINCT sha256 FROM attachments"))
        return error;
    for (;;) {
        bool row = false;
        if (std::error_code error = statement.Step(row)) return error;
        if (!row) break;
        names.insert(statement.Text(0));
    }
    return {};
}

// The returned error tells that the check could not be run; damage found is told in problems.
// SQLite answers a single "ok" row for a sound database, so an empty list means nothing was found.
std::error_code ExtrasStore::CheckIntegrity(std::vector<std::string>& problems) {
    problems.clear();
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(db_, "PRAGMA integrity_check")) return error;
    for (;;) {
        bool row = false;
        if (std::error_code error = statement.Step(row)) return error;
        if (!row) break;
        std::string line = statement.Text(0);
        if (line != "ok") problems.push_back(std::move(line));
    }
    return {};
}

// Adds whole items with their attachments under the given state, with new ids. It begins no
// transaction, so the caller holds one, and it must have emptied the state first: a key already
// there breaks the unique index.
std::error_code ExtrasStore::InsertItems(std::int64_t state, const std::vector<StoredItem>& items) {
    // Each statement made once for all the items.
    SqliteStatement statement, attachment;
    if (std::error_code error = statement.Prepare(
            db_,
            "INSERT INTO items(state, fingerprint, occurrence, record, room, quantity,"
            " replacement_cents, warranty_until, bought_at, condition, notes)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"))
        return error;
    if (std::error_code error = attachment.Prepare(
            db_,
            "INSERT INTO attachments(item, sha256, original_name, kind, media_type, size,"
            " attached_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"))
        return error;
    for (const StoredItem& item : items) {
        const auto& bytes = item.record.AllBytes();
        // SQLite refuses new values on a statement that has run and not been reset.
        statement.Reset();
        statement.Bind(1, state);
        statement.Bind(2, item.key.fingerprint);
        statement.Bind(3, std::int64_t{item.key.occurrence});
        statement.BindBlob(4, bytes.data(), bytes.size());
        statement.Bind(5, item.extras.room);
        statement.Bind(6, item.extras.quantity);
        statement.Bind(7, item.extras.replacementCents);
        statement.Bind(8, item.extras.warrantyUntil);
        statement.Bind(9, item.extras.boughtAt);
        statement.Bind(10, item.extras.condition);
        statement.Bind(11, item.extras.notes);
        if (std::error_code error = statement.Run()) return error;
        // Read before the attachments are added, as each of those inserts changes the last id.
        const std::int64_t id = db_.LastInsertId();
        for (const Attachment& file : item.attachments) {
            attachment.Reset();
            attachment.Bind(1, id);
            attachment.Bind(2, file.sha256);
            attachment.Bind(3, file.originalName);
            attachment.Bind(4, file.kind);
            attachment.Bind(5, file.mediaType);
            attachment.Bind(6, file.size);
            attachment.Bind(7, file.attachedAt);
            if (std::error_code error = attachment.Run()) return error;
        }
    }
    return {};
}

namespace {

// The table allows only id 1, so there is one pending change at most and a new one takes the place
// of the old.
std::error_code SetPending(SqliteDatabase& db, std::string_view kind, const std::string& beforeFile,
                           const std::string& afterFile) {
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db,
            "INSERT OR REPLACE INTO pending_change(id, kind, before_file, after_file)"
            " VALUES (1, ?1, ?2, ?3)"))
        return error;
    statement.Bind(1, kind);
    statement.Bind(2, beforeFile);
    statement.Bind(3, afterFile);
    return statement.Run();
}

// The unique index covers the state too, so a key held in both from and to makes the update fail.
// Callers empty or vacate the target first.
std::error_code MoveState(SqliteDatabase& db, std::int64_t from, std::int64_t to) {
    SqliteStatement statement;
    if (std::error_code error =
            statement.Prepare(db, "UPDATE items SET state = ?2 WHERE state = ?1"))
        return error;
    statement.Bind(1, from);
    statement.Bind(2, to);
    return statement.Run();
}

// The extras kept for undo become the current ones, and those the kept.
std::error_code TradeCurrentAndUndo(SqliteDatabase& db) {
    // A third state is needed because the same key is often in both sets, and moving one straight
    // onto the other would break the unique index. The current rows go from 0 to 3, the kept ones
    // from 1 to 0, and the first then from 3 to 1.
    if (std::error_code error = MoveState(db, kCurrent, kTrading)) return error;
    if (std::error_code error = MoveState(db, kUndo, kCurrent)) return error;
    return MoveState(db, kTrading, kUndo);
}

// The attachments of the dropped items go with them by the cascade.
std::error_code DropState(SqliteDatabase& db, std::int64_t state) {
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(db, "DELETE FROM items WHERE state = ?1"))
        return error;
    statement.Bind(1, state);
    return statement.Run();
}

// Like the pending change, a single row: only the last step can be undone.
std::error_code SetUndoStep(SqliteDatabase& db, const std::string& beforeFile,
                            const std::string& afterFile) {
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db, "INSERT OR REPLACE INTO undo_step(id, before_file, after_file) VALUES (1, ?1, ?2)"))
        return error;
    statement.Bind(1, beforeFile);
    statement.Bind(2, afterFile);
    return statement.Run();
}

}  // namespace

// Writes the coming set and the note of the change with one commit, so neither can be found
// without the other. The current rows are not touched. Whatever an earlier change left under the
// next state is dropped first.
std::error_code ExtrasStore::PrepareChange(const std::vector<StoredItem>& next,
                                           const std::string& beforeFile,
                                           const std::string& afterFile) {
    SqliteTransaction transaction(db_);
    if (std::error_code error = transaction.Begin()) return error;
    if (std::error_code error = DropState(db_, kNext)) return error;
    if (std::error_code error = InsertItems(kNext, next)) return error;
    if (std::error_code error = SetPending(db_, kChangeKind, beforeFile, afterFile)) return error;
    return transaction.Commit();
}

// Notes an undo only where the last step is the one the data file is about to take back. No items
// are written, since both sets are already there; SettlePending trades them.
std::error_code ExtrasStore::PrepareUndo(const std::string& beforeFile,
                                         const std::string& afterFile, bool& prepared) {
    prepared = false;
    SqliteTransaction transaction(db_);
    if (std::error_code error = transaction.Begin()) return error;
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db_, "SELECT 1 FROM undo_step WHERE before_file = ?1 AND after_file = ?2"))
        return error;
    // The undo goes from the change's after to its before.
    statement.Bind(1, afterFile);
    // The digests are bound crosswise. After a change from A to B the step holds (A, B); its undo
    // is called with before B and after A, and so looks for (A, B).
    statement.Bind(2, beforeFile);
    bool row = false;
    if (std::error_code error = statement.Step(row)) return error;
    // The last step was another one, so the extras stay as they are. This is success, and prepared
    // stays false to tell the caller.
    if (!row) return transaction.Commit();
    if (std::error_code error = SetPending(db_, kUndoKind, beforeFile, afterFile)) return error;
    if (std::error_code error = transaction.Commit()) return error;
    // Set only after the commit, so a failed one doesn't report a prepared undo.
    prepared = true;
    return {};
}

std::error_code ExtrasStore::HasPending(bool& pending) {
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(db_, "SELECT 1 FROM pending_change"))
        return error;
    return statement.Step(pending);
}

// Decides by the digest alone whether the data file change took place. All of it is one
// transaction that ends by removing the pending row, so a second call finds nothing to do and
// returns early.
std::error_code ExtrasStore::SettlePending(const std::string& dataFile) {
    SqliteTransaction transaction(db_);
    if (std::error_code error = transaction.Begin()) return error;
    SqliteStatement statement;
    if (std::error_code error =
            statement.Prepare(db_, "SELECT kind, before_file, after_file FROM pending_change"))
        return error;
    bool row = false;
    if (std::error_code error = statement.Step(row)) return error;
    if (!row) return transaction.Commit();
    const std::string kind = statement.Text(0);
    const std::string beforeFile = statement.Text(1);
    const std::string afterFile = statement.Text(2);
    statement = {};
    // Compared with the after digest only, so a change whose two digests are equal counts as made.
    if (dataFile != afterFile) {
        // The data file did not change: neither do the extras.
        if (std::error_code error = DropState(db_, kNext)) return error;
    } else if (kind == kUndoKind) {
        if (std::error_code error = TradeCurrentAndUndo(db_)) return error;
        // The step is now the undo itself. After undoing A to B it holds (B, A), so a further
        // undo, from A back to B, matches in PrepareUndo and brings the later extras back.
        if (std::error_code error = SetUndoStep(db_, beforeFile, afterFile)) return error;
    } else {
        // Each target is cleared before rows move into it: the old undo set is dropped, the
        // current one takes its place, and then the next one becomes current. Another order would
        // meet equal keys in the unique index, or lose the set that undo needs.
        if (std::error_code error = DropState(db_, kUndo)) return error;
        if (std::error_code error = MoveState(db_, kCurrent, kUndo)) return error;
        if (std::error_code error = MoveState(db_, kNext, kCurrent)) return error;
        if (std::error_code error = SetUndoStep(db_, beforeFile, afterFile)) return error;
    }
    if (std::error_code error = db_.Execute("DELETE FROM pending_change")) return error;
    return transaction.Commit();
}

// Called before the extras are edited, as it keeps them as they are at that moment. The rows are
// copied instead of moved, so that the edit still finds the item it changes. The read comes before
// the old undo set is dropped.
std::error_code ExtrasStore::KeepForUndo(const std::string& dataFile) {
    SqliteTransaction transaction(db_);
    if (std::error_code error = transaction.Begin()) return error;
    std::vector<StoredItem> current;
    if (std::error_code error = ReadItems(current)) return error;
    if (std::error_code error = DropState(db_, kUndo)) return error;
    if (std::error_code error = InsertItems(kUndo, current)) return error;
    // The same file before and after: a step of the extras alone.
    if (std::error_code error = SetUndoStep(db_, dataFile, dataFile)) return error;
    return transaction.Commit();
}

// Goes by the equal digests that KeepForUndo records. With no step at all the answer is no.
std::error_code ExtrasStore::LastStepIsAnEdit(bool& edit) {
    SqliteStatement statement;
    if (std::error_code error =
            statement.Prepare(db_, "SELECT 1 FROM undo_step WHERE before_file = after_file"))
        return error;
    return statement.Step(edit);
}

// Acts only if the data file still has the digest noted with the edit; otherwise nothing changes
// and undone stays false. The step is left in place after the trade, so calling this again with
// the same data file puts the edit back.
std::error_code ExtrasStore::UndoEdit(const std::string& dataFile, bool& undone) {
    undone = false;
    SqliteTransaction transaction(db_);
    if (std::error_code error = transaction.Begin()) return error;
    SqliteStatement statement;
    if (std::error_code error = statement.Prepare(
            db_, "SELECT 1 FROM undo_step WHERE before_file = ?1 AND after_file = ?1"))
        return error;
    statement.Bind(1, dataFile);
    bool row = false;
    if (std::error_code error = statement.Step(row)) return error;
    statement = {};
    if (!row) return transaction.Commit();
    if (std::error_code error = TradeCurrentAndUndo(db_)) return error;
    if (std::error_code error = transaction.Commit()) return error;
    undone = true;
    return {};
}

// Shows the extras as SettlePending would leave them, without writing anything. It sets the state
// that ReadItems and ReadItem use until the next call, starting from the current one each time.
std::error_code ExtrasStore::ReadAsStanding(const std::string& dataFile) {
    readState_ = kCurrent;
    SqliteStatement statement;
    if (std::error_code error =
            statement.Prepare(db_, "SELECT kind, after_file FROM pending_change"))
        return error;
    bool row = false;
    if (std::error_code error = statement.Step(row)) return error;
    // The data file has already changed but the extras have not been settled. A pending undo would
    // make the kept set current, so that one is read; a pending change would do so with the next
    // set.
    if (row && statement.Text(1) == dataFile)
        readState_ = statement.Text(0) == kUndoKind ? kUndo : kNext;
    return {};
}

}  // namespace trovian
