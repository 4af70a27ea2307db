// The inventory from the shell: list, find and show, the import that does
// not double, -C DIR and the folder without an inventory, through the real
// executable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "data/inventory_record.h"
#include "e2e/tmux_session.h"
#include "exchange/import_duplicates.h"
#include "support/temp_dir.h"

// POSIX leaves this declaration to the program that uses it.
extern char** environ;

namespace trovian::testing {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = TROVIAN_EXECUTABLE;
// The column order is the order of the parameters of Item below, and the line ends in CR LF as the
// CSV rows do.
const std::string kHeader =
    "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,Description\r\n";

struct Ran {
    int status = -1;
    std::string out, err;
};

// The child wrote through a copy of this descriptor and shares its file position, which now stands
// at the end. Reading from explicit offsets starts at 0 without moving it. The descriptor is
// closed here, so a caller can read it once.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (ssize_t got; (got = pread(fd, buffer, sizeof buffer, at)) > 0; at += got)
        text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

int Scratch() {
    // mkstemp writes the chosen name into the array, so it cannot be a string constant. The name
    // is removed at once and the file lives on through its descriptor, which leaves nothing to
    // clean up.
    char name[] = "/tmp/trovian-run-XXXXXX";
    int fd = mkstemp(name);
    unlink(name);
    return fd;
}

// The program with arguments in directory, standard output and error apart;
// COLUMNS only where given, so the table's width is what the test says.
Ran Trovian(const std::vector<std::string>& arguments, const fs::path& directory = ".",
            const std::vector<std::string>& environment = {}) {
    // These strings own the text that envp points to, so they must outlive the call to execve.
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with("COLUMNS=")) env.emplace_back(*entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp, argv{const_cast<char*>(kProgram.c_str())};
    // Pointers are taken after the last insertion, because a growing vector moves its strings and
    // would leave earlier pointers dangling.
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Files and not pipes take the output, so the child can write any amount while the parent just
    // waits for it to end. A full pipe would block both.
    int out = Scratch(), err = Scratch();
    pid_t pid = fork();
    // The child has no terminal on its standard streams, so the table cannot take its width from
    // the one the tests run in.
    if (pid == 0) {
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // The directory changes in the child alone, and the parent stays where it is. A relative
        // program path would be looked up from the new directory. _exit leaves at once, without
        // running the test program's exit handlers or flushing its buffers a second time.
        if (chdir(directory.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Ran run;
    // A signal gives 128 plus its number, as in a shell: an abort, signal 6, becomes 134. A crash
    // therefore cannot pass for the statuses 0, 1 and 2 expected below.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}

InventoryRecord Item(std::string_view category, std::string_view brand, std::string_view model,
                     std::string_view serial, std::string_view name, std::string_view date,
                     double value, std::string_view description) {
    InventoryRecord record;
    record.SetText(ItemField::Category, category);
    record.SetText(ItemField::BrandName, brand);
    record.SetText(ItemField::ModelNumber, model);
    record.SetText(ItemField::SerialNumber, serial);
    record.SetText(ItemField::ItemName, name);
    // Dates are stored as month, day and two digits of the year: "031599" is 15 Mar 1999. "n/a"
    // stands for no date.
    record.SetText(ItemField::PurchaseDate, date);
    record.SetValue(value);
    record.SetText(ItemField::Description, description);
    return record;
}

// Five items whose every field orders them differently; two share a
// category and two a model, to show that equal keys keep the file's order.
std::vector<InventoryRecord> Fixture() {
    // The tests name items by their place here, counted from 1, and their totals come from these
    // values: 499.99 + 2500 + 12.5 + 0 + 45 = 3057.49. A change to an item or to the order changes
    // the expected lists throughout. In the last text of item 4 the escape ends at R, which is no
    // hex digit.
    return {
        Item("Electronics", "Sony", "KV-27", "SN-4471", "Television", "031599", 499.99,
             "Living room"),
        Item("Jewelry", "Tiffany & Co.", "n/a", "n/a", "Ring", "120569", 2500, "gold"),
        Item("Cash", "n/a", "n/a", "n/a", "Coins", "010168", 12.5, "n/a"),
        Item("Tools", "Bosch", "GSB", "123", "Drill", "n/a", 0, "\x8ERGER"),  // CP437 A umlaut
        Item("Electronics", "sony", "X1", "SN-0001", "Radio", "070704", 45, "kitchen"),
    };
}

// A data file is its records one after another, with nothing before or between them, so the result
// can be written as the file or compared with it.
std::vector<unsigned char> Bytes(const std::vector<InventoryRecord>& records) {
    std::vector<unsigned char> bytes;
    for (const InventoryRecord& record : records)
        bytes.insert(bytes.end(), record.AllBytes().begin(), record.AllBytes().end());
    return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A final line end does not add an empty line. A CR before it stays in the text, which matters
    // for CSV output.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The item numbers of a list, from its TSV.
std::vector<int> Numbers(const std::string& tsv) {
    std::vector<int> numbers;
    std::vector<std::string> lines = Lines(tsv);
    for (std::size_t i = 1; i < lines.size(); ++i)
        numbers.push_back(std::stoi(lines[i]));
    return numbers;
}

int Characters(const std::string& utf8) {
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so leaving them
    // out counts characters. The ellipsis takes three bytes but counts as one.
    return static_cast<int>(std::ranges::count_if(
        utf8, [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

std::string NoInventory(const fs::path& dir) {
    return "trovian: no inventory in " + dir.string() + " (no Trovian.Dat)\n";
}

class InventoryCommandsTest : public ::testing::Test {
  protected:
    // The body runs after dir has been made, though dir is declared last. Each test therefore
    // starts with a fresh inventory in the current directory.
    InventoryCommandsTest() { WriteBytes(Data(), Bytes(Fixture())); }
    fs::path Data() const { return dir.Path() / "Trovian.Dat"; }
    TempDir dir;
};

TEST_F(InventoryCommandsTest, TheTableNumbersEveryItemAndTotalsThem) {
    // 200 columns are more than the table needs, so no cell is cut.
    Ran run = Trovian({"list"}, ".", {"COLUMNS=200"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "#  Category     Brand          Model  Serial   Name        Date             Value\n"
              "1  Electronics  Sony           KV-27  SN-4471  Television  15 Mar 1999    $499.99\n"
              "2  Jewelry      Tiffany & Co.  n/a    n/a      Ring        5 Dec 1969   $2,500.00\n"
              "3  Cash         n/a            n/a    n/a      Coins       1 Jan 2068      $12.50\n"
              "4  Tools        Bosch          GSB    123      Drill       n/a              $0.00\n"
              "5  Electronics  sony           X1     SN-0001  Radio       7 Jul 2004      $45.00\n"
              "5 items, total $3,057.49\n");
}

TEST_F(InventoryCommandsTest, TheTableIsCutToTheWidthNeverWrapped) {
    // Uncut, the table is 81 characters wide: columns of 1, 11, 13, 5, 7, 10, 11 and 9, with seven
    // gaps of 2. A width of 81 therefore shows everything, and 80 costs the widest column one
    // character.
    struct Case {
        std::vector<std::string> environment;
        int width;
        std::string_view brand;  // of item 2, as the table shows it
    } cases[] = {
        {{"COLUMNS=81"}, 81, "Tiffany & Co."},
        {{"COLUMNS=80"}, 80, "Tiffany & C…"},
        {{}, 80, "Tiffany & C…"},  // not a terminal: 80
        {{"COLUMNS=x"}, 80, "Tiffany & C…"},
        {{"COLUMNS=60"}, 60, "Tiff…"},
        {{"COLUMNS=30"}, 30, ""},  // narrower than the numbers, the date and the value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Ran run = Trovian({"list"}, ".", c.environment);
        EXPECT_EQ(run.status, 0);
        std::vector<std::string> lines = Lines(run.out);
        // Seven lines are the heading, five items and the total. A wrapped row would add to them.
        ASSERT_EQ(lines.size(), 7u) << run.out;
        for (const std::string& line : lines)
            EXPECT_LE(Characters(line), c.width) << line;
        if (!c.brand.empty()) {
            // The gap of two spaces after the brand fixes where the cell ends, so the text must be
            // cut at exactly this place.
            EXPECT_NE(lines[2].find(std::string(c.brand) + "  "), std::string::npos) << lines[2];
        } else {
            EXPECT_TRUE(lines[2].ends_with("…")) << lines[2];
        }
    }
}

// In a real terminal the table takes the terminal's width.
TEST_F(InventoryCommandsTest, TheTableTakesTheTerminalsWidth) {
    // A script is started in place of the program, because the program must not measure the
    // terminal before the resize. It waits for the file "go" in its own directory, and COLUMNS is
    // unset so that it cannot override the terminal.
    const fs::path wrapper = dir.Path() / "list.sh";
    // The list starts once the terminal has its new size.
    std::ofstream(wrapper) << "#!/bin/sh\nunset COLUMNS\nwhile [ ! -e go ]; do sleep 0.05; done\n"
                           << "exec " << kProgram << " list\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    TmuxSession tmux(dir.Path(), wrapper.string());
    tmux.Resize(60, 25);
    // Creating this file lets the waiting script go on, so it must come after the resize.
    std::ofstream(dir.Path() / "go");
    ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
    std::vector<std::string> lines = Lines(tmux.Screen());
    ASSERT_GE(lines.size(), 7u) << tmux.Screen();
    // The row fills the 60 columns: 1 for the number, five columns of 5, 11 for the date, 9 for
    // the value and seven gaps of 2.
    EXPECT_EQ(lines[2], "2  Jewe…  Tiff…  n/a    n/a    Ring   5 Dec 1969   $2,500.00");
    EXPECT_EQ(lines[6], "5 items, total $3,057.49");
}

TEST_F(InventoryCommandsTest, SortedByEveryFieldBothWays) {
    struct Case {
        std::vector<std::string> arguments;
        // The reverse order is listed by itself because it is not always the forward one read
        // backwards. By category, items 1 and 5 are equal, so 3, 1, 5, 2, 4 turns into 4, 2, 1, 5,
        // 3 with 1 still before 5.
        std::vector<int> forward, reverse;
    } cases[] = {
        {{}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
        {{"--sort", "number"}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
        // Equal keys keep the file's order both ways.
        {{"--sort", "category"}, {3, 1, 5, 2, 4}, {4, 2, 1, 5, 3}},
        // Capitals before small letters, as the browse sort orders them.
        {{"--sort", "brand"}, {4, 1, 2, 3, 5}, {5, 3, 2, 1, 4}},
        {{"--sort", "model"}, {4, 1, 5, 2, 3}, {2, 3, 5, 1, 4}},
        {{"--sort", "serial"}, {4, 5, 1, 2, 3}, {2, 3, 1, 5, 4}},
        {{"--sort", "name"}, {3, 4, 5, 2, 1}, {1, 2, 5, 4, 3}},
        // By the real date: 69 is 1969, 68 is 2068; no date first.
        {{"--sort", "date"}, {4, 2, 1, 5, 3}, {3, 5, 1, 2, 4}},
        {{"--sort=value"}, {4, 3, 5, 1, 2}, {2, 1, 5, 3, 4}},
        {{"--sort", "Description"}, {1, 2, 5, 3, 4}, {4, 3, 5, 2, 1}},
    };
    for (const Case& c : cases) {
        // TSV gives the item numbers without any cutting, so the order is tested apart from the
        // table's layout.
        std::vector<std::string> arguments{"list", "--format", "tsv"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Ran run = Trovian(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Numbers(run.out), c.forward) << arguments.back();
        arguments.push_back("--reverse");
        EXPECT_EQ(Numbers(Trovian(arguments).out), c.reverse) << arguments.back();
    }
}

TEST_F(InventoryCommandsTest, CategoriesAndTextsChooseTheItems) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        // Several categories widen the choice, while a text narrows it: "electronics" alone has
        // items 1 and 5, and "ROOM" leaves item 1 for its "Living room". Finding nothing is status
        // 1 for find but 0 for list.
        std::vector<int> numbers;
    } cases[] = {
        {{"list", "--category", "Jewelry", "--category", "CASH"}, 0, {2, 3}},
        {{"list", "--category", "electronics", "--find", "ROOM"}, 0, {1}},
        {{"list", "--find", "zzz"}, 0, {}},
        {{"find", "sn-4471"}, 0, {1}},  // the serial number, in any case
        {{"find", "SONY"}, 0, {1, 5}},
        {{"find", "\xC3\xA4rger"}, 0, {4}},  // a umlaut finds its capital
        {{"find", "arger"}, 1, {}},          // but not a plain a
        {{"find", "Dec 1969"}, 0, {2}},      // the date as the table shows it
        {{"find", "0707"}, 0, {5}},          // and as stored
        {{"find", "2500.00"}, 0, {2}},       // the value
        {{"find", "sony", "--category", "cash"}, 1, {}},
        {{"find", "zzz"}, 1, {}},
        {{"find", "\xE2\x82\xAC"}, 1, {}},  // a euro sign: no item can hold it
        {{"find", "--", "--reverse"}, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--format", "tsv"});
        // After "--" words are no longer read as options, so the format added above would count as
        // more text to find. This case goes back to its own arguments and looks for the text
        // "--reverse".
        if (arguments[0] == "find" && arguments[1] == "--") arguments = c.arguments;
        Ran run = Trovian(arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.back() << run.err;
        if (c.status == 0) {
            EXPECT_EQ(Numbers(run.out), c.numbers) << c.arguments.back();
        } else {
            EXPECT_EQ(run.out, "") << c.arguments.back();
            // When find has no match, standard output stays empty and the reason goes to standard
            // error, so a program reading the list gets no stray text.
            EXPECT_TRUE(run.err.starts_with("trovian: no item")) << run.err;
        }
    }
    EXPECT_EQ(Trovian({"list", "--find", "zzz"}).out, "0 of 5 items, total $0.00\n");
}

TEST_F(InventoryCommandsTest, TheFormatsForOtherPrograms) {
    // CSV as export writes it, of the items listed.
    Ran exported = Trovian({"export"});
    // With no filter the list must be the export to the byte, so the two cannot drift apart.
    EXPECT_EQ(Trovian({"list", "--format", "csv"}).out, exported.out);
    EXPECT_EQ(Trovian({"list", "--format", "csv", "--category", "cash"}).out,
              kHeader + "Cash,n/a,n/a,n/a,Coins,010168,12.50,n/a\r\n");

    Ran tsv = Trovian({"list", "--format=tsv", "--sort", "value", "--reverse"});
    std::vector<std::string> lines = Lines(tsv.out);
    // The heading and five items make six lines: unlike the table, this format has no total.
    ASSERT_EQ(lines.size(), 6u) << tsv.out;
    EXPECT_EQ(lines[0], "number\tcategory\tbrand\tmodel\tserial\tname\tdate\tvalue\tdescription");
    // Date and value appear in plain form, 120569 and 2500.00, where the table shows 5 Dec 1969
    // and $2,500.00.
    EXPECT_EQ(lines[1], "2\tJewelry\tTiffany & Co.\tn/a\tn/a\tRing\t120569\t2500.00\tgold");

    Ran json = Trovian({"list", "--format", "json"});
    EXPECT_EQ(json.status, 0);
    nlohmann::json list = nlohmann::json::parse(json.out);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 5u);
    // The JSON library compares numbers by value, so 2500 here equals 2500.0 in the output.
    EXPECT_EQ(list[1], nlohmann::json::parse(R"({"number": 2, "category": "Jewelry",
        "brand": "Tiffany & Co.", "model": "n/a", "serial": "n/a", "name": "Ring",
        "date": "120569", "value": 2500, "description": "gold"})"));
    EXPECT_TRUE(list[0]["value"].is_number());
    EXPECT_DOUBLE_EQ(list[0]["value"].get<double>(), 499.99);
    // The stored CP437 byte 8E is one character and comes out as the two UTF-8 bytes C3 84.
    EXPECT_EQ(list[3]["description"], "\xC3\x84RGER");
    EXPECT_EQ(Trovian({"list", "--format", "json", "--find", "zzz"}).out, "[]\n");
}

TEST_F(InventoryCommandsTest, ControlBytesNeverReachTheTerminal) {
    std::vector<InventoryRecord> records = Fixture();
    // Printed raw, this sequence would clear a terminal's screen. The output must hold the escape
    // byte as the four visible characters \x1b.
    records[0].SetText(ItemField::BrandName, "Evil\x1b[2J");
    records[0].SetText(ItemField::Description, "bell\x07\x7f");
    WriteBytes(Data(), Bytes(records));
    Ran table = Trovian({"list"}, ".", {"COLUMNS=200"});
    EXPECT_NE(table.out.find("Evil\\x1b[2J"), std::string::npos) << table.out;
    Ran shown = Trovian({"show", "1"});
    EXPECT_NE(shown.out.find("Description:   bell\\x07\\x7f\n"), std::string::npos) << shown.out;
    for (std::string format : {"table", "csv", "json", "tsv"}) {
        std::string out = Trovian({"list", "--format", format}).out + shown.out;
        EXPECT_TRUE(std::ranges::none_of(out, [](char ch) {
            // Without the cast, the bytes of a UTF-8 character could be negative and would count
            // as control codes. Tab, CR and LF are let through because the formats use them.
            auto code = static_cast<unsigned char>(ch);
            return (code < ' ' && ch != '\n' && ch != '\r' && ch != '\t') || code == 0x7f;
        })) << format;
    }
}

// A value only a damaged file holds is shown as stored, never summed.
TEST_F(InventoryCommandsTest, AValueBeyondAnyAmountIsNotCounted) {
    std::vector<InventoryRecord> records = Fixture();
    // Item 2 has no number as its value and item 3 one far too large. The rest add up to 499.99 +
    // 0 + 45 = 544.99, which is the total expected below.
    records[1].SetValue(std::numeric_limits<double>::quiet_NaN());
    records[2].SetValue(1e20);
    WriteBytes(Data(), Bytes(records));
    std::vector<std::string> lines = Lines(Trovian({"list"}, ".", {"COLUMNS=200"}).out);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(lines[2].ends_with("  not counted: nan")) << lines[2];
    EXPECT_TRUE(lines[3].ends_with("  not counted: 1e+20")) << lines[3];
    EXPECT_EQ(lines[6], "5 items, total $544.99 (2 values not counted)");
    nlohmann::json list = nlohmann::json::parse(Trovian({"list", "--format", "json"}).out);
    // JSON has no way to write NaN, so that value becomes null, while 1e20 is a valid number and
    // stays one.
    EXPECT_TRUE(list[1]["value"].is_null());
    EXPECT_EQ(list[2]["value"], 1e20);
}

TEST_F(InventoryCommandsTest, ShowPrintsOneItemWhole) {
    Ran run = Trovian({"show", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Item 2 of 5\n"
              "Category:      Jewelry\n"
              "Brand name:    Tiffany & Co.\n"
              "Model number:  n/a\n"
              "Serial number: n/a\n"
              "Item name:     Ring\n"
              "Purchase date: 5 Dec 1969\n"
              "Value:         $2,500.00\n"
              "Description:   gold\n");
    // Status 1 means a number the inventory does not have, however large or small, and 2 means
    // text that is not accepted as a number. "+2" and "2x" belong to the second kind although they
    // contain a 2.
    struct Case {
        std::string argument;
        int status;
    } cases[] = {{"5", 0}, {"0", 1},  {"6", 1}, {"-1", 1}, {"99999999999999999999", 1},
                 {"x", 2}, {"2x", 2}, {"", 2},  {"+2", 2}};
    for (const Case& c : cases) {
        Ran shown = Trovian({"show", c.argument});
        EXPECT_EQ(shown.status, c.status) << c.argument << shown.err;
        if (c.status == 1) {
            // The message repeats the argument as typed, so even the twenty-digit number comes
            // back unchanged.
            EXPECT_EQ(shown.err,
                      "trovian: show: no item " + c.argument + ": the inventory holds 5 items\n");
        }
        if (c.status != 0) {
            EXPECT_EQ(shown.out, "") << c.argument;
        }
    }
}

// Wrong usage is status 2, which keeps it apart from the 1 of a command that ran and found
// nothing. The -C case shows that the option belongs before the command's name.
TEST_F(InventoryCommandsTest, BadUsageSaysWhatAndShowsTheUsage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string_view what;
    } cases[] = {
        {{"list", "--sort", "colour"}, "no field \"colour\" to sort by: use one of number,"},
        {{"list", "--sort"}, "--sort needs a value"},
        {{"list", "--format", "xml"}, "no format \"xml\""},
        {{"list", "--category", "Boats"}, "\"Boats\" is not one of the fourteen categories"},
        {{"list", "--colour"}, "unknown option \"--colour\""},
        {{"list", "extra"}, "unexpected argument \"extra\""},
        {{"find"}, "give the TEXT to find"},
        {{"find", "a", "b"}, "unexpected argument \"b\""},
        {{"find", "a", "--find", "b"}, "unknown option \"--find\""},
        {{"show"}, "give one item number"},
        {{"show", "1", "2"}, "give one item number"},
        {{"list", "-C", "."}, "unknown option \"-C\""},
    };
    for (const Case& c : cases) {
        Ran run = Trovian(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments.back();
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.what), std::string::npos) << run.err;
        // The usage shown must be that of the command given, so its name is part of the text
        // looked for.
        EXPECT_NE(run.err.find("Usage: trovian " + c.arguments[0]), std::string::npos) << run.err;
    }
}

// The export edited and imported back: refused as copies, then replaced.
TEST_F(InventoryCommandsTest, AnImportThatWouldDoubleTheInventoryIsRefused) {
    const std::vector<unsigned char> before = ReadBytes(Data());
    ASSERT_EQ(Trovian({"export", "items.csv"}).status, 0);
    // The same change is made twice, to the records here and to the CSV text below, so the file's
    // effect can be compared byte for byte with what is expected.
    std::vector<InventoryRecord> edited = Fixture();
    edited[0].SetValue(450);
    {
        std::string csv = Trovian({"export"}).out;
        csv.replace(csv.find("499.99"), 6, "450.00");
        std::ofstream("items.csv", std::ios::binary) << csv;
    }
    Ran refused = Trovian({"import", "items.csv"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "trovian: items.csv:3: the same as item 2 (Jewelry, Tiffany & Co., Ring, 2500.00)\n"
              "trovian: items.csv:4: the same as item 3 (Cash, n/a, Coins, 12.50)\n"
              "trovian: items.csv:5: the same as item 4 (Tools, Bosch, Drill, 0.00)\n"
              "trovian: items.csv:6: the same as item 5 (Electronics, sony, Radio, 45.00)\n"
              "trovian: 4 rows are items the inventory holds already; nothing imported. Use "
              "import --replace to replace the inventory with the file, or import --duplicates "
              "to add them anyway\n");
    // The edited row is not added either: the import takes the whole file or leaves the inventory
    // alone.
    EXPECT_EQ(ReadBytes(Data()), before);

    Ran replaced = Trovian({"import", "--replace", "items.csv"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(replaced.err,
              "5 items replaced by 5 items from items.csv (trovian undo takes it back)\n");
    EXPECT_EQ(ReadBytes(Data()), Bytes(edited));
    // The undo brings back the exact bytes and so also sets the starting point for the next
    // import.
    EXPECT_EQ(Trovian({"undo"}).status, 0);
    EXPECT_EQ(ReadBytes(Data()), before);

    // Added anyway: the one that only looks alike is named.
    Ran doubled = Trovian({"import", "--duplicates", "items.csv"});
    EXPECT_EQ(doubled.status, 0) << doubled.err;
    EXPECT_EQ(doubled.err,
              "trovian: items.csv:2: has the serial number of item 1 (Electronics, Sony, "
              "Television, 499.99) but differs in Value: added as an item of its own\n"
              "5 items imported from items.csv; the inventory holds 10 items now\n");
    // Added rows go after the items already held, in the file's order, and the edited item does
    // not overwrite the one it resembles.
    std::vector<InventoryRecord> both = Fixture();
    both.insert(both.end(), edited.begin(), edited.end());
    EXPECT_EQ(ReadBytes(Data()), Bytes(both));

    // Past a few copies the rest is counted.
    ASSERT_EQ(Trovian({"export", "all.csv"}).status, 0);
    Ran many = Trovian({"import", "all.csv"});
    EXPECT_EQ(many.status, 1);
    EXPECT_NE(many.err.find("all.csv:6: the same as item 5 "), std::string::npos) << many.err;
    EXPECT_EQ(many.err.find("all.csv:7:"), std::string::npos) << many.err;
    EXPECT_NE(many.err.find("trovian: and 5 more rows\ntrovian: 10 rows are items"),
              std::string::npos)
        << many.err;
}

TEST_F(InventoryCommandsTest, AReplacementNeedsItemsAndOneWayOfImporting) {
    const std::vector<unsigned char> before = ReadBytes(Data());
    std::ofstream("empty.csv", std::ios::binary) << kHeader;
    // The file is valid but has just a heading. Taking it would empty the inventory, so a
    // replacement refuses what it cannot replace with.
    Ran empty = Trovian({"import", "--replace", "empty.csv"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "trovian: empty.csv has no items; the inventory is not replaced\n");
    // The date is left empty, and the row is still accepted by the plain import further down.
    std::ofstream("one.csv", std::ios::binary) << kHeader << "Cash,a,b,c,d,,1,e\r\n";
    EXPECT_EQ(Trovian({"import", "--replace", "--duplicates", "one.csv"}).status, 2);
    EXPECT_EQ(Trovian({"import", "--replace"}).status, 2);
    EXPECT_EQ(ReadBytes(Data()), before);
    // A fault in a replacement replaces nothing.
    std::ofstream("bad.csv", std::ios::binary) << kHeader << "Boats,a,b,c,d,,1,e\r\n";
    // "Boats" is no category, so the row fails. The unchanged bytes show that the old items are
    // not removed before the whole file has been read.
    EXPECT_EQ(Trovian({"import", "--replace", "bad.csv"}).status, 1);
    EXPECT_EQ(ReadBytes(Data()), before);
    Ran plain = Trovian({"import", "one.csv"});
    EXPECT_EQ(plain.err, "1 item imported from one.csv; the inventory holds 6 items now\n");
    // A full inventory has room for its replacement.
    WriteBytes(Data(), Bytes(std::vector<InventoryRecord>(999, Fixture()[0])));
    ASSERT_EQ(Trovian({"export", "full.csv"}).status, 0);
    Ran full = Trovian({"import", "--replace", "full.csv"});
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.err,
              "999 items replaced by 999 items from full.csv (trovian undo takes it back)\n");
}

TEST(ImportComparisonTest, CopiesAndLookalikes) {
    const InventoryRecord serial = Item("Cash", "a", "m", "S1", "n", "010190", 1, "d");
    const InventoryRecord plain = Item("Tools", "X", "M", "n/a", "Saw", "n/a", 2, "d");
    // The record is passed by value, so the original keeps its text, and calls can be nested to
    // change two fields.
    auto with = [](InventoryRecord record, ItemField field, std::string_view text) {
        record.SetText(field, text);
        return record;
    };
    InventoryRecord dearer = serial;
    dearer.SetValue(5);
    struct Case {
        InventoryRecord row;
        // Items are counted from 1 here, so 1 is the record named serial and 2 the one named
        // plain.
        int copyOf;         // 0: no copy
        std::string alike;  // the lookalike warning, if any
    } cases[] = {
        {serial, 1, ""},
        {plain, 2, ""},
        {dearer, 0, "f:7: has the serial number of item 1 (Cash, a, n, 1.00) but differs in Value"},
        {with(plain, ItemField::Description, "e"), 0,
         "f:7: has the category, brand, model and name of item 2 (Tools, X, Saw, 2.00) but "
         "differs in Description"},
        // No serial number is nothing alike.
        {with(plain, ItemField::BrandName, "Y"), 0, ""},
        {with(with(serial, ItemField::Category, "Tools"), ItemField::ItemName, "Saw"), 0,
         "f:7: has the serial number of item 1 (Cash, a, n, 1.00) but differs in Category, "
         "Item Name"},
    };
    for (const Case& c : cases) {
        // The row is compared with both held items. The 7 is its line in the file and "f" the
        // file's name, and they appear in the messages as "f:7". A copy agrees in every field. A
        // lookalike shares the serial number or, with none, the category, brand, model and name.
        ImportComparison comparison = CompareWithHeld({serial, plain}, {c.row}, {7}, "f");
        if (c.copyOf) {
            ASSERT_EQ(comparison.copies.size(), 1u);
            EXPECT_EQ(comparison.copies[0].item, c.copyOf);
            EXPECT_EQ(comparison.copies[0].line, 7);
        } else {
            EXPECT_TRUE(comparison.copies.empty());
        }
        if (c.alike.empty()) {
            EXPECT_TRUE(comparison.lookalikes.empty()) << comparison.lookalikes[0];
        } else {
            ASSERT_EQ(comparison.lookalikes.size(), 1u) << c.alike;
            // The expected texts in the table leave out this ending, which is the same for every
            // warning.
            EXPECT_EQ(comparison.lookalikes[0], c.alike + ": added as an item of its own");
        }
    }
}

TEST_F(InventoryCommandsTest, EveryCommandWorksOnTheFolderNamed) {
    TempDir elsewhere;  // the current directory now, with no inventory
    const fs::path inventory = dir.Path();
    // The file lies in the inventory's folder, and the import below names it without a path. File
    // names are thus taken from the folder given with -C and not from where the program was
    // started.
    std::ofstream(inventory / "more.csv", std::ios::binary) << kHeader << "Cash,a,b,c,d,,1,e\r\n";
    // The commands run one after another on the same folder, so their order matters: the import
    // makes six items, and the undo after it goes from 6 back to 5.
    struct Case {
        std::vector<std::string> arguments;
        std::string_view shows;  // on standard output, or error for a change
    } cases[] = {
        {{"list"}, "5 items, total $3,057.49"},
        {{"find", "ring"}, "Tiffany"},
        {{"show", "1"}, "Item 1 of 5"},
        {{"summary"}, "All items              5"},
        {{"check"}, "Trovian.Dat: 5 items, sound"},
        {{"export"}, "Television"},
        {{"import", "more.csv"}, "the inventory holds 6 items now"},
        {{"undo"}, "6 items before the undo, 5 items after"},
        {{"report", "report.pdf"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"-C", inventory.string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Ran run = Trovian(arguments, elsewhere.Path());
        EXPECT_EQ(run.status, 0) << c.arguments[0] << run.err;
        // Both outputs are searched together, because lists go to standard output while the
        // messages of import and undo go to standard error.
        EXPECT_NE((run.out + run.err).find(c.shows), std::string::npos)
            << c.arguments[0] << run.out << run.err;
    }
    // The report's own case expects no particular text, so this file is the proof that it worked
    // in the right folder.
    EXPECT_TRUE(fs::exists(inventory / "report.pdf"));
    EXPECT_TRUE(fs::is_empty(elsewhere.Path())) << "nothing made where it was started";
    // Joined, and one folder from the one before, as make -C and git -C.
    fs::create_directory(elsewhere.Path() / "house");
    // The program is started in "/", where there is no "house", so the second folder can be found
    // just by way of the first.
    fs::copy_file(Data(), elsewhere.Path() / "house" / "Trovian.Dat");
    EXPECT_NE(
        Trovian({"-C" + elsewhere.Path().string(), "-C", "house", "list"}, "/").out.find("5 items"),
        std::string::npos);
}

TEST_F(InventoryCommandsTest, AFolderThatIsNoFolderIsRefused) {
    std::ofstream("file.txt") << "x";
    // The message names the folder as it was typed and, being compared whole, has no usage text
    // after it. A -C with nothing after it is a mistake in usage, and there the usage follows.
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"-C", "missing", "list"}, "trovian: -C missing: No such file or directory\n"},
        {{"-C", "file.txt", "list"}, "trovian: -C file.txt: not a folder\n"},
        {{"-C", "file.txt/x", "summary"}, "trovian: -C file.txt/x: Not a directory\n"},
        {{"-C", "", "check"}, "trovian: -C : No such file or directory\n"},
        {{"-Cmissing"}, "trovian: -C missing: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        Ran run = Trovian(c.arguments);
        EXPECT_EQ(run.status, 2) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    Ran alone = Trovian({"-C"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_TRUE(alone.err.starts_with("trovian: -C needs a folder\n\nUsage: trovian")) << alone.err;
}

// A missing inventory is reported on standard error in the same words by every command here. Those
// that can give an empty result still do so with status 0, while check, find and show fail with 1.
TEST(NoInventoryTest, TheCommandsSaySoInsteadOfCallingItEmpty) {
    TempDir dir;
    struct Case {
        std::string command;
        int status;
        std::string out;
    } cases[] = {
        {"summary", 0,
         "Category           Items            Value\n"
         "-----------------------------------------\n"
         "All items              0             0.00\n"},
        {"list", 0, "0 items, total $0.00\n"},
        {"check", 1, ""},
        {"export", 0, kHeader},
        {"find", 1, ""},
        {"show", 1, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{c.command};
        // These two need an argument. Without one they would end with status 2 for wrong usage
        // before looking for an inventory.
        if (c.command == "find" || c.command == "show") arguments.push_back("1");
        Ran run = Trovian(arguments);
        EXPECT_EQ(run.status, c.status) << c.command;
        EXPECT_EQ(run.out, c.out) << c.command;
        EXPECT_EQ(run.err, NoInventory(dir.Path())) << c.command;
    }
    Ran report = Trovian({"report"});
    EXPECT_EQ(report.status, 0);
    EXPECT_TRUE(report.out.starts_with("%PDF-")) << "an empty report";
    EXPECT_EQ(report.err, NoInventory(dir.Path()));
    // Reading must not create Trovian.Dat, or the next command would find an inventory with
    // nothing in it.
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "no data file made";
}

// The program itself, started with -C from another folder, shows that
// folder's inventory.
TEST_F(InventoryCommandsTest, TheProgramOpensTheFolderNamed) {
    TempDir elsewhere;
    const fs::path wrapper = elsewhere.Path() / "elsewhere.sh";
    // The wrapper lets the session start a program with arguments from a folder that has no
    // inventory, so what is displayed must come from the folder given with -C.
    std::ofstream(wrapper) << "#!/bin/sh\nexec " << kProgram << " -C " << dir.Path().string()
                           << "\n";
    fs::permissions(wrapper, fs::perms::owner_all);
    TmuxSession tmux(elsewhere.Path(), wrapper.string());
    // A failed ASSERT in a helper leaves just the helper, so the macro is needed to end this test
    // as well. Ordered by value, item 4 comes first with 0.00, which is why the display must show
    // Bosch.
    ASSERT_NO_FATAL_FAILURE(OpenItemDisplay(tmux, "Value"));
    ASSERT_TRUE(tmux.WaitFor("Displaying 1 of 5")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("Brand Name: Bosch"), std::string::npos) << tmux.Screen();
}

}  // namespace
}  // namespace trovian::testing
