// The command-line actions: CSV out and in, the summary and the check.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/data_file.h"
#include "data/inventory_backup.h"
#include "data/inventory_record.h"
#include "e2e/tmux_session.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "tools/csv.h"
#include "tools/tool_commands.h"

namespace trovian::testing {
namespace {

const std::string kHeader =
    "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,Description\r\n";

struct Item {
    std::string_view category, brand, model, serial, name, date;
    double value;
    std::string_view description;
};

// A record as the program stores it: every text as typed, padded.
InventoryRecord Record(const Item& item) {
    InventoryRecord record;
    record.SetText(ItemField::Category, item.category);
    record.SetText(ItemField::BrandName, item.brand);
    record.SetText(ItemField::ModelNumber, item.model);
    record.SetText(ItemField::SerialNumber, item.serial);
    record.SetText(ItemField::ItemName, item.name);
    record.SetText(ItemField::PurchaseDate, item.date);
    record.SetValue(item.value);
    record.SetText(ItemField::Description, item.description);
    return record;
}

std::vector<unsigned char> FileBytes(const std::vector<InventoryRecord>& records) {
    std::vector<unsigned char> bytes;
    for (const InventoryRecord& record : records)
        bytes.insert(bytes.end(), record.AllBytes().begin(), record.AllBytes().end());
    return bytes;
}

void WriteText(const std::filesystem::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::string ReadText(const std::filesystem::path& file) {
    std::vector<unsigned char> bytes = ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

// A fixture of n items over every category, with letters from CP437's
// upper half, quotes and commas, and values whole in cents.
std::vector<InventoryRecord> Fixture(int n) {
    std::vector<InventoryRecord> records;
    for (int i = 0; i < n; ++i) {
        std::string brand = i % 3 == 0 ? "Br\x84nd \"" + std::to_string(i) + "\"" : "Acme, Inc.";
        std::string serial = "SN-" + std::to_string(i * 7919);
        records.push_back(
            Record({CategoryList[i % CategoryList.size()], brand,
                    i % 5 == 0 ? "n/a" : "M" + std::to_string(i), serial,
                    "Caf\x82 item " + std::to_string(i), "0102" + std::to_string(10 + i % 90),
                    static_cast<double>(i * 104729 % 100000000) / 100,
                    i % 4 == 0 ? "   three blanks ahead, and \x9C" : "n/a"}));
    }
    return records;
}

TEST(CsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
    struct Case {
        std::string_view text, field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {" blanks kept ", " blanks kept "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {"lf\n", "\"lf\n\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    EXPECT_EQ(CsvRow({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

TEST(CsvTest, ReadingRecordsAndTheirLines) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        std::string_view text;
        Rows rows;
        std::vector<int> lines;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},  // LF, no end on the last line
        {"a\rb\r", {{"a"}, {"b"}}, {1, 2}},
        {"\xEF\xBB\xBFx,y\n", {{"x", "y"}}, {1}},
        {"\"q,1\",\"say \"\"hi\"\"\"\n", {{"q,1", "say \"hi\""}}, {1}},
        {"\"two\nlines\",z\r\nnext\n", {{"two\nlines", "z"}, {"next"}}, {1, 3}},
        {"\"a\r\nb\r\nc\"\r\nd", {{"a\r\nb\r\nc"}, {"d"}}, {1, 4}},
        {"a,\n,b\n,\n", {{"a", ""}, {"", "b"}, {"", ""}}, {1, 2, 3}},
        {"a\n\n\r\nb\n", {{"a"}, {"b"}}, {1, 4}},
        {"\"\"\n", {{""}}, {1}},
    };
    for (const Case& c : cases) {
        CsvReadResult read = ReadCsv(c.text);
        EXPECT_FALSE(read.error) << c.text;
        Rows rows;
        std::vector<int> lines;
        for (const CsvRecord& record : read.records) {
            rows.push_back(record.fields);
            lines.push_back(record.line);
        }
        EXPECT_EQ(rows, c.rows) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(CsvTest, TextThatIsNotCsv) {
    struct Case {
        std::string_view text, error;
        int line;
    } cases[] = {
        {"a\n\"open\nstill open", "a quoted field is not closed", 2},
        {"a\n\"q\"x,b\n", "a character after the closing quote of a field", 2},
        {"a\nb\"c\n", "a double quote inside a field that is not quoted", 2},
    };
    for (const Case& c : cases) {
        CsvReadResult read = ReadCsv(c.text);
        EXPECT_EQ(read.error.value_or(""), c.error) << c.text;
        EXPECT_EQ(read.errorLine, c.line) << c.text;
    }
}

TEST(CsvTest, Cp437LettersBothWays) {
    struct Case {
        std::string_view cp437, utf8;
    } cases[] = {
        {"\x84", "ä"},
        {"\x82", "é"},
        {"\xA4", "ñ"},
        {"\x9C", "£"},
        {"Caf\x82 \x9C"
         "5",
         "Café £5"},
        {"\x01\xDB\xFF", "☺█\u00A0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8);
        Cp437Result back = Utf8ToCp437(c.utf8);
        EXPECT_FALSE(back.error) << c.utf8;
        EXPECT_EQ(back.text, c.cp437);
    }
    EXPECT_EQ(Utf8ToCp437("a\r\nb\nc\rd").text, "a b c d") << "a line break becomes a blank";
    EXPECT_EQ(Utf8ToCp437("€").error.value_or(""), "the character U+20AC has no CP437 code");
    EXPECT_EQ(Utf8ToCp437("a\tb").error.value_or(""), "the character U+0009 has no CP437 code");
    for (std::string_view bad :
         {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF", "\xE2\x82", "\xC3(", "\xE0\x80\xAF"})
        EXPECT_EQ(Utf8ToCp437(bad).error.value_or(""), "not UTF-8 text") << bad.size();
}

TEST(ExportTest, RecordsOutAsRows) {
    struct Case {
        Item item;
        std::string_view row;
    } cases[] = {
        {{"Computer Hardware", "Lumo", "X-1", "123", "Lamp", "031599", 12.34, "Desk lamp"},
         "Computer Hardware,Lumo,X-1,123,Lamp,031599,12.34,Desk lamp\r\n"},
        {{"Cash", "n/a", "n/a", "n/a", "n/a", "n/a", 0, "n/a"},
         "Cash,n/a,n/a,n/a,n/a,n/a,0.00,n/a\r\n"},
        {{"Jewelry", "  Lead", "", "   ", "Ring, gold", "", 999999.99, "a \"b\" c"},
         "Jewelry,  Lead,,,\"Ring, gold\",,999999.99,\"a \"\"b\"\" c\"\r\n"},
        {{"Tools", "B\x94sch", "\x84", "\xA4", "\x9C", "\x82", 0.29, "\x01"},
         "Tools,Bösch,ä,ñ,£,é,0.29,☺\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportCsv({Record(c.item)}), kHeader + std::string(c.row));
    EXPECT_EQ(ExportCsv({}), kHeader);
}

TEST(ImportTest, RowsInAsRecords) {
    struct Case {
        std::string_view csv;
        Item item;
    } cases[] = {
        {"Tools,Bösch,ä,ñ,£,é,12.5,\"with, comma\"\r\n",
         {"Tools", "B\x94sch", "\x84", "\xA4", "\x9C", "\x82", 12.5, "with, comma"}},
        // Category without regard to case; the n/a rule; value forms.
        {"office equipment,, ,  ,   ,,7,\"a\"\"b\"\n",
         {"Office Equipment", "n/a", "n/a", "n/a", "   ", "n/a", 7, "a\"b"}},
        {" CASH ,b,m,s,n,d, .05 ,\"two\nlines\"",
         {"Cash", "b", "m", "s", "n", "d", 0.05, "two lines"}},
        {"Yard Equipment,b,m,s,n,d,999999.99,x",
         {"Yard Equipment", "b", "m", "s", "n", "d", 999999.99, "x"}},
        {"Other,b,m,s,n,d,0.,x", {"Other", "b", "m", "s", "n", "d", 0, "x"}},
        {"Other,1234567890123456789012345     ,m,s,n,d,10.10,x",
         {"Other", "1234567890123456789012345", "m", "s", "n", "d", 10.1, "x"}},
    };
    for (const Case& c : cases) {
        ImportResult result = ParseImport(kHeader + std::string(c.csv), "in.csv", 0);
        EXPECT_EQ(result.faults, std::vector<std::string>{}) << c.csv;
        ASSERT_EQ(result.records.size(), 1u) << c.csv;
        EXPECT_EQ(result.records[0], Record(c.item)) << c.csv;
    }
}

TEST(ImportTest, ColumnsAreFoundByNameInAnyOrder) {
    ImportResult result = ParseImport(
        "value,DESCRIPTION, Item Name ,Purchase Date,Serial Number,Model Number,Brand Name,"
        "Category\n1.25,d,n,p,s,m,b,Weapons\n",
        "in.csv", 0);
    ASSERT_TRUE(result.faults.empty()) << result.faults[0];
    EXPECT_EQ(result.records, std::vector{Record({"Weapons", "b", "m", "s", "n", "p", 1.25, "d"})});
}

TEST(ImportTest, EachRefusalNamesFileLineAndField) {
    struct Case {
        std::string_view csv;
        std::vector<std::string> faults;
    } cases[] = {
        {"", {"in.csv:1: header: the file is empty"}},
        {"Category,Brand,Model Number,Serial Number,Item Name,Purchase Date,Value,Description,"
         "Value\n",
         {"in.csv:1: header: unknown column \"Brand\"",
          "in.csv:1: header: column \"Value\" appears twice",
          "in.csv:1: header: no column \"Brand Name\""}},
        {"Cars,b,m,s,n,d,1,x\n",
         {"in.csv:2: Category: \"Cars\" is not one of the fourteen categories"}},
        {",b,m,s,n,d,1,x\n", {"in.csv:2: Category: \"\" is not one of the fourteen categories"}},
        {"Cash,12345678901234567890123456,m,s,n,d,1,x\n",
         {"in.csv:2: Brand Name: 26 characters, the field holds 25"}},
        {"Cash,b,m,s,n,0102034,1,x\n",
         {"in.csv:2: Purchase Date: 7 characters, the field holds 6"}},
        {"Cash,b,m,s,n,d,1,€5\n",
         {"in.csv:2: Description: the character U+20AC has no CP437 code"}},
        {"Cash,b,\xE9,s,n,d,1,x\n", {"in.csv:2: Model Number: not UTF-8 text"}},
        {"Cars,b,m,s,n,d,1,x\nCash,b,m,s,n,d,1,x\nCash,b,m,s,n,d,1,\x01\n",
         {"in.csv:2: Category: \"Cars\" is not one of the fourteen categories",
          "in.csv:4: Description: the character U+0001 has no CP437 code"}},
        {"Cash,b,m,s,n,d,1,x\nCash,b,m,s,n,d,1\n",
         {"in.csv:3: row: 7 fields where the header has 8"}},
        // An unquoted comma in a text splits it.
        {"Cash,b,m,s,n,d,1,Grey, linen\n", {"in.csv:2: row: 9 fields where the header has 8"}},
        {"Cash,b,m,s,n,d,\"\"\"\"x\n",
         {"in.csv:2: row: a character after the closing quote of a field"}},
    };
    for (const Case& c : cases) {
        std::string csv(c.csv);
        if (!csv.empty() && !csv.starts_with("Category")) csv = kHeader + csv;
        ImportResult result = ParseImport(csv, "in.csv", 0);
        EXPECT_EQ(result.faults, c.faults) << c.csv;
        EXPECT_TRUE(result.records.empty()) << c.csv;
    }
    const std::string amount = "is not an amount from 0 to 999999.99 with at most two decimals";
    for (std::string_view value : {"", "-1", "+1", "1.234", "1e3", "1,000.00", "$5", "1000000",
                                   "999999.995", ".", "12a", "18446744073709551716"}) {
        ImportResult result =
            ParseImport(kHeader + "Cash,b,m,s,n,d,\"" + std::string(value) + "\",x\n", "in.csv", 0);
        EXPECT_EQ(result.faults, std::vector<std::string>{"in.csv:2: Value: \"" +
                                                          std::string(value) + "\" " + amount});
    }
}

TEST(ImportTest, MoreRowsThanTheLimitLeavesRoomFor) {
    std::string csv = kHeader + "Cash,b,m,s,n,d,1,x\nCash,b,m,s,n,d,1,x\nCash,b,m,s,n,d,1,x\n";
    EXPECT_EQ(ParseImport(csv, "in.csv", 996).faults.size(), 0u);
    EXPECT_EQ(ParseImport(csv, "in.csv", 997).faults,
              std::vector<std::string>{
                  "in.csv:4: row: no room: the inventory holds 997 items and takes at most 999"});
    // A file made elsewhere may already hold more than the limit.
    EXPECT_EQ(ParseImport(csv, "in.csv", 1200).faults,
              std::vector<std::string>{
                  "in.csv:2: row: no room: the inventory holds 1200 items and takes at most 999"});
    // The empty lines a spreadsheet leaves below its table take no room.
    EXPECT_EQ(ParseImport(csv + ",,,,,,,\n , ,,,,,,\n", "in.csv", 996).faults.size(), 0u);
    EXPECT_EQ(ParseImport(csv + ",,,,,,,\n", "in.csv", 996).records.size(), 3u);
}

class ToolsCommandTest : public ::testing::Test {
  protected:
    int Export(const std::optional<std::string>& file = std::nullopt) {
        out.str("");
        err.str("");
        return ExportCommand(file, out, err);
    }
    int Import(const std::string& file) {
        out.str("");
        err.str("");
        return ImportCommand(file, out, err);
    }
    std::filesystem::path DataFile() const { return dir.Path() / kDataFileName; }

    TempDir dir;
    std::ostringstream out, err;
};

TEST_F(ToolsCommandTest, RoundTripGivesTheSameFile) {
    for (int n : {0, 1, 12, 999}) {
        std::vector<InventoryRecord> records = Fixture(n);
        WriteBytes(DataFile(), FileBytes(records));
        const std::string csv = (dir.Path() / "items.csv").string();
        ASSERT_EQ(Export(csv), 0) << err.str();
        EXPECT_EQ(out.str(),
                  std::to_string(n) + (n == 1 ? " item" : " items") + " exported to " + csv + "\n");
        std::filesystem::remove(DataFile());
        ASSERT_EQ(Import(csv), 0) << err.str();
        EXPECT_EQ(ReadBytes(DataFile()), FileBytes(records)) << n << " items";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3)
        << "nothing left beside the data file, its backup and the export";
}

TEST_F(ToolsCommandTest, AllBlankTextsComeBackAsNotApplicable) {
    WriteBytes(DataFile(), FileBytes({Record({"Cash", "   ", "", "m", "", "", 1, "   "})}));
    const std::string csv = "items.csv";
    ASSERT_EQ(Export(csv), 0);
    std::filesystem::remove(DataFile());
    ASSERT_EQ(Import(csv), 0);
    EXPECT_EQ(ReadBytes(DataFile()),
              FileBytes({Record({"Cash", "n/a", "n/a", "m", "n/a", "n/a", 1, "n/a"})}));
}

TEST_F(ToolsCommandTest, ExportNeverWritesOverTheInventory) {
    const std::vector<unsigned char> bytes = FileBytes(Fixture(2));
    WriteBytes(DataFile(), bytes);
    std::filesystem::create_symlink(kDataFileName, dir.Path() / "link.csv");
    std::filesystem::create_hard_link(DataFile(), dir.Path() / "hard.csv");
    for (std::string target :
         {std::string(kDataFileName), "./" + std::string(kDataFileName), DataFile().string(),
          std::string("link.csv"), std::string("hard.csv")}) {
        EXPECT_EQ(Export(target), 1) << target;
        EXPECT_EQ(err.str(), "trovian: will not export over the inventory itself, Trovian.Dat\n");
        EXPECT_EQ(ReadBytes(DataFile()), bytes) << target;
    }
    // Nor where the inventory would be made.
    std::filesystem::remove(DataFile());
    EXPECT_EQ(Export(std::string(kDataFileName)), 1);
    EXPECT_FALSE(std::filesystem::exists(DataFile()));
}

TEST_F(ToolsCommandTest, ExportToStandardOutput) {
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(out.str(), kHeader) << "no data file is an empty inventory";
    EXPECT_FALSE(std::filesystem::exists(DataFile())) << "and export does not create one";
    WriteBytes(DataFile(), FileBytes({Record({"Cash", "b", "m", "s", "n", "d", 3, "x"})}));
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(out.str(), kHeader + "Cash,b,m,s,n,d,3.00,x\r\n");
}

TEST_F(ToolsCommandTest, AFailedExportLeavesNoHalfFile) {
    WriteBytes(DataFile(), FileBytes(Fixture(12)));
    const std::string csv = "items.csv";
    WriteText(csv, "an older export\r\n");
    for (FaultyFileSystem::Call call :
         {FaultyFileSystem::Call::Write, FaultyFileSystem::Call::Flush,
          FaultyFileSystem::Call::Rename}) {
        FaultyFileSystem files;
        files.Fail(call, ENOSPC);
        EXPECT_EQ(Export(csv), 1);
        EXPECT_EQ(err.str(), "trovian: cannot write items.csv: No space left on device\n");
        EXPECT_EQ(ReadText(csv), "an older export\r\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2)
            << "no temporary file left";
    }
}

TEST_F(ToolsCommandTest, SpreadsheetCsvImportsCleanly) {
    // LF ends, a byte-order mark, quoted line breaks, no end on the last line.
    WriteText("sheet.csv",
              "\xEF\xBB\xBF"
              "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,"
              "Description\n"
              "Furniture,IKEA,,,\"Sofa,\nthree seats\",061522,450,\"Grey,\r\nlinen\"\n"
              "jewelry,,,,Ring,,1200.5,\"\"\"Nana's\"\"\"");
    ASSERT_EQ(Import("sheet.csv"), 0) << err.str();
    EXPECT_EQ(out.str(), "2 items imported from sheet.csv\n");
    EXPECT_EQ(
        ReadBytes(DataFile()),
        FileBytes({Record({"Furniture", "IKEA", "n/a", "n/a", "Sofa, three seats", "061522", 450,
                           "Grey, linen"}),
                   Record({"Jewelry", "n/a", "n/a", "n/a", "Ring", "n/a", 1200.5, "\"Nana's\""})}));
}

TEST_F(ToolsCommandTest, ImportAppendsToTheInventory) {
    std::vector<InventoryRecord> records = Fixture(3);
    WriteBytes(DataFile(), FileBytes(records));
    std::filesystem::permissions(
        DataFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    WriteText("more.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    ASSERT_EQ(Import("more.csv"), 0) << err.str();
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", 1, "x"}));
    EXPECT_EQ(ReadBytes(DataFile()), FileBytes(records));
    EXPECT_FALSE(std::filesystem::exists(kTempFileName));
    EXPECT_EQ(Inventory.lockFd, -1) << "the lock is let go";
    EXPECT_EQ(std::filesystem::status(DataFile()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "a private inventory stays private";
}

TEST_F(ToolsCommandTest, AFaultInTheLastOf500RowsImportsNothing) {
    const std::vector<unsigned char> before = FileBytes(Fixture(3));
    WriteBytes(DataFile(), before);
    std::string csv = kHeader;
    for (int i = 1; i < 500; ++i)
        csv += "Tools,b,m,s,n,d," + std::to_string(i) + ",x\r\n";
    csv += "Tools,b,m,s,n,d,12.345,x\r\n";
    WriteText("many.csv", csv);
    EXPECT_EQ(Import("many.csv"), 1);
    EXPECT_EQ(err.str(),
              "many.csv:501: Value: \"12.345\" is not an amount from 0 to 999999.99 with at most "
              "two decimals\ntrovian: nothing imported\n");
    EXPECT_EQ(ReadBytes(DataFile()), before);
    EXPECT_FALSE(std::filesystem::exists(kTempFileName));
}

TEST_F(ToolsCommandTest, ADiskFailureDuringTheImportLeavesTheFileAsItWas) {
    const std::vector<unsigned char> before = FileBytes(Fixture(3));
    WriteText("more.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    struct Case {
        FaultyFileSystem::Call call;
        int nth;
        std::string message;
    } cases[] = {
        {FaultyFileSystem::Call::Open, 4, "cannot write Temp.Dat: No space left on device"},
        {FaultyFileSystem::Call::Write, 1, "cannot write Temp.Dat: No space left on device"},
        {FaultyFileSystem::Call::Flush, 1, "cannot write Temp.Dat: No space left on device"},
        // The old file is linked as the backup, the folder flushed, then the rename.
        {FaultyFileSystem::Call::Link, 1, "cannot keep Trovian.Bak: No space left on device"},
        {FaultyFileSystem::Call::Rename, 1, "cannot keep Trovian.Bak: No space left on device"},
        {FaultyFileSystem::Call::Flush, 2, "cannot keep Trovian.Bak: No space left on device"},
        {FaultyFileSystem::Call::Rename, 2,
         "cannot rename Temp.Dat to Trovian.Dat: No space left on device"},
    };
    for (const Case& c : cases) {
        WriteBytes(DataFile(), before);
        FaultyFileSystem files;
        files.Fail(c.call, ENOSPC, c.nth);
        EXPECT_EQ(Import("more.csv"), 1);
        EXPECT_EQ(err.str(), "trovian: " + c.message + "; nothing imported\n");
        EXPECT_EQ(ReadBytes(DataFile()), before);
        EXPECT_FALSE(std::filesystem::exists(kTempFileName));
        EXPECT_FALSE(std::filesystem::exists(kBackupFileName)) << "no backup of a failed import";
    }
}

TEST_F(ToolsCommandTest, ImportThroughALinkKeepsTheLink) {
    std::vector<InventoryRecord> records = Fixture(2);
    std::filesystem::create_directory("real");
    WriteBytes("real/Trovian.Dat", FileBytes(records));
    std::filesystem::create_symlink("real/Trovian.Dat", DataFile());
    WriteText("more.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    ASSERT_EQ(Import("more.csv"), 0) << err.str();
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", 1, "x"}));
    EXPECT_TRUE(std::filesystem::is_symlink(DataFile()));
    EXPECT_EQ(ReadBytes("real/Trovian.Dat"), FileBytes(records));
    EXPECT_FALSE(std::filesystem::exists("real/Temp.Dat"));
}

TEST_F(ToolsCommandTest, AFolderThatCannotBeFlushedIsNotCalledNothingImported) {
    WriteBytes(DataFile(), FileBytes(Fixture(1)));
    WriteText("more.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    FaultyFileSystem files;
    // After the scratch file's own and the backup's folder.
    files.Fail(FaultyFileSystem::Call::Flush, EIO, 3);
    EXPECT_EQ(Import("more.csv"), 1);
    EXPECT_EQ(err.str(),
              "trovian: cannot flush the folder: Input/output error; the items are imported but "
              "may not be on disk yet\n");
    EXPECT_EQ(ReadBytes(DataFile()).size(), 2u * InventoryRecord::Size);
}

TEST_F(ToolsCommandTest, ImportRefusesWhatItCannotAppendTo) {
    WriteText("more.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    // Another program holds the inventory of this directory.
    int other = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Import("more.csv"), 1);
    EXPECT_EQ(err.str(), "trovian: the inventory in this directory is in use by another trovian\n");
    close(other);
    EXPECT_FALSE(std::filesystem::exists(DataFile()));

    std::vector<unsigned char> odd = FileBytes(Fixture(2));
    odd.pop_back();
    WriteBytes(DataFile(), odd);
    EXPECT_EQ(Import("more.csv"), 1);
    EXPECT_NE(err.str().find("not a whole number of records"), std::string::npos) << err.str();
    EXPECT_EQ(ReadBytes(DataFile()), odd);

    EXPECT_EQ(Import("missing.csv"), 1);
    EXPECT_EQ(err.str(), "trovian: cannot read missing.csv: No such file or directory\n");
    EXPECT_EQ(Import("."), 1);
    EXPECT_EQ(err.str(), "trovian: cannot read .: Is a directory\n");
}

TEST_F(ToolsCommandTest, ImportFillsTheInventoryToItsLimitAndNoFurther) {
    const std::vector<unsigned char> before = FileBytes(Fixture(kMaxItems - 1));
    WriteBytes(DataFile(), before);
    WriteText("two.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\nCash,b,m,s,n,d,2,x\r\n");
    EXPECT_EQ(Import("two.csv"), 1);
    EXPECT_EQ(err.str(),
              "two.csv:3: row: no room: the inventory holds 998 items and takes at most 999\n"
              "trovian: nothing imported\n");
    EXPECT_EQ(ReadBytes(DataFile()), before);
    WriteText("one.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    EXPECT_EQ(Import("one.csv"), 0) << err.str();
    EXPECT_EQ(ReadBytes(DataFile()).size(), 999u * InventoryRecord::Size);
}

TEST_F(ToolsCommandTest, AnUnreadableDataFileIsNotAnEmptyInventory) {
    std::filesystem::create_directory(DataFile());
    const std::string refusal = "trovian: cannot read Trovian.Dat: Is a directory\n";
    EXPECT_EQ(Export(), 1);
    EXPECT_EQ(err.str(), refusal);
    EXPECT_EQ(out.str(), "");
    err.str("");
    EXPECT_EQ(SummaryCommand(out, err), 1);
    EXPECT_EQ(err.str(), refusal);
    err.str("");
    EXPECT_EQ(CheckCommand(out, err), 1);
    EXPECT_EQ(err.str(), refusal);
    EXPECT_EQ(out.str(), "");
}

TEST(SummaryTest, TotalsAreExactToTheCent) {
    // Each of these doubles is a hair below its cents, so summing the doubles
    // and cutting at the cent comes out one cent short.
    std::vector<InventoryRecord> records;
    for (double value : {0.29, 1.15, 4.35})
        records.push_back(Record({"Jewelry", "b", "m", "s", "n", "d", value, "x"}));
    records.push_back(Record({"Appliances", "b", "m", "s", "n", "d", 999999.99, "x"}));
    records.push_back(Record({"Appliances", "b", "m", "s", "n", "d", 0.57, "x"}));
    records.push_back(Record({"Tools", "b", "m", "s", "n", "d", 0, "x"}));
    EXPECT_EQ(SummaryTable(records),
              "Category           Items            Value\n"
              "Appliances             2       1000000.56\n"
              "Jewelry                3             5.79\n"
              "Tools                  1             0.00\n"
              "-----------------------------------------\n"
              "All items              6       1000006.35\n");
    EXPECT_EQ(SummaryTable({}),
              "Category           Items            Value\n"
              "-----------------------------------------\n"
              "All items              0             0.00\n");
}

TEST(SummaryTest, ADamagedFileStillAddsUp) {
    // A name outside the list after the list; a value no sum can hold counts
    // as nothing, so the rest still add up.
    std::vector<InventoryRecord> records;
    records.push_back(Record({"Cars", "b", "m", "s", "n", "d", -1.5, "x"}));
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", 2, "x"}));
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", 1e300, "x"}));
    EXPECT_EQ(SummaryTable(records),
              "Category           Items            Value\n"
              "Cash                   2             2.00\n"
              "Cars                   1            -1.50\n"
              "-----------------------------------------\n"
              "All items              3             0.50\n");
}

TEST(CheckTest, VerdictsWithRecordNumbers) {
    EXPECT_TRUE(CheckDataFile({}).empty());
    std::vector<InventoryRecord> sound = Fixture(kMaxItems);
    sound.back().SetValue(999999.99);
    EXPECT_TRUE(CheckDataFile(FileBytes(sound)).empty());

    std::vector<InventoryRecord> records = Fixture(6);
    records[1].SetText(ItemField::Category, "Delete");
    records[2].SetText(ItemField::Category, "Cars");
    records[3].SetValue(-5);
    records[4].SetValue(12.345);
    records[5].SetText(ItemField::BrandName, "ab\x07");
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", std::nan(""), "x"}));
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", 1e7, "x\x1B"}));
    records.push_back(Record({" Cash", "b", "m", "s", "n", "d", 1, "x"}));
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", INFINITY, "x"}));
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", -0.0, "x"}));
    std::vector<unsigned char> bytes = FileBytes(records);
    bytes.insert(bytes.end(), 5, ' ');
    EXPECT_EQ(CheckDataFile(bytes),
              (std::vector<std::string>{
                  "Trovian.Dat: 2095 bytes is not a multiple of 190: 5 bytes after record 11",
                  "Trovian.Dat: record 2: carries the deletion marker",
                  "Trovian.Dat: record 3: Category: \"Cars\" is not one of the fourteen categories",
                  "Trovian.Dat: record 4: Value: -5.00 is negative",
                  "Trovian.Dat: record 5: Value: 12.345 is not a whole number of cents",
                  "Trovian.Dat: record 6: Brand Name: byte 7 (below 32) at character 3",
                  "Trovian.Dat: record 7: Value: not a finite number",
                  "Trovian.Dat: record 8: Value: 10000000.00 is more than 999999.99",
                  "Trovian.Dat: record 8: Description: byte 27 (below 32) at character 2",
                  "Trovian.Dat: record 9: Category: \" Cash\" is not one of the fourteen "
                  "categories",
                  "Trovian.Dat: record 10: Value: not a finite number",
                  "Trovian.Dat: record 11: Value: -0.00 is negative",
              }));
    std::vector<InventoryRecord> many(1000, Record({"Cash", "b", "m", "s", "n", "d", 1, "x"}));
    EXPECT_EQ(
        CheckDataFile(FileBytes(many)),
        std::vector<std::string>{"Trovian.Dat: 1000 records, more than the 999 the program keeps"});
}

TEST_F(ToolsCommandTest, CheckChangesNothingAndSaysSoundOrNot) {
    EXPECT_EQ(CheckCommand(out, err), 0);
    EXPECT_EQ(out.str(), "Trovian.Dat: 0 items, sound\n");
    EXPECT_FALSE(std::filesystem::exists(DataFile()));
    std::vector<InventoryRecord> records = Fixture(2);
    records[1].SetText(ItemField::Category, "Delete");
    const std::vector<unsigned char> bytes = FileBytes(records);
    WriteBytes(DataFile(), bytes);
    out.str("");
    EXPECT_EQ(CheckCommand(out, err), 1);
    EXPECT_EQ(out.str(),
              "Trovian.Dat: record 2: carries the deletion marker\nTrovian.Dat: 1 fault found\n");
    EXPECT_EQ(ReadBytes(DataFile()), bytes);
}

TEST(ToolsProgramTest, TheExecutableDispatchesAndKeepsItsStatuses) {
    TempDir dir;
    const std::string program = TROVIAN_EXECUTABLE;
    WriteBytes(dir.Path() / kDataFileName,
               FileBytes({Record({"Cash", "b", "m", "s", "n", "d", 2.5, "x"})}));
    CommandResult summary = RunCommand({program, "summary"});
    EXPECT_EQ(summary.status, 0);
    EXPECT_NE(summary.output.find("All items              1             2.50"), std::string::npos)
        << summary.output;
    EXPECT_EQ(RunCommand({program, "check"}).status, 0);
    CommandResult exported = RunCommand({program, "export"});
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.output, kHeader + "Cash,b,m,s,n,d,2.50,x\r\n");
    CommandResult toFile = RunCommand({program, "export", "items.csv"});
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.output, "1 item exported to items.csv\n");
    EXPECT_EQ(ReadText("items.csv"), exported.output);
    for (std::vector<std::string> bad : {std::vector<std::string>{program, "import"},
                                         {program, "export", "a", "b"},
                                         {program, "summary", "x"},
                                         {program, "check", "x"}}) {
        CommandResult usage = RunCommand(bad);
        EXPECT_EQ(usage.status, 2) << bad[1];
        EXPECT_NE(usage.output.find("Usage: trovian " + bad[1]), std::string::npos) << usage.output;
    }
    CommandResult full = RunCommand({"/bin/sh", "-c", "exec \"$0\" export >/dev/full", program});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.output.find("cannot write to standard output"), std::string::npos)
        << full.output;
}

}  // namespace
}  // namespace trovian::testing
