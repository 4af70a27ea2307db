#include "print/print_prompt.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "data/data_file.h"
#include "platform/key_codes.h"
#include "print/print_listing.h"
#include "ui/keyboard.h"
#include "ui/list_cursor.h"
#include "ui/screen.h"
#include "ui/yes_no_question.h"

namespace trovian {

PrintState Printing;

void ResetPrintState() {
    Printing = PrintState{};
}

namespace {

constexpr int kPrintHelpLine = 91;

enum PrintChoiceNumber { AllItems = 1, JustThisItem = 2 };

struct PrintChoiceEntry {
    int column;
    std::string_view text;
};

// Each choice fills a gap left for it in the question, one blank either side.
constexpr std::array<PrintChoiceEntry, 2> PrintChoiceTable = {{
    {8, "All"},
    {26, "Just"},
}};

constexpr int kCountColumn = 12;
constexpr int kCountWidth = kMaxItemDigits;

// A count of a thousand or more, from a file made elsewhere, pushes the rest
// of the question, "Just" with it, this many columns on.
int CountOverflow() {
    return std::max(0, static_cast<int>(std::to_string(Listing.ListCount).size()) - kCountWidth);
}

// Columns 2 to 64; the legend's " Esc " and " Return" stay beyond it.
void DrawPrintQuestion() {
    PrintAt(kStatusRow, 2, "Print     ", Brown, Black);
    std::string count = std::to_string(Listing.ListCount);
    count.insert(0, kCountWidth - std::min<std::size_t>(count.size(), kCountWidth), ' ');
    PrintAt(kStatusRow, kCountColumn, count, LightMagenta, Black);
    SetForeground(Brown);
    Print(" items, or      the above item?                   ");
}

void DrawPrintChoices() {
    for (std::size_t i = 0; i < PrintChoiceTable.size(); ++i) {
        bool chosen = static_cast<int>(i) + 1 == Printing.PrintChoice;
        int column = PrintChoiceTable[i].column;
        if (column > kCountColumn) column += CountOverflow();
        PrintAt(kStatusRow, column, PrintChoiceTable[i].text, chosen ? Black : Brown,
                chosen ? White : Black);
    }
}

}  // namespace

void PrinterReadyPrompt() {
    PrintAt(kStatusRow, 2, "Ready your printer and press ", Brown, Black);
    PrintAt(kStatusRow, 31, " ENTER ", Black, White);
    PrintAt(kStatusRow, 38, std::string(19, ' '), Brown, Black);
}

ListRedraw PrintPrompt() {
    Printing.PageNumber = 1;
    Ui.HelpTopLine = kPrintHelpLine;
    DrawPrintQuestion();
    if (Printing.PrintChoice == 0) Printing.PrintChoice = AllItems;
    const ListCursor cursor = ListCursor::Row(PrintChoiceTable.size(), Printing.PrintChoice);
    if (!ChooseWith(cursor, Printing.PrintChoice, DrawPrintChoices)) return ListRedraw::Status;

    Printing.PrintAll = Printing.PrintChoice == AllItems;
    Printing.PrintFrom = Printing.PrintAll ? 1 : Listing.ListPosition;
    Printing.PrintTo = Printing.PrintAll ? Listing.ListCount : Listing.ListPosition;

    PrinterReadyPrompt();
    if (!AwaitAnswer(kEnter, kEsc)) return ListRedraw::Status;
    PrintListing();
    return ListRedraw::Status;
}

}  // namespace trovian
