// The insurance report laid out as data: pages of rows, each row cells of
// wrapped lines at their places on the paper, measured in points (1/72 in).
// Drawing it (report_pdf) only puts these texts, boxes and pictures on pages.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/inventory_record.h"
#include "data/money_format.h"
#include "data/purchase_date.h"

namespace trovian {

enum class ReportStyle { Body, Bold, Small, Heading, Title, Margin, Identifier };

// The size of the identifiers' monospaced type, and the least it shrinks to
// before a model or serial number wraps: still legible on paper.
inline constexpr double kIdentifierPoints = 8.5;
inline constexpr double kLeastIdentifierPoints = 6;

// How long a text is on the page: the report's one tie to the fonts.
// A size of 0 is the style's own.
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    // The text broken into lines no wider than width; a word too long for
    // the width is broken inside.
    virtual std::vector<std::string> Wrap(std::string_view text, double width, ReportStyle style,
                                          double points) = 0;
    virtual double Width(std::string_view text, ReportStyle style, double points) = 0;
    virtual double LineHeight(ReportStyle style, double points) = 0;

    std::vector<std::string> Wrap(std::string_view text, double width, ReportStyle style) {
        return Wrap(text, width, style, 0);
    }
    double Width(std::string_view text, ReportStyle style) { return Width(text, style, 0); }
    double LineHeight(ReportStyle style) { return LineHeight(style, 0); }
};

struct ReportPaper {
    std::string name;
    double width = 0;
    double height = 0;
};

// 18 mm on every side.
inline constexpr double kReportMargin = 18 * 72 / 25.4;

// What the report shows besides the record, when the item has it.
enum class AttachmentKind { Picture, Pdf, Other };
struct ReportAttachment {
    std::string file;  // where its bytes are now
    std::string name;  // the file's original name, as the item keeps it
    AttachmentKind kind = AttachmentKind::Other;
    int pages = 0;  // of a PDF, when it could be counted
};
struct ReportItem {
    InventoryRecord record;
    std::optional<std::string> room;  // UTF-8
    std::optional<std::int64_t> quantity;
    std::optional<std::int64_t> replacementCents;
    std::vector<ReportAttachment> attachments;
};

// The policyholder and the claim; an empty text is not shown.
struct ReportOwner {
    std::string name;
    std::string address;
    std::string policy;
    std::string insurer;
    std::string phone;
    std::string email;
};

enum class ReportGrouping { Category, Room };

struct ReportRequest {
    std::vector<ReportItem> items;
    ReportOwner owner;
    std::string claim;
    std::string lossDate;  // YYYY-MM-DD
    ReportGrouping grouping = ReportGrouping::Category;
    bool photos = true;  // the section of photos and receipts
};

enum class ReportRowKind {
    PageHeader,
    PageFooter,
    Title,
    Line,  // a sentence of the first page
    OwnerLine,
    CategoryTableHeader,
    CategoryShare,
    CategoryTotal,
    Bar,
    ItemsHeader,
    CategoryHeading,
    Item,
    Subtotal,
    GrandTotal,
    Footnote,
    PhotosHeading,
    Photo,
    Receipt,
    Declaration,
    SignatureLine,
};

// What a row is to a screen reader: the PDF tags it so. Artifacts (page
// headers, repeated table headers) are not read.
enum class ReportRole {
    Artifact,
    Heading1,
    Heading2,
    Paragraph,
    TableHeaderRow,
    TableRow,
    LabelledRow,  // a table row whose first cell names the others
    Figure,
};

struct ReportCell {
    double x = 0;      // left edge on the page
    double top = 0;    // from the row's top
    double width = 0;  // the lines fit in it
    bool rightAligned = false;
    ReportStyle style = ReportStyle::Body;
    double points = 0;  // the style's own size when 0
    std::vector<std::string> lines;
};

struct ReportBox {
    double x = 0;
    double top = 0;  // from the row's top
    double width = 0;
    double height = 0;
    bool bar = false;  // a bar of the chart; else a shade behind a row
};

// A photo drawn as large as fits its frame, its shape kept.
struct ReportPicture {
    std::string file;
    double x = 0;
    double top = 0;  // from the row's top
    double width = 0;
    double height = 0;
};

struct ReportRow {
    ReportRowKind kind = ReportRowKind::Line;
    ReportRole role = ReportRole::Paragraph;
    double top = 0;  // on the page, set when the row is placed
    double height = 0;
    bool marked = false;  // holds a date the page's footnote explains
    std::vector<ReportCell> cells;
    std::vector<ReportBox> boxes;
    std::vector<ReportPicture> pictures;
};

struct ReportPage {
    std::vector<ReportRow> rows;
};

// A bookmark of the PDF's outline: where a group or a section begins.
struct ReportBookmark {
    std::string title;
    std::size_t page = 0;  // from 0
    double top = 0;
};

struct ReportLayout {
    ReportPaper paper;
    std::string made;  // as the pages say it
    // Where the rows between header and footer go.
    double bodyTop = 0;
    double bodyBottom = 0;
    std::vector<ReportPage> pages;
    std::vector<ReportBookmark> bookmarks;
    // The document's properties.
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;
};

inline constexpr std::string_view kReportTitle = "Home inventory";
inline constexpr std::string_view kNoRoom = "No room given";
inline constexpr std::string_view kPhotosTitle = "Photos and receipts";
inline constexpr std::string_view kLaterDateMark = "\u2020";
inline constexpr std::string_view kLaterDateNote = "date after this report: check the year";
inline constexpr std::string_view kDeclaration =
    "I declare that this list is true and complete to the best of my knowledge.";

// The shares of the parts in tenths of a percent, rounded so that they add
// to exactly 1000 (largest remainder; equal remainders go to the earlier
// part). Nothing when the whole is not above 0.
std::vector<int> SharesInTenths(const std::vector<CentsSum>& parts);

// An identifier in its monospaced type: on one line at the largest size
// from kIdentifierPoints down to kLeastIdentifierPoints that fits the
// width, and only then wrapped, at that least size, after a hyphen or a
// slash or at a blank. Broken inside only where a piece is wider than the
// width even so, which no paper the report accepts comes to.
struct FittedIdentifier {
    double points = kIdentifierPoints;
    std::vector<std::string> lines;
};
FittedIdentifier FitIdentifier(std::string_view text, double width, TextMeasure& measure);

// Whether the report fits the paper: every column's title without a word
// broken, the longest identifiers unbroken at their least size, and on
// every page its opening rows and the tallest item.
bool PaperHoldsReport(const ReportPaper& paper, TextMeasure& measure);

// The report of the request, made at the given time.
ReportLayout LayOutReport(const ReportRequest& request, const std::tm& made,
                          const ReportPaper& paper, TextMeasure& measure);
// The records alone, by category, with nothing from the extras.
ReportLayout LayOutReport(const std::vector<InventoryRecord>& records, const std::tm& made,
                          const ReportPaper& paper, TextMeasure& measure);

}  // namespace trovian
