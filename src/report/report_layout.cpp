#include "report/report_layout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <functional>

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

std::string Dollars(CentsSum cents) {
    return FormatCents(cents, CentsText::Dollars);
}

// A stored value as dollars; one the totals leave out as it is stored.
std::string ValueText(double dollars) {
    if (IsTotalled(dollars)) return Dollars(ValueCents(dollars));
    char stored[32];
    auto [end, error] = std::to_chars(stored, stored + sizeof stored, dollars);
    return "not counted: " + std::string(stored, error == std::errc{} ? end : stored);
}

// "3 items", and how many of them the total leaves out, if any.
std::string ItemsCounted(std::size_t items, std::size_t uncounted) {
    std::string text = Counted(items, "item");
    return uncounted == 0 ? text : text + ", " + std::to_string(uncounted) + " not counted";
}

struct Column {
    std::string_view title;
    double share;  // of the body's width
    bool rightAligned = false;
};

// The items table, the value last; its width grows to the widest amount.
constexpr std::array<Column, 6> kItemColumns = {{
    {"Item name", 0.24},
    {"Brand name", 0.18},
    {"Model number", 0.12},
    {"Serial number", 0.16},
    {"Purchased", 0.14},
    {"Value", 0.16, true},
}};
constexpr std::size_t kValueColumn = kItemColumns.size() - 1;
constexpr double kWidestValueShare = 0.4;

constexpr std::array<Column, 4> kCategoryColumns = {{
    {"Category", 0.40},
    {"Items", 0.15, true},
    {"Total", 0.28, true},
    {"Share", 0.17, true},
}};

// The bar chart: the category and its amount, then the bar.
constexpr double kBarLabelShare = 0.30;
constexpr double kBarAmountShare = 0.22;

// A record's text as the display shows it, without its trailing blanks.
std::string ShownText(const InventoryRecord& record, ItemField field) {
    return Cp437ToUtf8(WithoutTrailingBlanks(PrintableText(record, field)));
}

struct Group {
    std::string name;
    std::vector<const InventoryRecord*> items;
    CentsSum total = 0;
    std::size_t uncounted = 0;  // values the total leaves out
};

// The categories in the order of the list, a name outside it (from a file
// made elsewhere) after them; within a category by item name.
std::vector<Group> GroupByCategory(const std::vector<InventoryRecord>& records) {
    std::vector<Group> groups;
    for (std::string_view name : CategoryList)
        groups.push_back({std::string(name), {}, {}});
    for (const InventoryRecord& record : records) {
        std::string name = ShownText(record, ItemField::Category);
        auto group = std::ranges::find(groups, name, &Group::name);
        if (group == groups.end()) group = groups.insert(groups.end(), {name, {}, {}});
        group->items.push_back(&record);
        group->total += ValueCents(record.Value());
        if (!IsTotalled(record.Value())) ++group->uncounted;
    }
    std::erase_if(groups, [](const Group& group) { return group.items.empty(); });
    for (Group& group : groups) {
        std::ranges::stable_sort(group.items, {}, [](const InventoryRecord* record) {
            return PrintableText(*record, ItemField::ItemName);
        });
    }
    return groups;
}

std::string FormatMade(const std::tm& made) {
    char text[64];
    std::snprintf(text, sizeof text, "%d %s %04d, %02d:%02d", made.tm_mday,
                  kMonthNames[static_cast<std::size_t>(made.tm_mon % 12)].data(),
                  made.tm_year + 1900, made.tm_hour, made.tm_min);
    return text;
}

class ReportBuilder {
  public:
    ReportBuilder(ReportLayout& layout, TextMeasure& measure)
        : layout_(layout),
          measure_(measure),
          left_(kReportMargin),
          width_(layout.paper.width - 2 * kReportMargin) {
        headerHeight_ = measure_.LineHeight(ReportStyle::Margin) + 2 * kRowPad;
        bodyTop_ = kReportMargin + headerHeight_ + kBodyGap;
        bodyBottom_ = layout.paper.height - kReportMargin - headerHeight_ - kBodyGap;
        layout.bodyTop = bodyTop_;
        layout.bodyBottom = bodyBottom_;
    }

    double Left() const { return left_; }
    double Width() const { return width_; }

    ReportCell Cell(double x, double width, std::string_view text, ReportStyle style,
                    bool rightAligned = false) {
        ReportCell cell{x, kRowPad, width, rightAligned, style, {}};
        cell.lines = measure_.Wrap(text, width, style);
        return cell;
    }

    // The row as tall as its cells.
    ReportRow Row(ReportRowKind kind, std::vector<ReportCell> cells) {
        ReportRow row{kind, 0, 0, std::move(cells), {}};
        for (const ReportCell& cell : row.cells) {
            double bottom =
                cell.top + static_cast<double>(cell.lines.size()) * measure_.LineHeight(cell.style);
            row.height = std::max(row.height, bottom + kRowPad);
        }
        return row;
    }

    ReportRow TextRow(ReportRowKind kind, std::string_view text, ReportStyle style) {
        return Row(kind, {Cell(left_, width_, text, style)});
    }

    // A row of a table: one cell in each column.
    template <std::size_t N>
    ReportRow TableRow(ReportRowKind kind, const std::array<Column, N>& columns,
                       const std::array<double, N>& widths, const std::array<std::string, N>& texts,
                       ReportStyle style) {
        std::vector<ReportCell> cells;
        double x = left_;
        for (std::size_t i = 0; i < N; ++i) {
            // The gutter sits on the side away from the text.
            double cellX = columns[i].rightAligned ? x + kGutter : x;
            cells.push_back(
                Cell(cellX, widths[i] - kGutter, texts[i], style, columns[i].rightAligned));
            x += widths[i];
        }
        return Row(kind, std::move(cells));
    }

    void Shade(ReportRow& row) const { row.boxes.push_back({left_, 0, width_, row.height, false}); }
    void RuleAbove(ReportRow& row) const {
        row.boxes.push_back({left_, 0, width_, kRuleHeight, false});
    }

    bool Fits(double height) const { return y_ + height <= bodyBottom_; }
    double BodyHeight() const { return bodyBottom_ - bodyTop_; }

    void NewPage() {
        layout_.pages.emplace_back();
        y_ = bodyTop_;
        if (onNewPage_) onNewPage_();
        pageStart_ = y_;
    }
    // Starts a new page first where the height does not fit on this one;
    // never on a page that holds only its opening rows, so every page takes
    // a row of its own and the breaking ends.
    void KeepTogether(double height) {
        if (!Fits(height) && y_ > pageStart_) NewPage();
    }
    void Place(ReportRow row) {
        KeepTogether(row.height);
        PlaceHere(std::move(row));
    }
    // Below the last row, without a break: for the rows that open a page.
    void PlaceHere(ReportRow row) {
        row.top = y_;
        y_ += row.height;
        layout_.pages.back().rows.push_back(std::move(row));
    }
    void Gap(double height) { y_ += height; }
    void OnNewPage(std::function<void()> repeat) { onNewPage_ = std::move(repeat); }

    // The header and footer of every page, once the pages are counted.
    void AddHeadersAndFooters() {
        onNewPage_ = nullptr;
        std::string program = std::string(ProgramName) + " " + std::string(VersionText);
        int count = static_cast<int>(layout_.pages.size());
        for (int number = 1; number <= count; ++number) {
            ReportPage& page = layout_.pages[static_cast<std::size_t>(number - 1)];
            double half = width_ / 2;
            ReportRow header =
                Row(ReportRowKind::PageHeader,
                    {Cell(left_, half, program, ReportStyle::Margin),
                     Cell(left_ + half, half, kReportTitle, ReportStyle::Margin, true)});
            header.top = kReportMargin;
            header.boxes.push_back({left_, header.height, width_, kRuleHeight, false});
            std::string pageText =
                "Page " + std::to_string(number) + " of " + std::to_string(count);
            ReportRow footer = Row(ReportRowKind::PageFooter,
                                   {Cell(left_, half, "Made " + layout_.made, ReportStyle::Margin),
                                    Cell(left_ + half, half, pageText, ReportStyle::Margin, true)});
            footer.top = layout_.paper.height - kReportMargin - footer.height;
            footer.boxes.push_back({left_, 0, width_, kRuleHeight, false});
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
    std::function<void()> onNewPage_;
};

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

std::string ShareText(CentsSum part, CentsSum whole) {
    if (whole <= 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

void LayOutFirstPage(ReportBuilder& report, const std::vector<Group>& groups, const Group& whole,
                     const std::string& made) {
    report.NewPage();
    report.Place(report.TextRow(ReportRowKind::Title, kReportTitle, ReportStyle::Title));
    report.Place(report.TextRow(ReportRowKind::Line, "Made " + made, ReportStyle::Body));
    if (whole.items.empty()) {
        report.Place(report.TextRow(ReportRowKind::Line, "The inventory holds no items.",
                                    ReportStyle::Body));
        return;
    }
    report.Place(report.TextRow(
        ReportRowKind::Line,
        ItemsCounted(whole.items.size(), whole.uncounted) + ", total value " + Dollars(whole.total),
        ReportStyle::Body));

    // Largest first; equal totals in the order of the list.
    std::vector<const Group*> largest;
    for (const Group& group : groups)
        largest.push_back(&group);
    std::ranges::stable_sort(largest, std::ranges::greater{}, &Group::total);

    report.Gap(kSectionGap);
    report.Place(report.TextRow(ReportRowKind::Line, "Value by category", ReportStyle::Heading));
    auto widths = ColumnWidths(kCategoryColumns, report.Width());
    ReportRow header = report.TableRow(ReportRowKind::CategoryTableHeader, kCategoryColumns, widths,
                                       Titles(kCategoryColumns), ReportStyle::Bold);
    report.Shade(header);
    report.Place(std::move(header));
    for (const Group* group : largest) {
        report.Place(report.TableRow(ReportRowKind::CategoryShare, kCategoryColumns, widths,
                                     {group->name, std::to_string(group->items.size()),
                                      Dollars(group->total), ShareText(group->total, whole.total)},
                                     ReportStyle::Body));
    }

    // Bars in proportion to the largest total; a negative total (only a
    // damaged file holds one) has none.
    report.Gap(kSectionGap);
    CentsSum most = 0;
    for (const Group& group : groups)
        most = std::max(most, group.total);
    double labelWidth = kBarLabelShare * report.Width();
    double amountWidth = kBarAmountShare * report.Width();
    double barLeft = report.Left() + labelWidth + amountWidth + kGutter;
    double barRoom = report.Left() + report.Width() - barLeft;
    for (const Group* group : largest) {
        ReportRow bar = report.Row(
            ReportRowKind::Bar,
            {report.Cell(report.Left(), labelWidth - kGutter, group->name, ReportStyle::Body),
             report.Cell(report.Left() + labelWidth, amountWidth, Dollars(group->total),
                         ReportStyle::Body, true)});
        double share = most > 0 ? static_cast<double>(std::max<CentsSum>(group->total, 0)) /
                                      static_cast<double>(most)
                                : 0;
        bar.boxes.push_back(
            {barLeft, (bar.height - kBarHeight) / 2, share * barRoom, kBarHeight, true});
        report.Place(std::move(bar));
    }
}

using ItemWidths = std::array<double, kItemColumns.size()>;

ItemWidths ItemColumnWidths(double width, double widestAmount) {
    auto widths = ColumnWidths(kItemColumns, width);
    double value =
        std::min(std::max(widths[kValueColumn], widestAmount + kGutter), kWidestValueShare * width);
    double scale = (width - value) / (width - widths[kValueColumn]);
    for (std::size_t i = 0; i < kValueColumn; ++i)
        widths[i] *= scale;
    widths[kValueColumn] = value;
    return widths;
}

ReportRow ItemsHeaderRow(ReportBuilder& report, const ItemWidths& widths) {
    ReportRow header = report.TableRow(ReportRowKind::ItemsHeader, kItemColumns, widths,
                                       Titles(kItemColumns), ReportStyle::Bold);
    report.Shade(header);
    return header;
}

ReportRow CategoryHeading(ReportBuilder& report, const std::string& name, bool continued) {
    return report.TextRow(ReportRowKind::CategoryHeading, continued ? name + " (continued)" : name,
                          ReportStyle::Heading);
}

ReportRow ItemRow(ReportBuilder& report, const ItemWidths& widths, const InventoryRecord& item) {
    ReportRow row = report.TableRow(
        ReportRowKind::Item, kItemColumns, widths,
        {ShownText(item, ItemField::ItemName), ShownText(item, ItemField::BrandName),
         ShownText(item, ItemField::ModelNumber), ShownText(item, ItemField::SerialNumber),
         PurchaseDateInFull(ShownText(item, ItemField::PurchaseDate)), ValueText(item.Value())},
        ReportStyle::Body);
    ReportCell description =
        report.Cell(report.Left() + kDescriptionIndent, report.Width() - kDescriptionIndent,
                    ShownText(item, ItemField::Description), ReportStyle::Small);
    description.top = row.height - kRowPad + 1;
    row.cells.push_back(std::move(description));
    return report.Row(ReportRowKind::Item, std::move(row.cells));
}

void LayOutItems(ReportBuilder& report, TextMeasure& measure, const std::vector<Group>& groups,
                 const Group& whole) {
    double widest = measure.Width(Dollars(whole.total), ReportStyle::Bold);
    for (const Group& group : groups) {
        widest = std::max(widest, measure.Width(Dollars(group.total), ReportStyle::Bold));
        for (const InventoryRecord* item : group.items)
            widest = std::max(widest, measure.Width(ValueText(item->Value()), ReportStyle::Body));
    }
    const ItemWidths widths = ItemColumnWidths(report.Width(), widest);

    // Each page of items starts with the table's header, and the category
    // that goes on from the page before is named again.
    const Group* continuing = nullptr;
    report.OnNewPage([&] {
        report.PlaceHere(ItemsHeaderRow(report, widths));
        if (continuing) report.PlaceHere(CategoryHeading(report, continuing->name, true));
    });
    report.NewPage();

    // The label may take every column but the value's.
    double labelWidth = 0;
    for (std::size_t i = 0; i < kValueColumn; ++i)
        labelWidth += widths[i];
    auto totalRow = [&](ReportRowKind kind, const std::string& what, CentsSum money) {
        ReportRow row = report.Row(
            kind, {report.Cell(report.Left(), labelWidth - kGutter, what, ReportStyle::Bold),
                   report.Cell(report.Left() + labelWidth + kGutter, widths[kValueColumn] - kGutter,
                               Dollars(money), ReportStyle::Bold, true)});
        report.RuleAbove(row);
        return row;
    };

    for (const Group& group : groups) {
        ReportRow first = ItemRow(report, widths, *group.items.front());
        ReportRow title = CategoryHeading(report, group.name, false);
        report.KeepTogether(title.height + first.height);
        report.Place(std::move(title));
        continuing = &group;
        report.Place(std::move(first));
        for (std::size_t i = 1; i < group.items.size(); ++i)
            report.Place(ItemRow(report, widths, *group.items[i]));
        report.Place(totalRow(
            ReportRowKind::Subtotal,
            "Subtotal, " + group.name + ": " + ItemsCounted(group.items.size(), group.uncounted),
            group.total));
        continuing = nullptr;
        report.Gap(kRowPad * 2);
    }
    ReportRow grand =
        totalRow(ReportRowKind::GrandTotal,
                 "Grand total: " + ItemsCounted(whole.items.size(), whole.uncounted), whole.total);
    report.Shade(grand);
    report.Place(std::move(grand));
}

}  // namespace

bool PaperHoldsReport(const ReportPaper& paper, TextMeasure& measure) {
    ReportLayout scratch{paper, "", 0, 0, {}};
    ReportBuilder report(scratch, measure);
    auto titlesFit = [&](const auto& columns, const auto& widths) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            std::string_view title = columns[i].title;
            for (std::size_t at = 0; at < title.size();) {
                std::size_t end = std::min(title.find(' ', at), title.size());
                if (measure.Width(title.substr(at, end - at), ReportStyle::Bold) >
                    widths[i] - kGutter)
                    return false;
                at = end + 1;
            }
        }
        return true;
    };
    // The value column as wide as the largest value an item holds.
    InventoryRecord tallest;
    tallest.SetValue(static_cast<double>(kLargestCents) / 100);
    const ItemWidths widths = ItemColumnWidths(
        report.Width(), measure.Width(ValueText(tallest.Value()), ReportStyle::Bold));
    if (!titlesFit(kItemColumns, widths) ||
        !titlesFit(kCategoryColumns, ColumnWidths(kCategoryColumns, report.Width())))
        return false;
    // A page holds its opening rows and the tallest item.
    for (const ItemFieldInfo& info : ItemFieldTable) {
        if (info.field != ItemField::Value)
            tallest.SetText(info.field, std::string(static_cast<std::size_t>(info.Width), 'W'));
    }
    const std::string category = ShownText(tallest, ItemField::Category);
    double height = ItemsHeaderRow(report, widths).height +
                    CategoryHeading(report, category, true).height +
                    ItemRow(report, widths, tallest).height;
    return height <= report.BodyHeight();
}

ReportLayout LayOutReport(const std::vector<InventoryRecord>& records, const std::tm& made,
                          const ReportPaper& paper, TextMeasure& measure) {
    ReportLayout layout{paper, FormatMade(made), 0, 0, {}};
    std::vector<Group> groups = GroupByCategory(records);
    Group whole;
    for (const Group& group : groups) {
        whole.items.insert(whole.items.end(), group.items.begin(), group.items.end());
        whole.total += group.total;
        whole.uncounted += group.uncounted;
    }
    ReportBuilder report(layout, measure);
    LayOutFirstPage(report, groups, whole, layout.made);
    if (!records.empty()) LayOutItems(report, measure, groups, whole);
    report.AddHeadersAndFooters();
    return layout;
}

}  // namespace trovian
