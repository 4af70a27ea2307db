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

struct Formats {
    lxw_format* header;
    lxw_format* text;
    lxw_format* dollars;
};

void WriteInventory(lxw_worksheet* sheet, const Formats& formats,
                    const std::vector<InventoryRecord>& records) {
    constexpr int kColumns = std::size(CsvColumns);
    double widths[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        std::string name(CsvColumns[c].Name);
        worksheet_write_string(sheet, 0, c, name.c_str(), formats.header);
        widths[c] = Characters(name);
    }
    lxw_row_t row = 1;
    for (const InventoryRecord& record : records) {
        for (int c = 0; c < kColumns; ++c) {
            if (CsvColumns[c].field == ItemField::Value) {
                double value = record.Value();
                // A damaged value no spreadsheet number holds goes as text.
                if (std::isfinite(value))
                    worksheet_write_number(sheet, row, c, value, formats.dollars);
                else
                    worksheet_write_string(sheet, row, c, MoneyNumber(value).c_str(), formats.text);
                widths[c] = std::max(widths[c], Characters(MoneyNumber(value)) + 4);
                continue;
            }
            std::string text = Cp437ToUtf8(TrimmedText(record, CsvColumns[c].field));
            worksheet_write_string(sheet, row, c, text.c_str(), formats.text);
            widths[c] = std::max(widths[c], Characters(text));
        }
        ++row;
    }
    for (int c = 0; c < kColumns; ++c)
        worksheet_set_column(sheet, c, c, std::min(widths[c] + 2, kWidestColumn), nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, row - 1, kColumns - 1);
}

void WriteSummary(lxw_worksheet* sheet, const Formats& formats,
                  const std::vector<InventoryRecord>& records) {
    worksheet_write_string(sheet, 0, 0, "Category", formats.header);
    worksheet_write_string(sheet, 0, 1, "Items", formats.header);
    worksheet_write_string(sheet, 0, 2, "Value", formats.header);
    lxw_row_t row = 1;
    double nameWidth = 17;
    for (const CategoryTotal& total : SummaryTotals(records)) {
        worksheet_write_string(sheet, row, 0, total.name.c_str(), formats.text);
        worksheet_write_number(sheet, row, 1, total.items, nullptr);
        // Cents to dollars: exact to the cent in the number's 53 bits.
        worksheet_write_number(sheet, row, 2, static_cast<double>(total.cents) / 100,
                               formats.dollars);
        nameWidth = std::max(nameWidth, Characters(total.name));
        ++row;
    }
    worksheet_set_column(sheet, 0, 0, std::min(nameWidth + 2, kWidestColumn), nullptr);
    worksheet_set_column(sheet, 1, 1, 8, nullptr);
    worksheet_set_column(sheet, 2, 2, 20, nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
}

}  // namespace

std::optional<std::string> XlsxWorkbook(const std::vector<InventoryRecord>& records,
                                        std::string& workbook) {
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
    format_set_bold(formats.header);
    format_set_num_format(formats.text, "@");
    format_set_num_format(formats.dollars, kDollars);
    WriteInventory(workbook_add_worksheet(book, "Inventory"), formats, records);
    WriteSummary(workbook_add_worksheet(book, "Summary"), formats, records);
    if (lxw_error error = workbook_close(book); error != LXW_NO_ERROR) return lxw_strerror(error);
    std::vector<std::uint8_t> bytes;
    if (std::error_code error = ReadWholeFile(file, bytes, std::numeric_limits<std::size_t>::max()))
        return error.message();
    workbook.assign(bytes.begin(), bytes.end());
    return std::nullopt;
}

}  // namespace trovian
