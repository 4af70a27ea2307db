/*
 * Turns the inventory into pages of placed rows. The items' texts are made once, gathered into
 * groups by category or room and summed, and the column widths come from measuring those texts and
 * totals. One ReportBuilder then passes through the parts in page order (summary, items table,
 * photos and receipts, declaration), keeping the current height and breaking pages as rows are
 * placed. Headers and footers come last, when the page count is known. Groups point into the list
 * of texts and the texts into the request, so both must stay in place until the layout is done.
 */
#include "report/report_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>

#include <glib.h>

#include "data/counted.h"
#include "data/item_fields.h"
#include "data/listing_layout.h"
#include "data/money_format.h"
#include "data/program_names.h"
#include "data/purchase_date.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

constexpr double kRowPad = 2.5;  // above and below a row's texts
constexpr double kGutter = 6;    // between two columns
constexpr double kDescriptionIndent = 10;
constexpr double kSectionGap = 14;  // between the parts of a page
constexpr double kBodyGap = 10;     // between the body and header or footer
constexpr double kRuleHeight = 0.6;
constexpr double kBarHeight = 9;
constexpr double kOwnerLabelWidth = 90;
constexpr double kSignatureLabelWidth = 60;
constexpr double kSignatureRuleWidth = 220;
constexpr double kCaptionGap = 4;  // between a photo and its caption
constexpr int kPhotosAcross = 2;
constexpr int kPhotosDown = 2;
// Shares are whole numbers of tenths of a percent, so 1000 is 100.0%.
constexpr int kTenthsInWhole = 1000;
// Of the body's width: a longer word in a name, brand or room may break.
constexpr double kLongestUnbrokenWord = 0.2;

std::string Dollars(CentsSum cents) {
    return FormatCents(cents, CentsText::Dollars);
}

// "3 items", and how many of them the total leaves out, if any.
std::string ItemsCounted(std::size_t items, std::size_t uncounted) {
    std::string text = Counted(items, "item");
    return uncounted == 0 ? text : text + ", " + std::to_string(uncounted) + " not counted";
}

// A text from outside the record (the extras, the command line) as the
// page can show it: UTF-8 (a byte that is not becomes U+FFFD), with
// control characters as blanks.
std::string OutsideText(std::string_view text) {
    std::string bytes(text);
    // GLib does not accept a NUL within a given length and would turn it into U+FFFD, so NULs
    // become blanks first, like the other control characters below.
    std::ranges::replace(bytes, '\0', ' ');
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string shown(valid);
    g_free(valid);
    for (char& c : shown) {
        // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would
        // be negative there, count as below 0x20 and be blanked.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return shown;
}

// The items table's columns, in the order of the page. Those of the
// extras appear only when some item has them.
enum class ItemColumn { Name, Brand, Model, Serial, Purchased, Quantity, Room, Value, Replacement };
struct ItemColumnInfo {
    ItemColumn id;
    std::string_view title;
    bool rightAligned;
    bool extra;
    // With 0 here the title's widest word sets the least width.
    double least;  // points; a column is never narrower
    // Caps the width a column asks for, but never below its least width.
    double most;   // of the body's width, before the others take more
};
// InfoOf and the cells of ItemTexts use the enum's value as the index, so the rows here must stay
// in the order of ItemColumn.
constexpr std::array<ItemColumnInfo, 9> kItemColumns = {{
    {ItemColumn::Name, "Item name", false, false, 40, 0.30},
    {ItemColumn::Brand, "Brand name", false, false, 36, 0.20},
    {ItemColumn::Model, "Model number", false, false, 0, 0.20},
    {ItemColumn::Serial, "Serial number", false, false, 0, 0.25},
    {ItemColumn::Purchased, "Purchased", false, false, 0, 0.20},
    {ItemColumn::Quantity, "Qty", true, true, 0, 0.10},
    {ItemColumn::Room, "Room", false, true, 30, 0.20},
    {ItemColumn::Value, "Value", true, false, 0, 0.40},
    {ItemColumn::Replacement, "Replacement value", true, true, 0, 0.40},
}};

bool IsIdentifier(ItemColumn column) {
    return column == ItemColumn::Model || column == ItemColumn::Serial;
}
// These columns must also hold the subtotals and the grand total, which are set in bold.
bool IsMoney(ItemColumn column) {
    return column == ItemColumn::Value || column == ItemColumn::Replacement;
}
// The columns that take what room is left.
bool TakesSpareRoom(ItemColumn column) {
    return column == ItemColumn::Name || column == ItemColumn::Brand || column == ItemColumn::Room;
}

// A column of the summary's fixed table; its share includes the gutter, which TableRow takes off
// again.
struct Column {
    std::string_view title;
    double share;  // of the body's width
    bool rightAligned = false;
};

// The shares add up to 1, so the table fills the body's width exactly: 0.40 + 0.15 + 0.28 + 0.17.
constexpr std::array<Column, 4> kGroupColumns = {{
    {"Category", 0.40},
    {"Items", 0.15, true},
    {"Total", 0.28, true},
    {"Share", 0.17, true},
}};

// The bar chart: the group and its amount, then the bar.
constexpr double kBarLabelShare = 0.30;
// Label and amount take 0.52 of the width together; the bars get the rest, less one gutter.
constexpr double kBarAmountShare = 0.22;

// A record's text as the display shows it, without its trailing blanks.
std::string ShownText(const InventoryRecord& record, ItemField field) {
    return Cp437ToUtf8(WithoutTrailingBlanks(PrintableText(record, field)));
}

// One item's texts, column by column, made once.
struct ItemTexts {
    // Not owned: points into the request's items.
    const ReportItem* item = nullptr;
    // Indexed by ItemColumn. An empty text means the item has no such value, and an extra column
    // whose cells are all empty is left out of the table.
    std::array<std::string, kItemColumns.size()> cells;
    std::string description;
    // The purchase date lies after the day of the report. ItemRow passes this on as the row's
    // mark, which brings the footnote to the page.
    bool laterDate = false;
};

// The month counts from 1 and the names from 0, so March, month 3, reads entry 2. The month must
// lie within 1 to 12.
std::string CalendarText(const CalendarDate& date) {
    return std::to_string(date.day) + " " +
           std::string(kMonthNames[static_cast<std::size_t>(date.month - 1)]) + " " +
           std::to_string(date.year);
}

// Makes the cells that both the measuring of columns and the drawing of rows use, so a width is
// found for exactly the text that is shown. Extras the item lacks leave their cells empty.
ItemTexts TextsOf(const ReportItem& item, const std::tm& made) {
    ItemTexts texts;
    texts.item = &item;
    const InventoryRecord& record = item.record;
    auto set = [&](ItemColumn column, std::string text) {
        texts.cells[static_cast<std::size_t>(column)] = std::move(text);
    };
    set(ItemColumn::Name, ShownText(record, ItemField::ItemName));
    set(ItemColumn::Brand, ShownText(record, ItemField::BrandName));
    set(ItemColumn::Model, ShownText(record, ItemField::ModelNumber));
    set(ItemColumn::Serial, ShownText(record, ItemField::SerialNumber));
    std::string stored = ShownText(record, ItemField::PurchaseDate);
    std::string date = PurchaseDateInFull(stored);
    if (std::optional<CalendarDate> bought =
            StoredPurchaseDate(record.Text(ItemField::PurchaseDate))) {
        // std::tm counts years from 1900 and months from 0: 126 and 2 stand for March 2026.
        CalendarDate today{made.tm_year + 1900, made.tm_mon + 1, made.tm_mday};
        // A purchase on the day of the report itself is not marked.
        if (*bought > today) {
            texts.laterDate = true;
            date += " " + std::string(kLaterDateMark);
        }
    }
    set(ItemColumn::Purchased, date);
    if (item.quantity) set(ItemColumn::Quantity, std::to_string(*item.quantity));
    if (item.room) set(ItemColumn::Room, OutsideText(*item.room));
    set(ItemColumn::Value, CountedDollars(record.Value()));
    if (item.replacementCents) set(ItemColumn::Replacement, Dollars(*item.replacementCents));
    texts.description = ShownText(record, ItemField::Description);
    return texts;
}

// One category or room with its items and sums. The items are pointers into the list of all texts,
// which must not grow or move while groups exist.
struct Group {
    std::string name;
    std::vector<const ItemTexts*> items;
    CentsSum total = 0;
    std::size_t uncounted = 0;  // values the total leaves out
    CentsSum replacement = 0;
    // Tells a group without replacement values, whose subtotal shows none, from one whose values
    // add up to zero.
    bool anyReplacement = false;
};

// Adds an item to a group and keeps the sums in step with the list; items should enter a group
// through here alone, as the subtotals are not computed again.
void Count(Group& group, const ItemTexts& texts) {
    group.items.push_back(&texts);
    double value = texts.item->record.Value();
    group.total += ValueCents(value);
    if (!IsTotalled(value)) ++group.uncounted;
    if (texts.item->replacementCents) {
        group.replacement += *texts.item->replacementCents;
        group.anyReplacement = true;
    }
}

// Sorts by the record's printable text, before its conversion to UTF-8. The sort is stable, so
// items with equal names keep their order in the file.
void SortByName(std::vector<Group>& groups) {
    for (Group& group : groups) {
        std::ranges::stable_sort(group.items, {}, [](const ItemTexts* texts) {
            return PrintableText(texts->item->record, ItemField::ItemName);
        });
    }
}

// The categories in the order of the list, a name outside it (from a file
// made elsewhere) after them; within a category by item name.
std::vector<Group> GroupByCategory(const std::vector<ItemTexts>& items) {
    std::vector<Group> groups;
    // All listed categories are set up first, empty, which fixes their order whatever the order of
    // the items.
    for (std::string_view name : CategoryList)
        groups.push_back({std::string(name), {}, 0, 0, 0, false});
    for (const ItemTexts& texts : items) {
        std::string name = ShownText(texts.item->record, ItemField::Category);
        auto group = std::ranges::find(groups, name, &Group::name);
        // A name not met before joins at the end, so unlisted categories follow in the order in
        // which the items bring them.
        if (group == groups.end()) group = groups.insert(groups.end(), {name, {}, 0, 0, 0, false});
        Count(*group, texts);
    }
    // Groups without items go, which LayOutItems relies on when it takes the front item of each
    // group.
    std::erase_if(groups, [](const Group& group) { return group.items.empty(); });
    SortByName(groups);
    return groups;
}

// Rooms in alphabetical order, capitals and small letters alike; the
// items without one last.
std::vector<Group> GroupByRoom(const std::vector<ItemTexts>& items) {
    std::vector<Group> groups;
    Group without{std::string(kNoRoom), {}, 0, 0, 0, false};
    for (const ItemTexts& texts : items) {
        const std::string& room = texts.cells[static_cast<std::size_t>(ItemColumn::Room)];
        // A room of blanks alone counts as no room, as does an empty cell.
        if (room.find_first_not_of(' ') == std::string::npos) {
            Count(without, texts);
            continue;
        }
        // Names are compared exactly here, so "Attic" and "attic" are two groups; the sort below
        // merely puts them side by side.
        auto group = std::ranges::find(groups, room, &Group::name);
        if (group == groups.end()) group = groups.insert(groups.end(), {room, {}, 0, 0, 0, false});
        Count(*group, texts);
    }
    auto folded = [](const Group& group) {
        std::string key = group.name;
        for (char& c : key)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        // The exact name settles ties between names that differ in capitals alone: "Attic" comes
        // before "attic". Letters outside A to Z are not folded.
        return std::pair(key, group.name);
    };
    std::ranges::stable_sort(groups, {}, folded);
    // Added after the sort, so that its name takes no part in the alphabetical order.
    if (!without.items.empty()) groups.push_back(std::move(without));
    SortByName(groups);
    return groups;
}

std::string FormatMade(const std::tm& made) {
    char text[64];
    // Hours and minutes are padded, so five past nine reads 09:05. The month's name is read by %s
    // through data() and must therefore end in a NUL.
    std::snprintf(text, sizeof text, "%d %s %04d, %02d:%02d", made.tm_mday,
                  kMonthNames[static_cast<std::size_t>(made.tm_mon % 12)].data(),
                  made.tm_year + 1900, made.tm_hour, made.tm_min);
    return text;
}

// Keeps the place on the current page and adds finished rows to the layout. Rows are first built
// (Cell, Row, TableRow), which measures them but places nothing, and then placed, which may start
// a new page. Positions of cells and boxes count from the top of their row; a row's own top is set
// when it is placed. NewPage must come before the first row or bookmark, and AddHeadersAndFooters
// after the last.
class ReportBuilder {
  public:
    ReportBuilder(ReportLayout& layout, TextMeasure& measure)
        : layout_(layout),
          measure_(measure),
          left_(kReportMargin),
          width_(layout.paper.width - 2 * kReportMargin) {
        // Header and footer are one line each, so one height serves both when the body's top and
        // bottom are set.
        headerHeight_ = measure_.LineHeight(ReportStyle::Margin) + 2 * kRowPad;
        bodyTop_ = kReportMargin + headerHeight_ + kBodyGap;
        bodyBottom_ = layout.paper.height - kReportMargin - headerHeight_ - kBodyGap;
        layout.bodyTop = bodyTop_;
        layout.bodyBottom = bodyBottom_;
        // Built once, here, because Fits needs its height before the first marked row is placed.
        // TextRow uses left_ and width_, which the initialiser list has set by now.
        footnote_ = TextRow(ReportRowKind::Footnote,
                            std::string(kLaterDateMark) + " " + std::string(kLaterDateNote),
                            ReportStyle::Small);
        footnote_.role = ReportRole::Paragraph;
        // A short rule over the note sets it off from the table above.
        footnote_.boxes.push_back({left_, 0, width_ / 3, kRuleHeight, false});
    }

    double Left() const { return left_; }
    double Width() const { return width_; }
    TextMeasure& Measure() { return measure_; }

    // Wraps the text to the width now, so the row's height is known before it is placed. The top
    // leaves the row's upper padding.
    ReportCell Cell(double x, double width, std::string_view text, ReportStyle style,
                    bool rightAligned = false) {
        ReportCell cell{x, kRowPad, width, rightAligned, style, 0, {}};
        cell.lines = measure_.Wrap(text, width, style);
        return cell;
    }
    // Shrinks or wraps the text to fit the width. The size that was chosen goes into the cell, as
    // Row needs it for the height of the lines.
    ReportCell Identifier(double x, double width, std::string_view text) {
        FittedIdentifier fitted = FitIdentifier(text, width, measure_);
        return {x,
                kRowPad,
                width,
                false,
                ReportStyle::Identifier,
                fitted.points,
                std::move(fitted.lines)};
    }

    // The row as tall as its cells.
    ReportRow Row(ReportRowKind kind, std::vector<ReportCell> cells,
                  ReportRole role = ReportRole::Paragraph) {
        ReportRow row{kind, role, 0, 0, false, std::move(cells), {}, {}};
        for (const ReportCell& cell : row.cells) {
            // The tallest cell decides, by its lower edge rather than its line count, since a cell
            // may start further down. Two lines of 12 points from a top of 2.5 end at 26.5, and
            // the padding makes the row 29 high.
            double bottom = cell.top + static_cast<double>(cell.lines.size()) *
                                           measure_.LineHeight(cell.style, cell.points);
            row.height = std::max(row.height, bottom + kRowPad);
        }
        return row;
    }

    ReportRow TextRow(ReportRowKind kind, std::string_view text, ReportStyle style,
                      ReportRole role = ReportRole::Paragraph) {
        return Row(kind, {Cell(left_, width_, text, style)}, role);
    }

    // A row of a table: one cell in each column.
    template <std::size_t N>
    ReportRow TableRow(ReportRowKind kind, const std::array<Column, N>& columns,
                       const std::array<double, N>& widths, const std::array<std::string, N>& texts,
                       ReportStyle style, ReportRole role) {
        std::vector<ReportCell> cells;
        // x runs over the full column widths while each cell is one gutter narrower, so a column
        // of 200 points holds 194 points of text.
        double x = left_;
        for (std::size_t i = 0; i < N; ++i) {
            // The gutter sits on the side away from the text.
            double cellX = columns[i].rightAligned ? x + kGutter : x;
            cells.push_back(
                Cell(cellX, widths[i] - kGutter, texts[i], style, columns[i].rightAligned));
            x += widths[i];
        }
        return Row(kind, std::move(cells), role);
    }

    // Takes the row's present height, so it must be called when all the cells are in.
    void Shade(ReportRow& row) const { row.boxes.push_back({left_, 0, width_, row.height, false}); }
    void RuleAbove(ReportRow& row) const {
        row.boxes.push_back({left_, 0, width_, kRuleHeight, false});
    }

    // A page with a marked date keeps room at its foot for the footnote.
    bool Fits(double height, bool marked = false) const {
        double bottom = bodyBottom_;
        // The note's height is held back as soon as the page has a marked row, or would get one
        // with this row, so that ClosePage finds the space free.
        if (marked || pageMarked_) bottom -= footnote_.height;
        return y_ + height <= bottom;
    }
    double BodyHeight() const { return bodyBottom_ - bodyTop_; }
    double RoomLeft() const { return bodyBottom_ - y_; }
    bool AtPageStart() const { return y_ <= pageStart_; }

    // The old page is closed first, while it is still the last in the list. The height up to which
    // the repeated rows reach becomes the page's start, so KeepTogether does not take them for
    // content.
    void NewPage() {
        ClosePage();
        layout_.pages.emplace_back();
        y_ = bodyTop_;
        if (onNewPage_) onNewPage_();
        pageStart_ = y_;
    }
    // Starts a new page first where the height does not fit on this one;
    // never on a page that holds only its opening rows, so every page takes
    // a row of its own and the breaking ends.
    void KeepTogether(double height, bool marked = false) {
        if (!Fits(height, marked) && y_ > pageStart_) NewPage();
    }
    // The usual way to add a row: it goes on the next page when this one is full. A row's mark
    // counts towards the height it needs.
    void Place(ReportRow row) {
        KeepTogether(row.height, row.marked);
        PlaceHere(std::move(row));
    }
    // Below the last row, without a break: for the rows that open a page.
    void PlaceHere(ReportRow row) {
        // The mark stays with the page until ClosePage, whichever row brought it.
        row.top = y_;
        y_ += row.height;
        pageMarked_ = pageMarked_ || row.marked;
        layout_.pages.back().rows.push_back(std::move(row));
    }
    // Not checked against the page's end: the next Place finds no room and breaks, and the gap is
    // dropped with the old page.
    void Gap(double height) { y_ += height; }
    // The callback runs in NewPage before the page's start is known, so it must use PlaceHere;
    // Place could ask for a break while the page is being opened.
    void OnNewPage(std::function<void()> repeat) { onNewPage_ = std::move(repeat); }
    // Records the current page, counted from 0, and height, so any break must come before it, or
    // the bookmark points to the foot of the page before.
    void Bookmark(std::string title) {
        layout_.bookmarks.push_back({std::move(title), layout_.pages.size() - 1, y_});
    }

    // The footnote at the foot of a page that has a marked date.
    void ClosePage() {
        if (layout_.pages.empty() || !pageMarked_) return;
        ReportRow note = footnote_;
        // Set up from the body's end rather than below the last row, so it stands at the same
        // height on each page that has it.
        note.top = bodyBottom_ - note.height;
        layout_.pages.back().rows.push_back(std::move(note));
        pageMarked_ = false;
    }

    // The header and footer of every page, once the pages are counted.
    void AddHeadersAndFooters() {
        // No further NewPage comes to close the last page, so its footnote is added here.
        ClosePage();
        onNewPage_ = nullptr;
        std::string program = std::string(ProgramName) + " " + std::string(VersionText);
        // Each footer names the total, which is why this waits until all the pages exist.
        int count = static_cast<int>(layout_.pages.size());
        for (int number = 1; number <= count; ++number) {
            ReportPage& page = layout_.pages[static_cast<std::size_t>(number - 1)];
            double half = width_ / 2;
            ReportRow header =
                Row(ReportRowKind::PageHeader,
                    {Cell(left_, half, program, ReportStyle::Margin),
                     Cell(left_ + half, half, kReportTitle, ReportStyle::Margin, true)},
                    ReportRole::Artifact);
            // Header and footer stand in the margin bands outside the body, so they need no check
            // for room.
            header.top = kReportMargin;
            // The header's rule lies on its lower edge and the footer's on its upper edge, both
            // towards the body.
            header.boxes.push_back({left_, header.height, width_, kRuleHeight, false});
            std::string pageText =
                "Page " + std::to_string(number) + " of " + std::to_string(count);
            ReportRow footer = Row(ReportRowKind::PageFooter,
                                   {Cell(left_, half, "Made " + layout_.made, ReportStyle::Margin),
                                    Cell(left_ + half, half, pageText, ReportStyle::Margin, true)},
                                   ReportRole::Artifact);
            footer.top = layout_.paper.height - kReportMargin - footer.height;
            footer.boxes.push_back({left_, 0, width_, kRuleHeight, false});
            // First and last in the list, so the rows stay in order from the top of the page to
            // its foot.
            page.rows.insert(page.rows.begin(), std::move(header));
            page.rows.push_back(std::move(footer));
        }
    }

  private:
    ReportLayout& layout_;
    TextMeasure& measure_;
    double left_;
    double width_;
    double headerHeight_ = 0;
    double bodyTop_ = 0;
    double bodyBottom_ = 0;
    double y_ = 0;
    double pageStart_ = 0;  // below the rows that open the page
    // The open page has a marked row and needs the footnote.
    bool pageMarked_ = false;
    ReportRow footnote_;
    std::function<void()> onNewPage_;
};

// The widths include the gutter, as TableRow expects: a share of 0.40 on a body 500 wide gives
// 200.
template <std::size_t N>
std::array<double, N> ColumnWidths(const std::array<Column, N>& columns, double width) {
    std::array<double, N> widths{};
    for (std::size_t i = 0; i < N; ++i)
        widths[i] = columns[i].share * width;
    return widths;
}

template <std::size_t N>
std::array<std::string, N> Titles(const std::array<Column, N>& columns) {
    std::array<std::string, N> titles;
    for (std::size_t i = 0; i < N; ++i)
        titles[i] = columns[i].title;
    return titles;
}

// The widest word of a text: the least a column of it can be.
double WidestWord(std::string_view text, ReportStyle style, TextMeasure& measure) {
    double widest = 0;
    for (std::size_t at = 0; at < text.size();) {
        // The last word ends with the text. Two blanks in a row give an empty word, which cannot
        // be the widest.
        std::size_t end = std::min(text.find(' ', at), text.size());
        widest = std::max(widest, measure.Width(text.substr(at, end - at), style));
        at = end + 1;
    }
    return widest;
}

// The pieces an identifier may wrap between: after a hyphen or a slash,
// and at a blank (which goes with the piece before it).
std::vector<std::string> IdentifierPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        // The separator stays with the piece before it: "AB-12/C 9" gives "AB-", "12/", "C " and
        // "9". Joined again, the pieces are the whole text.
        piece += c;
        if (c == ' ' || c == '-' || c == '/') {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

std::string WithoutTrailingBlanks(std::string text) {
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Measures as FitIdentifier does when it wraps, at the least size and without the trailing blank,
// so a column this wide holds each piece unbroken.
double WidestPiece(std::string_view text, TextMeasure& measure) {
    double widest = 0;
    for (const std::string& piece : IdentifierPieces(text))
        widest = std::max(widest, measure.Width(WithoutTrailingBlanks(piece),
                                                ReportStyle::Identifier, kLeastIdentifierPoints));
    return widest;
}

// The items table: which columns, how wide. Each column is at least as
// wide as its title's widest word and its content needs unbroken (dates,
// amounts, the pieces of an identifier at their least size), and at most
// as wide as its widest content on one line; the name, brand and room take
// what room is left.
struct ItemTable {
    std::vector<ItemColumn> columns;
    std::vector<double> widths;  // with the gutter

    std::size_t IndexOf(ItemColumn column) const {
        // Gives the number of columns when the column is absent, which Has tests. The result is an
        // index only for a column that is there, as Value is in every table.
        return static_cast<std::size_t>(std::ranges::find(columns, column) - columns.begin());
    }
    bool Has(ItemColumn column) const { return IndexOf(column) < columns.size(); }
};

const ItemColumnInfo& InfoOf(ItemColumn column) {
    return kItemColumns[static_cast<std::size_t>(column)];
}

// Whether a column of text on the left follows one of numbers on the right.
bool LeadingGutter(const std::vector<ItemColumn>& columns, ItemColumn column) {
    // Without this the two texts would nearly touch: a quantity ends at its column's right edge
    // and a room begins at its left. Where no item has a quantity, the room follows the purchase
    // date and needs no extra gutter.
    auto at = std::ranges::find(columns, column);
    return at != columns.begin() && at != columns.end() && !InfoOf(column).rightAligned &&
           InfoOf(*(at - 1)).rightAligned;
}

// Per column the least width and the width it wants, with the gutter;
// amounts as wide as the widest of the totals, in bold.
// A name, brand or room keeps its words whole where the paper has room
// for the widest; else they break, but identifiers, dates and amounts do
// not (the firm least).
struct ColumnBounds {
    std::vector<ItemColumn> columns;
    // The narrowest a column may be with long names broken.
    std::vector<double> firm;
    // The same with the words of names, brands and rooms kept whole; never below firm and never
    // above want.
    std::vector<double> least;
    std::vector<double> want;
};

// Measures every cell of every column in use. The totals must include each sum that will be
// printed, or a subtotal could be wider than its column.
ColumnBounds BoundsOf(const std::vector<ItemTexts>& items, const std::vector<CentsSum>& totals,
                      double width, TextMeasure& measure) {
    ColumnBounds bounds;
    for (const ItemColumnInfo& info : kItemColumns) {
        // The record's own columns are always there; one of the extras needs a single item with a
        // text in it.
        bool used = !info.extra || std::ranges::any_of(items, [&](const ItemTexts& texts) {
            return !texts.cells[static_cast<std::size_t>(info.id)].empty();
        });
        if (used) bounds.columns.push_back(info.id);
    }
    for (ItemColumn column : bounds.columns) {
        const ItemColumnInfo& info = InfoOf(column);
        // A title may wrap between words, so "Replacement value" needs no more than the width of
        // its longer word.
        double low = std::max(info.least, WidestWord(info.title, ReportStyle::Bold, measure));
        double high = low;
        double words = 0;  // the widest word of a name, brand or room
        for (const ItemTexts& texts : items) {
            const std::string& text = texts.cells[static_cast<std::size_t>(column)];
            if (text.empty()) continue;
            if (IsIdentifier(column)) {
                // An identifier may shrink and wrap, so its least width is that of one piece at
                // the smallest size, while the width it wants is the whole text at full size.
                low = std::max(low, WidestPiece(text, measure));
                high =
                    std::max(high, measure.Width(text, ReportStyle::Identifier, kIdentifierPoints));
            } else {
                double natural = measure.Width(text, ReportStyle::Body);
                high = std::max(high, natural);
                // Dates, quantities and amounts must stay on one line, so their full width counts
                // as the least. For names, brands and rooms the widest word is noted instead, up
                // to a fifth of the body: 100 points of 500. A text no wider than that word cannot
                // hold a wider one and is not split.
                if (!TakesSpareRoom(column))
                    low = std::max(low, natural);
                else if (natural > words)
                    words = std::max(words, std::min(WidestWord(text, ReportStyle::Body, measure),
                                                     kLongestUnbrokenWord * width));
            }
        }
        if (IsMoney(column)) {
            // Each money column is measured against all the totals, whether of values or of
            // replacement values.
            for (CentsSum total : totals)
                low = std::max(low, measure.Width(Dollars(total), ReportStyle::Bold));
        }
        // The cap holds back long texts, but the least width wins over it, so want is never below
        // firm.
        high = std::max(low, std::min(high, info.most * width));
        // Text on the left after a number on the right keeps a gutter on
        // either side.
        double gutters = LeadingGutter(bounds.columns, column) ? 2 * kGutter : kGutter;
        bounds.firm.push_back(low + gutters);
        bounds.least.push_back(std::max(low, std::min(words, high)) + gutters);
        bounds.want.push_back(high + gutters);
    }
    return bounds;
}

double Sum(const std::vector<double>& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

ItemTable ItemTableFor(const std::vector<ItemTexts>& items, const std::vector<CentsSum>& totals,
                       double width, TextMeasure& measure) {
    ColumnBounds bounds = BoundsOf(items, totals, width, measure);
    // When whole words do not fit side by side, all columns go back to the widths at which long
    // words may break.
    if (Sum(bounds.least) > width) bounds.least = bounds.firm;
    const std::vector<double>&least = bounds.least, &want = bounds.want;
    ItemTable table{bounds.columns, want};
    const double leastSum = Sum(least), wantSum = Sum(want);
    const std::size_t count = table.columns.size();
    // Everything fits: the room left over goes to the name, brand and room in proportion to what
    // they want. With 90 points to spare and wants of 120 and 60, they gain 60 and 30.
    if (wantSum <= width) {
        double spareShare = 0;
        for (std::size_t i = 0; i < count; ++i)
            spareShare += TakesSpareRoom(table.columns[i]) ? want[i] : 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (TakesSpareRoom(table.columns[i]))
                table.widths[i] += (width - wantSum) * want[i] / spareShare;
        }
    } else if (leastSum <= width) {
        // Between the two sums each column gets the same fraction of its way from least to want.
        // With sums of 300 and 500 on a width of 400 the scale is 0.5, and a column of 40 to 80
        // becomes 60. The divisor is above zero, because want exceeds the width here and least
        // does not.
        double scale = (width - leastSum) / (wantSum - leastSum);
        for (std::size_t i = 0; i < count; ++i)
            table.widths[i] = least[i] + (want[i] - least[i]) * scale;
    } else {
        // Paper the report refuses: every column shrinks alike.
        for (std::size_t i = 0; i < count; ++i)
            table.widths[i] = least[i] * width / leastSum;
    }
    return table;
}

// The cell's left edge and width in its column: the gutter on the side away
// from the text.
std::pair<double, double> CellPlace(const ItemTable& table, std::size_t index, double left) {
    // The left edge is the sum of the widths before it, gutters included; the returned width is
    // what the text itself may use.
    double x = left;
    for (std::size_t i = 0; i < index; ++i)
        x += table.widths[i];
    ItemColumn column = table.columns[index];
    if (InfoOf(column).rightAligned) return {x + kGutter, table.widths[index] - kGutter};
    if (LeadingGutter(table.columns, column))
        return {x + kGutter, table.widths[index] - 2 * kGutter};
    return {x, table.widths[index] - kGutter};
}

// The caller chooses the role: a header row where the table begins, an artifact where the header
// is repeated on later pages.
ReportRow ItemsHeaderRow(ReportBuilder& report, const ItemTable& table, ReportRole role) {
    std::vector<ReportCell> cells;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        auto [x, width] = CellPlace(table, i, report.Left());
        const ItemColumnInfo& info = InfoOf(table.columns[i]);
        cells.push_back(report.Cell(x, width, info.title, ReportStyle::Bold, info.rightAligned));
    }
    ReportRow header = report.Row(ReportRowKind::ItemsHeader, std::move(cells), role);
    report.Shade(header);
    return header;
}

// The repeated heading of a group that goes on from the page before is an artifact too, so that it
// does not count as a second heading.
ReportRow GroupHeading(ReportBuilder& report, const std::string& name, bool continued) {
    return report.TextRow(ReportRowKind::CategoryHeading, continued ? name + " (continued)" : name,
                          ReportStyle::Heading,
                          continued ? ReportRole::Artifact : ReportRole::TableHeaderRow);
}

// Builds the row twice: first with the columns alone, to learn how far down the tallest of them
// reaches, then with the description below them.
ReportRow ItemRow(ReportBuilder& report, const ItemTable& table, const ItemTexts& texts) {
    std::vector<ReportCell> cells;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        ItemColumn column = table.columns[i];
        auto [x, width] = CellPlace(table, i, report.Left());
        const std::string& text = texts.cells[static_cast<std::size_t>(column)];
        if (IsIdentifier(column))
            cells.push_back(report.Identifier(x, width, text));
        else
            cells.push_back(
                report.Cell(x, width, text, ReportStyle::Body, InfoOf(column).rightAligned));
    }
    ReportRow row = report.Row(ReportRowKind::Item, std::move(cells));
    ReportCell description =
        report.Cell(report.Left() + kDescriptionIndent, report.Width() - kDescriptionIndent,
                    texts.description, ReportStyle::Small);
    // Takes back the lower padding and leaves one point instead: under a row 17 high the
    // description starts at 15.5.
    description.top = row.height - kRowPad + 1;
    row.cells.push_back(std::move(description));
    ReportRow item = report.Row(ReportRowKind::Item, std::move(row.cells), ReportRole::TableRow);
    // Lets Place keep room for the footnote and the page remember to print it.
    item.marked = texts.laterDate;
    return item;
}

// 334 becomes "33.4%", and 1000 becomes "100.0%".
std::string ShareText(int tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

// The sums over all groups, for the summary and the grand total.
struct Whole {
    std::size_t items = 0;
    std::size_t uncounted = 0;
    CentsSum total = 0;
    CentsSum replacement = 0;
    std::size_t replaced = 0;  // items with a replacement value
};

void LayOutOwner(ReportBuilder& report, const ReportRequest& request) {
    const std::pair<std::string_view, const std::string*> lines[] = {
        {"Policyholder", &request.owner.name}, {"Address", &request.owner.address},
        {"Phone", &request.owner.phone},       {"Email", &request.owner.email},
        {"Insurer", &request.owner.insurer},   {"Policy number", &request.owner.policy},
        {"Claim number", &request.claim},      {"Date of loss", &request.lossDate},
    };
    // Without any text the gap is left out as well, so the summary follows the title directly.
    bool any = std::ranges::any_of(lines, [](const auto& line) {
        return line.second->find_first_not_of(' ') != std::string::npos;
    });
    if (!any) return;
    report.Gap(kSectionGap / 2);
    for (const auto& [label, text] : lines) {
        if (text->find_first_not_of(' ') == std::string::npos) continue;
        std::string shown = OutsideText(*text);
        // Compares addresses, not texts, so that a policy number that happens to look like a date
        // is left as it was typed. A loss date that does not parse is shown as given.
        if (text == &request.lossDate) {
            if (std::optional<CalendarDate> date = IsoDate(*text)) shown = CalendarText(*date);
        }
        report.Place(report.Row(
            ReportRowKind::OwnerLine,
            {report.Cell(report.Left(), kOwnerLabelWidth - kGutter, label, ReportStyle::Bold),
             report.Cell(report.Left() + kOwnerLabelWidth, report.Width() - kOwnerLabelWidth, shown,
                         ReportStyle::Body)},
            ReportRole::LabelledRow));
    }
}

// Must be the first part to be laid out, as it opens the first page. The groups come in the order
// of the items table; the summary sorts pointers to them and leaves that order alone.
void LayOutFirstPage(ReportBuilder& report, const ReportRequest& request,
                     const std::vector<Group>& groups, const Whole& whole,
                     const std::string& made) {
    report.NewPage();
    report.Bookmark("Summary");
    report.Place(report.TextRow(ReportRowKind::Title, kReportTitle, ReportStyle::Title,
                                ReportRole::Heading1));
    report.Place(report.TextRow(ReportRowKind::Line, "Made " + made, ReportStyle::Body));
    LayOutOwner(report, request);
    report.Gap(kSectionGap / 2);
    if (whole.items == 0) {
        report.Place(report.TextRow(ReportRowKind::Line, "The inventory holds no items.",
                                    ReportStyle::Body));
        // An empty inventory gets neither table nor bars; LayOutReport goes on to the declaration.
        return;
    }
    std::string summary =
        ItemsCounted(whole.items, whole.uncounted) + ", total value " + Dollars(whole.total);
    // Only the items that have one count in the replacement value.
    if (whole.replaced > 0)
        summary += ", replacement value " + Dollars(whole.replacement) + " for " +
                   Counted(whole.replaced, "item");
    report.Place(report.TextRow(ReportRowKind::Line, summary, ReportStyle::Body));

    // Largest first; equal totals in the order of the groups.
    std::vector<const Group*> largest;
    for (const Group& group : groups)
        largest.push_back(&group);
    std::ranges::stable_sort(largest, std::ranges::greater{}, &Group::total);
    std::vector<CentsSum> parts;
    for (const Group* group : largest)
        parts.push_back(group->total);
    // Computed from the sorted totals, so shares[i] belongs to largest[i]. The list is empty when
    // the whole is not above zero, and the share cells are then blank.
    std::vector<int> shares = SharesInTenths(parts);

    bool byRoom = request.grouping == ReportGrouping::Room;
    report.Gap(kSectionGap);
    report.Place(report.TextRow(ReportRowKind::Line, byRoom ? "Value by room" : "Value by category",
                                ReportStyle::Heading, ReportRole::Heading2));
    auto widths = ColumnWidths(kGroupColumns, report.Width());
    std::array<std::string, 4> titles = Titles(kGroupColumns);
    // The columns are shared by both groupings; only this title differs.
    if (byRoom) titles[0] = "Room";
    ReportRow header = report.TableRow(ReportRowKind::CategoryTableHeader, kGroupColumns, widths,
                                       titles, ReportStyle::Bold, ReportRole::TableHeaderRow);
    report.Shade(header);
    report.Place(std::move(header));
    for (std::size_t i = 0; i < largest.size(); ++i) {
        const Group* group = largest[i];
        report.Place(
            report.TableRow(ReportRowKind::CategoryShare, kGroupColumns, widths,
                            {group->name, std::to_string(group->items.size()),
                             Dollars(group->total), shares.empty() ? "" : ShareText(shares[i])},
                            ReportStyle::Body, ReportRole::TableRow));
    }
    ReportRow all = report.TableRow(ReportRowKind::CategoryTotal, kGroupColumns, widths,
                                    {"All items", std::to_string(whole.items), Dollars(whole.total),
                                     shares.empty() ? "" : ShareText(kTenthsInWhole)},
                                    ReportStyle::Bold, ReportRole::TableRow);
    report.RuleAbove(all);
    report.Place(std::move(all));

    // Bars in proportion to the largest total; a negative total (only a
    // damaged file holds one) has none.
    report.Gap(kSectionGap);
    // Starting from 0 keeps the largest amount from being negative; at 0 the division below is
    // skipped and no bar has a length.
    CentsSum most = 0;
    for (const Group& group : groups)
        most = std::max(most, group.total);
    double labelWidth = kBarLabelShare * report.Width();
    double amountWidth = kBarAmountShare * report.Width();
    double barLeft = report.Left() + labelWidth + amountWidth + kGutter;
    // On a body 500 wide the label takes 150, the amount 110 and the gutter 6, which leaves 234
    // for the longest bar. A group with a quarter of the largest total gets 58.5.
    double barRoom = report.Left() + report.Width() - barLeft;
    for (const Group* group : largest) {
        ReportRow bar = report.Row(
            ReportRowKind::Bar,
            {report.Cell(report.Left(), labelWidth - kGutter, group->name, ReportStyle::Body),
             report.Cell(report.Left() + labelWidth, amountWidth, Dollars(group->total),
                         ReportStyle::Body, true)},
            ReportRole::Figure);
        double share = most > 0 ? static_cast<double>(std::max<CentsSum>(group->total, 0)) /
                                      static_cast<double>(most)
                                : 0;
        // Centred on the row's height, which grows when a long group name wraps.
        bar.boxes.push_back(
            {barLeft, (bar.height - kBarHeight) / 2, share * barRoom, kBarHeight, true});
        report.Place(std::move(bar));
    }
}

// Places each group as heading, items and subtotal, then the grand total. The table's header and
// the continued headings come from the callback, at whatever row the page happens to break.
void LayOutItems(ReportBuilder& report, const ItemTable& table, const std::vector<Group>& groups,
                 const Whole& whole) {
    // Each page of items starts with the table's header, and the group
    // that goes on from the page before is named again; a reader hears the
    // header once.
    const Group* continuing = nullptr;
    bool first = true;
    // Set before NewPage, so the first page of items gets its header the same way as the later
    // ones.
    report.OnNewPage([&] {
        report.PlaceHere(ItemsHeaderRow(report, table,
                                        first ? ReportRole::TableHeaderRow : ReportRole::Artifact));
        first = false;
        if (continuing) report.PlaceHere(GroupHeading(report, continuing->name, true));
    });
    report.NewPage();

    // The label may take every column left of the value's.
    const std::size_t valueIndex = table.IndexOf(ItemColumn::Value);
    auto totalRow = [&](ReportRowKind kind, const std::string& what, CentsSum money,
                        std::optional<CentsSum> replacement) {
        // The label ends one gutter before the value's text, so a long group name wraps there and
        // makes the row taller rather than running into the amount.
        auto [valueX, valueWidth] = CellPlace(table, valueIndex, report.Left());
        std::vector<ReportCell> cells = {
            report.Cell(report.Left(), valueX - report.Left() - kGutter, what, ReportStyle::Bold),
            report.Cell(valueX, valueWidth, Dollars(money), ReportStyle::Bold, true)};
        // A subtotal passes no amount when none of its items has one, and the cell stays away. The
        // grand total always passes its sum, so the test for the column keeps it out of a table
        // without replacement values.
        if (replacement && table.Has(ItemColumn::Replacement)) {
            auto [x, width] =
                CellPlace(table, table.IndexOf(ItemColumn::Replacement), report.Left());
            cells.push_back(report.Cell(x, width, Dollars(*replacement), ReportStyle::Bold, true));
        }
        ReportRow row = report.Row(kind, std::move(cells), ReportRole::TableRow);
        report.RuleAbove(row);
        return row;
    };

    for (const Group& group : groups) {
        ReportRow firstItem = ItemRow(report, table, *group.items.front());
        ReportRow title = GroupHeading(report, group.name, false);
        // Any break comes here, before the bookmark and the heading, so a heading does not stand
        // alone at a page's foot and the bookmark points to the page where the group begins.
        report.KeepTogether(title.height + firstItem.height, firstItem.marked);
        report.Bookmark(group.name);
        report.Place(std::move(title));
        // Set after the heading is placed: earlier, a break would print the group as continued
        // before it had begun.
        continuing = &group;
        report.Place(std::move(firstItem));
        for (std::size_t i = 1; i < group.items.size(); ++i)
            report.Place(ItemRow(report, table, *group.items[i]));
        report.Place(totalRow(
            ReportRowKind::Subtotal,
            "Subtotal, " + group.name + ": " + ItemsCounted(group.items.size(), group.uncounted),
            group.total, group.anyReplacement ? std::optional(group.replacement) : std::nullopt));
        // Cleared after the subtotal, so a subtotal that moves to a new page still stands below
        // the name of its group, while the next group's page does not repeat this one.
        continuing = nullptr;
        report.Gap(kRowPad * 2);
    }
    ReportRow grand = totalRow(ReportRowKind::GrandTotal,
                               "Grand total: " + ItemsCounted(whole.items, whole.uncounted),
                               whole.total, whole.replacement);
    report.Shade(grand);
    report.Place(std::move(grand));
    // The callback refers to local variables of this function, and the photos and the declaration
    // must not open with the table's header.
    report.OnNewPage(nullptr);
}

// The item's name and, where it has one, its serial number.
std::string NameAndSerial(const ItemTexts& texts) {
    std::string name = texts.cells[static_cast<std::size_t>(ItemColumn::Name)];
    const std::string& serial = texts.cells[static_cast<std::size_t>(ItemColumn::Serial)];
    // A serial number entered as "n/a" says that there is none, so it is left out.
    if (!serial.empty() && serial != "n/a") name += ", serial " + serial;
    return name;
}

// The item's name and serial number, and the file's own name.
std::string CaptionOf(const ItemTexts& texts, const ReportAttachment& attachment) {
    return NameAndSerial(texts) + " (" + OutsideText(attachment.name) + ")";
}

// Pictures two across, two down, each as large as its frame, captioned;
// then the receipts and other files, listed.
void LayOutPhotos(ReportBuilder& report, const std::vector<Group>& groups) {
    // Both lists follow the order of the items table, group by group, and an item with several
    // attachments appears once for each.
    std::vector<std::pair<const ItemTexts*, const ReportAttachment*>> pictures, listed;
    for (const Group& group : groups) {
        for (const ItemTexts* texts : group.items) {
            for (const ReportAttachment& attachment : texts->item->attachments)
                (attachment.kind == AttachmentKind::Picture ? pictures : listed)
                    .emplace_back(texts, &attachment);
        }
    }
    // No page is started when there is nothing to show on it.
    if (pictures.empty() && listed.empty()) return;
    report.NewPage();
    report.Bookmark(std::string(kPhotosTitle));
    report.Place(report.TextRow(ReportRowKind::PhotosHeading, kPhotosTitle, ReportStyle::Title,
                                ReportRole::Heading1));
    report.Gap(kRowPad);

    // Two frames share the width with one gutter between them: 500 points give 247 each.
    const double frameWidth = (report.Width() - kGutter * (kPhotosAcross - 1)) / kPhotosAcross;
    // Room for three lines of caption, planned for every photo so that all frames have the same
    // size.
    const double captionRoom = 3 * report.Measure().LineHeight(ReportStyle::Small) + kCaptionGap;
    // Three gaps are held back from the body before it is divided: a body 700 high gives rows of
    // (700 - 42) / 2 = 329.
    const double rowHeight = (report.BodyHeight() - kSectionGap * 3) / kPhotosDown;
    // However tall the caption's lines are, the frame keeps at least half of its row.
    const double frameHeight = std::max(rowHeight - captionRoom, rowHeight / 2);
    for (std::size_t at = 0; at < pictures.size(); at += kPhotosAcross) {
        ReportRow row{ReportRowKind::Photo, ReportRole::Figure, 0, 0, false, {}, {}, {}};
        double x = report.Left();
        double height = frameHeight;
        // With an odd number of pictures the last row holds one, at the left.
        for (std::size_t i = at; i < std::min(pictures.size(), at + kPhotosAcross); ++i) {
            auto [texts, attachment] = pictures[i];
            row.pictures.push_back({attachment->file, x, 0, frameWidth, frameHeight});
            ReportCell caption =
                report.Cell(x, frameWidth, CaptionOf(*texts, *attachment), ReportStyle::Small);
            caption.top = frameHeight + kCaptionGap;
            // A caption longer than the planned three lines makes the row taller instead of
            // running into the next.
            height =
                std::max(height, caption.top + static_cast<double>(caption.lines.size()) *
                                                   report.Measure().LineHeight(ReportStyle::Small));
            // Captions are pushed in the same order as the pictures, one for one.
            row.cells.push_back(std::move(caption));
            x += frameWidth + kGutter;
        }
        // The gap is part of the row, so it also counts when Place checks for room.
        row.height = height + kSectionGap;
        report.Place(std::move(row));
    }
    if (listed.empty()) return;
    report.Gap(kSectionGap);
    report.Place(report.TextRow(ReportRowKind::PhotosHeading, "Receipts and other files",
                                ReportStyle::Heading, ReportRole::Heading2));
    for (auto [texts, attachment] : listed) {
        std::string what;
        // A page count of 0 means that the PDF could not be read, so no number is shown.
        if (attachment->kind == AttachmentKind::Pdf)
            what = attachment->pages > 0
                       ? "PDF, " + Counted(static_cast<std::size_t>(attachment->pages), "page")
                       : "PDF";
        else
            what = "a file the report cannot show";
        report.Place(report.TextRow(
            ReportRowKind::Receipt,
            OutsideText(attachment->name) + " (" + what + "): " + NameAndSerial(*texts),
            ReportStyle::Body));
    }
}

// The last page ends with the declaration, and lines for a signature and
// a date, kept together.
void LayOutDeclaration(ReportBuilder& report) {
    ReportRow declaration =
        report.TextRow(ReportRowKind::Declaration, kDeclaration, ReportStyle::Body);
    auto line = [&](std::string_view label) {
        // Room above to sign; the rule on the label's foot.
        ReportCell cell =
            report.Cell(report.Left(), kSignatureLabelWidth - kGutter, label, ReportStyle::Body);
        // Moved before Row measures the cell, so the row's height includes the space for signing.
        cell.top += kSectionGap;
        ReportRow row = report.Row(ReportRowKind::SignatureLine, {std::move(cell)});
        // The rule starts beside the label, at the lower edge of its text, and is cut short where
        // the paper is narrow.
        row.boxes.push_back({report.Left() + kSignatureLabelWidth, row.height - kRowPad,
                             std::min(kSignatureRuleWidth, report.Width() - kSignatureLabelWidth),
                             kRuleHeight, false});
        return row;
    };
    ReportRow signature = line("Signature");
    ReportRow date = line("Date");
    report.Gap(kSectionGap);
    // The gap comes before this, so it vanishes with the old page if the three rows move on; they
    // then fit together and are placed without a break between them.
    report.KeepTogether(declaration.height + signature.height + date.height);
    report.Place(std::move(declaration));
    report.Place(std::move(signature));
    report.Place(std::move(date));
}

// One entry for each item, in the request's order. Groups keep pointers into the result, so
// nothing may be added to it afterwards.
std::vector<ItemTexts> AllTexts(const ReportRequest& request, const std::tm& made) {
    std::vector<ItemTexts> texts;
    texts.reserve(request.items.size());
    for (const ReportItem& item : request.items)
        texts.push_back(TextsOf(item, made));
    return texts;
}

// The widest texts each column can hold, for the paper's test.
ReportItem WidestItem() {
    // Fills each text field to its full width with the letter W, a wide one in most fonts. The
    // value is skipped, because it is stored as a number and set below.
    ReportItem item;
    for (const ItemFieldInfo& info : ItemFieldTable) {
        if (info.field != ItemField::Value)
            item.record.SetText(info.field, std::string(static_cast<std::size_t>(info.Width), 'W'));
    }
    // Replaces the letters, which are not a date, with one whose written form can be measured.
    item.record.SetText(ItemField::PurchaseDate, "052899");
    // SetValue takes dollars, the constant is in cents.
    item.record.SetValue(static_cast<double>(kLargestCents) / 100);
    item.quantity = 9999;
    item.room = "Room";
    item.replacementCents = kLargestCents;
    return item;
}

}  // namespace

// Rounds so that the shares add up to exactly 1000. Each part is first rounded down, and the
// tenths still missing go one by one to the parts with the largest remainders. For 1, 1 and 1 each
// part gets 333 with remainder 1, and the first gets the missing tenth: 334, 333, 333.
std::vector<int> SharesInTenths(const std::vector<CentsSum>& parts) {
    CentsSum whole = 0;
    for (CentsSum part : parts)
        whole += part;
    // No share can be told of a whole that is zero or negative; an empty list tells the caller to
    // show none.
    if (whole <= 0) return {};
    // Floor division, so that a negative part (a damaged file) rounds too.
    std::vector<int> shares;
    std::vector<CentsSum> remainders;
    int given = 0;
    for (CentsSum part : parts) {
        CentsSum scaled = part * kTenthsInWhole;
        CentsSum floor = scaled / whole;
        CentsSum remainder = scaled % whole;
        // C++ division rounds towards zero, so a negative part needs the correction: -1 of 3 gives
        // -333 with remainder -1, which becomes -334 with remainder 2.
        if (remainder < 0) {
            floor -= 1;
            remainder += whole;
        }
        shares.push_back(static_cast<int>(floor));
        remainders.push_back(remainder);
        given += static_cast<int>(floor);
    }
    std::vector<std::size_t> order(parts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indexes, not the shares, so the result keeps the order of the parts; equal remainders
    // favour the earlier part.
    std::ranges::stable_sort(order, std::ranges::greater{},
                             [&](std::size_t i) { return remainders[i]; });
    // Each remainder is smaller than the whole, so fewer tenths are missing than there are parts,
    // and no part gets more than one.
    for (std::size_t i = 0; given < kTenthsInWhole && i < order.size(); ++i, ++given)
        ++shares[order[i]];
    return shares;
}

// Tries in turn the full size on one line, a smaller size on one line, and the least size on
// several lines. A text that already fits is returned unchanged.
FittedIdentifier FitIdentifier(std::string_view text, double width, TextMeasure& measure) {
    // The width scales with the size; the size found is checked once more
    // as drawn, a quarter point smaller where rounding took it over.
    constexpr double kStep = 0.25;
    double natural = measure.Width(text, ReportStyle::Identifier, kIdentifierPoints);
    if (natural <= width) return {kIdentifierPoints, {std::string(text)}};
    // Rounded down to a quarter point: a computed 7.4 becomes 7.25, and if that still measures too
    // wide, 7 is tried. When the estimate is already below the least size, the loop does not run
    // and the text is wrapped.
    double points = std::floor(kIdentifierPoints * width / natural / kStep) * kStep;
    for (; points >= kLeastIdentifierPoints; points -= kStep) {
        if (measure.Width(text, ReportStyle::Identifier, points) <= width)
            return {points, {std::string(text)}};
    }
    FittedIdentifier fitted{kLeastIdentifierPoints, {}};
    std::string line;
    auto fits = [&](const std::string& candidate) {
        // The blank at the end of a line is not drawn, so it must not push a piece to the next
        // line.
        return measure.Width(WithoutTrailingBlanks(candidate), ReportStyle::Identifier,
                             kLeastIdentifierPoints) <= width;
    };
    for (const std::string& piece : IdentifierPieces(text)) {
        // The first piece of a line is taken even when it is too wide; the test below then breaks
        // it.
        if (line.empty() || fits(line + piece)) {
            line += piece;
        } else {
            fitted.lines.push_back(WithoutTrailingBlanks(line));
            line = piece;
        }
        // A piece too wide even alone: broken by the font's own wrapping.
        if (!fits(line)) {
            std::vector<std::string> broken =
                measure.Wrap(WithoutTrailingBlanks(line), width, ReportStyle::Identifier,
                             kLeastIdentifierPoints);
            // The last fragment stays open as the current line, so the next piece can still join
            // it; the ones before it are finished lines.
            line = broken.empty() ? "" : broken.back();
            if (!broken.empty()) broken.pop_back();
            fitted.lines.insert(fitted.lines.end(), broken.begin(), broken.end());
        }
    }
    if (!line.empty()) fitted.lines.push_back(WithoutTrailingBlanks(line));
    return fitted;
}

// Lays out rows of the widest item on a layout that is thrown away. The rows are measured and
// never placed, so the builder needs no page.
bool PaperHoldsReport(const ReportPaper& paper, TextMeasure& measure) {
    ReportLayout scratch{paper, "", 0, 0, {}, {}, "", "", "", ""};
    ReportBuilder report(scratch, measure);
    ReportRequest request;
    request.items.push_back(WidestItem());
    std::tm made{};
    made.tm_year = 2000 - 1900;
    std::vector<ItemTexts> texts = AllTexts(request, made);
    auto titlesFit = [&](const auto& columns, const auto& widths) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (WidestWord(columns[i].title, ReportStyle::Bold, measure) > widths[i] - kGutter)
                return false;
        }
        return true;
    };
    // Uses the firm widths, as long words in names, brands and rooms may break. The summary's
    // fixed columns are tested apart: each title's widest word must fit beside the gutter.
    if (Sum(BoundsOf(texts, {kLargestCents}, report.Width(), measure).firm) > report.Width() ||
        !titlesFit(kGroupColumns, ColumnWidths(kGroupColumns, report.Width())))
        return false;
    // A page holds its opening rows and the tallest item.
    ItemTable table = ItemTableFor(texts, {kLargestCents}, report.Width(), measure);
    const std::string category = ShownText(texts[0].item->record, ItemField::Category);
    // The worst opening of a page is the table's header and a continued group heading; the tallest
    // item must still fit below them, since KeepTogether does not break again there.
    double height = ItemsHeaderRow(report, table, ReportRole::Artifact).height +
                    GroupHeading(report, category, true).height +
                    ItemRow(report, table, texts[0]).height;
    return height <= report.BodyHeight();
}

// The paper should have passed PaperHoldsReport first; on a smaller one the columns shrink below
// the widths their texts need.
ReportLayout LayOutReport(const ReportRequest& request, const std::tm& made,
                          const ReportPaper& paper, TextMeasure& measure) {
    ReportLayout layout{paper, FormatMade(made), 0, 0, {}, {}, "", "", "", ""};
    layout.title = std::string(kReportTitle);
    if (!request.owner.name.empty()) {
        layout.title += " of " + OutsideText(request.owner.name);
        layout.author = OutsideText(request.owner.name);
    }
    // The document's properties repeat what the pages say. Owner, policy and claim appear in them
    // only where they were given, through OutsideText as on the page.
    layout.subject = "Inventory of household contents, made " + layout.made;
    if (!request.claim.empty()) layout.subject += ", claim " + OutsideText(request.claim);
    layout.keywords = "home inventory, insurance";
    if (!request.owner.policy.empty())
        layout.keywords += ", policy " + OutsideText(request.owner.policy);
    if (!request.claim.empty()) layout.keywords += ", claim " + OutsideText(request.claim);

    // Must outlive the groups made from it, which hold pointers to its entries until the last
    // photo caption is written.
    std::vector<ItemTexts> texts = AllTexts(request, made);
    std::vector<Group> groups =
        request.grouping == ReportGrouping::Room ? GroupByRoom(texts) : GroupByCategory(texts);
    Whole whole;
    // Collects each amount the table will print in bold, from group sums to grand totals, so that
    // ItemTableFor can make the money columns wide enough.
    std::vector<CentsSum> totals;
    for (const Group& group : groups) {
        whole.items += group.items.size();
        whole.total += group.total;
        whole.uncounted += group.uncounted;
        whole.replacement += group.replacement;
        totals.push_back(group.total);
        totals.push_back(group.replacement);
    }
    // Counted over the items, because the sums alone cannot tell a replacement value of zero from
    // a missing one.
    whole.replaced = static_cast<std::size_t>(std::ranges::count_if(
        request.items, [](const ReportItem& item) { return item.replacementCents.has_value(); }));
    totals.push_back(whole.total);
    totals.push_back(whole.replacement);

    ReportBuilder report(layout, measure);
    LayOutFirstPage(report, request, groups, whole, layout.made);
    // Without items there are no groups and no table; the report is then the first page's texts
    // and the declaration.
    if (!request.items.empty()) {
        ItemTable table = ItemTableFor(texts, totals, report.Width(), measure);
        LayOutItems(report, table, groups, whole);
        if (request.photos) LayOutPhotos(report, groups);
    }
    LayOutDeclaration(report);
    // Last of all, as it closes the final page and needs the full number of pages.
    report.AddHeadersAndFooters();
    return layout;
}

ReportLayout LayOutReport(const std::vector<InventoryRecord>& records, const std::tm& made,
                          const ReportPaper& paper, TextMeasure& measure) {
    // For records without extras: the items carry no room, quantity, replacement value or
    // attachments, so those columns do not appear and no photo pages follow.
    ReportRequest request;
    request.items.reserve(records.size());
    for (const InventoryRecord& record : records)
        request.items.push_back({record, std::nullopt, std::nullopt, std::nullopt, {}});
    return LayOutReport(request, made, paper, measure);
}

}  // namespace trovian
