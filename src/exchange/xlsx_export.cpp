#include "exchange/xlsx_export.h"

#include <stdlib.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "data/category_totals.h"
#include "data/money_format.h"
#include "data/read_whole_file.h"
#include "exchange/csv.h"
#include "exchange/csv_columns.h"
#include "platform/cp437.h"

namespace trovian {
namespace {

constexpr const char* kDollars = "$#,##0.00";
constexpr double kWidestColumn = 60;

// Characters of UTF-8 text, as a column's width counts them.
double Characters(const std::string& utf8) {
    return static_cast<double>(std::ranges::count_if(
        utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A folder of our own for the workbook and the library's scratch files.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "trovian-XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr) path_ = name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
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

struct Formats {
    lxw_format* header;
    lxw_format* text;
    lxw_format* dollars;
};

lxw_error WriteInventory(lxw_worksheet* sheet, const Formats& formats,
                         const std::vector<InventoryRecord>& records) {
    constexpr int kColumns = std::size(CsvColumns);
    SheetResult result;
    double widths[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        std::string name(CsvColumns[c].Name);
        result += worksheet_write_string(sheet, 0, c, name.c_str(), formats.header);
        widths[c] = Characters(name);
    }
    lxw_row_t row = 1;
    for (const InventoryRecord& record : records) {
        for (int c = 0; c < kColumns; ++c) {
            if (CsvColumns[c].field == ItemField::Value) {
                double value = record.Value();
                // A damaged value no spreadsheet number holds goes as text.
                if (std::isfinite(value))
                    result += worksheet_write_number(sheet, row, c, value, formats.dollars);
                else
                    result += worksheet_write_string(sheet, row, c, MoneyNumber(value).c_str(),
                                                     formats.text);
                widths[c] = std::max(widths[c], Characters(MoneyNumber(value)) + 4);
                continue;
            }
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
    result += worksheet_autofilter(sheet, 0, 0, row - 1, kColumns - 1);
    return result.First();
}

lxw_error WriteSummary(lxw_worksheet* sheet, const Formats& formats,
                       const std::vector<InventoryRecord>& records) {
    SheetResult result;
    result += worksheet_write_string(sheet, 0, 0, "Category", formats.header);
    result += worksheet_write_string(sheet, 0, 1, "Items", formats.header);
    result += worksheet_write_string(sheet, 0, 2, "Value", formats.header);
    lxw_row_t row = 1;
    double nameWidth = 17;
    for (const CategoryTotal& total : SummaryTotals(records)) {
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

std::optional<std::string> XlsxWorkbook(const std::vector<InventoryRecord>& records,
                                        std::string& workbook) {
    // A sheet's rows hold the header and the items; a damaged file may hold
    // more records than that.
    if (records.size() >= LXW_ROW_MAX)
        return "more items than a sheet has rows (" + std::to_string(LXW_ROW_MAX - 1) + ")";
    ScratchFolder folder;
    if (folder.Path().empty()) return "cannot make a temporary folder";
    const std::string file = (folder.Path() / "inventory.xlsx").string();
    std::string scratch = folder.Path().string();
    lxw_workbook_options options{};
    options.tmpdir = scratch.data();
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    if (book == nullptr) return "cannot start the workbook";
    Formats formats{workbook_add_format(book), workbook_add_format(book),
                    workbook_add_format(book)};
    lxw_worksheet* inventory = workbook_add_worksheet(book, "Inventory");
    lxw_worksheet* summary = workbook_add_worksheet(book, "Summary");
    if (!formats.header || !formats.text || !formats.dollars || !inventory || !summary) {
        workbook_close(book);
        return "cannot start the workbook";
    }
    format_set_bold(formats.header);
    format_set_num_format(formats.text, "@");
    format_set_num_format(formats.dollars, kDollars);
    SheetResult written;
    written += WriteInventory(inventory, formats, records);
    written += WriteSummary(summary, formats, records);
    // A cell that could not be written fails the workbook: no sheet short
    // of an item is given out as the inventory.
    lxw_error closed = workbook_close(book);
    if (written.First() != LXW_NO_ERROR)
        return std::string("a cell could not be written: ") + lxw_strerror(written.First());
    if (closed != LXW_NO_ERROR) return lxw_strerror(closed);
    std::vector<std::uint8_t> bytes;
    if (std::error_code error = ReadWholeFile(file, bytes, std::numeric_limits<std::size_t>::max()))
        return error.message();
    workbook.assign(bytes.begin(), bytes.end());
    return std::nullopt;
}

}  // namespace trovian
