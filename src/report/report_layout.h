// The insurance report laid out as data: pages of rows, each row cells of
// wrapped lines at their places on the paper, measured in points (1/72 in).
// Drawing it (report_pdf) only puts these texts and boxes on pages.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "data/inventory_record.h"
#include "data/purchase_date.h"

namespace trovian {

enum class ReportStyle { Body, Bold, Small, Heading, Title, Margin };

// How long a text is on the page: the report's one tie to the fonts.
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    // The text broken into lines no wider than width; a word too long for
    // the width is broken inside.
    virtual std::vector<std::string> Wrap(std::string_view text, double width,
                                          ReportStyle style) = 0;
    virtual double Width(std::string_view text, ReportStyle style) = 0;
    virtual double LineHeight(ReportStyle style) = 0;
};

struct ReportPaper {
    std::string name;
    double width = 0;
    double height = 0;
};

// 18 mm on every side.
inline constexpr double kReportMargin = 18 * 72 / 25.4;

enum class ReportRowKind {
    PageHeader,
    PageFooter,
    Title,
    Line,  // a sentence of the first page
    CategoryTableHeader,
    CategoryShare,
    Bar,
    ItemsHeader,
    CategoryHeading,
    Item,
    Subtotal,
    GrandTotal,
};

struct ReportCell {
    double x = 0;      // left edge on the page
    double top = 0;    // from the row's top
    double width = 0;  // the lines fit in it
    bool rightAligned = false;
    ReportStyle style = ReportStyle::Body;
    std::vector<std::string> lines;
};

struct ReportBox {
    double x = 0;
    double top = 0;  // from the row's top
    double width = 0;
    double height = 0;
    bool bar = false;  // a bar of the chart; else a shade behind a row
};

struct ReportRow {
    ReportRowKind kind = ReportRowKind::Line;
    double top = 0;  // on the page, set when the row is placed
    double height = 0;
    std::vector<ReportCell> cells;
    std::vector<ReportBox> boxes;
};

struct ReportPage {
    std::vector<ReportRow> rows;
};

struct ReportLayout {
    ReportPaper paper;
    std::string made;  // as the pages say it
    // Where the rows between header and footer go.
    double bodyTop = 0;
    double bodyBottom = 0;
    std::vector<ReportPage> pages;
};

inline constexpr std::string_view kReportTitle = "Home inventory";

// Whether the report fits the paper: every column's title without a word
// broken, and on every page its opening rows and the tallest item.
bool PaperHoldsReport(const ReportPaper& paper, TextMeasure& measure);

// The report of the records, made at the given time.
ReportLayout LayOutReport(const std::vector<InventoryRecord>& records, const std::tm& made,
                          const ReportPaper& paper, TextMeasure& measure);

}  // namespace trovian
