#include "print/print_listing.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "data/browse_list.h"
#include "data/data_file.h"
#include "data/file_failure.h"
#include "data/inventory_record.h"
#include "platform/printer.h"
#include "print/print_prompt.h"
#include "ui/keyboard.h"
#include "ui/money_format.h"
#include "ui/program_names.h"
#include "ui/screen.h"
#include "ui/sounds.h"

namespace trovian {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFormFeed = "\f";
constexpr int kLineWidth = 79;
constexpr int kItemsPerPage = 4;
constexpr int kPageTopLines = 3;

// Code page 437 rules.
constexpr std::uint8_t kRuleLine = 196;
constexpr std::uint8_t kShadedBlock = 176;
constexpr std::uint8_t kDeleteByte = 127;

// The bytes of one print request. The first failure stops all sending, so
// nothing more reaches the printer after it.
class PrintOut {
  public:
    explicit PrintOut(Printer& printer) : printer_(printer) {}

    void Begin() { status_ = printer_.Begin(); }
    void Send(std::string_view bytes) {
        if (Ok()) status_ = printer_.Send(bytes);
    }
    // One line and its line end; F1 may open the help between two lines.
    void Line(std::string_view text) {
        std::string line(text);
        line += kLineEnd;
        Send(line);
        CheckPoint();
    }
    void End() {
        if (Ok()) status_ = printer_.End();
    }
    void Abandon() { printer_.Abandon(); }
    bool Ok() const { return status_ == PrinterStatus::Ready; }

  private:
    Printer& printer_;
    PrinterStatus status_ = PrinterStatus::Ready;
};

// A sign position, the digits and one trailing blank.
std::string PrintedNumber(int number) {
    std::string text(number < 0 ? 0 : 1, ' ');
    text += std::to_string(number);
    return text += ' ';
}

void PrintPageHeader(PrintOut& out) {
    std::tm now = TheMachine().LocalTime();
    char date[40];
    char time[24];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", now.tm_mon + 1, now.tm_mday,
                  now.tm_year + 1900);
    std::snprintf(time, sizeof time, "%02d:%02d", now.tm_hour, now.tm_min);

    out.Line(Repeat(kRuleLine, kLineWidth));
    out.Line(std::string(ProgramName) + ", " + std::string(VersionText) +
             "             Personal Inventory Program                  Page" +
             PrintedNumber(Printing.PageNumber));
    out.Line(Repeat(kRuleLine, kLineWidth));
    out.Line(std::string("Date: ") + date);
    out.Line(std::string("Time: ") + time + " hrs.");
    out.Line(Repeat(kRuleLine, 16));
}

void PrintListingLine(PrintOut& out) {
    out.Line(Repeat(kShadedBlock, kLineWidth));
    if (Printing.PrintAll) {
        out.Line(Listing.ListTitle + ":  --     " + PrintedNumber(Listing.ListCount) +
                 "items listed");
    } else {
        out.Line("Single Item Listing--   1 of" + PrintedNumber(Inventory.ItemCount) +
                 "items currently on file");
    }
    out.Line(Repeat(kShadedBlock, kLineWidth));
    out.Line("");
}

// A text field as stored, but with control bytes as blanks: a line end or
// form feed from a file made elsewhere would break the page, and an escape
// would reach the printer as a command. Bytes from 128 up are CP437 text.
std::string PrintableText(const InventoryRecord& item, ItemField field) {
    std::string text = item.Text(field);
    for (char& ch : text) {
        auto code = static_cast<std::uint8_t>(ch);
        if (code < ' ' || code == kDeleteByte) ch = ' ';
    }
    return text;
}

struct ItemBlockLine {
    std::string_view label;
    std::optional<ItemField> field;  // none: the line is the label alone
};

// The first ten lines of an item's block; the description and a rule of
// stars follow.
constexpr std::array<ItemBlockLine, 10> ItemBlockTable = {{
    {"     Category:  ", ItemField::Category},
    {"   Brand Name:  ", ItemField::BrandName},
    {"    Item Name:  ", ItemField::ItemName},
    {"", std::nullopt},
    {" Model Number:  ", ItemField::ModelNumber},
    {"Serial Number:  ", ItemField::SerialNumber},
    {"", std::nullopt},
    {"Purchase Date:  ", ItemField::PurchaseDate},
    {"        Value:  ", ItemField::Value},
    {"Description-", std::nullopt},
}};

void PrintItemBlock(PrintOut& out, const InventoryRecord& item) {
    for (const ItemBlockLine& line : ItemBlockTable) {
        std::string text(line.label);
        if (line.field == ItemField::Value) {
            text += FormatMoney(item.Value());
        } else if (line.field) {
            text += PrintableText(item, *line.field);
        }
        out.Line(text);
    }
    out.Line("** " + PrintableText(item, ItemField::Description) + "**");
    out.Line(std::string(kLineWidth, '*'));
}

// One page from PrintFrom on, up to four items. True when another page
// follows; false after the last item, a printer failure or a read error.
bool PrintPage(PrintOut& out, std::error_code& readError) {
    for (int line = 0; line < kPageTopLines; ++line)
        out.Line("");
    if (!out.Ok()) return false;
    ShowPrintingMessage();
    PrintPageHeader(out);
    PrintListingLine(out);

    Printing.ItemsOnPage = 0;
    for (int p = Printing.PrintFrom; p <= Printing.PrintTo && out.Ok(); ++p) {
        ++Printing.ItemsOnPage;
        InventoryRecord item;
        readError = ReadRecord(RecordFile::Data, Listing.RecordIndex[p], item);
        if (readError) return false;
        PrintItemBlock(out, item);
        if (Printing.ItemsOnPage == kItemsPerPage && p < Printing.PrintTo) {
            Printing.PrintFrom = p + 1;
            ++Printing.PageNumber;
            out.Send(kFormFeed);
            return true;
        }
    }
    return false;
}

}  // namespace

void ShowPrintingMessage() {
    ClearStatusLine();
    PrintingTones();
    PrintAt(kStatusRow, 2, "Printing in progress--   ", LightRed, Black);
    SetForeground(Brown);
    Print("Please stand by...");
    TheMachine().Show();  // a slow printer keeps it up for a while
}

void ReportPrinterProblem() {
    ClearStatusLine();
    ErrorSound();
    PrintAt(kStatusRow, 13, "There's a problem with the printer--  ", LightRed, Black);
    SetForeground(Brown);
    Print("Press any key...");
    WaitKey();
}

void PrintListing() {
    PrintOut out(TheMachine().LinePrinter());
    out.Begin();
    std::error_code readError;
    while (out.Ok() && PrintPage(out, readError)) {
    }
    if (readError) {
        out.Abandon();
        ReportReadFailure(readError);
        return;
    }
    out.Send("End of Listing--  ");
    if (Printing.PrintAll) out.Line("Total Value of above:  " + FormatMoney(Listing.ListTotal));
    out.Send(kFormFeed);
    out.End();
    if (!out.Ok()) {
        // A failure anywhere, not only at a page top, ends the request here.
        out.Abandon();
        ErrorSound();
        ReportPrinterProblem();
    }
}

}  // namespace trovian
