// The PDF report: its layout as data (pages, rows, breaks, wrapping), then
// the real executable's PDF read back with poppler's tools.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "commands/tool_commands.h"
#include "data/data_file.h"
#include "data/inventory_backup.h"
#include "data/item_fields.h"
#include "data/money_format.h"
#include "e2e/tmux_session.h"
#include "exchange/csv.h"
#include "platform/cp437.h"
#include "report/report_command.h"
#include "report/report_layout.h"
#include "report/report_pdf.h"
#include "support/invariants.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

const ReportPaper kA4{"a4", 595.276, 841.89};
constexpr std::size_t kItemValueCell = 5;
constexpr double kLeastMargin = 15 * 72 / 25.4;

std::tm Made() {
    std::tm made{};
    made.tm_year = 2026 - 1900;
    made.tm_mon = 11;
    made.tm_mday = 25;
    made.tm_hour = 9;
    made.tm_min = 30;
    return made;
}

// n items over the first `categories` names of the list, named so that
// the report's order (category, then name) differs from the file's.
std::vector<InventoryRecord> Items(int n, int categories) {
    std::vector<InventoryRecord> items;
    for (int i = 0; i < n; ++i) {
        InventoryRecord item = MakeItem(CategoryList[static_cast<std::size_t>(i % categories)],
                                        "Brand" + std::to_string(i), 10.0 + i);
        item.SetText(ItemField::ItemName, "Item " + std::to_string(1000 - i));
        items.push_back(item);
    }
    return items;
}

// The records as the report lists them: by category in the list's order,
// by item name within one.
std::vector<InventoryRecord> InReportOrder(std::vector<InventoryRecord> records) {
    auto key = [](const InventoryRecord& item) {
        std::string name = item.Text(ItemField::Category);
        name.erase(name.find_last_not_of(' ') + 1);
        return std::pair(std::ranges::find(CategoryList, name) - CategoryList.begin(),
                         item.Text(ItemField::ItemName));
    };
    std::ranges::stable_sort(records, {}, key);
    return records;
}

std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string CellText(const ReportCell& cell) {
    std::string text;
    for (const std::string& line : cell.lines)
        text += line;
    return text;
}

std::vector<const ReportRow*> RowsOf(const ReportLayout& layout, ReportRowKind kind) {
    std::vector<const ReportRow*> rows;
    for (const ReportPage& page : layout.pages) {
        for (const ReportRow& row : page.rows) {
            if (row.kind == kind) rows.push_back(&row);
        }
    }
    return rows;
}

// What every report holds to: a header and "Page N of M" on every page;
// rows in the body, one below the other; every line inside its cell and
// every cell inside the margins; a header row atop each page of items;
// and a page ends only where its next row would not have fitted.
void ExpectSoundPages(const ReportLayout& layout, TextMeasure& fonts) {
    const std::size_t count = layout.pages.size();
    // A category that goes on over a page break is named again, "(continued)",
    // under the next page's header row, and only then; a category's heading
    // never stands alone at a page's foot, but has its first item under it.
    std::string open;  // the category whose subtotal is still to come
    for (std::size_t p = 0; p < count; ++p) {
        SCOPED_TRACE("categories on page " + std::to_string(p + 1));
        const std::vector<ReportRow>& rows = layout.pages[p].rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const ReportRow& row = rows[r];
            if (row.kind == ReportRowKind::Subtotal) open.clear();
            if (row.kind != ReportRowKind::CategoryHeading) continue;
            const std::string text = CellText(row.cells[0]);
            if (text.ends_with(" (continued)")) {
                EXPECT_EQ(r, 2u) << text;
                EXPECT_EQ(text, open + " (continued)");
                continue;
            }
            EXPECT_EQ(open, "") << text << " named afresh before its subtotal";
            open = text;
            ASSERT_LT(r + 1, rows.size());
            EXPECT_EQ(rows[r + 1].kind, ReportRowKind::Item) << text << " stands alone";
        }
        if (p + 1 < count && !open.empty()) {
            const std::vector<ReportRow>& next = layout.pages[p + 1].rows;
            ASSERT_GT(next.size(), 2u);
            EXPECT_EQ(next[2].kind, ReportRowKind::CategoryHeading) << open << " goes on unnamed";
        }
    }
    for (std::size_t p = 0; p < count; ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const std::vector<ReportRow>& rows = layout.pages[p].rows;
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows.front().kind, ReportRowKind::PageHeader);
        ASSERT_EQ(rows.back().kind, ReportRowKind::PageFooter);
        EXPECT_EQ(CellText(rows.back().cells.back()),
                  "Page " + std::to_string(p + 1) + " of " + std::to_string(count));
        if (p > 0) {
            EXPECT_EQ(rows[1].kind, ReportRowKind::ItemsHeader);
        }
        double bottom = layout.bodyTop;
        for (std::size_t r = 1; r + 1 < rows.size(); ++r) {
            EXPECT_GE(rows[r].top, bottom - 1e-9);
            bottom = rows[r].top + rows[r].height;
        }
        EXPECT_LE(bottom, layout.bodyBottom + 1e-9);
        for (const ReportRow& row : rows) {
            for (const ReportCell& cell : row.cells) {
                EXPECT_GE(cell.x, kLeastMargin);
                EXPECT_LE(cell.x + cell.width, layout.paper.width - kLeastMargin);
                EXPECT_GE(row.top + cell.top, kLeastMargin);
                EXPECT_LE(row.top + row.height, layout.paper.height - kLeastMargin);
                for (const std::string& line : cell.lines) {
                    EXPECT_LE(fonts.Width(line, cell.style), cell.width + 1e-6) << line;
                    EXPECT_TRUE(IsUtf8(line)) << line;
                }
            }
        }
        // The first row the next page took over (past its header row and a
        // repeated category heading) did not fit under this page's last.
        if (p >= 1 && p + 1 < count) {
            const std::vector<ReportRow>& next = layout.pages[p + 1].rows;
            std::size_t first = 2;
            while (next[first].kind == ReportRowKind::CategoryHeading &&
                   CellText(next[first].cells[0]).ends_with("(continued)"))
                ++first;
            double needed = next[first].height;
            if (next[first].kind == ReportRowKind::CategoryHeading)
                needed += next[first + 1].height;  // a heading goes with its first item
            EXPECT_GT(bottom + needed, layout.bodyBottom);
        }
    }
}

TEST(ReportLayoutTest, PagesRowsAndBreaks) {
    std::vector<InventoryRecord> longest(1);
    longest[0].SetText(ItemField::Category, "Jewelry");
    longest[0].SetText(ItemField::BrandName, std::string(25, 'W'));
    longest[0].SetText(ItemField::ModelNumber, std::string(10, 'W'));
    longest[0].SetText(ItemField::SerialNumber, std::string(20, 'M'));
    longest[0].SetText(ItemField::ItemName, "Wide words " + std::string(19, 'W'));
    longest[0].SetText(ItemField::PurchaseDate, "123199");
    longest[0].SetValue(999999.99);
    longest[0].SetText(ItemField::Description, std::string(74, 'W'));
    longest.push_back(MakeItem("Jewelry", "Other", 39250.85));
    longest[1].SetText(ItemField::PurchaseDate,
                       "0315\x82"
                       "9");  // a high byte in a damaged date

    struct Case {
        std::string_view what;
        std::vector<InventoryRecord> records;
        std::size_t pages;  // 0: as many as the rows need
        std::size_t categories;
        std::string_view firstPageLine;
    };
    const Case cases[] = {
        {"empty", {}, 1, 0, "The inventory holds no items."},
        {"one item", Items(1, 1), 2, 1, "1 item, total value $10.00"},
        {"twelve in one category", Items(12, 1), 2, 1, "12 items, total value $186.00"},
        {"all fourteen categories", Items(14, 14), 0, 14, "14 items, total value $231.00"},
        {"999 items", Items(999, 14), 0, 14, "999 items, total value $508,491.00"},
        {"the longest texts, a total past a million", longest, 2, 1,
         "2 items, total value $1,039,250.84"},
    };
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportLayout layout = LayOutReport(c.records, Made(), kA4, *fonts);
        if (c.pages != 0) {
            EXPECT_EQ(layout.pages.size(), c.pages);
        }
        ExpectSoundPages(layout, *fonts);
        std::vector<std::string> firstPage;
        for (const ReportRow& row : layout.pages[0].rows)
            firstPage.push_back(CellText(row.cells[0]));
        EXPECT_NE(std::ranges::find(firstPage, c.firstPageLine), firstPage.end());
        EXPECT_EQ(RowsOf(layout, ReportRowKind::CategoryShare).size(), c.categories);
        EXPECT_EQ(RowsOf(layout, ReportRowKind::Bar).size(), c.categories);
        EXPECT_EQ(RowsOf(layout, ReportRowKind::Subtotal).size(), c.categories);
        EXPECT_EQ(RowsOf(layout, ReportRowKind::GrandTotal).size(), c.records.empty() ? 0u : 1u);

        // Every item once, by category in the list's order, then by name;
        // no text lost to the wrapping.
        std::vector<InventoryRecord> expected = InReportOrder(c.records);
        std::vector<const ReportRow*> itemRows = RowsOf(layout, ReportRowKind::Item);
        ASSERT_EQ(itemRows.size(), expected.size());
        auto squeezed = [](std::string text) {
            std::erase(text, ' ');
            return text;
        };
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::vector<ReportCell>& cells = itemRows[i]->cells;
            EXPECT_EQ(squeezed(CellText(cells[0])),
                      squeezed(expected[i].Text(ItemField::ItemName)));
            EXPECT_EQ(squeezed(CellText(cells[1])),
                      squeezed(expected[i].Text(ItemField::BrandName)));
            EXPECT_EQ(squeezed(CellText(cells.back())),
                      squeezed(expected[i].Text(ItemField::Description)));
        }
    }
}

// On paper too small for the report (which the command refuses) the
// layout still ends, each page taking a row besides those that open it.
TEST(ReportLayoutTest, PaperTooSmallStillEnds) {
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    for (const ReportPaper& paper :
         {ReportPaper{"a7", 209.764, 297.638}, ReportPaper{"a10", 73.7008, 104.882}}) {
        SCOPED_TRACE(paper.name);
        ReportLayout layout = LayOutReport(Items(12, 2), Made(), paper, *fonts);
        EXPECT_EQ(RowsOf(layout, ReportRowKind::Item).size(), 12u);
        for (std::size_t p = 0; p < layout.pages.size(); ++p) {
            EXPECT_TRUE(std::ranges::any_of(
                layout.pages[p].rows,
                [](const ReportRow& row) {
                    switch (row.kind) {
                        case ReportRowKind::PageHeader:
                        case ReportRowKind::PageFooter:
                        case ReportRowKind::ItemsHeader:
                            return false;
                        case ReportRowKind::CategoryHeading:
                            return !CellText(row.cells[0]).ends_with("(continued)");
                        default:
                            return true;
                    }
                }))
                << "page " << p + 1;
        }
    }
}

TEST(ReportLayoutTest, AmountsAndDates) {
    const std::pair<CentsSum, std::string_view> amounts[] = {
        {0, "$0.00"},
        {5, "$0.05"},
        {99999, "$999.99"},
        {100000, "$1,000.00"},
        {-150, "-$1.50"},
        {103925084, "$1,039,250.84"},
        {99999999999999, "$999,999,999,999.99"},
        {CentsSum{std::numeric_limits<std::int64_t>::max()} * 100 + 5,
         "$9,223,372,036,854,775,807.05"},
    };
    for (const auto& [cents, text] : amounts)
        EXPECT_EQ(FormatCents(cents, CentsText::Dollars), text) << text;
    const std::pair<std::string_view, std::string_view> dates[] = {
        {"031599", "15 Mar 1999"},
        {"010302", "3 Jan 2002"},
        {"123169", "31 Dec 1969"},
        {"010168", "1 Jan 2068"},
        {"n/a   ", "n/a"},
        {"133199", "133199"},
        {"0315 9", "0315 9"},
        {"000199", "000199"},
        // A day the calendar has, leap years counted; else as stored.
        {"022992", "29 Feb 1992"},
        {"022993", "022993"},
        {"023190", "023190"},
        {"043199", "043199"},
        {"022900", "29 Feb 2000"},
        {"01-199", "01-199"},
    };
    for (const auto& [stored, shown] : dates)
        EXPECT_EQ(PurchaseDateInFull(stored), shown) << stored;
}

// A damaged file's value past any amount, or not a number, is shown as
// stored, and every total says it leaves it out.
TEST(ReportLayoutTest, ADamagedValueIsShownAndLeftOutOfTheTotals) {
    std::vector<InventoryRecord> records = {
        MakeItem("Tools", "Good", 10), MakeItem("Tools", "Huge", 0), MakeItem("Jewelry", "Nan", 0)};
    records[1].SetValue(1e20);
    records[2].SetValue(std::nan(""));
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    ReportLayout layout = LayOutReport(records, Made(), kA4, *fonts);
    ExpectSoundPages(layout, *fonts);

    std::vector<std::string> values;
    for (const ReportRow* row : RowsOf(layout, ReportRowKind::Item))
        values.push_back(CellText(row->cells[kItemValueCell]));
    EXPECT_EQ(values,
              (std::vector<std::string>{"not counted: nan", "$10.00", "not counted: 1e+20"}));
    auto totals = [&](ReportRowKind kind) {
        std::vector<std::string> texts;
        for (const ReportRow* row : RowsOf(layout, kind))
            texts.push_back(CellText(row->cells[0]) + " " + CellText(row->cells[1]));
        return texts;
    };
    EXPECT_EQ(totals(ReportRowKind::Subtotal),
              (std::vector<std::string>{"Subtotal, Jewelry: 1 item, 1 not counted $0.00",
                                        "Subtotal, Tools: 2 items, 1 not counted $10.00"}));
    EXPECT_EQ(totals(ReportRowKind::GrandTotal),
              (std::vector<std::string>{"Grand total: 3 items, 2 not counted $10.00"}));
    std::vector<std::string> firstPage;
    for (const ReportRow& row : layout.pages[0].rows)
        firstPage.push_back(CellText(row.cells[0]));
    EXPECT_NE(std::ranges::find(firstPage, "3 items, 2 not counted, total value $10.00"),
              firstPage.end());
}

// The command in this process: where the PDF may go and where not.
TEST(ReportCommandTest, RefusesATerminalTheDataFileAndBadUsage) {
    TempDir dir;
    WriteBytes(dir.Path() / kDataFileName, BytesOf(Items(3, 2)));
    const std::vector<unsigned char> records = ReadBytes(dir.Path() / kDataFileName);
    std::filesystem::create_symlink(kDataFileName, dir.Path() / "link.pdf");
    std::filesystem::create_hard_link(dir.Path() / kDataFileName, dir.Path() / "hard.pdf");
    WriteBytes(dir.Path() / kBackupFileName, BytesOf(Items(1, 1)));
    const std::vector<unsigned char> backup = ReadBytes(dir.Path() / kBackupFileName);
    struct Case {
        std::vector<std::string> arguments;
        bool terminal;
        int status;
    };
    for (const Case& c :
         {Case{{}, true, 1}, Case{{"Trovian.Dat"}, false, 1},
          Case{{(dir.Path() / "Trovian.Dat").string()}, false, 1}, Case{{"link.pdf"}, false, 1},
          Case{{"hard.pdf"}, false, 1}, Case{{"Trovian.Bak"}, false, 1},
          Case{{"--paper", "a5"}, false, 1}, Case{{"--paper", "nosuch"}, false, 2},
          Case{{"--paper"}, false, 2}, Case{{"--paper="}, false, 2},
          Case{{"a.pdf", "b.pdf"}, false, 2}, Case{{"--color"}, false, 2},
          Case{{"--paper", "a4", "--paper=letter"}, false, 2}}) {
        SCOPED_TRACE(c.arguments.empty() ? "on a terminal" : c.arguments[0]);
        std::ostringstream out, err;
        EXPECT_EQ(ReportCommand(c.arguments, c.terminal, out, err), c.status);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str(), "");
        EXPECT_EQ(ReadBytes(dir.Path() / kDataFileName), records);
        EXPECT_EQ(ReadBytes(dir.Path() / kBackupFileName), backup);
    }
    EXPECT_FALSE(std::filesystem::exists("a.pdf"));
}

// Paper too small for the report's columns is refused, the system's or
// one named with --paper alike, and the message says what to choose
// instead.
TEST(ReportProgramTest, RefusesPaperTooSmall) {
    TempDir dir;
    WriteBytes(dir.Path() / kDataFileName, BytesOf(Items(3, 2)));
    for (const auto& [paper, status] :
         {std::pair("a4", 0), std::pair("a5", 1), std::pair("a6", 1), std::pair("a7", 1),
          std::pair("a10", 1), std::pair("b10", 1)}) {
        for (const char* chosen :
             {"PAPERSIZE=$1 exec \"$0\" report out.pdf", "exec \"$0\" report --paper $1 out.pdf"}) {
            SCOPED_TRACE(std::string(paper) + ": " + chosen);
            std::filesystem::remove("out.pdf");
            CommandResult made = RunCommand({"/bin/sh", "-c", chosen, TROVIAN_EXECUTABLE, paper});
            EXPECT_EQ(made.status, status) << made.output;
            EXPECT_EQ(std::filesystem::exists("out.pdf"), status == 0);
            if (status != 0) {
                EXPECT_EQ(made.output, "trovian: " + std::string(paper) +
                                           " paper is too small for the report; choose --paper "
                                           "a4|letter\n");
            }
        }
    }
}

// A word of pdftotext -bbox: its text and box.
struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

// The words of every page in reading order: line by line from the top,
// left to right within a line.
std::vector<Word> WordsOf(const std::string& html) {
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    for (std::size_t at = html.find("<page "); at != std::string::npos;) {
        std::size_t next = html.find("<page ", at + 1);
        std::string page = html.substr(at, next == std::string::npos ? next : next - at);
        std::vector<Word> onPage;
        for (std::sregex_iterator it(page.begin(), page.end(), word), end; it != end; ++it) {
            onPage.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]),
                              std::stod((*it)[3]), std::stod((*it)[4])});
        }
        std::ranges::stable_sort(onPage, [](const Word& a, const Word& b) {
            return std::pair(std::lround(a.yMin), a.xMin) < std::pair(std::lround(b.yMin), b.xMin);
        });
        words.insert(words.end(), onPage.begin(), onPage.end());
        at = next;
    }
    return words;
}

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The real executable: a PDF that poppler reads, at the paper asked for,
// with every text where it belongs.
TEST(ReportProgramTest, APdfPopplerReads) {
    TempDir dir;
    const std::string program = TROVIAN_EXECUTABLE;
    std::vector<InventoryRecord> items = Items(40, 5);
    items[3].SetText(ItemField::ItemName, "T\x82l\x82vision");  // CP437 é
    items[7].SetValue(999999.99);
    WriteBytes(dir.Path() / kDataFileName, BytesOf(items));
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();

    struct Case {
        std::vector<std::string> command;
        ReportPaper paper;
        std::string_view size;
    };
    const std::string a4Size = "595.276 x 841.89 pts (A4)", letterSize = "612 x 792 pts (letter)";
    for (const Case& c :
         {Case{{program, "report", "out.pdf"}, kA4, a4Size},
          Case{{program, "report", "--paper", "letter", "out.pdf"},
               {"letter", 612, 792},
               letterSize},
          Case{{"/bin/sh", "-c", "PAPERSIZE=letter exec \"$0\" report >out.pdf", program},
               {"letter", 612, 792},
               letterSize}}) {
        SCOPED_TRACE(c.command.back());
        std::filesystem::remove("out.pdf");
        CommandResult made = RunCommand(c.command);
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_TRUE(ReadText("out.pdf").starts_with("%PDF-"));
        const std::size_t pages = LayOutReport(items, Made(), c.paper, *fonts).pages.size();

        CommandResult info = RunCommand({"pdfinfo", "out.pdf"});
        ASSERT_EQ(info.status, 0) << info.output;
        EXPECT_NE(info.output.find("Pages:           " + std::to_string(pages) + "\n"),
                  std::string::npos)
            << info.output;
        EXPECT_NE(info.output.find("Page size:       " + std::string(c.size)), std::string::npos)
            << info.output;

        ASSERT_EQ(RunCommand({"pdftotext", "-bbox", "out.pdf", "out.html"}).status, 0);
        std::vector<Word> words = WordsOf(ReadText("out.html"));
        std::string text;
        for (const Word& word : words) {
            text += word.text + " ";
            EXPECT_GE(word.xMin, kLeastMargin) << word.text;
            EXPECT_GE(word.yMin, kLeastMargin) << word.text;
            EXPECT_LE(word.xMax, c.paper.width - kLeastMargin) << word.text;
            EXPECT_LE(word.yMax, c.paper.height - kLeastMargin) << word.text;
        }
        // Every item's row, in order: its name, brand, model and serial
        // number, date and value, word after word.
        std::size_t at = text.find("Item name");
        for (const InventoryRecord& item : InReportOrder(items)) {
            std::string row = Cp437ToUtf8(Trimmed(item.Text(ItemField::ItemName))) + " " +
                              Trimmed(item.Text(ItemField::BrandName)) + " " +
                              Trimmed(item.Text(ItemField::ModelNumber)) + " " +
                              Trimmed(item.Text(ItemField::SerialNumber)) + " 4 Jul 1990 " +
                              FormatCents(std::llround(item.Value() * 100), CentsText::Dollars) +
                              " ";
            at = text.find(row, at);
            ASSERT_NE(at, std::string::npos) << row;
        }
        EXPECT_NE(text.find("$999,999.99"), std::string::npos);
        EXPECT_NE(text.find("Grand total: 40 items $1,001,162.99"), std::string::npos);
        EXPECT_NE(text.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)),
                  std::string::npos);

        CommandResult pictures = RunCommand({"pdftoppm", "-r", "20", "-png", "out.pdf", "page"});
        EXPECT_EQ(pictures.status, 0);
        EXPECT_EQ(pictures.output, "");
        std::size_t pngs = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            pngs += entry.path().extension() == ".png";
        EXPECT_EQ(pngs, pages);
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
        }
    }

    // A data file that cannot be read is reported as the other commands do.
    std::filesystem::remove(dir.Path() / kDataFileName);
    std::filesystem::create_directory(dir.Path() / kDataFileName);
    CommandResult unreadable = RunCommand({program, "report", "out.pdf"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.output.find("cannot read Trovian.Dat"), std::string::npos)
        << unreadable.output;
}

}  // namespace
}  // namespace trovian::testing

namespace trovian::testing {
namespace {

// The libraries a program loads, as ldd lists them.
std::string LoadedLibraries(const std::string& program) {
    CommandResult ldd = RunCommand({"ldd", program});
    EXPECT_EQ(ldd.status, 0) << ldd.output;
    return ldd.output;
}

// The program and its text commands load no graphics library; the report's
// own program does, so the names are those ldd shows.
TEST(ReportHelperTest, OnlyTheReportsProgramLoadsGraphicsLibraries) {
    const std::string program = LoadedLibraries(TROVIAN_EXECUTABLE);
    const std::string helper = LoadedLibraries(TROVIAN_REPORT_HELPER);
    for (const char* library : {"libcairo", "libpango", "libglib", "libgobject", "libharfbuzz",
                                "libfontconfig", "libfreetype", "libX11", "libxcb"}) {
        EXPECT_EQ(program.find(library), std::string::npos) << library << " in\n" << program;
        EXPECT_NE(helper.find(library), std::string::npos) << library << " in\n" << helper;
    }
    // SQLite and nettle are opened only where an inventory has extras,
    // libmagic and the compression libraries it reads through only when a
    // file is attached.
    for (const char* library : {"libsqlite3", "libnettle", "libmagic"})
        EXPECT_EQ(program.find(library), std::string::npos) << library << " in\n" << program;
}

// The helpers are found from the running program, whatever link started
// it; a program without them says which package to install.
TEST(ReportHelperTest, FoundBesideTheProgramOrNamedAsAPackage) {
    TempDir dir;
    WriteBytes(dir.Path() / kDataFileName, BytesOf(Items(3, 2)));
    std::filesystem::create_symlink(TROVIAN_EXECUTABLE, dir.Path() / "linked");
    CommandResult linked = RunCommand({(dir.Path() / "linked").string(), "report", "out.pdf"});
    EXPECT_EQ(linked.status, 0) << linked.output;
    EXPECT_TRUE(ReadText(dir.Path() / "out.pdf").starts_with("%PDF-"));

    std::filesystem::create_directory(dir.Path() / "alone");
    std::filesystem::copy_file(TROVIAN_EXECUTABLE, dir.Path() / "alone" / "trovian");
    const std::string report =
        "trovian: the PDF report is not installed; install the trovian-report package\n";
    const std::string workbook =
        "trovian: the workbook export is not installed; install the trovian package\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    for (Case c : {Case{{"report", "again.pdf"}, report}, Case{{"report", "--help"}, report},
                   Case{{"export", "again.xlsx"}, workbook},
                   Case{{"export", "--format", "xlsx"}, workbook}}) {
        c.arguments.insert(c.arguments.begin(), (dir.Path() / "alone" / "trovian").string());
        CommandResult alone = RunCommand(c.arguments);
        EXPECT_EQ(alone.status, 1) << c.arguments.back();
        EXPECT_EQ(alone.output, c.message);
    }
    // Exporting CSV needs no helper.
    EXPECT_EQ(
        RunCommand({(dir.Path() / "alone" / "trovian").string(), "export", "items.csv"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "again.xlsx"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "again.pdf"));
}

}  // namespace
}  // namespace trovian::testing
