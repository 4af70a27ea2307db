#include "print/print_listing.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "data/browse_list.h"
#include "data/data_file.h"
#include "data/file_system.h"
#include "data/inventory_record.h"
#include "data/listing_layout.h"
#include "file_messages/file_failure.h"
#include "platform/printer.h"
#include "print/print_prompt.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/sounds.h"

namespace trovian {
namespace {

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
        line += kListingLineEnd;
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

// The listing as the list and the file have it now; the clock is read at
// each page head.
ListingHead ThisListing() {
    ListingHead head;
    head.title = Listing.ListTitle;
    head.all = Printing.PrintAll;
    head.listCount = Listing.ListCount;
    head.itemCount = Inventory.ItemCount;
    head.total = Listing.ListTotal;
    return head;
}

// The lines before a page's first item. False when the printer is not
// ready at the page top.
bool PrintPageHead(PrintOut& out, ListingHead& head) {
    if (!out.Ok()) return false;
    head.made = TheMachine().LocalTime();
    std::vector<std::string> lines = ListingPageHead(head, Printing.PageNumber);
    for (int line = 0; line < kListingPageTopLines; ++line)
        out.Line(lines[line]);
    if (!out.Ok()) return false;
    ShowPrintingMessage();
    for (std::size_t line = kListingPageTopLines; line < lines.size(); ++line)
        out.Line(lines[line]);
    Printing.ItemsOnPage = 0;
    return true;
}

// Records are read one by one as the listing goes, so one that cannot be
// read stops it where it stands.
std::error_code PrintItems(PrintOut& out, ListingHead& head) {
    if (!PrintPageHead(out, head)) return {};
    for (int p = Printing.PrintFrom, place = 0; p <= Printing.PrintTo && out.Ok(); ++p, ++place) {
        if (place > 0 && StartsListingPage(place)) {
            Printing.PrintFrom = p;
            ++Printing.PageNumber;
            out.Send(kListingFormFeed);
            if (!PrintPageHead(out, head)) break;
        }
        ++Printing.ItemsOnPage;
        InventoryRecord item;
        if (std::error_code error = ReadRecord(RecordFile::Data, Listing.RecordIndex[p], item))
            return error;
        for (const std::string& line : ListingItemBlock(item))
            out.Line(line);
    }
    return {};
}

bool PrinterReachesDataFile(const Printer& printer) {
    struct stat data;
    return Files().Stat(Inventory.dataFd.Get(), data) == 0 &&
           printer.Reaches(data.st_dev, data.st_ino);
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
    Printer& printer = TheMachine().LinePrinter();
    // Listing text appended to the records would read back as items.
    if (PrinterReachesDataFile(printer)) {
        ErrorSound();
        ReportPrinterProblem();
        return;
    }
    ListingHead head = ThisListing();
    printer.NameJob(ListingJobTitle(head));
    PrintOut out(printer);
    out.Begin();
    std::error_code readError = PrintItems(out, head);
    if (!readError) {
        out.Send(ListingEnd(head));
        out.Send(kListingFormFeed);
        out.End();
    }
    // Printed over the screen: the whole screen is drawn again.
    if (printer.PrintedOnTerminal()) TheMachine().Repaint();
    if (readError) {
        out.Abandon();
        ReportReadFailure(readError);
        return;
    }
    if (!out.Ok()) {
        // A failure anywhere, not only at a page top, ends the request here.
        out.Abandon();
        ErrorSound();
        ReportPrinterProblem();
    }
}

}  // namespace trovian
