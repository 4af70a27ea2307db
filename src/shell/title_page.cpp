/*
 * Draws the opening page and then blocks until a key is pressed. The notice is a constant table of
 * row, colour and text, printed line by line inside a box.
 */
#include <array>
#include <string_view>

#include "shell/shell_state.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace trovian {
namespace {

struct TitleLine {
    int row;
    int colour;
    std::string_view text;
};

// The text starts in column 32 and the box ends at column 50, so a line has room for 18
// characters.
constexpr std::array<TitleLine, 6> kTitleNotice = {{
    {7, Magenta, "Trovian Inventory"},
    {9, Brown, "Household Records"},
    {11, Cyan, "A list of what you"},
    {12, Cyan, "own, its worth and"},
    {13, Cyan, "its serial numbers"},
    {14, Cyan, "for your insurance"},
}};

constexpr std::array<LegendEntry, 1> kTitleLegend = {{{" F1 ", " Manual"}}};

}  // namespace

void ShowTitlePage() {
    Ui.HelpTopLine = 1;
    DrawScreenFrame("Title Page", Green);
    DrawBox(5, 30, 16, 50, Green, Black);
    for (const TitleLine& line : kTitleNotice)
        PrintAt(line.row, 32, line.text, line.colour, Black);
    DrawBox(19, 30, 21, 50, Cyan, Black);
    PrintAt(20, 33, "Press any key...", Brown, Black);
    DrawLegend(kStatusRow, 2, kTitleLegend);
    WaitKey();
}

}  // namespace trovian
