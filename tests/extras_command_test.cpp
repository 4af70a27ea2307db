// set, attach, detach, adopt and check on the extras, through the real
// executable in a folder of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "data/data_file.h"
#include "data/extras_store.h"
#include "data/item_key.h"
#include "e2e/tmux_session.h"
#include "support/invariants.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

// The tests run from temporary folders and name their files relatively, so the build has to define
// this path in a form that still resolves there.
const std::string kProgram = TROVIAN_EXECUTABLE;

// Takes its arguments by value so that the program's path can be put in front without touching the
// caller's list.
CommandResult Trovian(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kProgram);
    return RunCommand(arguments);
}

// Only brand, name and serial vary. Two calls with the same three arguments therefore give equal
// records, which the reordering test relies on for its twins. The value field is left unset.
InventoryRecord Item(std::string_view brand, std::string_view name, std::string_view serial) {
    InventoryRecord record;
    record.SetText(ItemField::Category, "Electronics");
    record.SetText(ItemField::BrandName, brand);
    record.SetText(ItemField::ModelNumber, "n/a");
    record.SetText(ItemField::SerialNumber, serial);
    record.SetText(ItemField::ItemName, name);
    record.SetText(ItemField::PurchaseDate, "010224");
    record.SetText(ItemField::Description, "n/a");
    return record;
}

// Replaces the whole data file in the current folder. Tests call it a second time to play another
// program that rewrites the file behind Trovian's back.
void WriteItems(const std::vector<InventoryRecord>& records) {
    WriteBytes(kDataFileName, BytesOf(records));
}

// What the store holds for that record among records.
std::optional<StoredItem> StoredFor(const std::vector<InventoryRecord>& records, int number) {
    ExtrasStore store;
    // A true result is an error. A store that reports no error may still not be open, in which
    // case the item stays empty, just as for a record without extras.
    EXPECT_FALSE(store.Open(false));
    std::optional<StoredItem> item;
    if (store.IsOpen()) {
        // The number counts from 1, as on the command line, so 0 would index before the first key.
        // Keys are derived from the whole list, so the caller must pass the records as they stand
        // in the data file, in order.
        EXPECT_FALSE(store.ReadItem(KeysOf(records)[number - 1], item));
    }
    return item;
}

// Item 1 is the lamp and item 2 the drill; the numbers in the commands below refer to this order.
const std::vector<InventoryRecord> kTwoItems{Item("Lumo", "Lamp", "S1"),
                                             Item("Bosch", "Drill", "S2")};

TEST(ExtrasCommandTest, SetStoresEveryFieldAndAnEmptyValueClearsIt) {
    TempDir dir;
    WriteItems(kTwoItems);
    // One call sets all seven fields. The amount with a thousands comma ends up as 129900 cents,
    // and the notes carry a non-ASCII letter, a semicolon, quotes and a line break to show that
    // none of them is lost or taken as a separator.
    CommandResult set = Trovian({"set", "2", "room=Kitchen", "quantity=2", "replacement=1,299.00",
                                 "warranty=2027-05-31", "bought-at=Main St. store",
                                 "condition=good", "notes=caf\u00e9; it's \"ok\"\nline two"});
    ASSERT_EQ(set.status, 0) << set.output;
    std::optional<StoredItem> item = StoredFor(kTwoItems, 2);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->extras.room, "Kitchen");
    EXPECT_EQ(item->extras.Quantity(), 2);
    EXPECT_EQ(item->extras.replacementCents, 129900);
    EXPECT_EQ(item->extras.warrantyUntil, "2027-05-31");
    EXPECT_EQ(item->extras.boughtAt, "Main St. store");
    EXPECT_EQ(item->extras.condition, "good");
    EXPECT_EQ(item->extras.notes, "caf\u00e9; it's \"ok\"\nline two");
    EXPECT_FALSE(StoredFor(kTwoItems, 1));

    // Fields that are not named keep their values: room and quantity are cleared here while
    // condition stays good.
    ASSERT_EQ(Trovian({"set", "2", "room=", "quantity="}).status, 0);
    item = StoredFor(kTwoItems, 2);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->extras.room, "");
    // A cleared quantity is absent, not zero, and the Quantity() accessor then answers 1.
    EXPECT_FALSE(item->extras.quantity);
    EXPECT_EQ(item->extras.Quantity(), 1);
    EXPECT_EQ(item->extras.condition, "good");
    EXPECT_EQ(ReadBytes(kDataFileName), BytesOf(kTwoItems)) << "the data file is not touched";
}

// The order matters: the commands that have nothing to store run first, and the database must
// still be absent after them. Only then does a real value create it.
TEST(ExtrasCommandTest, NoDatabaseUntilAnExtraIsSet) {
    TempDir dir;
    WriteItems(kTwoItems);
    // Clearing a field that was never set succeeds and stores nothing, whereas detaching a file
    // that is not there fails with status 1.
    EXPECT_EQ(Trovian({"set", "1", "room="}).status, 0);
    EXPECT_EQ(Trovian({"check"}).status, 0);
    EXPECT_EQ(Trovian({"detach", "1", "x.jpg"}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(kExtrasFileName));
    EXPECT_EQ(Trovian({"set", "1", "room=Hall"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(kExtrasFileName));
}

// The libraries the dynamic loader opens for a command, as LD_DEBUG names them.
std::string OpenedLibraries(const std::vector<std::string>& arguments) {
    // With LD_DEBUG=files the glibc loader reports each library it opens on standard error, so
    // this works only because the captured output includes that stream. Going through env sets the
    // variable for this one command and leaves the test process alone.
    std::vector<std::string> argv{"env", "LD_DEBUG=files", kProgram};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunCommand(argv).output;
}

TEST(ExtrasCommandTest, SqliteAndNettleAreOpenedOnlyWhereThereIsADatabase) {
    TempDir dir;
    WriteItems(kTwoItems);
    // Each of these runs without a database. The set with an empty value belongs here too, since
    // it has nothing to store.
    const std::vector<std::vector<std::string>> readers{
        {"list"}, {"show", "2"}, {"check"}, {"export", "items.csv"}, {"set", "1", "room="}};
    for (const std::vector<std::string>& command : readers) {
        std::string opened = OpenedLibraries(command);
        // The names stop before the .so suffix, so the check does not depend on the library
        // version.
        for (const char* library : {"file=libsqlite3", "file=libnettle"})
            EXPECT_EQ(opened.find(library), std::string::npos) << library << " by " << command[0];
    }
    ASSERT_EQ(Trovian({"set", "1", "room=Hall"}).status, 0);
    // This half also proves that the search texts match what the loader prints. Without it, a
    // misspelt name would let the loop above pass for nothing.
    std::string opened = OpenedLibraries({"list"});
    for (const char* library : {"file=libsqlite3", "file=libnettle"})
        EXPECT_NE(opened.find(library), std::string::npos) << library;
}

// The data file's usual name is here a symbolic link into share. The database and the attachments
// folder must be placed next to the link's target, so that everyone who opens the same file finds
// the same extras.
TEST(ExtrasCommandTest, TheExtrasLiveBesideTheFileTheDataFileReallyIs) {
    TempDir dir;
    std::filesystem::create_directory("share");
    WriteBytes("share/Trovian.Dat", BytesOf(kTwoItems));
    // The target comes first, then the link. A relative target is resolved from the folder that
    // holds the link, which is the test's own folder.
    std::filesystem::create_symlink("share/Trovian.Dat", kDataFileName);
    WriteBytes("receipt.txt", {'o', 'k'});
    ASSERT_EQ(Trovian({"set", "1", "room=Hall"}).status, 0);
    ASSERT_EQ(Trovian({"attach", "1", "receipt.txt"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists("share/Trovian.Db"));
    EXPECT_FALSE(std::filesystem::exists(kExtrasFileName));
    EXPECT_FALSE(std::filesystem::exists(kAttachmentsFolderName));
    // The distance from a directory iterator to the end iterator is the number of entries, so
    // exactly one file was stored.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("share/Trovian.Files"),
                            std::filesystem::directory_iterator()),
              1);
    CommandResult shown = Trovian({"show", "1"});
    EXPECT_NE(shown.output.find("Hall"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("share/Trovian.Files/"), std::string::npos) << shown.output;
}

// Status 2 stands for a command line that cannot be understood, such as an unknown field or a
// missing value, and status 1 for a well-formed request that is refused. In the case with
// room=Hall and quantity=0 the first value is good, yet nothing may be stored, so a set takes
// effect as a whole or not at all. 2027 is no leap year, which makes 2027-02-29 a date that does
// not exist.
TEST(ExtrasCommandTest, AFaultySetChangesNothing) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string says;
    } cases[] = {
        {{"set", "1", "colour=red"}, 2, "is not FIELD=VALUE"},
        {{"set", "1", "room"}, 2, "is not FIELD=VALUE"},
        {{"set", "3", "room=Hall"}, 1, "no item 3"},
        {{"set", "0", "room=Hall"}, 1, "no item 0"},
        {{"set", "x", "room=Hall"}, 1, "no item x"},
        {{"set", "1", "room=Hall", "quantity=0"}, 1, "quantity"},
        {{"set", "1", "quantity=2.5"}, 1, "not a whole number"},
        {{"set", "1", "replacement=12.345"}, 1, "at most two decimals"},
        {{"set", "1", "replacement=-5"}, 1, "replacement"},
        {{"set", "1", "replacement=1,29"}, 1, "replacement"},
        {{"set", "1", "warranty=2027-02-29"}, 1, "not a date"},
        {{"set", "1", "warranty=31.05.2027"}, 1, "not a date"},
        {{"set", "1", "notes=\xff\xfe"}, 1, "not UTF-8"},
        {{"set", "1"}, 2, "Usage"},
    };
    for (const Case& test : cases) {
        // A new folder for each case keeps a database made by one case from being blamed on the
        // next.
        TempDir dir;
        WriteItems(kTwoItems);
        CommandResult result = Trovian(test.arguments);
        EXPECT_EQ(result.status, test.status) << test.arguments.back() << ": " << result.output;
        EXPECT_NE(result.output.find(test.says), std::string::npos) << result.output;
        EXPECT_FALSE(std::filesystem::exists(kExtrasFileName)) << test.arguments.back();
    }
}

// Follows one file through its references: two items share it, each detaches it in turn, and it
// disappears only when neither an item nor the undo step needs it.
TEST(ExtrasCommandTest, AFileAttachedTwiceIsStoredOnceAndGoesWithItsLastReference) {
    TempDir dir;
    WriteItems(kTwoItems);
    WriteBytes("receipt.txt", {'p', 'a', 'i', 'd', '\n'});
    // A picture named by no extension is known by its bytes.
    WriteBytes("IMG_0001", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                            'R',  0,   0,   0,   1,    0,    0,    0,    1, 8, 2, 0,  0,   0});
    // No kind is given, so the program picks one: the text file becomes a receipt and the PNG a
    // photo.
    CommandResult attach = Trovian({"attach", "1", "receipt.txt", "IMG_0001"});
    ASSERT_EQ(attach.status, 0) << attach.output;
    ASSERT_EQ(Trovian({"attach", "2", "receipt.txt", "--kind", "manual"}).status, 0);
    // An unknown kind is a usage error with status 2, while a missing file is an ordinary failure
    // with status 1. Neither may add an attachment to item 2.
    EXPECT_EQ(Trovian({"attach", "2", "receipt.txt", "--kind", "poem"}).status, 2);
    EXPECT_EQ(Trovian({"attach", "2", "missing.txt"}).status, 1);

    std::optional<StoredItem> lamp = StoredFor(kTwoItems, 1);
    ASSERT_TRUE(lamp);
    ASSERT_EQ(lamp->attachments.size(), 2u);
    EXPECT_EQ(lamp->attachments[0].originalName, "receipt.txt");
    EXPECT_EQ(lamp->attachments[0].kind, "receipt");
    EXPECT_EQ(lamp->attachments[0].mediaType, "text/plain");
    EXPECT_EQ(lamp->attachments[0].size, 5);
    EXPECT_EQ(lamp->attachments[1].kind, "photo");
    EXPECT_EQ(lamp->attachments[1].mediaType, "image/png");
    // The stored copy is named by the SHA-256 of its content, which is why equal files attached to
    // different items share one copy.
    const std::filesystem::path receipt =
        std::filesystem::path(kAttachmentsFolderName) / lamp->attachments[0].sha256;
    EXPECT_EQ(ReadBytes(receipt), ReadBytes("receipt.txt"));
    // Three attachments have been made by now, but two of them have the same bytes, so the folder
    // holds two files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kAttachmentsFolderName),
                            std::filesystem::directory_iterator()),
              2);
    EXPECT_EQ(StoredFor(kTwoItems, 2)->attachments.at(0).kind, "manual");

    ASSERT_EQ(Trovian({"detach", "1", "receipt.txt"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(receipt)) << "item 2 still has it";
    ASSERT_EQ(Trovian({"detach", "2", "receipt.txt"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(receipt)) << "undo can bring it back";
    // The next edit's undo step no longer refers to it.
    ASSERT_EQ(Trovian({"set", "1", "room=Hall"}).status, 0);
    // Undo goes back one step. The set above replaced the step that held the detached receipt, so
    // the last reference is gone and the file is deleted with it.
    EXPECT_FALSE(std::filesystem::exists(receipt));
    EXPECT_EQ(Trovian({"detach", "2", "receipt.txt"}).status, 1);
    // Item 2 had nothing but this attachment, so its entry goes away together with it.
    EXPECT_FALSE(StoredFor(kTwoItems, 2)) << "nothing is left of item 2";
}

// Equal records can only be told apart by their order among themselves. The room set on item 3
// belongs to the second of the two twins. After the reordering the twins are items 2 and 3, so
// Attic must turn up at item 3 and item 2 must have nothing.
TEST(ExtrasCommandTest, ExtrasFollowTheirRecordWhoeverReordersTheFile) {
    TempDir dir;
    InventoryRecord twin = Item("Ikea", "Chair", "n/a");
    std::vector<InventoryRecord> records{twin, kTwoItems[0], twin};
    WriteItems(records);
    ASSERT_EQ(Trovian({"set", "3", "room=Attic"}).status, 0);
    ASSERT_EQ(Trovian({"set", "2", "room=Hall"}).status, 0);
    // Another program puts the lamp first and appends an item.
    std::vector<InventoryRecord> reordered{kTwoItems[0], twin, twin, kTwoItems[1]};
    WriteItems(reordered);
    EXPECT_EQ(StoredFor(reordered, 1)->extras.room, "Hall");
    EXPECT_FALSE(StoredFor(reordered, 2));
    EXPECT_EQ(StoredFor(reordered, 3)->extras.room, "Attic");
    EXPECT_EQ(Trovian({"check"}).status, 0);
}

// Extras are found through the content of their record. When the item's name changes from Lamp to
// Desk lamp, the stored entry matches no record any more and becomes an orphan, until adopt ties
// it to an item again.
TEST(ExtrasCommandTest, AnOrphanIsListedAndAdopted) {
    TempDir dir;
    WriteItems(kTwoItems);
    ASSERT_EQ(Trovian({"set", "1", "room=Hall", "condition=worn"}).status, 0);
    // Another program edits the lamp's record.
    std::vector<InventoryRecord> edited{Item("Lumo", "Desk lamp", "S1"), kTwoItems[1]};
    WriteItems(edited);
    CommandResult check = Trovian({"check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.output.find("Trovian.Db: orphan 1: Lumo, Lamp, serial S1"), std::string::npos)
        << check.output;

    // The first number picks the orphan and the second the item. This call fails on the orphan,
    // the next one on the item, since there are only two items.
    EXPECT_EQ(Trovian({"adopt", "2", "1"}).status, 1) << "there is one orphan";
    EXPECT_EQ(Trovian({"adopt", "1", "3"}).status, 1);
    ASSERT_EQ(Trovian({"set", "2", "room=Shed"}).status, 0);
    // Adopting onto an item with extras would have to overwrite or merge them, so it is refused.
    // The refusal must leave the orphan in place, because the adopt after it uses the same one.
    CommandResult refused = Trovian({"adopt", "1", "2"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("item 2 has extras of its own"), std::string::npos)
        << refused.output;
    CommandResult adopt = Trovian({"adopt", "1", "1"});
    ASSERT_EQ(adopt.status, 0) << adopt.output;
    std::optional<StoredItem> lamp = StoredFor(edited, 1);
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->extras.condition, "worn");
    EXPECT_EQ(lamp->record, edited[0]) << "the record as it is now";
    check = Trovian({"check"});
    EXPECT_EQ(check.status, 0) << check.output;
}

TEST(ExtrasCommandTest, CheckFindsADamagedDatabase) {
    TempDir dir;
    WriteItems(kTwoItems);
    ASSERT_EQ(Trovian({"set", "1", "room=Hall"}).status, 0);
    // Damage is done to the raw bytes. An SQLite file begins with a 100-byte header, so keeping it
    // leaves a file that still looks like a database but has unusable content.
    std::vector<unsigned char> bytes = ReadBytes(kExtrasFileName);
    // The header stays; the pages after it are overwritten.
    for (std::size_t i = 100; i < bytes.size(); ++i)
        bytes[i] = 0x5a;
    WriteBytes(kExtrasFileName, bytes);
    CommandResult check = Trovian({"check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.output.find("Trovian.Db: "), std::string::npos) << check.output;
    // A non-zero status is not enough: the summary that calls the extras sound must not be printed
    // either.
    EXPECT_EQ(check.output.find("with extras, sound"), std::string::npos) << check.output;
}

// Turns the bytes into a string so that the tests can search exported files for text.
std::string ReadText(const std::string& file) {
    std::vector<unsigned char> bytes = ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

// The first export is made before any extra exists and must have no extras columns. The later ones
// carry every field, with commas, quotes and a line break inside cells to test the quoting both
// ways.
TEST(ExtrasExchangeTest, EveryExtraSurvivesAnExportAndAnImportBack) {
    TempDir dir;
    WriteItems(kTwoItems);
    ASSERT_EQ(Trovian({"export", "plain.csv"}).status, 0);
    EXPECT_EQ(ReadText("plain.csv").find("Room"), std::string::npos)
        << "no extras, no columns: " << ReadText("plain.csv");
    ASSERT_EQ(Trovian({"set", "2", "room=Garage", "quantity=3", "replacement=1299.5",
                       "warranty=2028-02-29", "bought-at=Main St., Springfield", "condition=as new",
                       "notes=first line\nsecond, \"quoted\""})
                  .status,
              0);
    WriteBytes("receipt.txt", {'o', 'k'});
    // Naming the same file twice makes two attachments of one item, which the CSV cell joins with
    // a semicolon.
    ASSERT_EQ(Trovian({"attach", "2", "receipt.txt", "receipt.txt"}).status, 0);
    ASSERT_EQ(Trovian({"export", "items.csv"}).status, 0);
    const std::string csv = ReadText("items.csv");
    EXPECT_NE(csv.find("Description,Room,Quantity,Replacement Value,Warranty Until,Bought At,"
                       "Condition,Notes,Attachments"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("receipt.txt; receipt.txt"), std::string::npos) << csv;
    ASSERT_EQ(Trovian({"export", "items.xlsx"}).status, 0);
    // An xlsx workbook is a zip archive that keeps its cell texts in xl/sharedStrings.xml. The
    // test needs the unzip program; its -p option writes the entry to standard output.
    CommandResult strings = RunCommand({"unzip", "-p", "items.xlsx", "xl/sharedStrings.xml"});
    EXPECT_NE(strings.output.find("<t>Replacement Value</t>"), std::string::npos);
    EXPECT_NE(strings.output.find("Main St., Springfield"), std::string::npos);

    // Into another inventory that holds one item already: the rows are added after it.
    TempDir other;
    const std::vector<InventoryRecord> held{Item("Acme", "Anvil", "A1")};
    WriteItems(held);
    // The CSV is still in the first folder, so it is named by its full path. That folder must
    // outlive the import, which is why both TempDir objects stay in scope.
    CommandResult imported = Trovian({"import", (dir.Path() / "items.csv").string()});
    ASSERT_EQ(imported.status, 0) << imported.output;
    EXPECT_NE(imported.output.find("attach them with trovian attach"), std::string::npos);
    // The records are read back from the data file because the keys must be worked out from what
    // the import wrote. The held item is 1, the imported lamp 2 and the drill 3.
    std::vector<InventoryRecord> records = RecordsOf(ReadBytes(kDataFileName));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FALSE(StoredFor(records, 1));
    // The lamp's row had no extras to bring along, so the import must not create an entry for it.
    EXPECT_FALSE(StoredFor(records, 2));
    std::optional<StoredItem> drill = StoredFor(records, 3);
    ASSERT_TRUE(drill);
    EXPECT_EQ(drill->extras.room, "Garage");
    EXPECT_EQ(drill->extras.quantity, 3);
    // 1299.5 was set, which is 129950 cents; the single decimal counts as tens of cents.
    EXPECT_EQ(drill->extras.replacementCents, 129950);
    EXPECT_EQ(drill->extras.warrantyUntil, "2028-02-29");
    EXPECT_EQ(drill->extras.boughtAt, "Main St., Springfield");
    EXPECT_EQ(drill->extras.condition, "as new");
    EXPECT_EQ(drill->extras.notes, "first line\nsecond, \"quoted\"");
    // A CSV holds only the names of attachments, not their content, so the import leaves them out
    // and its message asks the user to attach them again.
    EXPECT_TRUE(drill->attachments.empty());
}

// The message must name the row and the column: row 2 is the first one under the header. The cells
// are quantity and warranty, so "0," is a zero quantity with no warranty, and ",2027-13-01" is no
// quantity with a thirteenth month.
TEST(ExtrasExchangeTest, AFaultyExtraCellImportsNothing) {
    const std::string header =
        "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,"
        "Description,Quantity,Warranty Until\r\n";
    struct Case {
        const char* cells;
        const char* fault;
    } cases[] = {
        {"0,", ":2: Quantity: "},
        {"two,", ":2: Quantity: "},
        {",2027-13-01", ":2: Warranty Until: "},
    };
    for (const Case& test : cases) {
        TempDir dir;
        std::string row = "Tools,Bosch,D2,S9,Drill,020324,99,Drill," + std::string(test.cells);
        std::string text = header + row + "\r\n";
        WriteBytes("in.csv", {text.begin(), text.end()});
        CommandResult imported = Trovian({"import", "in.csv"});
        EXPECT_EQ(imported.status, 1) << imported.output;
        EXPECT_NE(imported.output.find(test.fault), std::string::npos) << imported.output;
        // The data file may be missing or empty; both mean that no row was imported.
        EXPECT_FALSE(std::filesystem::exists(kDataFileName) &&
                     std::filesystem::file_size(kDataFileName) > 0);
        EXPECT_FALSE(std::filesystem::exists(kExtrasFileName));
    }
}

// A day from today on, as YYYY-MM-DD.
std::string DayFromToday(int days) {
    using namespace std::chrono;
    // Rounding the clock down to whole days gives the current date in UTC. Adding days before the
    // conversion lets the calendar type handle the ends of months and years, and a negative count
    // gives a past day.
    year_month_day date{floor<std::chrono::days>(system_clock::now()) + std::chrono::days(days)};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

TEST(ExtrasShellTest, ShowListsTheExtrasAndWhereTheAttachmentsAre) {
    TempDir dir;
    WriteItems(kTwoItems);
    // Taken before any extras exist, to compare with the same item's output once item 2 has some.
    const std::string plain = Trovian({"show", "1"}).output;
    // The condition holds an escape character, which a terminal would obey. It must be shown as
    // the four visible characters \x1b. The second line of the notes is indented by 15 spaces to
    // stand under the first.
    ASSERT_EQ(Trovian({"set", "2", "room=Garage", "replacement=1299", "notes=one\ntwo",
                       "condition=ok\x1b[2Jgone"})
                  .status,
              0);
    WriteBytes("bill.pdf", {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'});
    ASSERT_EQ(Trovian({"attach", "2", "bill.pdf"}).status, 0);
    EXPECT_EQ(Trovian({"show", "1"}).output, plain) << "an item without extras shows as before";
    CommandResult show = Trovian({"show", "2"});
    ASSERT_EQ(show.status, 0) << show.output;
    // The hash is read from the store, as the test does not work it out itself.
    const std::string sha = StoredFor(kTwoItems, 2)->attachments.at(0).sha256;
    for (const std::string& line :
         {std::string("Room:          Garage\n"), std::string("Replacement:   $1,299.00\n"),
          std::string("Notes:         one\n               two\n"),
          std::string("Condition:     ok\\x1b[2Jgone\n"),
          std::string("Attachments:   bill.pdf (receipt, application/pdf, 9 bytes, "),
          "Trovian.Files/" + sha + "\n"}) {
        EXPECT_NE(show.output.find(line), std::string::npos) << line << " in\n" << show.output;
    }
    EXPECT_EQ(show.output.find('\x1b'), std::string::npos) << "no escape reaches the terminal";
}

// The three warranties end today, in 91 days and yesterday, so that they lie on both sides of the
// limits tested below.
TEST(ExtrasShellTest, ListShowsSortsAndFindsTheExtras) {
    TempDir dir;
    std::vector<InventoryRecord> items{Item("Lumo", "Lamp", "S1"), Item("Bosch", "Drill", "S2"),
                                       Item("Acme", "Anvil", "S3")};
    WriteItems(items);
    const std::string plain = Trovian({"list", "--format", "tsv"}).output;
    EXPECT_EQ(plain.find("room"), std::string::npos);
    ASSERT_EQ(
        Trovian({"set", "1", "room=Attic", "replacement=5", "warranty=" + DayFromToday(0)}).status,
        0);
    ASSERT_EQ(Trovian({"set", "2", "room=Garage", "replacement=300", "quantity=2",
                       "warranty=" + DayFromToday(91)})
                  .status,
              0);
    ASSERT_EQ(
        Trovian({"set", "3", "room=Kitchen", "replacement=40", "warranty=" + DayFromToday(-1)})
            .status,
        0);
    CommandResult tsv = Trovian({"list", "--format", "tsv"});
    // The four columns appear at the end of the header once an item has extras; the list taken
    // before had none of them.
    EXPECT_NE(tsv.output.find("\troom\tquantity\treplacement\twarranty\n"), std::string::npos)
        << tsv.output;
    EXPECT_NE(tsv.output.find("\tGarage\t2\t300.00\t" + DayFromToday(91) + "\n"), std::string::npos)
        << tsv.output;
    // The number column first: the order of the rows.
    auto numbers = [](const std::string& output) {
        std::string order;
        std::size_t at = output.find('\n');
        while (at != std::string::npos && at + 1 < output.size()) {
            order += output[at + 1];
            at = output.find('\n', at + 1);
        }
        return order;
    };
    // Replacement values of 5, 40 and 300 give 132 when compared as numbers; as text, 300 would
    // come first. Sorted by quantity in reverse, item 2 leads with 2, and items 1 and 3, which
    // count as 1, keep their order. A limit of 90 days takes in today's warranty but neither the
    // one that ended yesterday nor the one 91 days off; a limit of 91 includes its last day, and
    // the d may be left out.
    struct Case {
        std::vector<std::string> arguments;
        std::string order;
    } cases[] = {
        {{"--sort", "replacement"}, "132"},
        {{"--sort", "replacement", "--reverse"}, "231"},
        {{"--sort", "room", "--reverse"}, "321"},
        {{"--sort", "quantity", "--reverse"}, "213"},
        {{"--find", "garage"}, "2"},
        {{"--warranty-ends-within", "90d"}, "1"},
        {{"--warranty-ends-within", "91"}, "12"},
    };
    for (const Case& test : cases) {
        std::vector<std::string> arguments{"list", "--format", "tsv"};
        arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
        CommandResult list = Trovian(arguments);
        EXPECT_EQ(list.status, 0) << list.output;
        EXPECT_EQ(numbers(list.output), test.order) << test.arguments.front() << "\n"
                                                    << list.output;
    }
    EXPECT_EQ(Trovian({"list", "--warranty-ends-within", "soon"}).status, 2);
    CommandResult table = Trovian({"list"});
    EXPECT_NE(table.output.find("Repl.  Warranty"), std::string::npos) << table.output;
}

TEST(ExtrasUndoTest, UndoTakesBackAnEditOfTheExtrasAndASecondMakesItAgain) {
    TempDir dir;
    WriteItems(kTwoItems);
    ASSERT_EQ(Trovian({"set", "1", "room=Hall"}).status, 0);
    WriteBytes("receipt.txt", {'o', 'k'});
    ASSERT_EQ(Trovian({"attach", "1", "receipt.txt"}).status, 0);
    // The path is taken while the file is attached, because the first step removes the entry it is
    // read from.
    const std::filesystem::path file = std::filesystem::path(kAttachmentsFolderName) /
                                       StoredFor(kTwoItems, 1)->attachments[0].sha256;
    // The steps run in one folder and each builds on the one before. Undo swaps the present state
    // with the one saved, so repeated undos alternate: after the detach the count goes 1, 0, 1.
    // The set then replaces the saved state, and the two undos after it switch between Hall and
    // Attic, with the attachment untouched.
    struct Step {
        std::vector<std::string> command;
        std::string room;
        std::size_t attachments;
    } steps[] = {
        {{"detach", "1", "receipt.txt"}, "Hall", 0},
        {{"undo"}, "Hall", 1},
        {{"undo"}, "Hall", 0},
        {{"undo"}, "Hall", 1},
        {{"set", "1", "room=Attic"}, "Attic", 1},
        {{"undo"}, "Hall", 1},
        {{"undo"}, "Attic", 1},
    };
    for (const Step& step : steps) {
        CommandResult result = Trovian(step.command);
        ASSERT_EQ(result.status, 0) << step.command[0] << ": " << result.output;
        std::optional<StoredItem> item = StoredFor(kTwoItems, 1);
        ASSERT_TRUE(item) << step.command[0];
        EXPECT_EQ(item->extras.room, step.room) << step.command[0];
        EXPECT_EQ(item->attachments.size(), step.attachments) << step.command[0];
        EXPECT_TRUE(std::filesystem::exists(file)) << "the undo step still refers to it";
        EXPECT_EQ(ReadBytes(kDataFileName), BytesOf(kTwoItems)) << "the items stay as they are";
    }
}

// A change of the data file after an edit of the extras is the last step:
// undo and a second undo take it back and make it again, the extras as set.
TEST(ExtrasUndoTest, AChangeOfTheItemsAfterAnEditOfTheExtrasIsTheStepUndoTakes) {
    TempDir dir;
    WriteItems(kTwoItems);
    ASSERT_EQ(Trovian({"set", "1", "room=Hall"}).status, 0);
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before the import reads it.
    std::ofstream("more.csv") << "Category,Brand Name,Model Number,Serial Number,Item Name,"
                                 "Purchase Date,Value,Description\r\nCash,b,m,s,n,d,1,x\r\n";
    ASSERT_EQ(Trovian({"import", "more.csv"}).status, 0);
    const std::vector<unsigned char> imported = ReadBytes(kDataFileName);
    // The first undo must bring back the two items and the second the imported file, byte for
    // byte.
    for (const std::vector<unsigned char>& expected : {BytesOf(kTwoItems), imported}) {
        CommandResult undo = Trovian({"undo"});
        ASSERT_EQ(undo.status, 0) << undo.output;
        EXPECT_EQ(ReadBytes(kDataFileName), expected) << undo.output;
        // The import adds its row after the two items, so the lamp's key is the same with or
        // without it, and this list finds its extras in both states.
        ASSERT_TRUE(StoredFor(kTwoItems, 1));
        EXPECT_EQ(StoredFor(kTwoItems, 1)->extras.room, "Hall");
    }
}

}  // namespace
}  // namespace trovian::testing
