/*
 * Builds the two-sheet workbook with libxlsxwriter in a scratch folder and reads the finished file
 * back into a string. XlsxWorkbook starts the book, sets up the shared formats and has
 * WriteInventory and then WriteSummary fill the sheets; the file is complete only after
 * workbook_close, and its bytes are read before the folder is removed. Both sheet functions gather
 * the library's errors in a SheetResult and return the first, so one refused cell fails the whole
 * export. ReadThumbnails stands apart: it prepares the pictures, indexed by record, that a caller
 * passes in.
 */
#include "exchange/xlsx_export.h"

#include <stdlib.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "data/category_totals.h"
#include "data/extra_fields.h"
#include "data/money_format.h"
#include "data/purchase_date.h"
#include "data/read_whole_file.h"
#include "data/thumbnail_list.h"
#include "exchange/csv.h"
#include "exchange/csv_columns.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

constexpr const char* kDollars = "$#,##0.00";
// Serves twice: as the cells' number format and, being as long as the date it shows (10
// characters), as the text WriteInventory measures for the column's width.
constexpr const char* kDayFormat = "yyyy-mm-dd";
// Far above what a list of 999 lines or a 64-pixel PNG takes.
constexpr std::size_t kLargestThumbnailList = 64 * 1024;
constexpr std::size_t kLargestThumbnail = 1024 * 1024;
// Limits the column only, not the text: a 200-character description asks for 202 and gets 60, with
// the cell still holding all of it.
constexpr double kWidestColumn = 60;

// Characters of UTF-8 text, as a column's width counts them.
double Characters(const std::string& utf8) {
    // Counts the bytes that do not continue a character (10xxxxxx in binary). "é" is C3 A9: C3
    // masks to C0 and counts, A9 masks to 80 and does not, so the two bytes make one.
    return static_cast<double>(std::ranges::count_if(
        utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A folder of our own for the workbook and the library's scratch files.
class ScratchFolder {
  public:
    ScratchFolder() {
        // mkdtemp writes the folder's final name over the six X's in place, so name is a string it
        // can change. path_ is set only on success; an empty path is how XlsxWorkbook learns of a
        // failure.
        std::string name = (std::filesystem::temp_directory_path() / "trovian-XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr) path_ = name;
    }
    ~ScratchFolder() {
        // The overload with an error code keeps a failed removal from throwing out of a
        // destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, perhaps while the other still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The first failure of the calls that fill a sheet; the rest are still
// made, and change nothing of it.
class SheetResult {
  public:
    void operator+=(lxw_error error) {
        if (first_ == LXW_NO_ERROR) first_ = error;
    }
    lxw_error First() const { return first_; }

  private:
    lxw_error first_ = LXW_NO_ERROR;
};

// The workbook owns these formats and workbook_close frees them, so the pointers must not be used
// after it. XlsxWorkbook checks all five for null before a sheet is filled.
struct Formats {
    lxw_format* header;
    lxw_format* text;
    lxw_format* dollars;
    lxw_format* day;
    lxw_format* boldDollars;
};

// A day as a date cell: a number of days that the format shows yyyy-mm-dd.
lxw_error WriteDay(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const CalendarDate& day,
                   const Formats& formats) {
    // The three zeros are midnight, so the cell holds a whole number: 1 January 2024 goes in as
    // 45292, without a fraction that would upset comparing by day.
    lxw_datetime when{day.year, day.month, day.day, 0, 0, 0};
    return worksheet_write_datetime(sheet, row, column, &when, formats.day);
}

// The extras' columns of one row from column first on; widths grows.
void WriteExtras(lxw_worksheet* sheet, const Formats& formats, lxw_row_t row, int first,
                 const StoredItem* item, std::vector<double>& widths, SheetResult& result) {
    // Fills one column for each entry of ExtraFieldTable, then one for the attachments' names, so
    // widths must reach at least first + the table's size + 1.
    int c = first;
    for (const ExtraFieldInfo& info : ExtraFieldTable) {
        // A record without extras has a null item. Its text is then empty, and the two number
        // branches test item before they look into it.
        std::string text = item ? ExtraFieldText(item->extras, info.field) : "";
        // Only the warranty is tried as a date. Text that IsoDate cannot read falls through to the
        // string branch and is kept as it stands.
        std::optional<CalendarDate> day =
            info.field == ExtraField::Warranty ? IsoDate(text) : std::nullopt;
        if (item && info.field == ExtraField::Replacement && item->extras.replacementCents) {
            // Cents become dollars for the cell: 129999 is written as 1299.99, which the format
            // shows as $1,299.99.
            result += worksheet_write_number(
                sheet, row, c, static_cast<double>(*item->extras.replacementCents) / 100,
                formats.dollars);
            // The text is only measured in this branch, not written; the four blanks widen the
            // column for what the dollar format adds.
            text += "    ";
        } else if (item && info.field == ExtraField::Quantity && item->extras.quantity) {
            result += worksheet_write_number(sheet, row, c,
                                             static_cast<double>(*item->extras.quantity), nullptr);
        } else if (day) {
            result += WriteDay(sheet, row, c, *day, formats);
        } else if (!text.empty()) {
            result += worksheet_write_string(sheet, row, c, text.c_str(), formats.text);
        }
        widths[c] = std::max(widths[c], Characters(text));
        ++c;
    }
    // After the loop c stands one past the last extra, which is the attachments' column.
    std::string names = item ? AttachmentNames(*item) : "";
    if (!names.empty())
        result += worksheet_write_string(sheet, row, c, names.c_str(), formats.text);
    widths[c] = std::max(widths[c], Characters(names));
}

// A small picture of each item's first photo, its row as tall as it.
lxw_error WriteThumbnails(lxw_worksheet* sheet, const Formats& formats,
                          const std::vector<WorkbookThumbnail>& thumbnails, lxw_col_t column) {
    // 72 points and 96 pixels both make an inch, and 72 / 96 = 0.75. A picture 48 pixels high gets
    // a row of 48 * 0.75 + 4 = 40 points.
    constexpr double kPointsPerPixel = 0.75;
    constexpr double kRowPadding = 4;  // points
    // A column's width counts characters of about seven pixels.
    constexpr double kPixelsPerCharacter = 7;
    constexpr double kLeastWidth = 8;
    SheetResult result;
    // This header is written here because the header loop in WriteInventory ends one column before
    // it.
    result += worksheet_write_string(sheet, 0, column, "Photos", formats.header);
    double widest = 0;
    for (std::size_t i = 0; i < thumbnails.size(); ++i) {
        const WorkbookThumbnail& thumbnail = thumbnails[i];
        // A record without a picture keeps the usual row height, but its place in the vector still
        // counts, as the index gives the row.
        if (thumbnail.png.empty()) continue;
        const lxw_row_t row = static_cast<lxw_row_t>(i + 1);
        result += worksheet_set_row(sheet, row, thumbnail.height * kPointsPerPixel + kRowPadding,
                                    nullptr);
        lxw_image_options options{};
        options.x_offset = 2;
        options.y_offset = 2;
        // Tied to its cell, a picture goes out of sight with its row when the filter hides that
        // row.
        options.object_position = LXW_OBJECT_MOVE_AND_SIZE;
        // The picture's own size comes from its PNG bytes; the listed width and height only size
        // the column and row. A picture the library refuses fails the workbook as a cell would.
        result += worksheet_insert_image_buffer_opt(
            sheet, row, column, reinterpret_cast<const unsigned char*>(thumbnail.png.data()),
            thumbnail.png.size(), &options);
        widest = std::max(widest, static_cast<double>(thumbnail.width));
    }
    // A widest picture of 64 pixels gives 64 / 7 + 1, about 10.1 characters. With no picture at
    // all the sum is 1, and the least width of 8 leaves room for the header.
    result += worksheet_set_column(
        sheet, column, column, std::max(kLeastWidth, widest / kPixelsPerCharacter + 1), nullptr);
    return result.First();
}

// Row 0 takes the headers and each record one row below, in the order given. The widths grow with
// the text met on the way and are set once, after the last record.
lxw_error WriteInventory(lxw_worksheet* sheet, const Formats& formats,
                         const std::vector<InventoryRecord>& records, const InventoryExtras* extras,
                         const std::vector<WorkbookThumbnail>& thumbnails) {
    constexpr int kRecordColumns = std::size(CsvColumns);
    // The extra 1 is the attachments' column. With eight record columns and seven extras there
    // would be 8 + 7 + 1 = 16, and the header loop would give index 15 the attachments' name.
    const int kColumns =
        kRecordColumns + (extras ? static_cast<int>(std::size(ExtraFieldTable)) + 1 : 0);
    SheetResult result;
    std::vector<double> widths(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        std::string name(c < kRecordColumns ? CsvColumns[c].Name
                         : c < kColumns - 1 ? ExtraFieldTable[c - kRecordColumns].header
                                            : kAttachmentsHeader);
        result += worksheet_write_string(sheet, 0, c, name.c_str(), formats.header);
        widths[c] = Characters(name);
    }
    // With the header in row 0, the sheet row is also the record's number from 1, which is what
    // ForRecord is given below.
    lxw_row_t row = 1;
    for (const InventoryRecord& record : records) {
        if (extras)
            WriteExtras(sheet, formats, row, kRecordColumns,
                        extras->ForRecord(static_cast<int>(row)), widths, result);
        for (int c = 0; c < kRecordColumns; ++c) {
            if (CsvColumns[c].field == ItemField::Value) {
                double value = record.Value();
                // A damaged value no spreadsheet number holds goes as text.
                if (std::isfinite(value))
                    result += worksheet_write_number(sheet, row, c, value, formats.dollars);
                else
                    result += worksheet_write_string(sheet, row, c, MoneyNumber(value).c_str(),
                                                     formats.text);
                // The cell shows more than the plain number: the extra four leave room for the
                // dollar sign and up to three thousands commas.
                widths[c] = std::max(widths[c], Characters(MoneyNumber(value)) + 4);
                continue;
            }
            // A purchase date the calendar has is a date cell, so a sheet
            // sorts and filters by it; anything else stays the text it is.
            if (CsvColumns[c].field == ItemField::PurchaseDate) {
                if (std::optional<CalendarDate> day =
                        StoredPurchaseDate(record.Text(ItemField::PurchaseDate))) {
                    result += WriteDay(sheet, row, c, *day, formats);
                    widths[c] = std::max(widths[c], Characters(kDayFormat));
                    continue;
                }
            }
            // The stored text is code page 437 and the library takes UTF-8. Converting before
            // measuring lets Characters count what the cell shows.
            std::string text = Cp437ToUtf8(TrimmedText(record, CsvColumns[c].field));
            result += worksheet_write_string(sheet, row, c, text.c_str(), formats.text);
            widths[c] = std::max(widths[c], Characters(text));
        }
        ++row;
    }
    for (int c = 0; c < kColumns; ++c)
        result +=
            worksheet_set_column(sheet, c, c, std::min(widths[c] + 2, kWidestColumn), nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    // row already stands one past the last record: after three records it is 4 and the filter
    // covers rows 0 to 3. With no records it covers the header alone.
    result += worksheet_autofilter(sheet, 0, 0, row - 1, kColumns - 1);
    // A vector whose pictures are all empty still gives the "Photos" column; only an empty vector
    // leaves it out. The column lies to the right of the filter's range.
    if (!thumbnails.empty()) result += WriteThumbnails(sheet, formats, thumbnails, kColumns);
    return result.First();
}

// Expects SummaryTotals to give the categories first and the total of all items last, since the
// last entry is the one written as formulas.
lxw_error WriteSummary(lxw_worksheet* sheet, const Formats& formats,
                       const std::vector<InventoryRecord>& records) {
    SheetResult result;
    result += worksheet_write_string(sheet, 0, 0, "Category", formats.header);
    result += worksheet_write_string(sheet, 0, 1, "Items", formats.header);
    result += worksheet_write_string(sheet, 0, 2, "Value", formats.header);
    lxw_row_t row = 1;
    // The narrowest the column gets is 17 + 2 = 19. The total row leaves the loop before its name
    // is measured.
    double nameWidth = 17;
    const std::vector<CategoryTotal> totals = SummaryTotals(records);
    for (const CategoryTotal& total : totals) {
        // The last row, all items, adds up the rows above it, its result
        // computed here for readers that do not calculate.
        if (&total == &totals.back() && row > 1) {
            // row counts from 0 and formulas count from 1, so row is also the formula number of
            // the row above. After three categories row is 4, the total stands in sheet row 5, and
            // the formula is =SUM(B2:B4). With no category above, the sum would take in its own
            // cell, hence the test for row > 1.
            const std::string above = std::to_string(row);
            result += worksheet_write_string(sheet, row, 0, total.name.c_str(), formats.header);
            result += worksheet_write_formula_num(
                sheet, row, 1, ("=SUM(B2:B" + above + ")").c_str(), formats.header, total.items);
            result += worksheet_write_formula_num(
                sheet, row, 2, ("=SUM(C2:C" + above + ")").c_str(), formats.boldDollars,
                static_cast<double>(total.cents) / 100);
            break;
        }
        result += worksheet_write_string(sheet, row, 0, total.name.c_str(), formats.text);
        result += worksheet_write_number(sheet, row, 1, total.items, nullptr);
        // Cents to dollars: exact to the cent in the number's 53 bits.
        result += worksheet_write_number(sheet, row, 2, static_cast<double>(total.cents) / 100,
                                         formats.dollars);
        nameWidth = std::max(nameWidth, Characters(total.name));
        ++row;
    }
    result += worksheet_set_column(sheet, 0, 0, std::min(nameWidth + 2, kWidestColumn), nullptr);
    result += worksheet_set_column(sheet, 1, 1, 8, nullptr);
    result += worksheet_set_column(sheet, 2, 2, 20, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    return result.First();
}

}  // namespace

// Returns nothing on success and a reason on failure; workbook is assigned only at the very end,
// so a returned failure leaves it as it was.
std::optional<std::string> XlsxWorkbook(const std::vector<InventoryRecord>& records,
                                        std::string& workbook, const InventoryExtras* extras,
                                        const std::vector<WorkbookThumbnail>& thumbnails) {
    // A sheet's rows hold the header and the items; a damaged file may hold
    // more records than that.
    if (records.size() >= LXW_ROW_MAX)
        return "more items than a sheet has rows (" + std::to_string(LXW_ROW_MAX - 1) + ")";
    // Lives until the function returns, by which time the file has been read back; each return
    // from here on removes the folder.
    ScratchFolder folder;
    if (folder.Path().empty()) return "cannot make a temporary folder";
    const std::string file = (folder.Path() / "inventory.xlsx").string();
    std::string scratch = folder.Path().string();
    // The other options stay zero. Without constant_memory the rows stay in memory until the
    // close, so WriteThumbnails can still set the height of rows already filled.
    lxw_workbook_options options{};
    options.tmpdir = scratch.data();
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    if (book == nullptr) return "cannot start the workbook";
    Formats formats{workbook_add_format(book), workbook_add_format(book), workbook_add_format(book),
                    workbook_add_format(book), workbook_add_format(book)};
    lxw_worksheet* inventory = workbook_add_worksheet(book, "Inventory");
    lxw_worksheet* summary = workbook_add_worksheet(book, "Summary");
    if (!formats.header || !formats.text || !formats.dollars || !formats.day ||
        !formats.boldDollars || !inventory || !summary) {
        // Closing is also what frees the book, so it is needed on this path too; whatever it
        // writes goes with the folder.
        workbook_close(book);
        return "cannot start the workbook";
    }
    format_set_bold(formats.header);
    // "@" is the spreadsheet's text format: a serial number such as 00123 keeps its zeros even
    // when the cell is edited.
    format_set_num_format(formats.text, "@");
    format_set_num_format(formats.dollars, kDollars);
    format_set_num_format(formats.day, kDayFormat);
    format_set_bold(formats.boldDollars);
    format_set_num_format(formats.boldDollars, kDollars);
    SheetResult written;
    written += WriteInventory(inventory, formats, records, extras, thumbnails);
    written += WriteSummary(summary, formats, records);
    // A cell that could not be written fails the workbook: no sheet short
    // of an item is given out as the inventory.
    lxw_error closed = workbook_close(book);
    // Checked after the close, which has to happen either way to free the book. A cell's error
    // comes before the close's own.
    if (written.First() != LXW_NO_ERROR)
        return std::string("a cell could not be written: ") + lxw_strerror(written.First());
    if (closed != LXW_NO_ERROR) return lxw_strerror(closed);
    std::vector<std::uint8_t> bytes;
    if (std::error_code error = ReadWholeFile(file, bytes, std::numeric_limits<std::size_t>::max()))
        return error.message();
    workbook.assign(bytes.begin(), bytes.end());
    return std::nullopt;
}

// The result has one entry per record whatever goes wrong. A line "3 64 48" puts 3.png into entry
// 2; the loop ends at the first thing that is not a number, keeping what it has read.
std::vector<WorkbookThumbnail> ReadThumbnails(const std::string& folder, std::size_t records) {
    std::vector<WorkbookThumbnail> thumbnails(records);
    const std::filesystem::path place(folder);
    std::vector<std::uint8_t> list;
    if (ReadWholeFile((place / kThumbnailList).string(), list, kLargestThumbnailList))
        return thumbnails;
    std::istringstream lines(std::string(list.begin(), list.end()));
    std::size_t number = 0;
    int width = 0, height = 0;
    while (lines >> number >> width >> height) {
        // Must come before the index below, where number 0 would wrap round. A line out of range
        // is skipped and the next one read.
        if (number < 1 || number > records || width < 1 || height < 1 || width > kThumbnailSide ||
            height > kThumbnailSide)
            continue;
        std::vector<std::uint8_t> png;
        if (ReadWholeFile((place / (std::to_string(number) + ".png")).string(), png,
                          kLargestThumbnail))
            continue;
        // Where a number is listed twice, the later line whose file can be read wins.
        thumbnails[number - 1] = {std::string(png.begin(), png.end()), width, height};
    }
    return thumbnails;
}

}  // namespace trovian
