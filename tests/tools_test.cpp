// The command-line actions: CSV out and in, the summary and the check.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "commands/tool_commands.h"
#include "data/category_totals.h"
#include "data/data_file.h"
#include "data/inventory_backup.h"
#include "data/inventory_record.h"
#include "data/money_format.h"
#include "data/read_whole_file.h"
#include "e2e/tmux_session.h"
#include "exchange/csv.h"
#include "exchange/export_command.h"
#include "exchange/import_command.h"
#include "exchange/xlsx_export.h"
#include "platform/cp437.h"
#include "report/report_command.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

const std::string kHeader =
    "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,Description\r\n";

// Holds views, so the texts must outlive it. Fixture passes temporary strings, which last until
// the end of the full expression that also holds the call to Record.
struct Item {
    std::string_view category, brand, model, serial, name, date;
    double value;
    std::string_view description;
};

// A record as the program stores it: every text as typed, padded.
InventoryRecord Record(const Item& item) {
    // The fields are set without a judgement on them: the summary and check tests use this same
    // path to build records with the category Cars, a NaN value or a control byte in a text.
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

// Joins the records' images end to end with nothing before, between or after them, which is the
// data file's whole layout. At 190 bytes a record, 11 records give 2090 bytes, and an empty list
// gives an empty file.
std::vector<unsigned char> FileBytes(const std::vector<InventoryRecord>& records) {
    std::vector<unsigned char> bytes;
    for (const InventoryRecord& record : records)
        bytes.insert(bytes.end(), record.AllBytes().begin(), record.AllBytes().end());
    return bytes;
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next call reads it. An existing file is emptied and refilled in place, keeping its mode and
// its other names.
void WriteText(const std::filesystem::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Goes through ReadBytes so that no line end is changed on the way. A file that cannot be opened
// comes back as an empty string, not as an error, so an empty result alone proves nothing.
std::string ReadText(const std::filesystem::path& file) {
    std::vector<unsigned char> bytes = ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

// A fixture of n items over every category, with letters from CP437's
// upper half, quotes and commas, and values whole in cents.
std::vector<InventoryRecord> Fixture(int n) {
    std::vector<InventoryRecord> records;
    for (int i = 0; i < n; ++i) {
        // Every third item has quotes in its brand that CSV must double, as Bränd "0" for item 0;
        // the others have a comma, which forces quotes around the field.
        std::string brand = i % 3 == 0 ? "Br\x84nd \"" + std::to_string(i) + "\"" : "Acme, Inc.";
        // The factor makes the serials differ from item to item, so two rows that changed places
        // would show: item 2 has SN-15838.
        std::string serial = "SN-" + std::to_string(i * 7919);
        // The date is 2 January with a year from 10 to 99, so 010210 for item 0 and 010299 for
        // item 89. The value is a count of cents divided by 100: item 1 has 1047.29, and item 999
        // would wrap past 100000000 cents to 46242.71. The blanks ahead of every fourth
        // description show whether leading blanks survive.
        records.push_back(
            Record({CategoryList[i % CategoryList.size()], brand,
                    i % 5 == 0 ? "n/a" : "M" + std::to_string(i), serial,
                    "Caf\x82 item " + std::to_string(i), "0102" + std::to_string(10 + i % 90),
                    static_cast<double>(i * 104729 % 100000000) / 100,
                    i % 4 == 0 ? "   three blanks ahead, and \x9C" : "n/a"}));
    }
    return records;
}

// A comma, a double quote, a CR or an LF calls for quotes; blanks at the ends do not. A quote
// inside is doubled and the field then quoted, so a lone quote becomes four.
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
    // An empty field still counts: the last comma stands directly before the CR LF, and a reader
    // finds three fields again.
    EXPECT_EQ(CsvRow({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

// Only well-formed UTF-8 is UTF-8: overlong forms, surrogates, code points
// past U+10FFFF and cut sequences are not, and a message shows their bytes.
TEST(CsvTest, MalformedUtf8IsToldAndShownEscaped) {
    // Being valid and being printable are two questions. The escape byte in the third case is
    // well-formed UTF-8, yet QuotedCell shows it as \x1b, while é and the four-byte emoji pass
    // through unchanged.
    struct Case {
        std::string bytes;
        bool utf8;
        std::string quoted;
    } cases[] = {
        {"caf\xC3\xA9", true, "\"caf\xC3\xA9\""},
        {"\xF0\x9F\x98\x80", true, "\"\xF0\x9F\x98\x80\""},
        {"a\x1B", true, "\"a\\x1b\""},
        {"\xC0\x80", false, "\"\\xc0\\x80\""},
        {"\xE0\x80\x80", false, "\"\\xe0\\x80\\x80\""},
        {"\xED\xA0\x80", false, "\"\\xed\\xa0\\x80\""},
        {"\xF4\x90\x80\x80", false, "\"\\xf4\\x90\\x80\\x80\""},
        {"ok\xE2\x82", false, "\"ok\\xe2\\x82\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.quoted;
        // In malformed text just the bad bytes are escaped: the cut sequence after ok leaves those
        // two letters readable.
        EXPECT_EQ(QuotedCell(c.bytes), c.quoted);
    }
}

TEST(CsvTest, ReadingRecordsAndTheirLines) {
    using Rows = std::vector<std::vector<std::string>>;
    // LF, CR LF and CR each end a record, and the last record needs no end at all. A line of ","
    // is two empty fields, whereas a line with nothing on it is no record.
    struct Case {
        std::string_view text;
        Rows rows;
        std::vector<int> lines;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}},  // LF, no end on the last line
        {"a\rb\r", {{"a"}, {"b"}}, {1, 2}},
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
            // Fields and lines are gathered apart so that a failure shows which of the two went
            // wrong.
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
        {"a\n\"open\nstill open", "a quoted field is not closed: end it with a double quote", 2},
        {"a\n\"q\"x,b\n",
         "a character after the closing quote of a field: double each quote inside a quoted field",
         2},
        {"a\nb\"c\n",
         "a double quote inside a field that is not quoted: put the field in double quotes and "
         "double the quote",
         2},
    };
    for (const Case& c : cases) {
        CsvReadResult read = ReadCsv(c.text);
        // No expected error is empty, so text accepted by mistake turns into an empty string here
        // and fails the comparison.
        EXPECT_EQ(read.error.value_or(""), c.error) << c.text;
        EXPECT_EQ(read.errorLine, c.line) << c.text;
    }
}

// The separator found most often outside quotes wins: a;b;c,d has two semicolons to one comma. A
// tie, as in a,b;c, or a line with no separator at all stays with the comma.
TEST(CsvTest, TheSeparatorIsFoundFromTheFirstLine) {
    struct Case {
        std::string_view text;
        char separator;
        // True when the first line is a sep= line. It names the separator outright, against the
        // commas of the line below it, and the caller has to know that this line is not the
        // header.
        bool namedLine;
    } cases[] = {
        {"a,b,c\n", ',', false},
        {"a;b;c,d\n", ';', false},
        {"a\tb\tc;d\n", '\t', false},
        {"one\n", ',', false},
        // Separators inside a quoted header cell are text.
        {"\"a;b;c\",d\n", ',', false},
        {"\"a, b, c\";d\n", ';', false},
        {"a,b;c\nd;e;f;g\n", ',', false},  // the first line only
        {"sep=;\r\na,b,c\n", ';', true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the wanted answer, so a call that leaves the flag unset fails
        // in both directions.
        bool namedLine = !c.namedLine;
        EXPECT_EQ(FindSeparator(c.text, namedLine), c.separator) << c.text;
        EXPECT_EQ(namedLine, c.namedLine) << c.text;
    }
}

TEST(CsvTest, Cp437LettersBothWays) {
    // The literal with £5 is split in two because a hex escape takes every hex digit after it:
    // written together, \x9C5 would be one escape.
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
        {"\xDB\xFF", "█\u00A0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8);
        // The way back must give the very bytes that went in, including 0xFF, which is the
        // no-break space U+00A0 and not an ordinary blank.
        Cp437Result back = Utf8ToCp437(c.utf8);
        EXPECT_FALSE(back.error) << c.utf8;
        EXPECT_EQ(back.text, c.cp437);
    }
    // CR LF counts as one break: three breaks of three kinds give three blanks, not four.
    EXPECT_EQ(Utf8ToCp437("a\r\nb\nc\rd").text, "a b c d") << "a line break becomes a blank";
    // What spreadsheets substitute for plain punctuation comes back plain.
    EXPECT_EQ(Utf8ToCp437("\u2018a\u2019 \u201Cb\u201D \u201Ec\u201F 1\u20132\u20143\u22124 "
                          "5\u202F6\u20077\u20098")
                  .text,
              "'a' \"b\" \"c\" 1-2-3-4 5 6 7 8");
    // These two do not come back: the export shows bytes 0x01 and 0x1B as ☺ and ←, and the
    // conversion in the other direction refuses both characters, as the cases below show.
    EXPECT_EQ(Cp437ToUtf8("\x01\x1B"), "☺←") << "control codes leave as their glyphs";
    const std::string notInSet =
        ", is not in the record's character set (CP437): replace or "
        "remove it";
    const std::string control = ", stands for a control code in the record: replace or remove it";
    // Positions count characters, not bytes, and the first refused character alone is named: in
    // ab♪◙ both symbols are refused but the message is about character 3. Tab and U+009B are shown
    // escaped, since a terminal would act on them instead of printing them.
    struct Refusal {
        std::string_view utf8;
        std::string error;
    } refusals[] = {
        {"€", "character 1, \"€\" (U+20AC)" + notInSet},
        {"ab😀", "character 3, \"😀\" (U+1F600)" + notInSet},
        {"a\tb", "character 2, \"\\x09\" (U+0009)" + notInSet},
        {"x\u009B", "character 2, \"\\u009b\" (U+009B)" + notInSet},
        // The glyphs CP437 shows for control codes would store those codes.
        {"←]2;", "character 1, \"←\" (U+2190)" + control},
        {"ab♪◙", "character 3, \"♪\" (U+266A)" + control},
        {"•", "character 1, \"•\" (U+2022)" + control},
        {"☺", "character 1, \"☺\" (U+263A)" + control},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(Utf8ToCp437(r.utf8).error.value_or(""), r.error) << r.utf8;
    // Here the message has no position, as broken bytes give no characters to count. The cases are
    // a lone lead byte, overlong forms, a surrogate, a byte UTF-8 never uses, a cut sequence, and
    // a lead byte followed by a plain bracket.
    for (std::string_view bad :
         {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF", "\xE2\x82", "\xC3(", "\xE0\x80\xAF"})
        EXPECT_EQ(Utf8ToCp437(bad).error.value_or(""), "not UTF-8 text") << bad.size();
}

// The padding after a text is dropped and blanks ahead of it stay, so Lead keeps its two blanks,
// while a serial of blanks alone leaves an empty field. The value has two decimals even when it is
// 0.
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
    // An empty inventory is the header row alone, which the import takes back as a file of no
    // items.
    EXPECT_EQ(ExportCsv({}), kHeader);
}

// The category is matched after trimming. Empty brand and date cells, a model of one blank and a
// serial of two become n/a, while the item name of three blanks is stored as blanks. The last
// brand has 25 digits and five blanks: blanks past the field's 25 characters do not make it too
// long.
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
        // The last argument is the number of items already held; 0 leaves room for all 999.
        ImportResult result = ParseImport(kHeader + std::string(c.csv), "in.csv", 0);
        // Comparing with an empty vector, where empty() would do, makes a failure print the faults
        // themselves.
        EXPECT_EQ(result.faults, std::vector<std::string>{}) << c.csv;
        // An assertion, not an expectation: the next line reads records[0], which does not exist
        // if the row was refused.
        ASSERT_EQ(result.records.size(), 1u) << c.csv;
        EXPECT_EQ(result.records[0], Record(c.item)) << c.csv;
    }
}

TEST(ImportTest, CellsAsSpreadsheetsWriteThem) {
    // Values: currency signs, blanks, thousands separators that match the
    // file, and a spreadsheet's binary remains of a cent.
    struct Value {
        // Decides what a lone point or comma followed by three digits means. In a semicolon file
        // 1.234 is 1234, because there the point groups thousands; in a comma file the same cell
        // is refused, as the amounts in a later test show.
        char separator;
        // Remains of a cent are forgiven when tiny: 999999.989999999 is read as 999999.99. They
        // have to be that small, since 0.0099 and 0.01000001 are refused elsewhere.
        std::string_view cell;
        double dollars;
    } values[] = {
        {',', "$899.99", 899.99},
        {',', "$12,000.00", 12000},
        {',', " $ 1,234.5 ", 1234.5},
        {',', "€7", 7},
        {',', "£1,000", 1000},
        {',', "0.0099999999999999999998", 0.01},
        {',', "0.0100000000000000000002", 0.01},
        {',', "999999.989999999", 999999.99},
        {',', "123,456", 123456},
        {';', "1.234,50", 1234.5},
        {';', "1 234,50 €", 1234.5},
        {';', "12,5", 12.5},
        {';', "1234.50", 1234.5},
        {';', "1.234", 1234},
        {'\t', "$1,234.50", 1234.5},
        // Two digits after the last point or comma: the cents, whatever the
        // separator, as a spreadsheet shows amounts in its own region.
        {';', "$1,299.00", 1299},
        {';', "1,299.00 \u20AC", 1299},
        {';', "$649.99", 649.99},
        {',', "1.234,50", 1234.5},
        {'\t', "1.234,50", 1234.5},
        {',', "1,23", 1.23},
        {';', "1\u202F299,00", 1299},
        {',', "1\u202F299.00", 1299},
    };
    for (const Value& v : values) {
        std::string csv = kHeader;
        // Done before the row is added, so the header's commas alone are swapped. Run over the
        // finished text it would also change the commas inside the amount under test.
        std::replace(csv.begin(), csv.end(), ',', v.separator);
        // The bar keeps the place of the separator for the same reason. The amount is in quotes
        // because it may hold the separator itself, as $12,000.00 does in a comma file.
        std::string row = "Cash|b|m|s|n|d|\"" + std::string(v.cell) + "\"|x\n";
        std::replace(row.begin(), row.end(), '|', v.separator);
        csv += row;
        ImportResult result = ParseImport(csv, "in.csv", 0);
        ASSERT_EQ(result.faults, std::vector<std::string>{}) << v.cell;
        ASSERT_EQ(result.records.size(), 1u);
        // The comparison is exact: the stored value must be the very double that the literal
        // gives, not one near it.
        EXPECT_EQ(result.records[0].Value(), v.dollars) << v.cell;
    }
    // Purchase dates to the stored MMDDYY; other text as it is.
    struct Date {
        // Five digits are a date whose leading zero was lost, so 31599 is 031599. Two-digit years
        // run from 69 for 1969 to 68 for 2068, which makes 022968 valid: 2068 is a leap year. Text
        // not shaped like a date, such as Xmas, is kept, and an empty cell becomes n/a.
        std::string_view cell, stored;
    } dates[] = {
        {"031599", "031599"},
        {"31599", "031599"},
        {"03/15/99", "031599"},
        {"3/15/1999", "031599"},
        {"1999-03-15", "031599"},
        {"12/31/2024", "123124"},
        {"2/29/2000", "022900"},
        {"1999/03/15", "031599"},
        // The first and last years two digits hold; 00 is a leap year, 2000.
        {"1/1/1969", "010169"},
        {"2068-12-31", "123168"},
        {"2/29/00", "022900"},
        {"022968", "022968"},
        {"n/a", "n/a"},
        {"", "n/a"},
        {"Xmas", "Xmas"},
        {" 31599 ", "031599"},
    };
    for (const Date& d : dates) {
        ImportResult result =
            ParseImport(kHeader + "Cash,b,m,s,n," + std::string(d.cell) + ",1,x\n", "in.csv", 0);
        ASSERT_EQ(result.faults, std::vector<std::string>{}) << d.cell;
        // The stored field is padded with blanks, so it is trimmed before the comparison.
        EXPECT_EQ(TrimmedText(result.records.at(0), ItemField::PurchaseDate), d.stored) << d.cell;
    }
}

TEST(ImportTest, FilesAsSpreadsheetsSaveThem) {
    // The one record every accepted file below must give, whatever its encoding, separator or
    // quotes. Its model 007 and serial 0123 would show a number conversion by their missing zeros.
    const InventoryRecord wanted = Record(
        {"Tools", "B\x94sch", "007", "0123", "Drill", "031599", 1234.5, "\"Nana's\" - best"});
    // The typographic quotes and the dash are not in CP437; they arrive as plain ones, which is
    // why the wanted description has ASCII quotes and a hyphen.
    const std::string utf8 =
        "Category;Brand Name;Model Number;Serial Number;Item Name;Purchase "
        "Date;Value;Description\r\nTools;Bösch;007;0123;Drill;031599;"
        "1.234,50;\u201CNana\u2019s\u201D \u2013 best\r\n";
    // Writes the byte-order mark, FE FF or FF FE, then each unit's two bytes in that same order:
    // ö, U+00F6, becomes 00 F6 with the big end first and F6 00 with the little end first.
    auto utf16 = [](std::u16string_view text, bool big) {
        std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t unit : text) {
            char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            bytes += big ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    const std::u16string tabs =
        u"Category\tBrand Name\tModel Number\tSerial Number\tItem Name\t"
        u"Purchase Date\tValue\tDescription\r\n";
    // A spreadsheet's tab file still quotes a cell that holds quotes and doubles them inside, so
    // this description reads back as "Nana's" - best.
    const std::u16string tabsRow =
        u"Tools\tBösch\t007\t0123\t"
        u"Drill\t031599\t1234.50\t\"\"\"Nana's\"\" - best\"\r\n";
    struct Case {
        std::string_view what;
        std::string bytes;
        // The files in single bytes draw a warning because their encoding is inferred: 0xF6 occurs
        // nowhere in valid UTF-8. The others either are valid UTF-8 or announce themselves with a
        // byte-order mark, and import in silence.
        std::vector<std::string> warnings;
    } cases[] = {
        {"semicolons and typographic quotes", utf8, {}},
        {"a byte-order mark", "\xEF\xBB\xBF" + utf8, {}},
        {"Excel's sep= line", "sep=;\r\n" + utf8, {}},
        {"UTF-16, little end first", utf16(tabs + tabsRow, false), {}},
        {"UTF-16, big end first", utf16(tabs + tabsRow, true), {}},
        {"Windows-1252",
         "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,"
         "Description\r\nTools,B\xF6sch,007,0123,Drill,3/15/99,\"$1,234.50\",\x93Nana\x92s\x94 "
         "\x96 best\r\n",
         {"trovian: in.csv is not UTF-8 text; read as Windows-1252"}},
        // The euro sign is byte 0x80 there.
        {"Windows-1252 with euros",
         "Category;Brand Name;Model Number;Serial Number;Item Name;Purchase Date;Value;"
         "Description\r\nTools;B\xF6sch;007;0123;Drill;3/15/99;1.234,50 \x80;\x93Nana\x92s\x94 "
         "\x96 best\r\n",
         {"trovian: in.csv is not UTF-8 text; read as Windows-1252"}},
    };
    for (const Case& c : cases) {
        ImportResult result = ParseImport(c.bytes, "in.csv", 0);
        EXPECT_EQ(result.faults, std::vector<std::string>{}) << c.what;
        EXPECT_EQ(result.records, std::vector{wanted}) << c.what;
        EXPECT_EQ(result.warnings, c.warnings) << c.what;
    }
    // A character past U+FFFF comes in two units and is one character.
    struct Refused {
        std::string bytes, fault;
    } refused[] = {
        {"\xFF\xFEx",
         "in.csv:1: file: not UTF-16 text: an odd number of bytes: save it again as CSV in UTF-8"},
        {utf16(tabs + u"Cash\tb\tm\ts\tn\td\t1\tx\U0001F600y\r\n", false),
         "in.csv:2: Description: character 2, \"\U0001F600\" (U+1F600), is not in the record's "
         "character set (CP437): replace or remove it"},
        {utf16(tabs + u"Cash\tb\tm\ts\tn\td\t1\tx\xD83Dy\r\n", true),
         "in.csv:1: file: not UTF-16 text: a lone surrogate: save it again as CSV in UTF-8"},
    };
    // Each list holds exactly one fault, so nothing is reported a second time for the same bytes.
    for (const Refused& r : refused)
        EXPECT_EQ(ParseImport(r.bytes, "in.csv", 0).faults, std::vector{r.fault}) << r.fault;
}

// Cells in the forms a spreadsheet gives what it took for a number or a
// date: warned of by line and field, stored, and the import still runs.
// A serial or model number of that look in any other form is its own.
TEST(ImportTest, NumbersAndDatesASpreadsheetMadeAreWarnedOf) {
    const std::string number =
        " looks like a number a spreadsheet rewrote, its digits lost: "
        "check it, and export .xlsx next time to keep every digit";
    const std::string date =
        " looks like a date a spreadsheet made of the text typed there (3/4 becomes "
        "2026/03/04): check it, and export .xlsx next time to keep every text as it is";
    struct Case {
        // The three cells are put between the brand and the purchase date, so each row tries the
        // model, serial and item name and leaves the other fields plain.
        std::string_view row;  // model, serial, item name; an English file
        std::string warning;   // after "in.csv:2: "; empty for none
        // Leading zeros of the exponent go when such a number is stored: E+019 is kept as E+19 and
        // E-05 as E-5. In 0012E3, which is not taken for a rewritten number, the zeros stay.
        std::string serial;    // as stored
    };
    // The numbers warned of have one digit, a point or comma, more digits, E, a sign and an
    // exponent of at least two digits; 1E5, 1.5E3 and 12.5E+3x lack part of that. The dates need a
    // possible month and the same mark twice, so 2026/13/04 and 2026/03-04 are left alone.
    const std::vector<Case> cases = {
        {"m,1.23456789012346E+19,n", "Serial Number: \"1.23456789012346E+19\"" + number,
         "1.23456789012346E+19"},
        {"m,1.23456789012346E+019,n", "Serial Number: \"1.23456789012346E+019\"" + number,
         "1.23456789012346E+19"},
        // LibreOffice in German: a decimal comma, in quotes beside commas.
        {"m,\"1,23456789012346E+019\",n", "Serial Number: \"1,23456789012346E+019\"" + number,
         "1,23456789012346E+19"},
        {"1.2346E+19,s,n", "Model Number: \"1.2346E+19\"" + number, "s"},
        {"m,4.5E-05,n", "Serial Number: \"4.5E-05\"" + number, "4.5E-5"},
        {"m,0012E3,n", "", "0012E3"},
        {"1E5,s,n", "", "s"},
        {"m,1.5E3,n", "", "1.5E3"},
        {"E5,X1E5,n", "", "X1E5"},
        {"m,12.5E+3x,n", "", "12.5E+3x"},
        // gnumeric saves a model 3/4 as the date it took it for.
        {"2026/03/04,s,n", "Model Number: \"2026/03/04\"" + date, "s"},
        {"m,s,2026-03-04", "Item Name: \"2026-03-04\"" + date, "s"},
        {"m,2026/13/04,n", "", "2026/13/04"},
        {"m,2026/03-04,n", "", "2026/03-04"},
        {"3/4,s,n", "", "s"},
    };
    for (const Case& c : cases) {
        ImportResult result =
            ParseImport(kHeader + "Cash,b," + std::string(c.row) + ",d,1,x\n", "in.csv", 0);
        EXPECT_EQ(result.warnings, c.warning.empty() ? std::vector<std::string>{}
                                                     : std::vector{"in.csv:2: " + c.warning})
            << c.row;
        EXPECT_EQ(result.faults, std::vector<std::string>{}) << c.row;
        ASSERT_EQ(result.records.size(), 1u) << "the import still runs: " << c.row;
        EXPECT_EQ(TrimmedText(result.records[0], ItemField::SerialNumber), c.serial) << c.row;
    }
    // A purchase date in those forms is a date, read as one.
    ImportResult dated = ParseImport(kHeader + "Cash,b,m,s,n,2026-03-04,1,x\n", "in.csv", 0);
    EXPECT_EQ(dated.warnings, std::vector<std::string>{});
    EXPECT_EQ(TrimmedText(dated.records.at(0), ItemField::PurchaseDate), "030426");
}

// Header names are matched without regard to case or blanks around them, and each cell follows its
// header: the leading 1.25 goes to the value and the last cell to the category.
TEST(ImportTest, ColumnsAreFoundByNameInAnyOrder) {
    ImportResult result = ParseImport(
        "value,DESCRIPTION, Item Name ,Purchase Date,Serial Number,Model Number,Brand Name,"
        "Category\n1.25,d,n,p,s,m,b,Weapons\n",
        "in.csv", 0);
    // The message is evaluated only when the assertion fails, so faults[0] is not read from an
    // empty list.
    ASSERT_TRUE(result.faults.empty()) << result.faults[0];
    EXPECT_EQ(result.records, std::vector{Record({"Weapons", "b", "m", "s", "n", "p", 1.25, "d"})});
}

TEST(ImportTest, EachRefusalNamesFileLineAndFieldAndHowToMendIt) {
    // Used for the first bad category of a file. A second one refers back to it, so this long list
    // is printed once however many rows are wrong.
    const std::string fourteen =
        "is not one of the fourteen categories: use one of Appliances, Cash, Clothing, Computer "
        "Hardware, Computer Software, Electronics, Furniture, Jewelry, Other, Office Equipment, "
        "Tools, Vehicles, Weapons, Yard Equipment";
    const std::string dateForms =
        ": write the date as MMDDYY (031599), M/D/YY, M/D/YYYY or YYYY-MM-DD";
    // Distinct from a date that does not exist: 6/1/1950 is a real day, but its two digits 50
    // would be read back as 2050.
    const std::string outOfRange =
        " has a year the record cannot hold: it keeps two digits, for 1969 to 2068" + dateForms;
    const std::string quoteIt = ": put a text that holds the separator in double quotes";
    // For text in the date column that is not one of the forms and does not fit the field. Short
    // text of that kind is kept as typed, like the d in most rows here.
    const std::string notRead =
        "is not a date in a form the import reads: write it as MMDDYY (031599), M/D/YY, "
        "M/D/YYYY or YYYY-MM-DD";
    struct Case {
        std::string_view csv;
        // The faults in the order they are told. Reading goes on after the first, so one run shows
        // the user every row to mend; in the header case an unknown, a repeated and a lacking
        // column are told together.
        std::vector<std::string> faults;
    } cases[] = {
        {"", {"in.csv:1: header: the file is empty: it needs the header row, then the items"}},
        {"Category,Brand,Model Number,Serial Number,Item Name,Purchase Date,Value,Description,"
         "Value\n",
         {"in.csv:1: header: unknown column \"Brand\": name the columns Category, Brand Name, "
          "Model Number, Serial Number, Item Name, Purchase Date, Value, Description",
          "in.csv:1: header: column \"Value\" appears twice: keep one",
          "in.csv:1: header: no column \"Brand Name\": add it to the first row"}},
        {"Cars,b,m,s,n,d,1,x\n", {"in.csv:2: Category: \"Cars\" " + fourteen}},
        {",b,m,s,n,d,1,x\n", {"in.csv:2: Category: \"\" " + fourteen}},
        // The fourteen are listed once.
        {"Cars,b,m,s,n,d,1,x\nBoats,b,m,s,n,d,1,x\n",
         {"in.csv:2: Category: \"Cars\" " + fourteen,
          "in.csv:3: Category: \"Boats\" is not one of the fourteen categories: use one of the "
          "fourteen named above"}},
        {"Cash,12345678901234567890123456,m,s,n,d,1,x\n",
         {"in.csv:2: Brand Name: 26 characters, the field holds 25: shorten it"}},
        // A date too long for the field is one in a form not read.
        {"Cash,b,m,s,n,0102034,1,x\n", {"in.csv:2: Purchase Date: \"0102034\" " + notRead}},
        {"Cash,b,m,s,n,March 1 2023,1,x\n",
         {"in.csv:2: Purchase Date: \"March 1 2023\" " + notRead}},
        {"Cash,b,m,s,n,d,1,x€5\n",
         {"in.csv:2: Description: character 2, \"€\" (U+20AC), is not in the record's character "
          "set (CP437): replace or remove it"}},
        {"Cars,b,m,s,n,d,1,x\nCash,b,m,s,n,d,1,x\nCash,b,m,s,n,d,1,\x01\n",
         {"in.csv:2: Category: \"Cars\" " + fourteen,
          "in.csv:4: Description: character 1, \"\\x01\" (U+0001), is not in the record's "
          "character set (CP437): replace or remove it"}},
        {"Cash,b,m,s,n,d,1,x\nCash,b,m,s,n,d,1\n",
         {"in.csv:3: row: 7 fields where the header has 8: a field is missing: give the row one "
          "for every column, empty where there is nothing"}},
        // An unquoted comma in a text splits it.
        {"Cash,b,m,s,n,d,1,Grey, linen\n",
         {"in.csv:2: row: 9 fields where the header has 8" + quoteIt}},
        {"Cash,b,m,s,n,d,\"\"\"\"x\n",
         {"in.csv:2: row: a character after the closing quote of a field: double each quote "
          "inside a quoted field"}},
        {"Cash,b,m,s,n,13/01/99,1,x\n",
         {"in.csv:2: Purchase Date: \"13/01/99\" has no month 13" + dateForms}},
        {"Cash,b,m,s,n,023099,1,x\n",
         {"in.csv:2: Purchase Date: \"023099\" has no day 30 in month 2" + dateForms}},
        {"Cash,b,m,s,n,2023-02-29,1,x\n",
         {"in.csv:2: Purchase Date: \"2023-02-29\" has no day 29 in month 2" + dateForms}},
        {"Cash,b,m,s,n,4/0/1999,1,x\n",
         {"in.csv:2: Purchase Date: \"4/0/1999\" has no day 0 in month 4" + dateForms}},
        {"Cash,b,m,s,n,00199,1,x\n",
         {"in.csv:2: Purchase Date: \"00199\" has no month 0" + dateForms}},
        // 99 is 1999, not a leap year.
        {"Cash,b,m,s,n,2/29/99,1,x\nCash,b,m,s,n,022999,1,x\n",
         {"in.csv:2: Purchase Date: \"2/29/99\" has no day 29 in month 2" + dateForms,
          "in.csv:3: Purchase Date: \"022999\" has no day 29 in month 2" + dateForms}},
        // Two digits hold 1969 to 2068 only.
        {"Cash,b,m,s,n,6/1/1950,1,x\nCash,b,m,s,n,2069-01-01,1,x\nCash,b,m,s,n,1968/12/31,1,x\n",
         {"in.csv:2: Purchase Date: \"6/1/1950\"" + outOfRange,
          "in.csv:3: Purchase Date: \"2069-01-01\"" + outOfRange,
          "in.csv:4: Purchase Date: \"1968/12/31\"" + outOfRange}},
    };
    for (const Case& c : cases) {
        std::string csv(c.csv);
        // Rows without a header of their own get the good one. The empty file has to stay empty to
        // be tested as such, and no row of items here starts with Category.
        if (!csv.empty() && !csv.starts_with("Category")) csv = kHeader + csv;
        ImportResult result = ParseImport(csv, "in.csv", 0);
        EXPECT_EQ(result.faults, c.faults) << c.csv;
        // One fault empties the whole result: in the case with Cars and a control byte, the sound
        // Cash row between them is not handed out either, so a caller cannot import part of a
        // file.
        EXPECT_TRUE(result.records.empty()) << c.csv;
    }
    // Amounts: what is refused, with the form to write instead.
    struct Amount {
        // The form to write follows the file, 1234,50 where semicolons separate.
        // 18446744073709551716 is 2^64 + 100 and would look like 100 if the digits were added up
        // in 64 bits that wrap. Groups need three digits, so 12,34.50 is refused, and a leading
        // group of 0 is none, so 0,500 is refused too.
        std::string_view separator, value, writeAs;
    } amounts[] = {
        {",", "", "1234.50"},           {",", "-1", "1234.50"},
        {",", "+1", "1234.50"},         {",", "1.234", "1234.50"},
        {",", "1e3", "1234.50"},        {",", "1000000", "1234.50"},
        {",", "999999.995", "1234.50"}, {",", ".", "1234.50"},
        {",", "12a", "1234.50"},        {",", "18446744073709551716", "1234.50"},
        {",", "12,34.50", "1234.50"},   {",", "$$5", "1234.50"},
        {",", "0.0099", "1234.50"},     {",", "0.01000001", "1234.50"},
        {";", "1.23,5", "1234,50"},     {",", "0,500", "1234.50"},
        {";", "0.500", "1234,50"},      {",", "$0,500.00", "1234.50"},
        {";", "00.500,00", "1234,50"},
    };
    for (const Amount& a : amounts) {
        std::string header = kHeader;
        // The header takes the separator under test before the row is joined to it, so the
        // amount's own commas stay as written.
        std::replace(header.begin(), header.end(), ',', a.separator[0]);
        std::string row = "Cash|b|m|s|n|d|\"" + std::string(a.value) + "\"|x\n";
        std::replace(row.begin(), row.end(), '|', a.separator[0]);
        ImportResult result = ParseImport(header + row, "in.csv", 0);
        // The amount is repeated in the message exactly as the cell had it, signs and separators
        // included, so the user can search for it in the file.
        EXPECT_EQ(result.faults,
                  std::vector<std::string>{"in.csv:2: Value: \"" + std::string(a.value) +
                                           "\" is not an amount from 0 to 999999.99 with at most "
                                           "two decimals: write it as " +
                                           std::string(a.writeAs)})
            << a.separator << a.value;
    }
}

TEST(ImportTest, MoreRowsThanTheLimitLeavesRoomFor) {
    std::string csv = kHeader + "Cash,b,m,s,n,d,1,x\nCash,b,m,s,n,d,1,x\nCash,b,m,s,n,d,1,x\n";
    // 996 and 3 make 999, the limit itself, which is still allowed.
    EXPECT_EQ(ParseImport(csv, "in.csv", 996).faults.size(), 0u);
    EXPECT_EQ(ParseImport(csv, "in.csv", 997).faults,
              std::vector<std::string>{"in.csv:4: row: no room: the inventory holds 997 items and "
                                       "takes at most 999: import fewer rows"});
    // A file made elsewhere may already hold more than the limit.
    EXPECT_EQ(ParseImport(csv, "in.csv", 1200).faults,
              std::vector<std::string>{"in.csv:2: row: no room: the inventory holds 1200 items and "
                                       "takes at most 999: import fewer rows"});
    // The empty lines a spreadsheet leaves below its table take no room.
    EXPECT_EQ(ParseImport(csv + ",,,,,,,\n , ,,,,,,\n", "in.csv", 996).faults.size(), 0u);
    // The empty row neither uses up the last place nor becomes a record.
    EXPECT_EQ(ParseImport(csv + ",,,,,,,\n", "in.csv", 996).records.size(), 3u);
}

// Calls the commands inside this process, with string streams for standard output and error. They
// find the inventory by its plain name in the current directory, which the TempDir member sets, so
// tests can name files relative to it.
class ToolsCommandTest : public ::testing::Test {
  protected:
    // Empties both streams first, so a test sees the text of its latest call alone. Whether the
    // output is a terminal is passed in rather than asked of the system, which lets a test claim
    // either.
    int Export(const std::optional<std::string>& file = std::nullopt,
               std::optional<ExportFormat> format = std::nullopt, bool outIsTerminal = false) {
        out.str("");
        err.str("");
        return ExportCommand(file, format, outIsTerminal, out, err);
    }
    // ImportCommand gets just the error stream, where its result line goes too. Standard output is
    // emptied all the same, so that no earlier export's text is taken for this call's.
    int Import(const std::string& file) {
        out.str("");
        err.str("");
        return ImportCommand(file, err);
    }
    std::filesystem::path DataFile() const { return dir.Path() / kDataFileName; }

    // The framework builds a new fixture for each test, so every one starts in an empty directory
    // of its own.
    TempDir dir;
    // Tests that call SummaryCommand, CheckCommand or ReportCommand directly add to what is
    // already here; they have to empty the streams themselves before comparing.
    std::ostringstream out, err;
};

TEST_F(ToolsCommandTest, RoundTripGivesTheSameFile) {
    // The empty inventory, the one with "item" in the singular, an ordinary one, and one filled to
    // the limit.
    for (int n : {0, 1, 12, 999}) {
        std::vector<InventoryRecord> records = Fixture(n);
        WriteBytes(DataFile(), FileBytes(records));
        const std::string csv = (dir.Path() / "items.csv").string();
        ASSERT_EQ(Export(csv), 0) << err.str();
        EXPECT_EQ(out.str(), "") << "standard output is for data";
        EXPECT_EQ(err.str(),
                  std::to_string(n) + (n == 1 ? " item" : " items") + " exported to " + csv + "\n");
        // The import appends, so with the old inventory still in place the result would hold every
        // item twice.
        std::filesystem::remove(DataFile());
        ASSERT_EQ(Import(csv), 0) << err.str();
        EXPECT_EQ(ReadBytes(DataFile()), FileBytes(records)) << n << " items";
    }
    // Counted after all four rounds: a scratch file that one of them left behind would make it
    // four.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3)
        << "nothing left beside the data file, its backup and the export";
}

TEST_F(ToolsCommandTest, AllBlankTextsComeBackAsNotApplicable) {
    // The one kind of text that a round trip changes here: blanks and nothing both leave as an
    // empty field, and the import stores an empty field as n/a. The model m shows that the other
    // texts are untouched.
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
    // A relative link target is resolved from the link's own folder, so the bare file name is
    // enough.
    std::filesystem::create_symlink(kDataFileName, dir.Path() / "link.csv");
    std::filesystem::create_hard_link(DataFile(), dir.Path() / "hard.csv");
    // Five names for one file. The hard link has nothing in common with the inventory but the file
    // itself, so no comparison of paths, resolved or not, would find it out.
    for (std::string target :
         {std::string(kDataFileName), "./" + std::string(kDataFileName), DataFile().string(),
          std::string("link.csv"), std::string("hard.csv")}) {
        EXPECT_EQ(Export(target), 1) << target;
        EXPECT_EQ(err.str(), "trovian: will not export over the inventory itself, Trovian.Dat\n");
        // Compared after every target, since an export that opened the file and then refused it
        // would already have emptied it.
        EXPECT_EQ(ReadBytes(DataFile()), bytes) << target;
    }
    // Nor where the inventory would be made.
    std::filesystem::remove(DataFile());
    // With no file there, nothing can be compared but the name, and the name alone must be
    // refused.
    EXPECT_EQ(Export(std::string(kDataFileName)), 1);
    EXPECT_FALSE(std::filesystem::exists(DataFile()));
}

TEST_F(ToolsCommandTest, ExportNeverWritesOverTheBackup) {
    // The inventory is reached through a link, so its backup is beside the target.
    std::filesystem::create_directory(dir.Path() / "real");
    WriteBytes(dir.Path() / "real" / kDataFileName, FileBytes(Fixture(1)));
    // The inventory's name in the current directory is just a link; the file, and therefore its
    // backup, live in the folder real.
    std::filesystem::create_symlink("real/" + std::string(kDataFileName), DataFile());
    const std::vector<unsigned char> backup = FileBytes(Fixture(2));
    WriteBytes(dir.Path() / "real" / kBackupFileName, backup);
    std::filesystem::create_symlink("real/" + std::string(kBackupFileName), dir.Path() / "bak.csv");
    // The backup by its direct path, through a link of another name, and by a path that goes up
    // and down again: all three must be seen to lead to one file.
    for (std::string target : {"real/" + std::string(kBackupFileName), std::string("bak.csv"),
                               std::string("./real/../real/Trovian.Bak")}) {
        EXPECT_EQ(Export(target), 1) << target;
        EXPECT_EQ(err.str(), "trovian: will not export over the inventory's backup, Trovian.Bak\n");
        EXPECT_EQ(ReadBytes(dir.Path() / "real" / kBackupFileName), backup) << target;
        // The report obeys the same rule. Its text is added to the error stream, which is read no
        // more before the next Export empties it.
        EXPECT_EQ(ReportCommand({target}, false, out, err), 1) << target;
        EXPECT_EQ(ReadBytes(dir.Path() / "real" / kBackupFileName), backup) << target;
    }
    // A Trovian.Bak that is not beside the inventory is a plain file name.
    EXPECT_EQ(Export(std::string(kBackupFileName)), 0) << err.str();
}

// A sheet has 1,048,576 rows, the header one of them: a damaged file with
// more records than the rest is refused, not written short of its last.
TEST(WorkbookTest, MoreItemsThanASheetHoldsAreRefused) {
    // With the header in the first row 1048575 items fit, so a list as long as the sheet has rows
    // is exactly one too many. Records without any content will do, as only their number matters.
    constexpr std::size_t kSheetRows = 1048576;
    std::string workbook;
    EXPECT_EQ(XlsxWorkbook(std::vector<InventoryRecord>(kSheetRows), workbook),
              "more items than a sheet has rows (1048575)");
    // The result is still empty, so a caller that overlooked the message would not have half a
    // workbook to write.
    EXPECT_EQ(workbook, "");
}

TEST_F(ToolsCommandTest, AWorkbookIsNotWrittenToATerminal) {
    WriteBytes(DataFile(), FileBytes(Fixture(1)));
    // The format is what is refused: the same call with CSV succeeds below, and so does the
    // workbook once the output is not a terminal.
    EXPECT_EQ(Export(std::nullopt, ExportFormat::Xlsx, true), 1);
    EXPECT_EQ(
        err.str(),
        "trovian: will not write a workbook to the terminal; name a FILE.xlsx or redirect the "
        "output\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(Export(std::nullopt, ExportFormat::Csv, true), 0);
    EXPECT_TRUE(out.str().starts_with(kHeader));
    EXPECT_EQ(Export(std::nullopt, ExportFormat::Xlsx, false), 0);
    // A workbook is a zip archive, and these four bytes open one.
    EXPECT_TRUE(out.str().starts_with("PK\x03\x04"));
}

TEST_F(ToolsCommandTest, ExportToStandardOutput) {
    // No inventory has been written yet at this point.
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(out.str(), kHeader) << "no data file is an empty inventory";
    EXPECT_FALSE(std::filesystem::exists(DataFile())) << "and export does not create one";
    WriteBytes(DataFile(), FileBytes({Record({"Cash", "b", "m", "s", "n", "d", 3, "x"})}));
    EXPECT_EQ(Export(), 0);
    EXPECT_EQ(out.str(), kHeader + "Cash,b,m,s,n,d,3.00,x\r\n");
}

TEST_F(ToolsCommandTest, ExportTargetsKeepWhatTheyAre) {
    WriteBytes(DataFile(), FileBytes(Fixture(3)));
    ASSERT_EQ(Export(), 0);
    // The export to standard output serves as the measure for every target below.
    const std::string csv = out.str();
    namespace fs = std::filesystem;
    // Uses lstat so that a link is described itself; stat would report the file it leads to and
    // hide a link that had been replaced.
    auto statusOf = [](const std::string& file) {
        struct stat status {};
        EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
        return status;
    };

    // A private file stays private, its other name keeps up, and a link
    // is followed, not replaced.
    WriteText("private.csv", "old");
    fs::permissions("private.csv", fs::perms::owner_read | fs::perms::owner_write);
    WriteText("linked.csv", "old");
    // Two names for one file. An export that wrote a new file and renamed it into place would
    // leave other-name.csv with the old text, so this target has to be written in place.
    fs::create_hard_link("linked.csv", "other-name.csv");
    WriteText("target.csv", "old");
    fs::create_symlink("target.csv", "symlink.csv");
    // Five characters below the usual limit of 255 for a file name, so a scratch name made by
    // adding an ending like .tmp and something more to it could not be created.
    const std::string longName(250, 'n');
    for (const std::string& file :
         std::vector<std::string>{"private.csv", "linked.csv", "symlink.csv", longName}) {
        ASSERT_EQ(Export(file), 0) << file << ": " << err.str();
        EXPECT_EQ(ReadText(file), csv) << file;
    }
    // The mask drops the bits for the file's type, and 0600 is what was set before: a replacement
    // made with default rights would be readable by others.
    EXPECT_EQ(statusOf("private.csv").st_mode & 0777, 0600u);
    EXPECT_EQ(ReadText("other-name.csv"), csv);
    // A count of two shows that linked.csv is still the same file and not a new one with equal
    // text.
    EXPECT_EQ(statusOf("linked.csv").st_nlink, 2u);
    EXPECT_TRUE(S_ISLNK(statusOf("symlink.csv").st_mode));
    EXPECT_EQ(ReadText("target.csv"), csv);

    // A file of another owner keeps its owner, where this test may give one.
    if (geteuid() == 0) {
        // Changing an owner takes root, so under other users this part is passed over. The numbers
        // need no account behind them.
        WriteText("theirs.csv", "old");
        ASSERT_EQ(::chown("theirs.csv", 1234, 5678), 0);
        ASSERT_EQ(Export("theirs.csv"), 0) << err.str();
        EXPECT_EQ(statusOf("theirs.csv").st_uid, 1234u);
        EXPECT_EQ(statusOf("theirs.csv").st_gid, 5678u);
        EXPECT_EQ(ReadText("theirs.csv"), csv);
    }

    // A pipe gets the bytes as a shell redirect would give them.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Nobody reads while the export writes. That works because three items fit into the pipe's
    // buffer; with a longer export this call would wait for ever.
    ASSERT_EQ(Export("/dev/fd/" + std::to_string(ends[1])), 0) << err.str();
    // With this end open, a read from a pipe that got nothing would block; once it is closed, the
    // same read returns 0 and the comparison fails instead.
    close(ends[1]);
    // One byte more than expected, so that surplus output shows up as a longer string.
    std::string piped(csv.size() + 1, '\0');
    // read gives -1 on an error, which as a size would be enormous; the lower bound of 0 turns it
    // into an empty string.
    piped.resize(
        static_cast<std::size_t>(std::max<ssize_t>(0, read(ends[0], piped.data(), piped.size()))));
    close(ends[0]);
    EXPECT_EQ(piped, csv);

    ASSERT_EQ(mkfifo("named.pipe", 0600), 0);
    std::string fromFifo;
    // Opening a named pipe blocks until the other side is open as well, so reader and export must
    // run at the same time.
    std::thread reader([&] { fromFifo = ReadText("named.pipe"); });
    EXPECT_EQ(Export("named.pipe"), 0) << err.str();
    // The reader reaches its end when the export closes the pipe. Joining first also makes
    // fromFifo complete before this thread looks at it.
    reader.join();
    EXPECT_EQ(fromFifo, csv);
    EXPECT_TRUE(S_ISFIFO(statusOf("named.pipe").st_mode));

    fs::create_directory("adir");
    // The message repeats the name as it was given, with or without the slash.
    for (const std::string& folder : {std::string("adir"), std::string("adir/")}) {
        EXPECT_EQ(Export(folder), 1);
        EXPECT_EQ(err.str(),
                  "trovian: cannot write " + folder + ": it is a folder; name a file in it\n");
    }
    EXPECT_TRUE(fs::is_empty("adir"));
    // Looks over the whole directory at the end, so a scratch file left by any of the exports
    // above is found.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

// Dollars as a spreadsheet shows "$#,##0.00".
std::string ShownAsDollars(CentsSum cents) {
    // Puts a comma every three digits, going left from the point: 1234.50 has its point at 4, gets
    // a comma at 1 and becomes 1,234.50. The loop stops at 0, so 999999.99 becomes 999,999.99 with
    // no comma in front.
    std::string digits = FormatCents(cents);
    for (int at = static_cast<int>(digits.find('.')) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return "$" + digits;
}

TEST_F(ToolsCommandTest, AWorkbookKeepsEveryDigitThroughLibreOffice) {
    // command -v tells by its status whether the program can be found. Without it the test is
    // skipped, not passed.
    if (RunCommand({"/bin/sh", "-c", "command -v soffice"}).status != 0)
        GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
    std::vector<InventoryRecord> records = Fixture(40);
    // Leading zeros in model and serial are lost if a cell becomes a number, and blanks ahead of a
    // text if a reader trims it.
    records.push_back(Record({"Tools", "B\x94sch", "007", "000123456789", "Drill", "031599", 1234.5,
                              "  two blanks ahead"}));
    // Twenty digits are more than a double holds exactly, so this serial survives only as a text
    // cell. The value is the largest allowed and the description needs doubled quotes on its way
    // through CSV.
    records.push_back(Record({"Jewelry", "Cartier", "0", "12345678901234567890", "Ring", "010100",
                              999999.99, "\"quoted\", with comma"}));
    WriteBytes(DataFile(), FileBytes(records));
    ASSERT_EQ(Export("items.xlsx"), 0) << err.str();
    EXPECT_EQ(err.str(), "42 items exported to items.xlsx\n");

    // Each sheet as UTF-8 CSV, cells as shown, by a LibreOffice of this test's own.
    CommandResult converted =
        RunCommand({"soffice", "-env:UserInstallation=file://" + (dir.Path() / "profile").string(),
                    "--headless", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                    "--outdir", (dir.Path() / "sheets").string(), "items.xlsx"});
    ASSERT_EQ(converted.status, 0) << converted.output;
    // The conversion writes one file per sheet, named after the workbook and the sheet.
    const std::string inventory = ReadText(dir.Path() / "sheets" / "items-Inventory.csv");
    // The dates are date cells, shown as the day they are; the import reads them back.
    for (std::string_view kept : {",007,000123456789,", ",0,12345678901234567890,", ",1999-03-15,",
                                  ",2000-01-01,", "\"$999,999.99\""})
        EXPECT_NE(inventory.find(kept), std::string::npos) << kept << " in\n" << inventory;

    // The full circle: record, workbook, spreadsheet, CSV, record. Dates come back from 2010-01-02
    // to 010210 and values from a form like $1,047.29, so the import's reading of both is part of
    // what is compared.
    std::filesystem::remove(DataFile());
    ASSERT_EQ(Import((dir.Path() / "sheets" / "items-Inventory.csv").string()), 0) << err.str();
    EXPECT_EQ(ReadBytes(DataFile()), FileBytes(records)) << "every text byte for byte";

    std::string summary = "Category,Items,Value\n";
    for (const CategoryTotal& total : SummaryTotals(records))
        summary += total.name + "," + std::to_string(total.items) + ",\"" +
                   ShownAsDollars(total.cents) + "\"\n";
    // Quotes are taken out of both texts, since a converter may quote just the cells that need it
    // while the expected text quotes every value. The commas between thousands stay and are still
    // compared.
    std::erase(summary, '"');
    std::string sheet = ReadText(dir.Path() / "sheets" / "items-Summary.csv");
    std::erase(sheet, '"');
    EXPECT_EQ(sheet, summary);
}

// The attributes of each element named tag in a workbook's XML, in order.
std::vector<std::map<std::string, std::string>> Elements(const std::string& xml,
                                                         const std::string& tag) {
    // The word boundary keeps a search for c from finding col or cols. The slash of an element
    // without content lands among the attributes, where it does no harm because only name="value"
    // pairs are picked out. Entities in values are not decoded.
    const std::regex element("<" + tag + "\\b([^>]*)>"), attribute("(\\w+)=\"([^\"]*)\"");
    std::vector<std::map<std::string, std::string>> found;
    for (std::sregex_iterator e(xml.begin(), xml.end(), element), end; e != end; ++e) {
        // A copy with a name, because the inner iterator points into the string it searches: a
        // temporary would be gone after the loop's first clause.
        const std::string attributes = (*e)[1];
        // The reference stays valid while it is used, as nothing more is added to the list before
        // the next round.
        std::map<std::string, std::string>& named = found.emplace_back();
        for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute); a != end; ++a)
            named[(*a)[1]] = (*a)[2];
    }
    return found;
}

TEST_F(ToolsCommandTest, AWorkbookHeadIsBoldFrozenAndFilteredAndItsColumnsFit) {
    // Longer than the cap on a column's width, so the last column shows the cap at work.
    const std::string longDescription(74, 'd');
    WriteBytes(DataFile(),
               FileBytes({Record({"Cash", "b", "007", "000123456789", "n", "031599", 1, "x"}),
                          Record({"Jewelry", "Cartier", "m", "s", "A ring of thirty characters..",
                                  "023000", 999999.99, longDescription})}));
    const std::string book = (dir.Path() / "items.xlsx").string();
    ASSERT_EQ(Export(book), 0) << err.str();
    // unzip -p writes one part of the archive to its output. A failure is noted with EXPECT, as
    // ASSERT cannot be used in a function that returns a value; the assertions on the part's
    // content then stop the test.
    auto part = [&](const std::string& name) {
        CommandResult unzipped = RunCommand({"unzip", "-p", book, name});
        EXPECT_EQ(unzipped.status, 0) << name << ": " << unzipped.output;
        return unzipped.output;
    };
    const std::string sheet = part("xl/worksheets/sheet1.xml"), styles = part("xl/styles.xml");

    auto pane = Elements(sheet, "pane");
    ASSERT_EQ(pane.size(), 1u) << sheet;
    // One row is held in place at the top, the header.
    EXPECT_EQ(pane[0]["ySplit"], "1");
    EXPECT_EQ(pane[0]["state"], "frozen");
    EXPECT_FALSE(pane[0].contains("xSplit")) << "no column is frozen";
    auto filter = Elements(sheet, "autoFilter");
    ASSERT_EQ(filter.size(), 1u) << sheet;
    // Eight columns, A to H, and three rows: the header and two items.
    EXPECT_EQ(filter[0]["ref"], "A1:H3");

    // Each column as wide as its longest text, the header's included, up to a cap.
    const int longest[] = {8, 10, 12, 13, 29, 13, 11, 74};
    auto columns = Elements(sheet, "col");
    // As many columns as widths to compare with; otherwise the loop would read past the end of the
    // array.
    ASSERT_EQ(columns.size(), std::size(longest)) << sheet;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        double width = std::stod(columns[c]["width"]);
        // The last column's 74 characters are cut to 60, so its width must be from 60 to 65. The
        // value's 11 characters are those of $999,999.99 as shown, not the 9 digits and point of
        // the number.
        double fits = std::min(longest[c], 60);
        EXPECT_GE(width, fits) << "column " << c + 1;
        EXPECT_LE(width, fits + 5) << "column " << c + 1;
    }

    // A cell's style: its number format and whether its font is bold.
    const std::string cellStyles = styles.substr(styles.find("<cellXfs"));
    auto formats = Elements(styles, "numFmt");
    std::smatch font;
    std::vector<bool> boldFonts;
    // Each font is pushed, bold or not, because fontId is a position in this list. The text left
    // to search is cut to what follows the match, which ends the loop after the last font.
    for (std::string rest = styles; std::regex_search(rest, font, std::regex("<font>(.*?)</font>"));
         rest = font.suffix())
        boldFonts.push_back(font[1].str().find("<b/>") != std::string::npos);
    std::map<std::string, std::map<std::string, std::string>> cells;
    // Stored under the cell's reference, such as F2, so that single cells can be asked for below.
    for (auto& cell : Elements(sheet, "c"))
        cells[cell["r"]] = cell;
    // Follows the chain a spreadsheet follows: the cell's s picks an xf, whose numFmtId leads to
    // the format's code and whose fontId leads to the font. The calls to at() throw on a missing
    // cell or index, so a broken workbook fails the test instead of being read out of range.
    auto style = [&](const std::string& ref) {
        const std::string& index = cells.at(ref)["s"];  // none is the first
        auto xf = Elements(cellStyles, "xf").at(index.empty() ? 0 : std::stoul(index));
        std::string format;
        for (auto& f : formats)
            if (f["numFmtId"] == xf["numFmtId"]) format = f["formatCode"];
        // The cast makes a real bool of the proxy that vector<bool> hands out, so the pair has the
        // type the expectations compare with.
        return std::pair{format, bool(boldFonts.at(std::stoul(xf["fontId"])))};
    };
    for (std::string column : {"A", "B", "C", "D", "E", "F", "G", "H"})
        EXPECT_TRUE(style(column + "1").second) << column << "1 is bold";
    // The model and serial as text cells, so every digit stays, and a date the
    // calendar has not (30 February) too; a real date a date cell; the value a number.
    for (std::string ref : {"C2", "D2", "F3"}) {
        // The type s means that the cell holds a position in the shared strings, where the text
        // itself is looked for below.
        EXPECT_EQ(cells[ref]["t"], "s") << ref << " is a text";
        EXPECT_EQ(style(ref), std::pair(std::string("@"), false)) << ref;
    }
    EXPECT_FALSE(cells["F2"].contains("t")) << "15 March 1999 is a date, a number of days";
    EXPECT_EQ(style("F2"), std::pair(std::string("yyyy-mm-dd"), false));
    EXPECT_FALSE(cells["G3"].contains("t")) << "the value is a number";
    EXPECT_EQ(style("G3"), std::pair(std::string("$#,##0.00"), false));
    const std::string texts = part("xl/sharedStrings.xml");
    for (std::string_view kept : {"<t>007</t>", "<t>000123456789</t>", "<t>023000</t>"})
        EXPECT_NE(texts.find(kept), std::string::npos) << kept;
    // Both dates of the record have six digits, but 023000 stays a text for want of such a day,
    // and 031599 must have become a number.
    EXPECT_EQ(texts.find("031599"), std::string::npos) << "the date is not a text";
    // 15 March 1999 as the spreadsheet counts days, from 30 December 1899.
    const std::string days = sheet.substr(sheet.find("<c r=\"F2\""));
    // The text runs from cell F2 to the end of the sheet. Finding the number before the first
    // closing c tag proves that it is in this cell and not in a later one.
    EXPECT_TRUE(days.starts_with("<c r=\"F2\"") && days.find("<v>36234</v>") < days.find("</c>"))
        << days.substr(0, 80);

    // The summary's last row adds up the rows above it, with the sum it comes to.
    const std::string summary = part("xl/worksheets/sheet2.xml");
    // Formula and stored result are both compared, since a reader that does not calculate shows
    // the stored one. Two categories fill rows 2 and 3, and 1 and 999999.99 come to 1000000.99.
    EXPECT_NE(summary.find("<f>SUM(B2:B3)</f><v>2</v>"), std::string::npos) << summary;
    EXPECT_NE(summary.find("<f>SUM(C2:C3)</f><v>1000000.99</v>"), std::string::npos) << summary;
}

// The extras' columns follow the record's: the quantity and replacement
// value as numbers, the warranty as a date; the filter covers them too.
TEST_F(ToolsCommandTest, AWorkbookCarriesTheExtras) {
    WriteBytes(DataFile(),
               FileBytes({Record({"Tools", "Bosch", "m", "s", "Drill", "031599", 10, "x"}),
                          Record({"Cash", "b", "m", "s", "Coins", "010100", 1, "y"})}));
    // Extras are set through the program itself, which finds the inventory in the current
    // directory. Record 2 is the coins, and with the header above the items it stands in row 3 of
    // the sheet.
    CommandResult set = RunCommand({TROVIAN_EXECUTABLE, "set", "2", "room=Study", "quantity=3",
                                    "replacement=1,299.50", "warranty=2027-05-31"});
    ASSERT_EQ(set.status, 0) << set.output;
    const std::string book = (dir.Path() / "items.xlsx").string();
    ASSERT_EQ(Export(book), 0) << err.str();
    auto part = [&](const std::string& name) {
        return RunCommand({"unzip", "-p", book, name}).output;
    };
    const std::string sheet = part("xl/worksheets/sheet1.xml");
    const std::string texts = part("xl/sharedStrings.xml");
    for (std::string_view head : {"<t>Room</t>", "<t>Quantity</t>", "<t>Replacement Value</t>",
                                  "<t>Warranty Until</t>", "<t>Study</t>"})
        EXPECT_NE(texts.find(head), std::string::npos) << head;
    std::map<std::string, std::map<std::string, std::string>> cells;
    for (auto& cell : Elements(sheet, "c"))
        cells[cell["r"]] = cell;
    EXPECT_EQ(cells["I3"]["t"], "s") << "the room a text";
    // Asking for a missing cell here would add an empty one that also has no type, so this alone
    // does not prove the cells exist. The values searched for in the sheet below do.
    for (std::string_view number : {"J3", "K3", "L3"})
        EXPECT_FALSE(cells[std::string(number)].contains("t")) << number << " a number";
    EXPECT_FALSE(cells.contains("I2")) << "the drill has no extras";
    // The quantity, the replacement value without its thousands comma or last zero, and 31 May
    // 2027 as days counted from 30 December 1899.
    for (std::string_view value : {"<c r=\"J3\"><v>3</v></c>", ">1299.5</v>", ">46538</v>"})
        EXPECT_NE(sheet.find(value), std::string::npos) << value << "\n" << sheet;
    auto filter = Elements(sheet, "autoFilter");
    ASSERT_EQ(filter.size(), 1u);
    EXPECT_EQ(filter[0]["ref"], "A1:P3");
}

TEST_F(ToolsCommandTest, AFailedExportLeavesNoHalfFile) {
    WriteBytes(DataFile(), FileBytes(Fixture(12)));
    const std::string csv = "items.csv";
    WriteText(csv, "an older export\r\n");
    // Three stages of one export: filling the scratch file, getting it to the disk, and putting it
    // in place of the old one. Until the last has worked, the old file is untouched.
    for (FaultyFileSystem::Call call :
         {FaultyFileSystem::Call::Write, FaultyFileSystem::Call::Flush,
          FaultyFileSystem::Call::Rename}) {
        // A new one for each round, so no failure set earlier is left over.
        FaultyFileSystem files;
        files.Fail(call, ENOSPC);
        EXPECT_EQ(Export(csv), 1);
        EXPECT_EQ(err.str(), "trovian: cannot write items.csv: No space left on device\n");
        EXPECT_EQ(ReadText(csv), "an older export\r\n");
        // The two are the inventory and the older export.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2)
            << "no temporary file left";
    }
}

// The export's every call on its target goes through the file seam, also
// where it writes in place (a file with a second name, a device).
TEST_F(ToolsCommandTest, EveryCallOfTheExportOnItsTargetCanFail) {
    using Call = FaultyFileSystem::Call;
    // A second name is what makes the export write linked.csv in place, so its open and write are
    // calls on the target itself and not on a scratch file.
    WriteBytes(DataFile(), FileBytes(Fixture(2)));
    WriteText("linked.csv", "kept\r\n");
    std::filesystem::create_hard_link("linked.csv", "other-name.csv");
    // What a name holds, asked of the target, fails as told too.
    struct Files : FaultyFileSystem {
        std::string failing;
        // Counts down with each question about the failing name. It is 0 once, at the call that
        // fails; after that it is negative and the calls go through again.
        int nth = 0;
        int StatName(const char* path, struct stat& status, bool followLinks) override {
            // The other names are not counted, so questions about the inventory or its folder do
            // not shift which call fails. errno is set as the system call would set it, because
            // the message is made from it.
            if (path == failing && --nth == 0) {
                errno = EACCES;
                return -1;
            }
            return FaultyFileSystem::StatName(path, status, followLinks);
        }
    };
    struct Case {
        std::string target;
        std::optional<Call> call;  // none: what the name holds
        int nth;                   // of those calls on the target
    } cases[] = {
        {"items.csv", std::nullopt, 1},   // what the name holds
        {"linked.csv", std::nullopt, 2},  // and the file a link leads to
        {"linked.csv", Call::Open, 1},    // written in place
        {"linked.csv", Call::Write, 1},  {"/dev/null", Call::Open, 1},
        {"/dev/null", Call::Write, 1},  // where the descriptor stands
    };
    for (const Case& c : cases) {
        // The trace names the target and the call as a number, with -1 for the cases that fail on
        // the question of what the name holds.
        SCOPED_TRACE(c.target + " " + std::to_string(c.call ? static_cast<int>(*c.call) : -1));
        Files files;
        if (!c.call) {
            files.failing = c.target;
            files.nth = c.nth;
        }
        int seen = 0;
        // Writes have no name: only the target is written.
        files.before = [&](Call call, const char* path) {
            // The conditions go from left to right, and seen grows only for a call of the right
            // kind on the target. An empty optional equals no call, so this hook does nothing in
            // the two cases without one. Fail is set before the call goes ahead, so it hits this
            // very call.
            if (call == c.call && (call == Call::Write || (path && path == c.target)) &&
                ++seen == c.nth)
                files.Fail(call, EACCES);
        };
        EXPECT_EQ(Export(c.target), 1);
        // Whichever call fails, the user is told the name as given and the system's reason, never
        // an inner step.
        EXPECT_EQ(err.str(), "trovian: cannot write " + c.target + ": Permission denied\n");
    }
}

// Input from a pipe is read as it comes, through the seam too.
TEST_F(ToolsCommandTest, APipeIsReadThroughTheFileSeam) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string bytes = "a pipe's bytes";
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Closing the writing end is what gives the reader an end of input; the bytes stay in the
    // pipe.
    close(ends[1]);
    // Names the open descriptor as a file, which is how a command receives a shell's pipe by name.
    const std::string name = "/proc/self/fd/" + std::to_string(ends[0]);
    {
        FaultyFileSystem files;
        // The first read asks at an offset, which a pipe has not; the next
        // reads it as it comes.
        files.Fail(FaultyFileSystem::Call::Read, EIO, 2);
        std::vector<std::uint8_t> read;
        EXPECT_EQ(ReadWholeFile(name, read, kWholeFile), std::errc::io_error);
        // Two reads and no more: after the failure it gives up and does not try again.
        EXPECT_EQ(files.Calls(FaultyFileSystem::Call::Read), 2);
    }
    // The same pipe can be read again in full: the read at an offset took nothing, and the failing
    // one never reached the pipe. With the failure gone, the bytes arrive complete.
    std::vector<std::uint8_t> read;
    EXPECT_EQ(ReadWholeFile(name, read, kWholeFile), std::error_code());
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
    close(ends[0]);
}

TEST_F(ToolsCommandTest, SpreadsheetCsvImportsCleanly) {
    // LF ends, a byte-order mark, quoted line breaks, no end on the last line.
    WriteText("sheet.csv",
              "\xEF\xBB\xBF"
              "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,"
              "Description\n"
              "Furniture,IKEA,,,\"Sofa,\nthree seats\",061522,450,\"Grey,\r\nlinen\"\n"
              "jewelry,,,,Ring,,1200.5,\"\"\"Nana's\"\"\"");
    // Both rows go through the rules at once: jewelry in lower case, empty cells to n/a, 450
    // without decimals, and a break inside quotes to one blank, CR LF included.
    ASSERT_EQ(Import("sheet.csv"), 0) << err.str();
    EXPECT_EQ(err.str(), "2 items imported from sheet.csv; the inventory holds 2 items now\n");
    EXPECT_EQ(
        ReadBytes(DataFile()),
        FileBytes({Record({"Furniture", "IKEA", "n/a", "n/a", "Sofa, three seats", "061522", 450,
                           "Grey, linen"}),
                   Record({"Jewelry", "n/a", "n/a", "n/a", "Ring", "n/a", 1200.5, "\"Nana's\""})}));
}

TEST_F(ToolsCommandTest, WhatSpreadsheetsSaveImportsCleanly) {
    // Files saved by LibreOffice Calc and gnumeric in their default settings
    // (tests/fixtures/README.md says how they were made).
    const std::string fixtures = std::string(TROVIAN_SOURCE_DIR) + "/tests/fixtures/";
    // The two spreadsheets treat the same long serial differently, so it is the one thing that
    // varies. Both have lost digits, but 12345678901234600000 looks like any serial and draws no
    // warning, whereas the form with an exponent does.
    auto items = [](std::string_view serial) {
        return std::vector{
            Record({"Electronics", "Sony", "KDL-40", "123456789", "T\x82l\x82", "031599", 899.99,
                    "Salon - grand \x82"
                    "cran"}),
            Record(
                {"Jewelry", "Cartier", "7", serial, "Bague", "123199", 12000, "\"Nana's\" ring"}),
            Record({"Cash", "n/a", "n/a", "n/a", "Coins", "n/a", 0.01, "Jar"}),
        };
    };
    struct Case {
        std::string file;
        std::vector<InventoryRecord> records;
        // The whole error output in order: the encoding first, then warnings by line, and the
        // result last.
        std::string messages;
    } cases[] = {
        {fixtures + "libreoffice-calc.csv", items("1.23456789012346E+19"),
         "trovian: " + fixtures + "libreoffice-calc.csv is not UTF-8 text; read as Windows-1252\n" +
             fixtures +
             "libreoffice-calc.csv:3: Serial Number: \"1.23456789012346E+019\" looks like a "
             "number a spreadsheet rewrote, its digits lost: check it, and export .xlsx next time "
             "to keep every digit\n3 items imported from " +
             fixtures + "libreoffice-calc.csv; the inventory holds 3 items now\n"},
        {fixtures + "gnumeric-ssconvert.csv", items("12345678901234600000"),
         "3 items imported from " + fixtures +
             "gnumeric-ssconvert.csv; the inventory holds 3 items now\n"},
    };
    for (const Case& c : cases) {
        // Each file must meet an inventory that does not exist, or the second result would say six
        // items.
        std::filesystem::remove(DataFile());
        ASSERT_EQ(Import(c.file), 0) << err.str();
        EXPECT_EQ(err.str(), c.messages);
        EXPECT_EQ(ReadBytes(DataFile()), FileBytes(c.records)) << c.file;
    }
}

TEST_F(ToolsCommandTest, ImportAppendsToTheInventory) {
    std::vector<InventoryRecord> records = Fixture(3);
    WriteBytes(DataFile(), FileBytes(records));
    // Rights for the owner alone, which the file that the import puts in place has to take over.
    std::filesystem::permissions(
        DataFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    WriteText("more.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    ASSERT_EQ(Import("more.csv"), 0) << err.str();
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", 1, "x"}));
    // The new item comes last and the earlier records keep their bytes.
    EXPECT_EQ(ReadBytes(DataFile()), FileBytes(records));
    EXPECT_FALSE(std::filesystem::exists(kTempFileName));
    // ImportCommand runs in this process and takes the lock in the global Inventory, so one left
    // held would still be there for the next command.
    EXPECT_FALSE(Inventory.lock.IsHeld()) << "the lock is let go";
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
              "two decimals: write it as 1234.50\ntrovian: nothing imported\n");
    // The good rows before the fault are not stored either: nothing is written until the whole
    // file has been read without a fault.
    EXPECT_EQ(ReadBytes(DataFile()), before);
    EXPECT_FALSE(std::filesystem::exists(kTempFileName));
}

TEST_F(ToolsCommandTest, ADiskFailureDuringTheImportLeavesTheFileAsItWas) {
    const std::vector<unsigned char> before = FileBytes(Fixture(3));
    WriteText("more.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    struct Case {
        FaultyFileSystem::Call call;
        // Which call of that kind fails, counted over the whole import. The fourth open is the one
        // that creates Temp.Dat, and the first flush and rename belong to steps before the last. A
        // change that adds an open, flush or rename to the import shifts these numbers.
        int nth;
        std::string message;
    } cases[] = {
        {FaultyFileSystem::Call::Open, 4, "cannot create Temp.Dat: No space left on device"},
        {FaultyFileSystem::Call::Write, 1, "cannot write Temp.Dat: No space left on device"},
        {FaultyFileSystem::Call::Flush, 1, "cannot flush Temp.Dat: No space left on device"},
        // The old file is linked as the backup, the folder flushed, then the rename.
        {FaultyFileSystem::Call::Link, 1, "cannot keep Trovian.Bak: No space left on device"},
        {FaultyFileSystem::Call::Rename, 1, "cannot keep Trovian.Bak: No space left on device"},
        {FaultyFileSystem::Call::Flush, 2, "cannot keep Trovian.Bak: No space left on device"},
        {FaultyFileSystem::Call::Rename, 2, "cannot rename Temp.Dat: No space left on device"},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so every failure meets the same three items.
        WriteBytes(DataFile(), before);
        FaultyFileSystem files;
        files.Fail(c.call, ENOSPC, c.nth);
        EXPECT_EQ(Import("more.csv"), 1);
        EXPECT_EQ(err.str(), "trovian: " + c.message + "; nothing imported\n");
        EXPECT_EQ(ReadBytes(DataFile()), before);
        EXPECT_FALSE(std::filesystem::exists(kTempFileName));
        // A backup step may have been done already when a later one fails; it has to be undone as
        // well, or Trovian.Bak would speak of a change that never took place.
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
    // The new file has to be renamed over the one in real. Renamed over the name in the current
    // directory, it would take the place of the link and leave the old inventory behind it.
    EXPECT_TRUE(std::filesystem::is_symlink(DataFile()));
    EXPECT_EQ(ReadBytes("real/Trovian.Dat"), FileBytes(records));
    // The scratch file is made beside the real inventory, since a rename has to stay within one
    // file system; after the import it must be gone from there.
    EXPECT_FALSE(std::filesystem::exists("real/Temp.Dat"));
}

TEST_F(ToolsCommandTest, AFolderThatCannotBeFlushedIsNotCalledNothingImported) {
    WriteBytes(DataFile(), FileBytes(Fixture(1)));
    WriteText("more.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    // The first two flushes come before the new file is renamed into place and would stop the
    // import. The third comes after it, when the inventory has already changed.
    FaultyFileSystem files;
    // After the scratch file's own and the backup's folder.
    files.Fail(FaultyFileSystem::Call::Flush, EIO, 3);
    // The change was made: a failure would have the user import it twice.
    EXPECT_EQ(Import("more.csv"), 0);
    EXPECT_EQ(err.str(),
              "trovian: cannot flush the folder: Input/output error; the items are imported but "
              "may not be on disk yet\n");
    // Two records' worth of bytes: the item really is there, as the message says.
    EXPECT_EQ(ReadBytes(DataFile()).size(), 2u * InventoryRecord::Size);
}

TEST_F(ToolsCommandTest, ImportRefusesWhatItCannotAppendTo) {
    WriteText("more.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    // Another program holds the inventory.
    const std::vector<unsigned char> held = FileBytes(Fixture(1));
    WriteBytes(DataFile(), held);
    // A lock by flock belongs to the open file, not to the process, so this second opening stands
    // for another program even though it is made here.
    int other = open(DataFile().c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Import("more.csv"), 1);
    EXPECT_EQ(err.str(), "trovian: Trovian.Dat is in use by another trovian\n");
    // Closing the descriptor also gives up the lock, and the next attempts get past it.
    close(other);
    EXPECT_EQ(ReadBytes(DataFile()), held);

    // One byte short of two records: 379 instead of 380.
    std::vector<unsigned char> odd = FileBytes(Fixture(2));
    odd.pop_back();
    WriteBytes(DataFile(), odd);
    EXPECT_EQ(Import("more.csv"), 1);
    EXPECT_NE(err.str().find("not a whole number of records"), std::string::npos) << err.str();
    EXPECT_EQ(ReadBytes(DataFile()), odd);

    // The damaged inventory is still in place, yet this message and the next are about the CSV: it
    // is read first, before the inventory is judged.
    EXPECT_EQ(Import("missing.csv"), 1);
    EXPECT_EQ(err.str(), "trovian: cannot read missing.csv: No such file or directory\n");
    EXPECT_EQ(Import("."), 1);
    EXPECT_EQ(err.str(), "trovian: cannot read .: Is a directory\n");
    // Endless input ends, and nothing is imported.
    EXPECT_EQ(Import("/dev/zero"), 1);
    EXPECT_EQ(err.str(),
              "trovian: /dev/zero is larger than 16 MB, far more than 999 items take: import a "
              "CSV of items; nothing imported\n");
    // Still the damaged bytes: none of the refused imports tried to mend the file.
    EXPECT_EQ(ReadBytes(DataFile()), odd);
}

TEST_F(ToolsCommandTest, ImportReadsFromAPipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string csv = kHeader + "Cash,b,m,s,n,d,1,x\r\n";
    ASSERT_EQ(write(ends[1], csv.data(), csv.size()), static_cast<ssize_t>(csv.size()));
    // Must come before the import: while this process holds the writing end open, the import would
    // wait for more input without end.
    close(ends[1]);
    EXPECT_EQ(Import("/dev/fd/" + std::to_string(ends[0])), 0) << err.str();
    close(ends[0]);
    EXPECT_EQ(ReadBytes(DataFile()),
              FileBytes({Record({"Cash", "b", "m", "s", "n", "d", 1, "x"})}));
}

TEST_F(ToolsCommandTest, FaultsAreShownSafelyAndAScreenfulAtMost) {
    // A cell that would retitle the terminal and switch its screen.
    const std::string attack = "\x1b]2;owned\x07\x1b[?1049h";
    // The quotes make it one cell, so it reaches the category check whole and comes back in a
    // message.
    std::string csv = kHeader + "\"" + attack + "\",b,m,s,n,d,1,x\r\n";
    // Over a million nines: the message must show a beginning of it, not all of it.
    csv += "Cash,b,m,s,n,d,\"" + std::string(1 << 20, '9') + "\",x\r\n";
    for (int i = 0; i < 100; ++i)
        csv += "Cars,b,m,s,n,d,1,x\r\n";
    WriteText("bad.csv", csv);
    EXPECT_EQ(Import("bad.csv"), 1);
    std::istringstream lines(err.str());
    std::vector<std::string> shown;
    for (std::string line; std::getline(lines, line);)
        shown.push_back(line);
    // There are 102 faults: one category, one amount and 100 Cars. Twenty are shown, then the line
    // on the other 82 and the closing line, which makes 22.
    ASSERT_EQ(shown.size(), 22u) << err.str().substr(0, 2000);
    EXPECT_TRUE(shown[0].starts_with(
        "bad.csv:2: Category: \"\\x1b]2;owned\\x07\\x1b[?1049h\" is not one of"))
        << shown[0];
    // Cut after 40 characters, with three dots outside the quotes to tell that the cell goes on.
    EXPECT_TRUE(shown[1].starts_with("bad.csv:3: Value: \"" + std::string(40, '9') + "\"... is"))
        << shown[1].substr(0, 200);
    EXPECT_EQ(shown[20], "trovian: and 82 more faults");
    EXPECT_EQ(shown[21], "trovian: nothing imported");
    EXPECT_EQ(err.str().find('\x1b'), std::string::npos);
}

TEST_F(ToolsCommandTest, WarningsTooAreAScreenfulAtMost) {
    std::string csv = kHeader;
    // The exponents run from 10 to 39, each with two digits, so every row draws a warning.
    for (int i = 0; i < 30; ++i)
        csv += "Cash,b,m,1.2E+" + std::to_string(10 + i) + ",n,d,1,x\r\n";
    WriteText("sci.csv", csv);
    ASSERT_EQ(Import("sci.csv"), 0) << err.str();
    std::string messages = err.str();
    // Twenty warnings, the line that counts the other ten, and the result of the import.
    EXPECT_EQ(std::ranges::count(messages, '\n'), 22) << messages;
    EXPECT_TRUE(messages.ends_with(
        "trovian: and 10 more warnings\n30 items imported from sci.csv; the inventory "
        "holds 30 items now\n"))
        << messages;
}

TEST_F(ToolsCommandTest, ImportFillsTheInventoryToItsLimitAndNoFurther) {
    // 998 items leave one place: the first new row would fit and the second would not, and then
    // neither is stored.
    const std::vector<unsigned char> before = FileBytes(Fixture(kMaxItems - 1));
    WriteBytes(DataFile(), before);
    WriteText("two.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\nCash,b,m,s,n,d,2,x\r\n");
    EXPECT_EQ(Import("two.csv"), 1);
    EXPECT_EQ(err.str(),
              "two.csv:3: row: no room: the inventory holds 998 items and takes at most 999: "
              "import fewer rows\n"
              "trovian: nothing imported\n");
    EXPECT_EQ(ReadBytes(DataFile()), before);
    WriteText("one.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    EXPECT_EQ(Import("one.csv"), 0) << err.str();
    // The same row alone is taken and fills the inventory to exactly 999.
    EXPECT_EQ(ReadBytes(DataFile()).size(), 999u * InventoryRecord::Size);
}

TEST_F(ToolsCommandTest, AnUnreadableDataFileIsNotAnEmptyInventory) {
    // Only a regular file is an inventory, and nothing waits on a pipe or
    // reads a device without end.
    struct Case {
        std::string_view what;
        // Puts the thing to be refused at the path of the inventory.
        std::function<void(const std::filesystem::path&)> make;
    } cases[] = {
        {"a folder", [](auto& file) { std::filesystem::create_directory(file); }},
        {"a pipe", [](auto& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a link to /dev/zero",
         [](auto& file) { std::filesystem::create_symlink("/dev/zero", file); }},
        {"a link to /dev/null",
         [](auto& file) { std::filesystem::create_symlink("/dev/null", file); }},
    };
    const std::string refusal = "trovian: cannot read Trovian.Dat: not a regular file\n";
    WriteText("one.csv", kHeader + "Cash,b,m,s,n,d,1,x\r\n");
    for (const Case& c : cases) {
        c.make(DataFile());
        EXPECT_EQ(Export(), 1) << c.what;
        EXPECT_EQ(err.str(), refusal) << c.what;
        EXPECT_EQ(out.str(), "") << c.what;
        // The next command is called directly and not through the fixture, so the old message has
        // to be cleared by hand.
        err.str("");
        EXPECT_EQ(SummaryCommand(out, err), 1) << c.what;
        EXPECT_EQ(err.str(), refusal) << c.what;
        err.str("");
        EXPECT_EQ(CheckCommand(out, err), 1) << c.what;
        EXPECT_EQ(err.str(), refusal) << c.what;
        EXPECT_EQ(out.str(), "") << c.what;
        // The import opens the inventory for writing, as the program does,
        // and a folder is refused as one.
        EXPECT_EQ(Import("one.csv"), 1) << c.what;
        // Either wording will do, as the folder fails when it is opened for writing, before its
        // kind is looked at.
        EXPECT_TRUE(err.str() == refusal ||
                    err.str() == "trovian: cannot read Trovian.Dat: Is a directory\n")
            << c.what << ": " << err.str();
        // Asks about the name itself. Following the link would describe the device and miss a link
        // that had been replaced.
        std::filesystem::file_status left = std::filesystem::symlink_status(DataFile());
        EXPECT_NE(left.type(), std::filesystem::file_type::regular) << c.what << " stays as it was";
        // Takes away the folder, the pipe or the link, never what it leads to, and frees the name
        // for the next case.
        std::filesystem::remove(DataFile());
    }
}

TEST(SummaryTest, TotalsAreExactToTheCent) {
    // Each of these doubles is a hair below its cents, so summing the doubles
    // and cutting at the cent comes out one cent short.
    std::vector<InventoryRecord> records;
    // 0.29 times 100 is 28.999999999999996 as a double, which cut off gives 28 cents. The three
    // must come to 5.79, so each is rounded to its cents before it is added.
    for (double value : {0.29, 1.15, 4.35})
        records.push_back(Record({"Jewelry", "b", "m", "s", "n", "d", value, "x"}));
    records.push_back(Record({"Appliances", "b", "m", "s", "n", "d", 999999.99, "x"}));
    records.push_back(Record({"Appliances", "b", "m", "s", "n", "d", 0.57, "x"}));
    records.push_back(Record({"Tools", "b", "m", "s", "n", "d", 0, "x"}));
    // Categories appear in the order of the list, not of the records, and those without items are
    // left out. Tools is there because it has an item, although its value is 0.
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
    // The value 1e300 still counts as an item, so Cash shows two items but 2.00. Negative values
    // are added as they are: 2.00 and -1.50 give 0.50.
    EXPECT_EQ(SummaryTable(records),
              "Category           Items            Value\n"
              "Cash                   2             2.00\n"
              "Cars                   1            -1.50\n"
              "-----------------------------------------\n"
              "All items              3             0.50\n");
}

TEST(SummaryTest, ManyLargeDamagedValuesDoNotOverflowTheTotal) {
    // Each is the largest value still summed; together they pass 64 bits of cents.
    std::vector<InventoryRecord> records(10000,
                                         Record({"Cash", "b", "m", "s", "n", "d", 1e13, "x"}));
    // 10000 times 1e13 dollars is 1e19 cents, above the 9.2e18 that a signed 64-bit number holds.
    // The sum therefore needs a wider type, and so does the code that prints it.
    std::string table = SummaryTable(records);
    EXPECT_NE(table.find("Cash               10000 100000000000000000.00\n"), std::string::npos)
        << table;
    EXPECT_NE(table.find("All items          10000 100000000000000000.00\n"), std::string::npos)
        << table;
}

// Values no total can hold are named on the error output, not dropped in silence.
TEST(SummaryTest, ValuesLeftOutOfTheTotalsAreTold) {
    TempDir dir;
    // 1e20 is past what is still summed and NaN is no number; both stay in the count of items,
    // which is why the table says 3 with a total of 5.00.
    WriteBytes(kDataFileName,
               FileBytes({Record({"Cash", "b", "m", "s", "n", "d", 5, "x"}),
                          Record({"Cash", "b", "m", "s", "n", "d", 1e20, "x"}),
                          Record({"Cash", "b", "m", "s", "n", "d", std::nan(""), "x"})}));
    std::ostringstream out, err;
    // The status remains 0: the summary was made, and the note on the error output is a warning.
    EXPECT_EQ(SummaryCommand(out, err), 0);
    EXPECT_NE(out.str().find("All items              3             5.00\n"), std::string::npos)
        << out.str();
    EXPECT_EQ(err.str(),
              "trovian: 2 values beyond any amount (not counted in the totals); see trovian "
              "check\n");
    err.str("");
    // Without such values the error output must be silent. Standard output is not emptied here,
    // since only the warning is of interest.
    WriteBytes(kDataFileName, FileBytes({Record({"Cash", "b", "m", "s", "n", "d", 5, "x"})}));
    EXPECT_EQ(SummaryCommand(out, err), 0);
    EXPECT_EQ(err.str(), "");
}

TEST(CheckTest, VerdictsWithRecordNumbers) {
    // An empty file holds no record that could be wrong, so it is a sound inventory.
    EXPECT_TRUE(CheckDataFile({}).empty());
    // The largest sound inventory there is: 999 items, the last with the highest value, so both
    // limits are shown to be allowed.
    std::vector<InventoryRecord> sound = Fixture(kMaxItems);
    sound.back().SetValue(999999.99);
    EXPECT_TRUE(CheckDataFile(FileBytes(sound)).empty());

    std::vector<InventoryRecord> records = Fixture(6);
    // Positions here count from 0 and the messages from 1, so this is record 2.
    records[1].SetText(ItemField::Category, "Delete");
    records[2].SetText(ItemField::Category, "Cars");
    records[3].SetValue(-5);
    records[4].SetValue(12.345);
    records[5].SetText(ItemField::BrandName, "ab\x07");
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", std::nan(""), "x"}));
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", 1e7, "x\x1B"}));
    // The blank ahead matters here: the import trims a category, but the check judges what is
    // stored.
    records.push_back(Record({" Cash", "b", "m", "s", "n", "d", 1, "x"}));
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", INFINITY, "x"}));
    // Compared with 0, this value is not less; just its sign bit shows that it is negative, and
    // the check reports it as -0.00.
    records.push_back(Record({"Cash", "b", "m", "s", "n", "d", -0.0, "x"}));
    std::vector<unsigned char> bytes = FileBytes(records);
    // 11 records of 190 bytes are 2090, and five more make the 2095 that is reported. The whole
    // records before the odd bytes are still checked.
    bytes.insert(bytes.end(), 5, ' ');
    // The fault of the whole file comes first, then the records in order, and within a record the
    // value before the description, as record 8 shows. Record 2 is told for its marker alone, not
    // for an unknown category as well.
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
    // One record over the limit gives one fault for the file; the records themselves are in order.
    std::vector<InventoryRecord> many(1000, Record({"Cash", "b", "m", "s", "n", "d", 1, "x"}));
    EXPECT_EQ(
        CheckDataFile(FileBytes(many)),
        std::vector<std::string>{"Trovian.Dat: 1000 records, more than the 999 the program keeps"});
}

TEST_F(ToolsCommandTest, CheckChangesNothingAndSaysSoundOrNot) {
    // No file at all is no sound inventory.
    EXPECT_EQ(CheckCommand(out, err), 1);
    EXPECT_EQ(out.str(), "");
    // Names the folder, as the likely cause is that the command was started in another one.
    EXPECT_EQ(err.str(), "trovian: no inventory in " + std::filesystem::current_path().string() +
                             " (no Trovian.Dat)\n");
    EXPECT_FALSE(std::filesystem::exists(DataFile()));
    std::vector<InventoryRecord> records = Fixture(2);
    records[1].SetText(ItemField::Category, "Delete");
    const std::vector<unsigned char> bytes = FileBytes(records);
    WriteBytes(DataFile(), bytes);
    // The error output is not read again, so clearing the other stream is enough.
    out.str("");
    EXPECT_EQ(CheckCommand(out, err), 1);
    EXPECT_EQ(out.str(),
              "Trovian.Dat: record 2: carries the deletion marker\nTrovian.Dat: 1 fault found\n");
    EXPECT_EQ(ReadBytes(DataFile()), bytes);
}

TEST(ToolsProgramTest, TheExecutableDispatchesAndKeepsItsStatuses) {
    TempDir dir;
    // The path of the built program, so this goes through its main function and exit statuses,
    // which the tests above bypass.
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
    // RunCommand's output holds the error output too, as the line about items.csv below shows, so
    // this equality also proves that nothing is said beside the data.
    EXPECT_EQ(exported.output, kHeader + "Cash,b,m,s,n,d,2.50,x\r\n");
    CommandResult toFile = RunCommand({program, "export", "items.csv"});
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.output, "1 item exported to items.csv\n");
    EXPECT_EQ(ReadText("items.csv"), exported.output);
    // The format: asked for, else the name's ending, else CSV.
    struct Format {
        std::vector<std::string> arguments;
        // Empty when the export goes to standard output; the bytes are then taken from the
        // command's output.
        std::string file;
        bool workbook;
    } formats[] = {
        {{"--format", "xlsx"}, "", true},
        {{"--format", "csv"}, "", false},
        {{"sheet.XLSX"}, "sheet.XLSX", true},
        {{"--format", "csv", "plain.xlsx"}, "plain.xlsx", false},
        {{"--format", "xlsx", "book"}, "book", true},
    };
    for (const Format& f : formats) {
        std::vector<std::string> argv{program, "export"};
        argv.insert(argv.end(), f.arguments.begin(), f.arguments.end());
        CommandResult result = RunCommand(argv);
        EXPECT_EQ(result.status, 0) << result.output;
        std::string written = f.file.empty() ? result.output : ReadText(f.file);
        // An ending in capitals counts like one in small letters, and a format that was asked for
        // goes before the name, so plain.xlsx holds CSV.
        EXPECT_EQ(written.starts_with("PK\x03\x04"), f.workbook) << argv.back();
        if (!f.workbook) {
            EXPECT_TRUE(written.starts_with(kHeader)) << argv.back();
        }
    }
    // One case for each way to call wrongly: a lacking argument, an unknown format, a format left
    // out, and arguments too many.
    for (std::vector<std::string> bad : {std::vector<std::string>{program, "import"},
                                         {program, "export", "--format", "pdf"},
                                         {program, "export", "--format"},
                                         {program, "export", "a", "b"},
                                         {program, "summary", "x"},
                                         {program, "check", "x"}}) {
        CommandResult usage = RunCommand(bad);
        // Status 2 is for a wrong call and 1 for a command that failed, so a script can tell them
        // apart.
        EXPECT_EQ(usage.status, 2) << bad[1];
        EXPECT_NE(usage.output.find("Usage: trovian " + bad[1]), std::string::npos) << usage.output;
    }
    // A change that was made never reads as a failure: its result line is
    // not on standard output.
    WriteText("one.csv", kHeader + "Jewelry,b,m,s2,n,d,1,x\r\n");
    // Every write to /dev/full fails as on a full disk. The program's path is passed as $0, so the
    // shell does not split it at blanks, and exec makes the status the program's own.
    CommandResult imported =
        RunCommand({"/bin/sh", "-c", "exec \"$0\" import one.csv >/dev/full", program});
    EXPECT_EQ(imported.status, 0) << imported.output;
    EXPECT_EQ(imported.output, "1 item imported from one.csv; the inventory holds 2 items now\n");
    EXPECT_EQ(ReadBytes(dir.Path() / kDataFileName).size(), 2u * InventoryRecord::Size);
    CommandResult full = RunCommand({"/bin/sh", "-c", "exec \"$0\" export >/dev/full", program});
    // Here standard output was to carry the data, so the same full device is a real failure.
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.output.find("cannot write to standard output"), std::string::npos)
        << full.output;
}

// A write-protected file the user names is refused, as the shell's >
// refuses it, though the folder would take a new file in its place: run as
// another user, since root may write any file.
TEST(WriteProtectedOutputTest, IsRefusedAsTheShellRefusesIt) {
    // Both the change of user and the change of owner below need root.
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv (util-linux)";
    constexpr uid_t kUser = 65534;
    TempDir dir;
    // mkdtemp makes a directory that its owner alone may enter; without this the other user could
    // not get to the folder inside it.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    const std::filesystem::path home = dir.Path() / "home";
    std::filesystem::create_directory(home);
    // The folder belongs to that user, so creating or replacing a file in it would succeed. What
    // refuses the export is the target's own protection.
    ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
    WriteBytes(home / "Trovian.Dat", FileBytes(Fixture(2)));
    const std::vector<unsigned char> kept = {'k', 'e', 'e', 'p'};
    for (const char* name : {"claim.pdf", "list.csv", "list.xlsx"}) {
        WriteBytes(home / name, kept);
        ASSERT_EQ(::chown((home / name).c_str(), kUser, kUser), 0);
        // Read-only for everyone, the owner included. The owner could lift that, and the program
        // must not do so on its own.
        ASSERT_EQ(::chmod((home / name).c_str(), 0444), 0);
    }
    const struct {
        std::vector<std::string> arguments;
        const char* file;
    } outputs[] = {{{"report", "claim.pdf"}, "claim.pdf"},
                   {{"export", "list.csv"}, "list.csv"},
                   {{"export", "list.xlsx"}, "list.xlsx"}};
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.file);
        // The groups are dropped along with the user, so that no right of root's groups is left to
        // the program.
        std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                         "--clear-groups", TROVIAN_EXECUTABLE};
        argv.insert(argv.end(), output.arguments.begin(), output.arguments.end());
        CommandResult result = RunCommand(argv, home);
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find("Permission denied"), std::string::npos) << result.output;
        // An output that was opened for writing before the refusal would be empty by now.
        EXPECT_EQ(ReadBytes(home / output.file), kept);
    }
}

// A sparse file of 8 GB by the data file's or the backup's name: every
// command that reads it refuses it unread, naming its size, instead of
// running out of memory.
TEST(HugeFileTest, IsRefusedUnreadWithItsSize) {
    TempDir dir;
    // 2^33, the 8589934592 that the message has to name.
    constexpr std::uintmax_t kEightGigabytes = std::uintmax_t{8} << 30;
    const std::vector<unsigned char> small = FileBytes(Fixture(2));
    const struct {
        const char* huge;
        std::vector<std::string> command;
    } cases[] = {
        {"Trovian.Dat", {"check"}},
        {"Trovian.Dat", {"summary"}},
        {"Trovian.Dat", {"export", "x.csv"}},
        {"Trovian.Dat", {"report", "x.pdf"}},
        {"Trovian.Dat", {"undo"}},
        {"Trovian.Bak", {"check"}},
        {"Trovian.Bak", {"undo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.huge) + ", " + c.command[0]);
        // Both files are made small again each time, so the one enlarged below is the only reason
        // for a refusal.
        WriteBytes("Trovian.Dat", small);
        WriteBytes("Trovian.Bak", small);
        // Enlarging a file adds a hole at its end, which takes no room on a disk whose file system
        // knows sparse files.
        std::filesystem::resize_file(c.huge, kEightGigabytes);
        std::vector<std::string> argv = {TROVIAN_EXECUTABLE};
        argv.insert(argv.end(), c.command.begin(), c.command.end());
        CommandResult result = RunCommand(argv, dir.Path());
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find(std::string(c.huge) + " is 8589934592 bytes, larger than the "
                                                           "largest inventory a command reads"),
                  std::string::npos)
            << result.output;
        // The file was not cut or replaced by the command that refused it.
        EXPECT_EQ(std::filesystem::file_size(c.huge), kEightGigabytes);
    }
}

// A spreadsheet's CSV of 16 MB that is all empty rows: the import takes
// a small multiple of its input in memory, not one row's worth of fields
// per line. Measured as the real program's peak resident size, with the
// sanitizer keeping no freed memory aside.
TEST(ImportMemoryTest, EmptyRowsTakeLittleMemory) {
    TempDir dir;
    const std::string header =
        "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,"
        "Description\r\n";
    const std::string emptyRow = ",,,,,,,\r\n";
    // The import refuses files above 16 MB, so the input stays just below. At 9 bytes an empty
    // row, that makes about 1.86 million rows.
    constexpr std::size_t kInput = 16 << 20;
    std::string csv = header;
    // The 64 bytes kept free are room for the 20 bytes of the last row.
    while (csv.size() + emptyRow.size() < kInput - 64)
        csv += emptyRow;
    // One real item at the very end: it arrives only if the import has gone through all the empty
    // rows before it.
    csv += "Cash,b,m,s,n,d,1,x\r\n";
    std::ofstream("empty.csv", std::ios::binary) << csv;
    // The child's peak starts at what it shares with this process when it
    // forks, and an exec keeps it: that much is not the import's.
    rusage own{};
    // Taken before the fork, as close as possible to what the child will start with.
    ASSERT_EQ(getrusage(RUSAGE_SELF, &own), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Set in the child after the fork, so the environment of this process and its other tests
        // is unchanged.
        setenv("ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0", 1);
        // The deadline outlives the exec: a run that never ends is ended.
        alarm(120);
        execl(TROVIAN_EXECUTABLE, TROVIAN_EXECUTABLE, "import", "empty.csv", nullptr);
        // Reached only if the exec failed. _exit ends the child at once, without the exit handlers
        // and unwritten buffers it copied from this process.
        _exit(127);
    }
    int status = 0;
    // The peak may be at most eight times the input, 128 MB, above this process's own. Eight
    // strings kept for each row would be far beyond: at 32 bytes a string, 1.86 million rows take
    // about 477 MB.
    rusage usage{};
    // wait4 gives the usage of this one child, where getrusage for children would mix in earlier
    // ones.
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    // A run ended by the alarm's signal stops the test here; its exit status would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Exactly one record: the empty rows were read but stored nothing.
    EXPECT_EQ(ReadBytes("Trovian.Dat").size(), InventoryRecord::Size);
    // ru_maxrss is in kilobytes.
    EXPECT_LT(usage.ru_maxrss * 1024, own.ru_maxrss * 1024 + static_cast<long>(8 * kInput))
        << usage.ru_maxrss << " kB, " << own.ru_maxrss << " kB of them this process's, for "
        << csv.size() << " bytes";
}

}  // namespace
}  // namespace trovian::testing
