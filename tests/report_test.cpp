// The PDF report: its layout as data (pages, rows, breaks, wrapping), then
// the real executable's PDF read back with poppler's tools.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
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

// ISO A4 in points of 1/72 inch: 210 mm * 72 / 25.4 = 595.276 and 297 mm * 72 / 25.4 = 841.89. The
// program tests compare these numbers with the page size pdfinfo prints, so the two must agree to
// the digits shown there.
const ReportPaper kA4{"a4", 595.276, 841.89};
// The value's place in an item row without extras, after name, brand, model number, serial number
// and purchase date. A quantity or room column comes before the value and moves it to the right,
// so this index holds only for reports laid out from plain records.
constexpr std::size_t kItemValueCell = 5;
// 15 mm in points, about 42.52. The layout's cells and the words read back from the PDF are both
// held to it, at all four edges of the paper.
constexpr double kLeastMargin = 15 * 72 / 25.4;

// A fixed moment for the reports laid out in this process, 25 Dec 2026, 09:30. std::tm counts
// months from 0 and years from 1900, so 11 is December and 126 is 2026. The expected "Made" lines
// and the footnotes for later purchase dates hang on this day, so changing it changes those tests.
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
    // The values run 10, 11, 12 and so on, so n items add to 10n + n(n-1)/2 dollars; the totals
    // the tests expect come from this. `categories` must lie between 1 and the length of
    // CategoryList, since it is both the divisor and the bound of the index.
    std::vector<InventoryRecord> items;
    for (int i = 0; i < n; ++i) {
        InventoryRecord item = MakeItem(CategoryList[static_cast<std::size_t>(i % categories)],
                                        "Brand" + std::to_string(i), 10.0 + i);
        // The numbers count down from 1000, so the names are distinct and mostly reverse the
        // file's order. They sort as text: "Item 1000" comes before "Item 989", and that before
        // "Item 999".
        item.SetText(ItemField::ItemName, "Item " + std::to_string(1000 - i));
        items.push_back(item);
    }
    return items;
}

// The records as the report lists them: by category in the list's order,
// by item name within one.
std::vector<InventoryRecord> InReportOrder(std::vector<InventoryRecord> records) {
    // The key pairs the category's place in CategoryList with the item's name. A category the list
    // does not hold gets the list's length as its place and so sorts after the known ones.
    auto key = [](const InventoryRecord& item) {
        std::string name = item.Text(ItemField::Category);
        // For a text of nothing but blanks find_last_not_of gives npos, and npos + 1 wraps to 0,
        // so the whole text is erased instead of the call throwing.
        name.erase(name.find_last_not_of(' ') + 1);
        return std::pair(std::ranges::find(CategoryList, name) - CategoryList.begin(),
                         item.Text(ItemField::ItemName));
    };
    // The sort is stable, so items alike in category and name stay in the file's order, and the
    // expected list is the same on each run.
    std::ranges::stable_sort(records, {}, key);
    return records;
}

// Takes the blanks off the end, as fields come back padded with them. A text of blanks alone
// becomes empty, because npos + 1 is 0.
std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Joins the cell's lines with nothing between them. What comes back after wrapping can therefore
// differ from the stored text in its blanks, and a test that compares long texts has to ignore
// them, as PagesRowsAndBreaks does.
std::string CellText(const ReportCell& cell) {
    std::string text;
    for (const std::string& line : cell.lines)
        text += line;
    return text;
}

// Collects the rows of one kind over all the pages, in page order and top to bottom. The pointers
// reach into `layout`, so they hold only while that object lives and its pages are left alone.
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
    // Two passes follow: the first traces each category from its heading to its subtotal across
    // the pages, the second checks positions page by page. A failing ASSERT leaves this helper but
    // not the test that called it, so the caller goes on with its own checks.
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
            // A subtotal closes its category. It is handled before the headings, so that `open` is
            // empty again by the time the next category is named.
            if (row.kind == ReportRowKind::Subtotal) open.clear();
            if (row.kind != ReportRowKind::CategoryHeading) continue;
            const std::string text = CellText(row.cells[0]);
            if (text.ends_with(" (continued)")) {
                // Row 2 is the first place below the page header and the items' header row. The
                // text must also repeat the open category exactly; with none open the comparison
                // would be with " (continued)" alone and would fail.
                EXPECT_EQ(r, 2u) << text;
                EXPECT_EQ(text, open + " (continued)");
                continue;
            }
            EXPECT_EQ(open, "") << text << " named afresh before its subtotal";
            open = text;
            // The size is asserted before row r + 1 is read, as a heading in the last place of a
            // page would otherwise be read past the end.
            ASSERT_LT(r + 1, rows.size());
            EXPECT_EQ(rows[r + 1].kind, ReportRowKind::Item) << text << " stands alone";
        }
        // A category still open after the page's last row goes on overleaf, even if only its
        // subtotal is left. This asks just for a heading in row 2; the next turn of the loop
        // checks its wording, since a fresh name there would find `open` not empty and fail.
        if (p + 1 < count && !open.empty()) {
            const std::vector<ReportRow>& next = layout.pages[p + 1].rows;
            ASSERT_GT(next.size(), 2u);
            EXPECT_EQ(next[2].kind, ReportRowKind::CategoryHeading) << open << " goes on unnamed";
        }
    }
    for (std::size_t p = 0; p < count; ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const std::vector<ReportRow>& rows = layout.pages[p].rows;
        // The least a page can hold is its header, one row of body and its footer. The checks
        // below index rows[1] and read the front and the back on the strength of this.
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows.front().kind, ReportRowKind::PageHeader);
        ASSERT_EQ(rows.back().kind, ReportRowKind::PageFooter);
        EXPECT_EQ(CellText(rows.back().cells.back()),
                  "Page " + std::to_string(p + 1) + " of " + std::to_string(count));
        const bool itemsPage = std::ranges::any_of(
            rows, [](const ReportRow& row) { return row.kind == ReportRowKind::Item; });
        // The first page is left out, since it opens with the report's title and summary and not
        // with the items' header row.
        if (p > 0 && itemsPage) {
            EXPECT_EQ(rows[1].kind, ReportRowKind::ItemsHeader);
        }
        // `bottom` follows the lower edge of the last body row seen, starting from the top of the
        // body. Rows may touch or leave a gap but not overlap, and the 1e-9 allows for rounding
        // when heights are added up. The value is used again at the end of the turn for the page
        // break check.
        double bottom = layout.bodyTop;
        // The page's header and footer, first and last in the list, are skipped because they lie
        // outside the body. The margin checks further down do include them.
        for (std::size_t r = 1; r + 1 < rows.size(); ++r) {
            EXPECT_GE(rows[r].top, bottom - 1e-9);
            bottom = rows[r].top + rows[r].height;
        }
        EXPECT_LE(bottom, layout.bodyBottom + 1e-9);
        for (const ReportRow& row : rows) {
            for (const ReportCell& cell : row.cells) {
                EXPECT_GE(cell.x, kLeastMargin);
                EXPECT_LE(cell.x + cell.width, layout.paper.width - kLeastMargin);
                // A cell's top is measured from its row's top, while its x is measured from the
                // edge of the paper.
                EXPECT_GE(row.top + cell.top, kLeastMargin);
                EXPECT_LE(row.top + row.height, layout.paper.height - kLeastMargin);
                for (const std::string& line : cell.lines) {
                    // Each line is measured again in the cell's own style and size. A cell whose
                    // points were reduced to make its text fit must carry the reduced size, or the
                    // line would come out too wide here.
                    EXPECT_LE(fonts.Width(line, cell.style, cell.points), cell.width + 1e-6)
                        << line;
                    // Records hold CP437 bytes, but the layout must hand on UTF-8. A stored byte
                    // such as 0x82, passed through unconverted, would fail here.
                    EXPECT_TRUE(IsUtf8(line)) << line;
                }
            }
        }
        // The first row the next page took over (past its header row and a
        // repeated category heading) did not fit under this page's last.
        const bool nextHasItems =
            p + 1 < count &&
            std::ranges::any_of(layout.pages[p + 1].rows, [](const ReportRow& row) {
                return row.kind == ReportRowKind::Item;
            });
        // Only a break between two pages of items is judged. The first page may end early because
        // the items start on a new page, and a page that follows without items may hold just the
        // closing rows.
        if (p >= 1 && itemsPage && nextHasItems) {
            const std::vector<ReportRow>& next = layout.pages[p + 1].rows;
            // Rows 0 and 1 are the page header and the items' header, which the new page adds by
            // itself. A repeated heading is passed over for the same reason: it was not a row
            // waiting for room. The loop stops, because this page is known to hold an item.
            std::size_t first = 2;
            while (next[first].kind == ReportRowKind::CategoryHeading &&
                   CellText(next[first].cells[0]).ends_with("(continued)"))
                ++first;
            double needed = next[first].height;
            if (next[first].kind == ReportRowKind::CategoryHeading)
                needed += next[first + 1].height;  // a heading goes with its first item
            // Had the row fitted, the break would have come too early. A footnote stands at the
            // foot of the body, so on a page that has one `bottom` is already at bodyBottom and
            // the check holds whatever comes next.
            EXPECT_GT(bottom + needed, layout.bodyBottom);
        }
    }
}

TEST(ReportLayoutTest, PagesRowsAndBreaks) {
    // A record filled with wide letters, W and M, so that its cells have to shrink or wrap where
    // ordinary texts would not.
    std::vector<InventoryRecord> longest(1);
    longest[0].SetText(ItemField::Category, "Jewelry");
    longest[0].SetText(ItemField::BrandName, std::string(25, 'W'));
    longest[0].SetText(ItemField::ModelNumber, std::string(10, 'W'));
    longest[0].SetText(ItemField::SerialNumber, std::string(20, 'M'));
    longest[0].SetText(ItemField::ItemName, "Wide words " + std::string(19, 'W'));
    longest[0].SetText(ItemField::PurchaseDate, "123199");
    // With the second record's 39,250.85 this makes 1,039,250.84, one total that needs two
    // thousands separators.
    longest[0].SetValue(999999.99);
    longest[0].SetText(ItemField::Description, std::string(74, 'W'));
    longest.push_back(MakeItem("Jewelry", "Other", 39250.85));
    // The literal is split in two because a hex escape takes in every hex digit after it: written
    // as one, \x829 would be a single character too large for a char. Joined, the halves give six
    // bytes, 0315, then 0x82, then 9.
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
    // The totals follow from the values Items gives. Twelve items are 120 + 66 = 186 dollars,
    // fourteen are 140 + 91 = 231, and 999 are 9,990 + 498,501 = 508,491. Fourteen items over
    // fourteen categories put one item in each, and a single item is counted as "1 item" in the
    // singular.
    const Case cases[] = {
        {"empty", {}, 1, 0, "The inventory holds no items."},
        {"one item", Items(1, 1), 2, 1, "1 item, total value $10.00"},
        {"twelve in one category", Items(12, 1), 2, 1, "12 items, total value $186.00"},
        {"all fourteen categories", Items(14, 14), 0, 14, "14 items, total value $231.00"},
        {"999 items", Items(999, 14), 0, 14, "999 items, total value $508,491.00"},
        {"the longest texts, a total past a million", longest, 2, 1,
         "2 items, total value $1,039,250.84"},
    };
    // One set of fonts serves all the cases, and the same object is given to the layout and to the
    // checks, so both measure texts alike.
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportLayout layout = LayOutReport(c.records, Made(), kA4, *fonts);
        if (c.pages != 0) {
            EXPECT_EQ(layout.pages.size(), c.pages);
        }
        ExpectSoundPages(layout, *fonts);
        std::vector<std::string> firstPage;
        // Only the first cell of each row is kept, and the search below asks for the whole text,
        // so the totals line must match from its first character to its last.
        for (const ReportRow& row : layout.pages[0].rows)
            firstPage.push_back(CellText(row.cells[0]));
        EXPECT_NE(std::ranges::find(firstPage, c.firstPageLine), firstPage.end());
        // A category with items gets one share row, one bar and one subtotal; a category without
        // items gets none. An empty inventory has no grand total either.
        EXPECT_EQ(RowsOf(layout, ReportRowKind::CategoryShare).size(), c.categories);
        EXPECT_EQ(RowsOf(layout, ReportRowKind::Bar).size(), c.categories);
        EXPECT_EQ(RowsOf(layout, ReportRowKind::Subtotal).size(), c.categories);
        EXPECT_EQ(RowsOf(layout, ReportRowKind::GrandTotal).size(), c.records.empty() ? 0u : 1u);

        // Every item once, by category in the list's order, then by name;
        // no text lost to the wrapping.
        std::vector<InventoryRecord> expected = InReportOrder(c.records);
        std::vector<const ReportRow*> itemRows = RowsOf(layout, ReportRowKind::Item);
        ASSERT_EQ(itemRows.size(), expected.size());
        // Blanks are taken out of both sides: the stored fields are padded with them, and a break
        // between lines may fall on one. A letter lost, doubled or moved by the wrapping still
        // shows.
        auto squeezed = [](std::string text) {
            std::erase(text, ' ');
            return text;
        };
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // The description is the row's last cell although the header row has no title for it,
            // so it is reached with back() and not by a column number.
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
    // Sheets of 74 by 105 mm and 26 by 37 mm. ExpectSoundPages is not called here, since its rules
    // about margins and widths presume paper the report fits on.
    for (const ReportPaper& paper :
         {ReportPaper{"a7", 209.764, 297.638}, ReportPaper{"a10", 73.7008, 104.882}}) {
        SCOPED_TRACE(paper.name);
        ReportLayout layout = LayOutReport(Items(12, 2), Made(), paper, *fonts);
        // Small paper may cost the layout its looks but not its items: all twelve must still be
        // placed.
        EXPECT_EQ(RowsOf(layout, ReportRowKind::Item).size(), 12u);
        for (std::size_t p = 0; p < layout.pages.size(); ++p) {
            EXPECT_TRUE(std::ranges::any_of(
                layout.pages[p].rows,
                [](const ReportRow& row) {
                    // Rows a page brings along by itself do not count as progress: its header and
                    // footer, the items' header and a repeated heading. A category's first heading
                    // does count. A layout that put nothing but the former on a page could go on
                    // adding pages for ever.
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
    // Sums are in cents, and CentsSum reaches beyond 64 bits. In the last case the largest 64-bit
    // number is made a CentsSum before it is multiplied by 100, as the product would overflow in
    // the narrower type. Amounts below a dollar keep a leading zero and two digits: 5 is "$0.05".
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
    // Dates are stored as month, day and two digits of the year. Years from 69 up belong to the
    // 1900s and those up to 68 to the 2000s, so 123169 is 1969 and 010168 is 2068. The century is
    // settled before the day is checked: 022900 is valid because 2000 is a leap year. What is not
    // a date is shown as it stands, without blanks at its end.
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
    // The damage is set after the records are made. Both items stay in the inventory and are
    // counted as items; it is just their values that the sums cannot take in.
    records[1].SetValue(1e20);
    records[2].SetValue(std::nan(""));
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    ReportLayout layout = LayOutReport(records, Made(), kA4, *fonts);
    ExpectSoundPages(layout, *fonts);

    std::vector<std::string> values;
    for (const ReportRow* row : RowsOf(layout, ReportRowKind::Item))
        values.push_back(CellText(row->cells[kItemValueCell]));
    // Jewelry precedes Tools in the category list, so the record that is third in the file is
    // shown first.
    EXPECT_EQ(values,
              (std::vector<std::string>{"not counted: nan", "$10.00", "not counted: 1e+20"}));
    // Puts a total row's first two cells, the label and the amount, into one text, so that the
    // count of items left out is checked together with the sum it belongs to.
    auto totals = [&](ReportRowKind kind) {
        std::vector<std::string> texts;
        for (const ReportRow* row : RowsOf(layout, kind))
            texts.push_back(CellText(row->cells[0]) + " " + CellText(row->cells[1]));
        return texts;
    };
    // The first number counts all the group's items, the second those among them without a usable
    // value. Tools has two items and one of them left out, so its 10.00 is the other one's value.
    // A group with no usable value still gets a subtotal, of 0.00.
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
    // The tests reach the same folder through dir.Path() and through plain relative names such as
    // "link.pdf", so the TempDir has to come before the first relative name and live until the end
    // of the test.
    TempDir dir;
    WriteBytes(dir.Path() / kDataFileName, BytesOf(Items(3, 2)));
    const std::vector<unsigned char> records = ReadBytes(dir.Path() / kDataFileName);
    // Two further names for the data file. Comparing paths as text would miss both, and the hard
    // link has no target to follow, so the command has to tell that it is the same file on disk.
    std::filesystem::create_symlink(kDataFileName, dir.Path() / "link.pdf");
    std::filesystem::create_hard_link(dir.Path() / kDataFileName, dir.Path() / "hard.pdf");
    WriteBytes(dir.Path() / kBackupFileName, BytesOf(Items(1, 1)));
    const std::vector<unsigned char> backup = ReadBytes(dir.Path() / kBackupFileName);
    // Status 1 means the command understood the request but refuses it, status 2 that the command
    // line itself is wrong. `terminal` says whether standard output is to be taken for a terminal.
    struct Case {
        std::vector<std::string> arguments;
        bool terminal;
        int status;
    };
    // With no file named the PDF would go to standard output, which is refused on a terminal.
    // Paper a5 is known but too small, hence 1, while "nosuch" is no paper at all, hence 2. An
    // option given twice is bad usage even when its two spellings are mixed, a loss date must be a
    // day the calendar has, written year first, and --no-photos takes no value.
    for (const Case& c :
         {Case{{}, true, 1}, Case{{"Trovian.Dat"}, false, 1},
          Case{{(dir.Path() / "Trovian.Dat").string()}, false, 1}, Case{{"link.pdf"}, false, 1},
          Case{{"hard.pdf"}, false, 1}, Case{{"Trovian.Bak"}, false, 1},
          Case{{"--paper", "a5"}, false, 1}, Case{{"--paper", "nosuch"}, false, 2},
          Case{{"--paper"}, false, 2}, Case{{"--paper="}, false, 2},
          Case{{"a.pdf", "b.pdf"}, false, 2}, Case{{"--color"}, false, 2},
          Case{{"--paper", "a4", "--paper=letter"}, false, 2}, Case{{"--by", "kitchen"}, false, 2},
          Case{{"--by"}, false, 2}, Case{{"--claim", "1", "--claim=2"}, false, 2},
          Case{{"--loss-date", "2026-02-30"}, false, 2}, Case{{"--loss-date=15/03/2026"}, false, 2},
          Case{{"--no-photos=yes"}, false, 2}}) {
        SCOPED_TRACE(c.arguments.empty() ? "on a terminal" : c.arguments[0]);
        std::ostringstream out, err;
        EXPECT_EQ(ReportCommand(c.arguments, c.terminal, out, err), c.status);
        // Nothing may reach standard output on a refusal, or a caller who redirected it would be
        // left with the start of a file. The reason goes to the error stream instead.
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str(), "");
        // The bytes are compared after each case and not once at the end, so a command that wrote
        // over the data file or its backup is named by the trace.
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
    // Each paper with the exit status it should give. a4 stands in the list to show that both ways
    // of choosing paper do reach the program, since the others could fail for another reason.
    for (const auto& [paper, status] :
         {std::pair("a4", 0), std::pair("a5", 1), std::pair("a6", 1), std::pair("a7", 1),
          std::pair("a10", 1), std::pair("b10", 1)}) {
        // What follows the script in `sh -c` becomes $0 and $1, here the program and the paper.
        // exec replaces the shell, so the status and the output are the program's own. The first
        // script names the paper through the environment, the second through the option.
        for (const char* chosen :
             {"PAPERSIZE=$1 exec \"$0\" report out.pdf", "exec \"$0\" report --paper $1 out.pdf"}) {
            SCOPED_TRACE(std::string(paper) + ": " + chosen);
            // Taken away before each run, so that a PDF found afterwards was made by this run and
            // not by the one before.
            std::filesystem::remove("out.pdf");
            CommandResult made = RunCommand({"/bin/sh", "-c", chosen, TROVIAN_EXECUTABLE, paper});
            EXPECT_EQ(made.status, status) << made.output;
            EXPECT_EQ(std::filesystem::exists("out.pdf"), status == 0);
            if (status != 0) {
                // Compared whole, so the message must be the only thing printed. It names the
                // paper as it was given, also where it came from the environment.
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
    // In points from the page's top left corner with y growing downward, the way the layout
    // measures, so both can be held to the same margins.
    double xMin, yMin, xMax, yMax;
};

// The words of every page in reading order: line by line from the top,
// left to right within a line.
std::vector<Word> WordsOf(const std::string& html) {
    // Compiled once, on the first call. The text is taken as it stands in the HTML, so an
    // ampersand in a word would stay the entity it was written as.
    static const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    // The HTML is cut at each page's opening tag and every piece sorted by itself. Positions start
    // again on each page, so sorting the whole at once would mix the lines of different pages. For
    // the last page `next` is npos, which makes substr run to the end and then ends the loop.
    for (std::size_t at = html.find("<page "); at != std::string::npos;) {
        std::size_t next = html.find("<page ", at + 1);
        std::string page = html.substr(at, next == std::string::npos ? next : next - at);
        std::vector<Word> onPage;
        for (std::sregex_iterator it(page.begin(), page.end(), word), end; it != end; ++it) {
            onPage.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]),
                              std::stod((*it)[3]), std::stod((*it)[4])});
        }
        // Words of one line can start at slightly different heights when their fonts or sizes
        // differ, so the top is rounded to a whole point first: 99.8 and 100.2 both count as 100,
        // and the words are then ordered by x.
        std::ranges::stable_sort(onPage, [](const Word& a, const Word& b) {
            return std::pair(std::lround(a.yMin), a.xMin) < std::pair(std::lround(b.yMin), b.xMin);
        });
        words.insert(words.end(), onPage.begin(), onPage.end());
        at = next;
    }
    return words;
}

// The file's bytes unchanged. A file that cannot be opened gives an empty string, so a missing PDF
// shows as a failed comparison and not as an exception.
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
    // This replaces a value of 17 dollars. Forty items come to 400 + 780 = 1,180, so the grand
    // total expected below is 1,180 - 17 + 999,999.99 = 1,001,162.99.
    items[7].SetValue(999999.99);
    WriteBytes(dir.Path() / kDataFileName, BytesOf(items));
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();

    struct Case {
        std::vector<std::string> command;
        ReportPaper paper;
        std::string_view size;
    };
    const std::string a4Size = "595.276 x 841.89 pts (A4)", letterSize = "612 x 792 pts (letter)";
    // Three ways to settle the paper and the output: the default paper with a named file, the
    // option with a named file, and the environment with the PDF sent to a redirected standard
    // output.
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
        // The same records laid out in this process say how many pages the program should have
        // made. The program dates its report by its own clock, but the purchase dates here are all
        // in 1990, so neither date brings in a footnote that would take up room.
        const std::size_t pages = LayOutReport(items, Made(), c.paper, *fonts).pages.size();

        CommandResult info = RunCommand({"pdfinfo", "out.pdf"});
        ASSERT_EQ(info.status, 0) << info.output;
        // The line break at the end belongs to the text looked for: without it, an expected count
        // of 3 would also be found in 35. The blanks are the padding pdfinfo puts after its
        // labels.
        EXPECT_NE(info.output.find("Pages:           " + std::to_string(pages) + "\n"),
                  std::string::npos)
            << info.output;
        EXPECT_NE(info.output.find("Page size:       " + std::string(c.size)), std::string::npos)
            << info.output;

        ASSERT_EQ(RunCommand({"pdftotext", "-bbox", "out.pdf", "out.html"}).status, 0);
        std::vector<Word> words = WordsOf(ReadText("out.html"));
        // All the words in reading order with one blank after each, so a row can be looked for as
        // a phrase although pdftotext gives it word by word.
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
            // The row as it should be read, with the name turned from CP437 into UTF-8. The value
            // is rounded to cents and not cut off, since a number such as 999,999.99 has no exact
            // binary form and could lose a cent. The blank at the end keeps a longer amount from
            // matching.
            std::string row = Cp437ToUtf8(Trimmed(item.Text(ItemField::ItemName))) + " " +
                              Trimmed(item.Text(ItemField::BrandName)) + " " +
                              Trimmed(item.Text(ItemField::ModelNumber)) + " " +
                              Trimmed(item.Text(ItemField::SerialNumber)) + " 4 Jul 1990 " +
                              FormatCents(std::llround(item.Value() * 100), CentsText::Dollars) +
                              " ";
            // Each search starts where the last row was found, so the rows must come in this
            // order. If the "Item name" header was missing, `at` is npos already and the first
            // search fails as well.
            at = text.find(row, at);
            ASSERT_NE(at, std::string::npos) << row;
        }
        EXPECT_NE(text.find("$999,999.99"), std::string::npos);
        EXPECT_NE(text.find("Grand total: 40 items $1,001,162.99"), std::string::npos);
        EXPECT_NE(text.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)),
                  std::string::npos);

        // Drawing the pages is a further check on the file, since a fault in their content can
        // pass pdfinfo. Twenty dots an inch keeps it quick, and silence means poppler had nothing
        // to complain of.
        CommandResult pictures = RunCommand({"pdftoppm", "-r", "20", "-png", "out.pdf", "page"});
        EXPECT_EQ(pictures.status, 0);
        EXPECT_EQ(pictures.output, "");
        std::size_t pngs = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            pngs += entry.path().extension() == ".png";
        EXPECT_EQ(pngs, pages);
        // The pictures are cleared away because the next case counts the .png files in the same
        // folder.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
        }
    }

    // A data file that cannot be read is reported as the other commands do.
    std::filesystem::remove(dir.Path() / kDataFileName);
    // A directory in the file's place makes the reading fail for any user, whereas taking away the
    // file's permissions would not stop root.
    std::filesystem::create_directory(dir.Path() / kDataFileName);
    CommandResult unreadable = RunCommand({program, "report", "out.pdf"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.output.find("cannot read Trovian.Dat"), std::string::npos)
        << unreadable.output;
}

TEST(ReportLayoutTest, SharesAddToExactlyAHundred) {
    // `parts` are amounts in cents and `tenths` their shares in tenths of a percent, so 1000
    // stands for 100.0%.
    struct Case {
        std::vector<CentsSum> parts;
        std::vector<int> tenths;
    };
    // Each share is cut down to whole tenths, and what is then missing from 1000 goes out one by
    // one to the largest remainders, the earlier part first where they are equal. Six equal parts
    // are 166.67 each: cut down they make 996, and the four left over go to the first four. For
    // 1999, 1 and 0 the exact shares are 999.5, 0.5 and 0, so the one left over goes to the first.
    // A whole of zero has no shares and gives an empty list.
    const Case cases[] = {
        {{100}, {1000}},
        {{1, 1, 1}, {334, 333, 333}},  // equal remainders: the earlier part first
        {{1, 1, 1, 1, 1, 1}, {167, 167, 167, 167, 166, 166}},
        // Each rounded alone: 40.6 + 19.3 + 15.3 + 7.2 + 6.9 + 5.5 + 4.3 + 0.5 + 0.4 = 100.0,
        // but here 33.3 three times and a third left over for the largest remainder.
        {{3333, 3333, 3334}, {333, 333, 334}},
        {{2, 2, 2, 994}, {2, 2, 2, 994}},
        {{5, 5, 990}, {5, 5, 990}},
        {{1, 1, 1, 1, 1, 1, 1}, {143, 143, 143, 143, 143, 143, 142}},
        {{1999, 1, 0}, {1000, 0, 0}},
        {{150, -50}, {1500, -500}},  // a damaged file's negative total
        {{0, 0}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.tenths));
        EXPECT_EQ(SharesInTenths(c.parts), c.tenths);
    }
    // Whatever the parts, the shares add to 1000 and each is within a tenth
    // of its exact value.
    for (int seed = 1; seed <= 200; ++seed) {
        std::vector<CentsSum> parts;
        for (int i = 0; i < 1 + seed % 14; ++i)
            parts.push_back((seed * 7919 + i * 104729) % (1 + seed * 37));
        CentsSum whole = 0;
        for (CentsSum part : parts)
            whole += part;
        std::vector<int> shares = SharesInTenths(parts);
        // The formula can give nothing but zeros, which has no shares. It must be passed over
        // before the division by `whole` below.
        if (whole == 0) {
            EXPECT_TRUE(shares.empty());
            continue;
        }
        ASSERT_EQ(shares.size(), parts.size());
        EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), 0), 1000) << seed;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            // Unrounded and in tenths, to go with the shares: one part in three is 333.33, and a
            // share of 333 or 334 is less than one away from it.
            double exact = 1000.0 * static_cast<double>(parts[i]) / static_cast<double>(whole);
            EXPECT_LT(std::abs(shares[i] - exact), 1.0) << seed;
        }
    }
}

// An identifier keeps its characters together: it shrinks to fit, and only
// at the least size wraps, after a hyphen or slash or at a blank.
TEST(ReportLayoutTest, IdentifiersShrinkBeforeTheyWrapAndNeverBreakInside) {
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    // The widths in the cases are measured with the font itself, not written as numbers, so the
    // cases keep their meaning whatever the font's metrics are.
    auto wide = [&](std::string_view text, double points) {
        return fonts->Width(text, ReportStyle::Identifier, points);
    };
    struct Case {
        std::string_view text;
        double width;
        std::vector<std::string> lines;
        bool shrunk;
    };
    // A monospaced face makes O as wide as 0, so the full width can be reckoned from the text's
    // length, but here it is the measured width that counts.
    const std::string serial = "1234567890123456789O";  // its last a letter O
    // Where the text is to wrap, the width is that of the first expected line at the least size
    // plus 0.1, so that line just fits and the whole text cannot. A hyphen or slash stays at the
    // end of its line, while the blank at a break is dropped. Lines are filled as far as they go:
    // "A-B-C-D" breaks after "A-B-" and not after "A-", and "SN 4411/" keeps its blank. The third
    // case gives exactly the width needed at the least size, which must still hold the serial
    // number whole.
    const Case cases[] = {
        {"KGN39", wide("KGN39", kIdentifierPoints), {"KGN39"}, false},
        {serial, wide(serial, kIdentifierPoints) * 0.8, {serial}, true},
        {serial, wide(serial, kLeastIdentifierPoints), {serial}, true},
        {"imageCLASS-MF445dw",
         wide("imageCLASS-", kLeastIdentifierPoints) + 0.1,
         {"imageCLASS-", "MF445dw"},
         true},
        {"SN 4411/2208-X",
         wide("SN 4411/", kLeastIdentifierPoints) + 0.1,
         {"SN 4411/", "2208-X"},
         true},
        {"AB CD EF", wide("AB", kLeastIdentifierPoints) + 0.1, {"AB", "CD", "EF"}, true},
        {"A-B-C-D", wide("A-B-", kLeastIdentifierPoints) + 0.1, {"A-B-", "C-D"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        FittedIdentifier fitted = FitIdentifier(c.text, c.width, *fonts);
        EXPECT_EQ(fitted.lines, c.lines);
        EXPECT_GE(fitted.points, kLeastIdentifierPoints);
        EXPECT_LE(fitted.points, kIdentifierPoints);
        EXPECT_EQ(fitted.points < kIdentifierPoints, c.shrunk);
        if (c.lines.size() > 1) {
            EXPECT_EQ(fitted.points, kLeastIdentifierPoints) << "wrapped only at the least size";
        } else if (c.shrunk) {
            // A quarter of a point more would be too wide, so the size found is no smaller than it
            // has to be. Without this, a function that went straight to the least size would pass.
            EXPECT_GT(wide(c.text, fitted.points + 0.25), c.width) << "as large as fits";
        }
        for (const std::string& line : fitted.lines)
            EXPECT_LE(wide(line, fitted.points), c.width + 1e-6) << line;
    }
}

// An item with its extras for the tests below. `value` is in dollars but `replacement` in cents:
// 12000 is shown as $120.00. nullopt means the item has no such extra, which is not the same as an
// empty or zero one. The default purchase date, 4 July 1990, lies well before any report made
// here.
ReportItem Extra(std::string_view category, std::string_view name, double value,
                 std::optional<std::string> room, std::optional<std::int64_t> quantity,
                 std::optional<std::int64_t> replacement, std::string_view bought = "070490") {
    ReportItem item{MakeItem(category, "Brand", value), std::move(room), quantity, replacement, {}};
    item.record.SetText(ItemField::ItemName, name);
    item.record.SetText(ItemField::PurchaseDate, bought);
    return item;
}

std::vector<std::string> Titles(const ReportLayout& layout) {
    std::vector<std::string> titles;
    // The header row is repeated on each page of items, so the first stands for all. A layout
    // without items has none and gives an empty list.
    const std::vector<const ReportRow*> headers = RowsOf(layout, ReportRowKind::ItemsHeader);
    if (headers.empty()) return titles;
    for (const ReportCell& cell : headers[0]->cells) {
        std::string title;
        // The lines of a title are joined with a blank, unlike in CellText, so that "Replacement
        // value" compares the same whether or not the narrow column broke it in two.
        for (const std::string& line : cell.lines)
            title += (title.empty() ? "" : " ") + line;
        titles.push_back(title);
    }
    return titles;
}

std::vector<std::string> TextsOf(const ReportLayout& layout, ReportRowKind kind) {
    std::vector<std::string> texts;
    for (const ReportRow* row : RowsOf(layout, kind)) {
        // One text for each row, its cells set apart by "|", so a test can state a whole row in
        // one string. Empty cells at the start leave no bar, because the bar depends on the text
        // gathered so far. A row that ends early, such as a subtotal without a replacement value,
        // just has fewer bars.
        std::string text;
        for (const ReportCell& cell : row->cells)
            text += (text.empty() ? "" : "|") + CellText(cell);
        texts.push_back(text);
    }
    return texts;
}

// The extras' columns appear only when some item has them; the items group
// by room on request, those without one last; the shares follow the groups.
TEST(ReportLayoutTest, ExtrasColumnsAndGroupingByRoom) {
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    const std::vector<std::string> plain = {"Item name",     "Brand name", "Model number",
                                            "Serial number", "Purchased",  "Value"};
    // The request is used again below with other items. Its grouping is left at the default until
    // the last part of the test, so the cases in between are grouped by category.
    ReportRequest request;
    request.items = {Extra("Tools", "Drill", 100, std::nullopt, std::nullopt, std::nullopt),
                     Extra("Jewelry", "Ring", 300, std::nullopt, std::nullopt, std::nullopt)};
    EXPECT_EQ(Titles(LayOutReport(request, Made(), kA4, *fonts)), plain);

    struct Case {
        std::string_view what;
        std::vector<ReportItem> items;
        std::vector<std::string> extraTitles;  // after the purchase date
    };
    // In the first two cases no item has everything: one item with a room is enough to bring the
    // column for all. The quantity and the room come before the value and the replacement value
    // after it, whichever of them are present.
    const Case cases[] = {
        {"a room",
         {Extra("Tools", "Drill", 100, "garage", std::nullopt, std::nullopt),
          Extra("Jewelry", "Ring", 300, std::nullopt, std::nullopt, std::nullopt)},
         {"Room", "Value"}},
        {"a quantity and a replacement value",
         {Extra("Tools", "Drill", 100, std::nullopt, 2, std::nullopt),
          Extra("Jewelry", "Ring", 300, std::nullopt, std::nullopt, 45000)},
         {"Qty", "Value", "Replacement value"}},
        {"all three",
         {Extra("Tools", "Drill", 100, "Garage", 2, 12000),
          Extra("Jewelry", "Ring", 300, "Bedroom", 1, 45000)},
         {"Qty", "Room", "Value", "Replacement value"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        request.items = c.items;
        ReportLayout layout = LayOutReport(request, Made(), kA4, *fonts);
        ExpectSoundPages(layout, *fonts);
        std::vector<std::string> titles = Titles(layout);
        // The slices below step five places on from begin(), which is valid only if there are that
        // many titles.
        ASSERT_GE(titles.size(), 5u);
        EXPECT_EQ(std::vector(titles.begin(), titles.begin() + 5),
                  std::vector(plain.begin(), plain.begin() + 5));
        EXPECT_EQ(std::vector(titles.begin() + 5, titles.end()), c.extraTitles);
    }

    // By room: alphabetical, capitals and small letters alike, then the
    // items with none; subtotals of value and replacement value per room.
    request.items = {Extra("Tools", "Drill", 100, "garage", 2, 12000),
                     Extra("Jewelry", "Ring", 300, "Bedroom", std::nullopt, 45000),
                     Extra("Tools", "Saw", 50, std::nullopt, std::nullopt, std::nullopt),
                     Extra("Electronics", "Radio", 25, "Garage", std::nullopt, std::nullopt),
                     Extra("Jewelry", "Brooch", 75, "Bedroom", std::nullopt, std::nullopt)};
    request.grouping = ReportGrouping::Room;
    ReportLayout layout = LayOutReport(request, Made(), kA4, *fonts);
    ExpectSoundPages(layout, *fonts);
    // Rooms that differ only in their capitals stand next to each other but stay two groups, the
    // capital first. Comparing without regard to case decides the order, not which items belong
    // together.
    EXPECT_EQ(TextsOf(layout, ReportRowKind::CategoryHeading),
              (std::vector<std::string>{"Bedroom", "Garage", "garage", "No room given"}));
    // Bedroom is 300 + 75 = 375 in value, while its replacement value of 450 comes from the ring
    // alone. A room where no item has a replacement value gets no third cell, instead of a zero
    // that would read as an amount.
    EXPECT_EQ(
        TextsOf(layout, ReportRowKind::Subtotal),
        (std::vector<std::string>{
            "Subtotal, Bedroom: 2 items|$375.00|$450.00", "Subtotal, Garage: 1 item|$25.00",
            "Subtotal, garage: 1 item|$100.00|$120.00", "Subtotal, No room given: 1 item|$50.00"}));
    EXPECT_EQ(TextsOf(layout, ReportRowKind::GrandTotal),
              (std::vector<std::string>{"Grand total: 5 items|$550.00|$570.00"}));
    const std::vector<std::string> lines = TextsOf(layout, ReportRowKind::Line);
    // The summary says how many items the replacement value covers, here 120 + 450 = 570 for two
    // of the five, as the bare sum would look like that of them all.
    EXPECT_NE(std::ranges::find(
                  lines, "5 items, total value $550.00, replacement value $570.00 for 2 items"),
              lines.end());
    EXPECT_EQ(TextsOf(layout, ReportRowKind::CategoryTableHeader),
              (std::vector<std::string>{"Room|Items|Total|Share"}));
    // The summary lists the groups by amount, the largest first, and not in the order of the item
    // pages. Of 550 the exact shares in tenths are 681.8, 181.8, 90.9 and 45.5. Cut down they make
    // 997, and the three left over go to the largest remainders, which gives 68.2, 18.2, 9.1 and
    // 4.5.
    EXPECT_EQ(TextsOf(layout, ReportRowKind::CategoryShare),
              (std::vector<std::string>{"Bedroom|2|$375.00|68.2%", "garage|1|$100.00|18.2%",
                                        "No room given|1|$50.00|9.1%", "Garage|1|$25.00|4.5%"}));
    EXPECT_EQ(TextsOf(layout, ReportRowKind::CategoryTotal),
              (std::vector<std::string>{"All items|5|$550.00|100.0%"}));
    std::vector<std::string> bookmarks;
    // Bookmarks count pages from 0, and one is added to match the printed page numbers. The groups
    // come in the order of the item pages, after the summary.
    for (const ReportBookmark& bookmark : layout.bookmarks)
        bookmarks.push_back(bookmark.title + "@" + std::to_string(bookmark.page + 1));
    EXPECT_EQ(bookmarks, (std::vector<std::string>{"Summary@1", "Bedroom@2", "Garage@2", "garage@2",
                                                   "No room given@2"}));
}

// The first page names the policyholder and the claim above the summary,
// and leaves the block out where nothing is set; the last page ends with
// the declaration, a signature line and a date line.
TEST(ReportLayoutTest, PolicyholderClaimAndDeclaration) {
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    // Picks out the title, the plain lines and the owner's lines and leaves aside the header, the
    // footer and the summary's table. A row of two cells is a label and its value and is written
    // "label: value".
    auto firstPage = [](const ReportLayout& layout) {
        std::vector<std::string> texts;
        for (const ReportRow& row : layout.pages[0].rows) {
            if (row.kind == ReportRowKind::Title || row.kind == ReportRowKind::Line ||
                row.kind == ReportRowKind::OwnerLine)
                texts.push_back(row.cells.size() == 2
                                    ? CellText(row.cells[0]) + ": " + CellText(row.cells[1])
                                    : CellText(row.cells[0]));
        }
        return texts;
    };
    auto ending = [](const ReportLayout& layout) {
        std::vector<std::string> texts;
        const std::vector<ReportRow>& rows = layout.pages.back().rows;
        // The three rows before the footer are the declaration, the signature line and the date
        // line. The subtraction is unsigned, so the last page must have at least four rows or it
        // would wrap round to a huge index.
        for (std::size_t r = rows.size() - 4; r + 1 < rows.size(); ++r)
            texts.push_back(CellText(rows[r].cells[0]));
        return texts;
    };
    const std::vector<std::string> declaration = {
        "I declare that this list is true and complete to the best of my knowledge.", "Signature",
        "Date"};

    ReportRequest request;
    request.items = {Extra("Tools", "Drill", 100, std::nullopt, std::nullopt, std::nullopt)};
    ReportLayout layout = LayOutReport(request, Made(), kA4, *fonts);
    // With no owner, claim or loss date the summary follows the date of making at once: no labels
    // without values and no empty block.
    EXPECT_EQ(firstPage(layout),
              (std::vector<std::string>{"Home inventory", "Made 25 Dec 2026, 09:30",
                                        "1 item, total value $100.00", "Value by category"}));
    EXPECT_EQ(ending(layout), declaration);
    EXPECT_EQ(layout.author, "");
    EXPECT_EQ(layout.title, "Home inventory");

    // The fields are given in the order the struct declares them, which is not the order they are
    // printed in. The line break in the address separates two lines on paper, and reading them
    // back joins them with a blank.
    request.owner = {"Ana Núñez", "4 Elm Row\nSpringfield", "HX-1182-77", "Acme Mutual",
                     "555 0100",  "ana@example.org"};
    request.claim = "CLM-2026-0042";
    request.lossDate = "2026-12-20";
    layout = LayOutReport(request, Made(), kA4, *fonts);
    ExpectSoundPages(layout, *fonts);
    EXPECT_EQ(
        firstPage(layout),
        (std::vector<std::string>{
            "Home inventory", "Made 25 Dec 2026, 09:30", "Policyholder: Ana Núñez",
            "Address: 4 Elm Row Springfield", "Phone: 555 0100", "Email: ana@example.org",
            "Insurer: Acme Mutual", "Policy number: HX-1182-77", "Claim number: CLM-2026-0042",
            "Date of loss: 20 Dec 2026", "1 item, total value $100.00", "Value by category"}));
    EXPECT_EQ(ending(layout), declaration);
    // The owner's name also goes into the document's properties, as the author and as part of the
    // title, and the claim number into its keywords.
    EXPECT_EQ(layout.author, "Ana Núñez");
    EXPECT_EQ(layout.title, "Home inventory of Ana Núñez");
    EXPECT_NE(layout.keywords.find("CLM-2026-0042"), std::string::npos);

    // Only what is set; an empty inventory still ends with the declaration.
    request = {};
    // The reset above drops the items and the owner as well, so only the claim is set. Without
    // items the summary's heading is left out along with its table.
    request.claim = "77";
    layout = LayOutReport(request, Made(), kA4, *fonts);
    EXPECT_EQ(firstPage(layout),
              (std::vector<std::string>{"Home inventory", "Made 25 Dec 2026, 09:30",
                                        "Claim number: 77", "The inventory holds no items."}));
    EXPECT_EQ(ending(layout), declaration);
}

// A purchase date after the report's own is marked, and the foot of its
// page explains the mark; a page without one has no footnote.
TEST(ReportLayoutTest, APurchaseDateAfterTheReportIsFootnoted) {
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    ReportRequest request;
    // The report is dated 25 Dec 2026. The same day is not later and stays unmarked, the next day
    // is marked. 010127 is 2027 and 022968 is read as 2068, both later, while 123199 is 1999.
    // "n/a" is no date, so there is nothing to compare.
    const std::string_view dates[] = {"122526", "122626", "010127", "022968", "123199", "n/a"};
    for (std::string_view date : dates)
        request.items.push_back(Extra("Tools", std::string("Item ") + std::string(date), 10,
                                      std::nullopt, std::nullopt, std::nullopt, date));
    // Enough items after them for a second page without a later date.
    for (int i = 0; i < 60; ++i)
        request.items.push_back(Extra("Vehicles", "Car " + std::to_string(100 + i), 10,
                                      std::nullopt, std::nullopt, std::nullopt));
    ReportLayout layout = LayOutReport(request, Made(), kA4, *fonts);
    ExpectSoundPages(layout, *fonts);
    std::vector<std::string> shown;
    for (const ReportRow* row : RowsOf(layout, ReportRowKind::Item)) {
        // The items added to fill pages are named "Car", so the prefix picks out the six with the
        // dates under test. Cell 4 is the purchase date.
        if (CellText(row->cells[0]).starts_with("Item ")) shown.push_back(CellText(row->cells[4]));
    }
    // By name: 010127, 022968, 122526, 122626, 123199, n/a.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"1 Jan 2027 \u2020", "29 Feb 2068 \u2020", "25 Dec 2026",
                                        "26 Dec 2026 \u2020", "31 Dec 1999", "n/a"}));
    // The summary, the page with the marked dates and at least one page of items without any. With
    // fewer, the check that unmarked pages have no footnote would show little.
    ASSERT_GE(layout.pages.size(), 3u);
    for (std::size_t p = 0; p < layout.pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const std::vector<ReportRow>& rows = layout.pages[p].rows;
        bool marked = std::ranges::any_of(rows, &ReportRow::marked);
        // The Tools items all fall on the second page, index 1, so that is the one page with
        // marks. Three marks there still make a single footnote.
        EXPECT_EQ(marked, p == 1);
        auto notes = std::ranges::count(rows, ReportRowKind::Footnote, &ReportRow::kind);
        EXPECT_EQ(notes, marked ? 1 : 0);
        if (marked) {
            const ReportRow& note = rows[rows.size() - 2];  // the last before the page footer
            EXPECT_EQ(note.kind, ReportRowKind::Footnote);
            EXPECT_EQ(CellText(note.cells[0]), "\u2020 date after this report: check the year");
            // The note stands at the foot of the body and not straight under the last item, so the
            // space for it has to be kept free before the page is filled.
            EXPECT_NEAR(note.top + note.height, layout.bodyBottom, 1e-6);
        }
    }
}

// The real executable with a claim, grouped by room: the PDF is tagged for
// a screen reader, has an outline and the document's properties, writes
// identifiers whole in a monospaced font and footnotes a later date.
TEST(ReportProgramTest, ATaggedPdfWithAnOutlineForAClaim) {
    TempDir dir;
    const std::string program = TROVIAN_EXECUTABLE;
    std::vector<InventoryRecord> items = Items(30, 4);
    items[2].SetText(ItemField::SerialNumber, "12345678901234567890");
    items[2].SetText(ItemField::ModelNumber, "imageCLASS");
    // Read as 1 Jan 2030, which is later than the fixed date of the report below, so this item
    // gets the mark and its page the footnote.
    items[5].SetText(ItemField::PurchaseDate, "010130");  // after the report
    WriteBytes(dir.Path() / kDataFileName, BytesOf(items));
    // SOURCE_DATE_EPOCH sets the report's clock: 1766656200 is 25 Dec 2025, 09:50 UTC, the time
    // the checks below expect. The claim number stands in quotes inside the script, so that its
    // blank does not split it into two arguments.
    CommandResult made = RunCommand(
        {"/bin/sh", "-c",
         "SOURCE_DATE_EPOCH=1766656200 exec \"$0\" report --paper a4 --by room --claim 'CLM 7' "
         "--loss-date=2025-12-20 out.pdf",
         program});
    ASSERT_EQ(made.status, 0) << made.output;

    CommandResult info = RunCommand({"pdfinfo", "out.pdf"});
    ASSERT_EQ(info.status, 0) << info.output;
    // Each line is looked for with its line break, so nothing may follow the expected text, for
    // instance an owner's name after the title.
    for (std::string_view line : {"Title:           Home inventory\n", "Tagged:          yes\n",
                                  "Subject:         Inventory of household contents, made 25 Dec "
                                  "2025, 09:50, claim CLM 7\n",
                                  "Keywords:        home inventory, insurance, claim CLM 7\n"})
        EXPECT_NE(info.output.find(line), std::string::npos) << line << info.output;

    // Read in order: the title, the claim as a table of labels and values,
    // the summary's table, the items' table.
    CommandResult structure = RunCommand({"pdfinfo", "-struct-text", "out.pdf"});
    ASSERT_EQ(structure.status, 0) << structure.output;
    std::string tree = structure.output;
    // pdfinfo indents the tree and breaks its lines for show. Without blanks and line breaks the
    // order of the tags and texts can be compared as one string, which is why the expected texts
    // below have no blanks either.
    std::erase_if(tree, [](char c) { return c == ' ' || c == '\n'; });
    // In the claim's table each label is a heading cell and each value a data cell, so a screen
    // reader can tie them together. None of the items has a room, so the group's name follows the
    // column titles directly and the first item's row comes after it.
    for (std::string_view expected :
         {"DocumentH1(block)\"Homeinventory\"P(block)\"Made25Dec2025,09:50\"Table(block)TRTH"
          "\"Claimnumber\"TD\"CLM7\"TRTH\"Dateofloss\"TD\"20Dec2025\"",
          "H2(block)\"Valuebyroom\"Table(block)TRTH\"Room\"TH\"Items\"TH\"Total\"TH\"Share\"",
          "TRTH\"Itemname\"TH\"Brandname\"TH\"Modelnumber\"TH\"Serialnumber\"TH\"Purchased\""
          "TH\"Value\"TRTH\"Noroomgiven\"TRTD"})
        EXPECT_NE(tree.find(expected), std::string::npos) << expected << "\n" << structure.output;
    EXPECT_EQ(tree.find("(continued)"), std::string::npos) << "a repeated heading is not read";

    // One bookmark for the summary and one per group.
    const std::string pdf = ReadText("out.pdf");
    for (std::string_view bookmark : {"/Title (Summary)", "/Title (No room given)"})
        EXPECT_NE(pdf.find(bookmark), std::string::npos) << bookmark;

    CommandResult fonts = RunCommand({"pdffonts", "out.pdf"});
    EXPECT_NE(fonts.output.find("DejaVuSansMono"), std::string::npos) << fonts.output;

    ASSERT_EQ(RunCommand({"pdftotext", "-bbox", "out.pdf", "out.html"}).status, 0);
    // Words are joined by single blanks, so a blank before and after the serial number in the
    // expected text shows that all twenty digits were read as one word, neither wrapped nor split
    // by a gap.
    std::string text;
    for (const Word& word : WordsOf(ReadText("out.html")))
        text += word.text + " ";
    for (std::string_view expected :
         {" 12345678901234567890 ", " imageCLASS ", "1 Jan 2030 \u2020 ",
          "\u2020 date after this report: check the year ", "Subtotal, No room given: 30 items ",
          "I declare that this list is true and complete to the best of my knowledge. Signature "
          "Date "})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// A photo of width by height: a red band along its top, a gradient below
// and, for a PNG, a transparent strip on its left. A JPEG may say how the
// camera was turned (EXIF orientation 6: a quarter turn clockwise).
void WritePhoto(const std::filesystem::path& file, int width, int height, bool png,
                int orientation = 1) {
    // The PNG gets an alpha channel and so four bytes to a pixel, the JPEG three, with eight bits
    // to each sample.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, png, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    // Rows in memory may be padded, so the next row is found by the stride and not by width times
    // channels.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = png ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guchar* pixel = pixels + y * stride + x * channels;
            // The band is the top quarter and marks which way is up. Below it red grows from left
            // to right and green from top to bottom, so the picture is not one flat color.
            const bool band = y < height / 4;
            pixel[0] = static_cast<guchar>(band ? 220 : x * 255 / width);
            pixel[1] = static_cast<guchar>(band ? 30 : y * 255 / height);
            pixel[2] = 160;
            // The leftmost eighth is fully transparent. A JPEG cannot hold transparency, so the
            // report has to put something behind it when it converts the picture.
            if (png) pixel[3] = x < width / 8 ? 0 : 255;
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    // The first nullptr declines the error's details, the second ends the list of save options,
    // which the function needs to know where to stop.
    ASSERT_TRUE(
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, png ? "png" : "jpeg", nullptr, nullptr));
    // The bytes are copied into the string before the library's buffer is given back. The buffer
    // and the pixbuf are freed separately, each with its own call.
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    if (orientation != 1) {
        // An APP1 segment after the start of image: "Exif", a big-endian
        // TIFF header and one entry, the orientation (0x0112, a SHORT).
        const unsigned char exif[] = {
            0xFF, 0xE1, 0x00, 0x22, 'E',  'x',
            'i',  'f',  0,    0,    'M',  'M',
            0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,
            0x00, 0x01, 0x01, 0x12, 0x00, 0x03,
            0x00, 0x00, 0x00, 0x01, 0x00, static_cast<unsigned char>(orientation),
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        // Offset 2 is just past the two bytes that start a JPEG, where such a segment has to
        // stand. The pixels stay as they are: a turned photo is still stored lying wide, and only
        // a reader that heeds the orientation shows it upright. Callers ask for an orientation
        // only with a JPEG.
        bytes.insert(2, reinterpret_cast<const char*>(exif), sizeof exif);
    }
    std::ofstream(file, std::ios::binary) << bytes;
}

struct PdfImage {
    int page, width, height;
    std::string encoding;
};

std::vector<PdfImage> ImagesOf(const std::string& pdf) {
    CommandResult listed = RunCommand({"pdfimages", "-list", pdf});
    EXPECT_EQ(listed.status, 0) << listed.output;
    std::vector<PdfImage> images;
    std::istringstream lines(listed.output);
    std::string line;
    // The listing begins with two lines that are not pictures. Read as pictures they would add two
    // false entries to the count.
    std::getline(lines, line);  // the heads
    std::getline(lines, line);  // and their rule
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        PdfImage image;
        std::string number, type, color, components, bits;
        // The columns are read in the order pdfimages prints them. Those not kept are still read
        // into a variable of their own, to step past them to the encoding.
        fields >> image.page >> number >> type >> image.width >> image.height >> color >>
            components >> bits >> image.encoding;
        images.push_back(image);
    }
    return images;
}

std::string TextOf(const std::string& pdf) {
    // The dash sends the text to standard output, where RunCommand picks it up, and -layout keeps
    // the columns side by side as they are on the page.
    CommandResult text = RunCommand({"pdftotext", "-layout", pdf, "-"});
    EXPECT_EQ(text.status, 0);
    return text.output;
}

// The extras through the real executable: the policyholder on the first
// page and as the author, rooms, quantities and replacement values as
// columns, and after the items the photos (as JPEG, no larger than their
// frame needs, turned as the camera was) and the receipts by page count.
TEST(ReportProgramTest, TheExtrasPhotosAndReceipts) {
    TempDir dir;
    const std::string program = TROVIAN_EXECUTABLE;
    // Runs the program with these arguments and expects success, so a setup step that fails is
    // reported where it happens. The arguments are taken by value, because the program's path is
    // put in front of them.
    auto trovian = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), program);
        CommandResult result = RunCommand(arguments);
        EXPECT_EQ(result.status, 0) << result.output;
        return result;
    };
    std::vector<InventoryRecord> items = Items(6, 2);
    items[0].SetText(ItemField::SerialNumber, "SN-0001");
    WriteBytes(dir.Path() / kDataFileName, BytesOf(items));
    // A report made first serves as the receipt attached later, a real PDF with a page count that
    // can be worked out. The count below is laid out on A4, the paper the program takes when none
    // is named.
    trovian({"report", "receipt.pdf"});
    const std::size_t receiptPages =
        LayOutReport(items, Made(), kA4, *MakeReportFonts()).pages.size();
    // Each picture tests something of its own: one lies wide, one is stored wide but must be shown
    // standing, one is square with transparency, and one has far more pixels than its frame can
    // use.
    WritePhoto("wide.jpg", 1200, 800, false);
    WritePhoto("turned.jpg", 1200, 800, false, 6);
    WritePhoto("clear.png", 300, 300, true);
    WritePhoto("large.jpg", 4000, 3000, false);
    std::ofstream("notes.txt") << "kept in the drawer\n";

    trovian({"owner", "name=Ana N\u00fa\u00f1ez", "policy=HX-1182-77"});
    trovian({"set", "1", "room=Kitchen", "quantity=2", "replacement=1,299.00"});
    // Items 1 and 2 have photos only; item 3 has a PDF and a text file, which are listed by name
    // and not drawn.
    trovian({"attach", "1", "wide.jpg", "turned.jpg"});
    trovian({"attach", "2", "clear.png", "large.jpg"});
    trovian({"attach", "3", "receipt.pdf", "notes.txt"});
    trovian({"report", "--paper", "a4", "out.pdf"});

    CommandResult info = RunCommand({"pdfinfo", "out.pdf"});
    EXPECT_NE(info.output.find("Author:          Ana N\u00fa\u00f1ez\n"), std::string::npos)
        << info.output;
    const std::string text = TextOf("out.pdf");
    // The report states the receipt's page count, so the program has to open the attached PDF and
    // not just print its name.
    const std::string receipt = "receipt.pdf (PDF, " + std::to_string(receiptPages) + " pages)";
    for (std::string_view expected : std::vector<std::string_view>{
             "Policyholder", "Ana N\u00fa\u00f1ez", "HX-1182-77", "Qty", "Room", "Replacement",
             "Kitchen", "$1,299.00", "Photos and receipts", "(wide.jpg)", "(turned.jpg)",
             "(clear.png)", "(large.jpg)", "Receipts and other files", receipt,
             "notes.txt (a file the report cannot show)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // Four pictures, each a JPEG; in the order of the items (the report's
    // order: item 2 and its photos after item 1's, by name).
    std::vector<PdfImage> images = ImagesOf("out.pdf");
    ASSERT_EQ(images.size(), 4u);
    // Counts the pictures by shape: the key's first number is 1 for lying, -1 for standing and 0
    // for square, and the second is always 0.
    std::map<std::pair<int, int>, int> sizes;
    for (const PdfImage& image : images) {
        EXPECT_EQ(image.encoding, "jpeg");
        EXPECT_LE(image.width, 520) << "at most 150 dots an inch in a frame of half the page";
        ++sizes[{image.width > image.height ? 1 : image.width < image.height ? -1 : 0, 0}];
    }
    EXPECT_EQ(sizes[std::pair(1, 0)], 2) << "the wide and the large photo lie wide";
    // The turned photo was stored 1200 by 800. Found taller than wide, it shows that its pixels
    // were turned before they were put into the PDF, since the size listed is that of the stored
    // pixels.
    EXPECT_EQ(sizes[std::pair(-1, 0)], 1) << "the turned photo stands";
    EXPECT_EQ(sizes[std::pair(0, 0)], 1) << "the square one is square";

    // Without the photos: no pictures, no section.
    trovian({"report", "--no-photos", "bare.pdf"});
    EXPECT_TRUE(ImagesOf("bare.pdf").empty());
    EXPECT_EQ(TextOf("bare.pdf").find("Photos and receipts"), std::string::npos);
    EXPECT_NE(TextOf("bare.pdf").find("I declare"), std::string::npos);
}

// The PNG's size, from its header.
std::pair<int, int> PngSize(const std::string& png) {
    // Reads four bytes, highest first. In a PNG the width stands at offset 16 and the height at
    // 20, after the 8-byte signature and the header chunk's length and name. Bytes 0, 0, 0, 43
    // give 43. The loop stops at the end of the string, so an empty part gives a size of 0 by 0
    // and fails the comparison.
    auto word = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = at; i < at + 4 && i < png.size(); ++i)
            value = value * 256 + static_cast<unsigned char>(png[i]);
        return value;
    };
    return {word(16), word(20)};
}

// export --photos: the first picture among each item's attachments, made
// small and turned by the report's program, in the item's row of a column
// "Photos"; the folder it was made in goes away. Only a workbook has them.
TEST(WorkbookPhotosTest, EachItemsFirstPhotoSmallInItsRow) {
    TempDir dir;
    const std::string program = TROVIAN_EXECUTABLE;
    // Gives back the result without checking it, unlike the helper of the same name above, because
    // one of the exports here is meant to fail.
    auto trovian = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), program);
        return RunCommand(arguments);
    };
    WriteBytes(dir.Path() / kDataFileName, BytesOf(Items(3, 1)));
    std::ofstream("notes.txt") << "kept in the drawer\n";
    WritePhoto("turned.jpg", 1200, 800, false, 6);
    WritePhoto("wide.jpg", 1200, 800, false);
    WritePhoto("clear.png", 300, 300, true);
    // Item 1's first attachment is a text and its second a photo, so the first picture is not
    // simply the first file. Item 2 has nothing attached, and its row must stay without a picture
    // and not shift the next one up.
    for (const std::vector<std::string>& attach :
         {std::vector<std::string>{"attach", "1", "notes.txt", "turned.jpg", "wide.jpg"},
          std::vector<std::string>{"attach", "3", "clear.png"}})
        ASSERT_EQ(trovian(attach).status, 0);
    // An empty folder of the test's own for temporary files, so that anything left behind can be
    // seen. The variable is cleared again before the first assertion, as a failing one would leave
    // the test with it still set.
    std::filesystem::create_directory("tmp");
    ::setenv("TMPDIR", (dir.Path() / "tmp").c_str(), 1);
    CommandResult exported = trovian({"export", "--photos", "items.xlsx"});
    CommandResult csv = trovian({"export", "--photos", "items.csv"});
    ::unsetenv("TMPDIR");
    ASSERT_EQ(exported.status, 0) << exported.output;
    EXPECT_TRUE(std::filesystem::is_empty("tmp")) << "the thumbnails' folder is removed";
    // Asking for photos in a CSV is bad usage, status 2, and is refused before a file is created.
    EXPECT_EQ(csv.status, 2) << csv.output;
    EXPECT_FALSE(std::filesystem::exists("items.csv"));

    // A workbook is a zip archive, and unzip -p writes one part of it to standard output just as
    // it is.
    auto part = [&](const std::string& name) {
        return RunCommand({"unzip", "-p", "items.xlsx", name}).output;
    };
    EXPECT_NE(part("xl/sharedStrings.xml").find("<t>Photos</t>"), std::string::npos);
    // The photo is 800 by 1200 once turned. At 64 pixels tall its width is 64 * 800 / 1200 =
    // 42.67, rounded to 43; unturned it would be wider than tall.
    EXPECT_EQ(PngSize(part("xl/media/image1.png")), std::pair(43, 64)) << "turned, 64 tall";
    EXPECT_EQ(PngSize(part("xl/media/image2.png")), std::pair(64, 64));
    // A third image would mean that item 1's second photo had been taken as well.
    EXPECT_EQ(RunCommand({"unzip", "-l", "items.xlsx"}).output.find("image3"), std::string::npos);
    // Anchored in the rows of items 1 and 3 (counted from the head, 0).
    const std::string drawing = part("xl/drawings/drawing1.xml");
    std::vector<std::string> rows;
    // The backslashes are doubled for C++, and the group catches the row where a picture's top
    // left corner is anchored. The column and its offset may be any number, so a further column in
    // the export does not break the test.
    const std::regex from(
        "<xdr:from><xdr:col>\\d+</xdr:col><xdr:colOff>\\d+</"
        "xdr:colOff><xdr:row>(\\d+)</xdr:row>");
    for (std::sregex_iterator at(drawing.begin(), drawing.end(), from), end; at != end; ++at)
        rows.push_back((*at)[1]);
    // Row 0 is the header, so item n is in row n. The gap at 2 is the item without attachments.
    EXPECT_EQ(rows, (std::vector<std::string>{"1", "3"})) << drawing;
}

}  // namespace
}  // namespace trovian::testing

namespace trovian::testing {
namespace {

// The libraries a program loads, as ldd lists them.
std::string LoadedLibraries(const std::string& program) {
    // ldd also lists what the libraries themselves need, so a graphics library drawn in by another
    // one would show too. A library opened while the program runs does not show, which is what the
    // second test of names below relies on.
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
        // Each name is looked for in both programs. Finding it in the helper proves that it is
        // spelled as ldd prints it, so its absence from the main program means something.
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
    // Started through this link the program's own path is in a folder without helpers, so it has
    // to follow the link to the real executable to find them.
    std::filesystem::create_symlink(TROVIAN_EXECUTABLE, dir.Path() / "linked");
    CommandResult linked = RunCommand({(dir.Path() / "linked").string(), "report", "out.pdf"});
    EXPECT_EQ(linked.status, 0) << linked.output;
    EXPECT_TRUE(ReadText(dir.Path() / "out.pdf").starts_with("%PDF-"));

    std::filesystem::create_directory(dir.Path() / "alone");
    // A copy and not a link, since a link would lead back to the folder where the helpers are.
    std::filesystem::copy_file(TROVIAN_EXECUTABLE, dir.Path() / "alone" / "trovian");
    const std::string report =
        "trovian: the PDF report is not installed; install the trovian-report package\n";
    const std::string workbook =
        "trovian: the workbook export is not installed; install the trovian package\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each case is taken by value, because the path of the lone copy is put in front of its
    // arguments. The report's help needs the helper as well, and a workbook is recognized by the
    // file's ending or by --format. With --photos the message names the report's package, as that
    // program makes the pictures.
    for (Case c :
         {Case{{"report", "again.pdf"}, report}, Case{{"report", "--help"}, report},
          Case{{"export", "again.xlsx"}, workbook}, Case{{"export", "--format", "xlsx"}, workbook},
          Case{{"export", "--photos", "again.xlsx"},
               "trovian: the report's program, which makes the workbook's photos, is not "
               "installed; install the trovian-report package\n"}}) {
        c.arguments.insert(c.arguments.begin(), (dir.Path() / "alone" / "trovian").string());
        CommandResult alone = RunCommand(c.arguments);
        EXPECT_EQ(alone.status, 1) << c.arguments.back();
        // The whole output is compared, so neither a second message nor a bare system error may
        // come with it.
        EXPECT_EQ(alone.output, c.message);
    }
    // Exporting CSV needs no helper.
    EXPECT_EQ(
        RunCommand({(dir.Path() / "alone" / "trovian").string(), "export", "items.csv"}).status, 0);
    // A missing helper must be noticed before the output is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "again.xlsx"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "again.pdf"));
}

}  // namespace
}  // namespace trovian::testing
