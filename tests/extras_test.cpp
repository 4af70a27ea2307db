// The extras beside the data file: the store, its schema, the keys.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "data/extras_store.h"
#include "data/item_key.h"
#include "data/sha256.h"
#include "data/shared_library.h"
#include "data/sqlite_handle.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

// Items of the same name and serial number are equal records and so share a fingerprint; tests
// that need different keys must give different names.
InventoryRecord Item(std::string_view name, std::string_view serial = "n/a") {
    InventoryRecord record;
    record.SetText(ItemField::Category, "Electronics");
    record.SetText(ItemField::BrandName, "Lumo");
    record.SetText(ItemField::ItemName, name);
    record.SetText(ItemField::SerialNumber, serial);
    return record;
}

// One value of a query of our own, as text.
std::string Query(const std::string& path, const char* sql) {
    // This is a connection of its own, so it sees what the file holds, not the settings of an open
    // store. The file must exist already, as false does not make it.
    SqliteDatabase db;
    EXPECT_FALSE(db.Open(path, false));
    SqliteStatement statement;
    EXPECT_FALSE(statement.Prepare(db, sql));
    bool row = false;
    EXPECT_FALSE(statement.Step(row));
    // A query without a row gives an empty string, the same as a row with empty text.
    return row ? statement.Text(0) : "";
}

// Fills every field with a value other than its default, so that one lost on the way to the file
// or back shows up in a comparison.
ItemExtras FullExtras() {
    ItemExtras extras;
    extras.room = "Kitchen";
    extras.quantity = 2;
    extras.replacementCents = 129900;
    extras.warrantyUntil = "2027-05-31";
    extras.boughtAt = "Main St. store";
    extras.condition = "good";
    // A line break, a letter outside ASCII and a quote followed by SQL: the text comes back whole
    // only if it is handled as a value and never as part of a statement.
    extras.notes = "Bought in the sale\nsecond line: caf\u00e9 '; DROP TABLE items; --";
    return extras;
}

TEST(ExtrasStoreTest, NotMadeUntilAskedFor) {
    TempDir dir;
    ExtrasStore store;
    // A missing file is a normal state, not an error: the call succeeds and the store stays
    // closed. Callers have to ask IsOpen before they read.
    EXPECT_FALSE(store.Open(false));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(kExtrasFileName));
    ASSERT_FALSE(store.Open(true));
    EXPECT_TRUE(store.IsOpen());
    EXPECT_TRUE(std::filesystem::exists(kExtrasFileName));
}

TEST(ExtrasStoreTest, FileIsSetUpForAShareAndAFullSync) {
    TempDir dir;
    {
        ExtrasStore store;
        ASSERT_FALSE(store.Open(true));
        // A second connection can tell this, because write-ahead logging, the mode to be ruled
        // out, is recorded in the file. That mode needs memory shared between its users, which a
        // network share does not give.
        EXPECT_EQ(Query("Trovian.Db", "PRAGMA journal_mode"), "delete");
        SqliteStatement statement;
        // This setting and foreign_keys belong to a connection, not to the file, so they are asked
        // of the store's own connection; Query would only see the defaults of a new one.
        ASSERT_FALSE(statement.Prepare(store.Database(), "PRAGMA synchronous"));
        bool row = false;
        ASSERT_FALSE(statement.Step(row));
        EXPECT_EQ(statement.Integer(0), 2);  // FULL
        // SQLite ignores ON DELETE CASCADE unless the connection has switched foreign keys on.
        ASSERT_FALSE(statement.Prepare(store.Database(), "PRAGMA foreign_keys"));
        ASSERT_FALSE(statement.Step(row));
        EXPECT_EQ(statement.Integer(0), 1);
    }
    // Read once the store is gone: the version is kept in the file itself.
    EXPECT_EQ(Query("Trovian.Db", "PRAGMA user_version"), std::to_string(kExtrasSchemaVersion));
}

TEST(ExtrasStoreTest, EveryExtraSurvivesAReopen) {
    TempDir dir;
    InventoryRecord lamp = Item("Lamp");
    // The 1 is the rank among equal records, which starts at one.
    ItemKey key{RecordFingerprint(lamp), 1};
    Attachment receipt{"ab12", "receipt.pdf",        "receipt", "application/pdf",
                       1234,   "2026-12-25 10:00:00"};
    Attachment photo{"cd34", "lamp.jpg", "photo", "image/jpeg", 99, "2026-12-25 10:01:00"};
    Policyholder owner{"Ann Lee",  "1 Main St.\nSpringfield", "P-1", "Acme",
                       "555-1234", "ann@example.org"};
    {
        // The inner block ends the first store, so everything below is read by a new one from the
        // file.
        ExtrasStore store;
        ASSERT_FALSE(store.Open(true));
        ASSERT_FALSE(store.WriteExtras(key, lamp, FullExtras()));
        ASSERT_FALSE(store.AddAttachment(key, lamp, receipt));
        ASSERT_FALSE(store.AddAttachment(key, lamp, photo));
        ASSERT_FALSE(store.WritePolicyholder(owner));
    }
    ExtrasStore store;
    ASSERT_FALSE(store.Open(false));
    std::optional<StoredItem> item;
    ASSERT_FALSE(store.ReadItem(key, item));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->extras, FullExtras());
    EXPECT_EQ(item->record, lamp);
    // Attachments come back in the order they were added. Sorted by name or kind, the photo would
    // be first.
    EXPECT_EQ(item->attachments, (std::vector<Attachment>{receipt, photo}));
    std::vector<StoredItem> items;
    ASSERT_FALSE(store.ReadItems(items));
    // Four writes, three of them under the same key, still make one item.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].attachments.size(), 2u);
    Policyholder read;
    ASSERT_FALSE(store.ReadPolicyholder(read));
    EXPECT_EQ(read, owner);
    std::vector<std::string> problems;
    // The returned error tells whether the check could run; what it found goes into the list, so
    // both must be looked at.
    ASSERT_FALSE(store.CheckIntegrity(problems));
    EXPECT_TRUE(problems.empty());
}

TEST(ExtrasStoreTest, AnItemWithNothingLeftIsRemoved) {
    TempDir dir;
    InventoryRecord lamp = Item("Lamp");
    ItemKey key{RecordFingerprint(lamp), 1};
    ExtrasStore store;
    ASSERT_FALSE(store.Open(true));
    std::optional<StoredItem> item;
    ASSERT_FALSE(store.WriteExtras(key, lamp, FullExtras()));
    // Writing empty extras is how an item is cleared. With no attachment either, its row goes too.
    ASSERT_FALSE(store.WriteExtras(key, lamp, ItemExtras{}));
    ASSERT_FALSE(store.ReadItem(key, item));
    EXPECT_FALSE(item);
    ASSERT_FALSE(store.WriteExtras(key, lamp, FullExtras()));
    ASSERT_FALSE(store.AddAttachment(key, lamp, {"ab12", "r.pdf", "receipt", "", 1, ""}));
    // The same write again, but now an attachment hangs on the item, and dropping the row would
    // lose it.
    ASSERT_FALSE(store.WriteExtras(key, lamp, ItemExtras{}));
    ASSERT_FALSE(store.ReadItem(key, item));
    ASSERT_TRUE(item) << "the attachment keeps it";
    int removed = 0;
    // Removal goes by the original name, not by the digest, and reports how many went. It was the
    // last thing the item had, so the item goes with it.
    ASSERT_FALSE(store.RemoveAttachment(key, "r.pdf", removed));
    EXPECT_EQ(removed, 1);
    ASSERT_FALSE(store.ReadItem(key, item));
    EXPECT_FALSE(item);
    std::set<std::string> files;
    // With no attachment left, no stored file may be counted as in use.
    ASSERT_FALSE(store.ReferencedFiles(files));
    EXPECT_TRUE(files.empty());
}

TEST(ExtrasStoreTest, MovingAnItemTakesItsAttachments) {
    TempDir dir;
    InventoryRecord lamp = Item("Lamp"), changed = Item("Desk lamp");
    // The fingerprint is taken from the record, so a mere change of name gives the item a new key
    // and its extras have to be moved along.
    ItemKey from{RecordFingerprint(lamp), 1}, to{RecordFingerprint(changed), 1};
    ExtrasStore store;
    ASSERT_FALSE(store.Open(true));
    ASSERT_FALSE(store.WriteExtras(from, lamp, FullExtras()));
    ASSERT_FALSE(store.AddAttachment(from, lamp, {"ab12", "r.pdf", "receipt", "", 1, ""}));
    // The new record is passed as well, since the stored copy must match the fingerprint it is
    // filed under.
    ASSERT_FALSE(store.MoveItem(from, to, changed));
    std::optional<StoredItem> item;
    ASSERT_FALSE(store.ReadItem(from, item));
    EXPECT_FALSE(item);
    ASSERT_FALSE(store.ReadItem(to, item));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->record, changed);
    EXPECT_EQ(item->attachments.size(), 1u);
    // The item has left its old key, so a second move finds nothing there and says so rather than
    // passing silently.
    EXPECT_EQ(store.MoveItem(from, to, changed), ExtrasError::NoSuchItem);
}

// The first schema, as the first program wrote it.
constexpr const char* kVersionOneSchema =
    "CREATE TABLE items(id INTEGER PRIMARY KEY, state INTEGER NOT NULL DEFAULT 0,"
    " fingerprint TEXT NOT NULL, occurrence INTEGER NOT NULL, record BLOB NOT NULL,"
    " room TEXT NOT NULL DEFAULT '', quantity INTEGER, replacement_cents INTEGER,"
    " warranty_until TEXT NOT NULL DEFAULT '', bought_at TEXT NOT NULL DEFAULT '',"
    " condition TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '');"
    "CREATE UNIQUE INDEX items_by_key ON items(state, fingerprint, occurrence);"
    "CREATE TABLE attachments(id INTEGER PRIMARY KEY,"
    " item INTEGER NOT NULL REFERENCES items(id) ON DELETE CASCADE, sha256 TEXT NOT NULL,"
    " original_name TEXT NOT NULL, kind TEXT NOT NULL, media_type TEXT NOT NULL,"
    " size INTEGER NOT NULL, attached_at TEXT NOT NULL);"
    "CREATE INDEX attachments_by_item ON attachments(item);"
    "CREATE TABLE policyholder(id INTEGER PRIMARY KEY CHECK (id = 1),"
    " name TEXT NOT NULL DEFAULT '', address TEXT NOT NULL DEFAULT '',"
    " policy TEXT NOT NULL DEFAULT '', insurer TEXT NOT NULL DEFAULT '',"
    " phone TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '');"
    "INSERT INTO items(fingerprint, occurrence, record, room) VALUES ('f00d', 1, x'20', 'Attic');"
    "INSERT INTO policyholder(id, name) VALUES (1, 'Ann Lee');"
    "PRAGMA user_version=1;";

TEST(ExtrasStoreTest, TheFirstVersionIsBroughtUpKeepingItsExtras) {
    TempDir dir;
    {
        // Builds the old file without the store, which would write the current schema; the block
        // closes it before the store opens it.
        SqliteDatabase db;
        ASSERT_FALSE(db.Open("Trovian.Db", true));
        ASSERT_FALSE(db.Execute(kVersionOneSchema));
    }
    ExtrasStore store;
    // False only forbids making a file; an old one that exists is still brought up to date.
    ASSERT_FALSE(store.Open(false));
    std::optional<StoredItem> item;
    ASSERT_FALSE(store.ReadItem({"f00d", 1}, item));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->extras.room, "Attic");
    Policyholder owner;
    ASSERT_FALSE(store.ReadPolicyholder(owner));
    EXPECT_EQ(owner.name, "Ann Lee");
    // Closed first, so that the queries below read what was left in the file.
    store.Close();
    EXPECT_EQ(Query("Trovian.Db", "PRAGMA user_version"), std::to_string(kExtrasSchemaVersion));
    // The first schema has no such table. The query can only be prepared if the upgrade made it,
    // and it must start empty.
    EXPECT_EQ(Query("Trovian.Db", "SELECT count(*) FROM undo_step"), "0");
}

TEST(ExtrasStoreTest, ANewerSchemaIsRefused) {
    TempDir dir;
    {
        SqliteDatabase db;
        ASSERT_FALSE(db.Open("Trovian.Db", true));
        std::string sql = "PRAGMA user_version=" + std::to_string(kExtrasSchemaVersion + 1);
        ASSERT_FALSE(db.Execute(sql.c_str()));
    }
    ExtrasStore store;
    EXPECT_EQ(store.Open(false), ExtrasError::NewerSchema);
    EXPECT_FALSE(store.IsOpen());
}

TEST(ExtrasStoreTest, AFileThatIsNoDatabaseIsAnError) {
    TempDir dir;
    // A database starts with a fixed header text, which a page of x lacks. SQLite does not read
    // the file on opening it, so the store must touch the content to notice.
    WriteBytes("Trovian.Db", std::vector<unsigned char>(4096, 'x'));
    ExtrasStore store;
    std::error_code error = store.Open(false);
    EXPECT_TRUE(error);
    // The error is SQLite's own, not one of ExtrasError, so its message can tell the real cause.
    EXPECT_EQ(error.category(), SqliteCategory());
    EXPECT_FALSE(store.IsOpen());
}

TEST(ItemKeyTest, EqualRecordsAreToldApartByTheirRank) {
    InventoryRecord lamp = Item("Lamp"), chair = Item("Chair");
    std::vector<InventoryRecord> records{lamp, chair, lamp, lamp};
    // Ranks count equal records from the top: the lamps at 0, 2 and 3 get 1, 2 and 3, and the
    // chair between them gets its own 1. A key thus depends on the records before it.
    std::vector<ItemKey> keys = KeysOf(records);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], (ItemKey{RecordFingerprint(lamp), 1}));
    EXPECT_EQ(keys[1], (ItemKey{RecordFingerprint(chair), 1}));
    EXPECT_EQ(keys[2], (ItemKey{RecordFingerprint(lamp), 2}));
    EXPECT_EQ(keys[3], (ItemKey{RecordFingerprint(lamp), 3}));
    EXPECT_NE(RecordFingerprint(lamp), RecordFingerprint(chair));
}

TEST(ItemKeyTest, TheFingerprintIsTheSha256OfTheRecord) {
    // The digest of "abc", from the standard's own example.
    std::string_view abc = "abc";
    EXPECT_EQ(Sha256Hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 32 bytes at two hex digits each.
    EXPECT_EQ(RecordFingerprint(Item("Lamp")).size(), 64u);
}

// A library that cannot be used is named, in words the user reads.
TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsNamed) {
    struct Case {
        const char* soname;
        const char* function;
        const char* message;  // nullptr: usable
    };
    for (const Case& c : {Case{"libsqlite3.so.0", "sqlite3_libversion_number", nullptr},
                          Case{"libsqlite3.so.0", "sqlite3_no_such_function",
                               "libsqlite3.so.0 is older than the program needs"},
                          Case{"libtrovian-absent.so.0", "sqlite3_libversion_number",
                               "libtrovian-absent.so.0 is not installed"}}) {
        SharedLibrary library(c.soname);
        // Looked up before Error is asked, because a missing function is only noticed here. The
        // library object must outlive the call through the pointer.
        int (*function)() = library.Find(c.function);
        if (c.message == nullptr) {
            EXPECT_FALSE(library.Error()) << library.Error().message();
            ASSERT_NE(function, nullptr);
            // SQLite gives its version as major times 1000000 plus minor times 1000 plus patch, so
            // any version 3 release after 3.0.0 passes.
            EXPECT_GT(function(), 3000000);
        } else {
            EXPECT_EQ(library.Error().message(), c.message);
            // A missing library and a missing function both give a null pointer, and only the
            // message tells them apart.
            EXPECT_EQ(function, nullptr);
        }
    }
}

}  // namespace
}  // namespace trovian::testing
