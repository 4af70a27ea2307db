/*
 * Lays the manual over whatever screen is showing and puts that screen back afterwards. ShowHelp
 * saves the screen, the cursor and the colours, runs either BrowseText or the notice of a missing
 * manual, then restores them. Browsing repeats one round: ShowPage draws from Ui.HelpTopLine, a
 * key is read, and Browse moves that line.
 */
#include <array>
#include <string>

#include "help/help_text.h"
#include "platform/key_codes.h"
#include "ui/keyboard.h"
#include "ui/list_cursor.h"
#include "ui/screen.h"
#include "ui/sounds.h"
#include "ui/ui_state.h"

namespace trovian {
namespace {

// The saved screen's block in the screen store, used by the help window only.
constexpr int kHelpScreenBlock = 4002;
constexpr int kFirstTextRow = 6;
constexpr int kTextColumn = 12;

const std::string kArrows = {24, 25};
const std::array<LegendEntry, 1> kBrowseLegend = {{{kArrows, " Browse"}}};
constexpr std::array<LegendEntry, 1> kReturnLegend = {{{" Esc ", " Return"}}};

void DrawWindow() {
    DrawBox(3, 10, 23, 70, Red, Black);
    std::string divider =
        Repeat(frame::kLeftTee, 1) + Repeat(frame::kHorizontal, 59) + Repeat(frame::kRightTee, 1);
    PrintAt(5, 10, divider);
    PrintAt(21, 10, divider);
    PrintAt(4, 12, "Help Screen ", LightMagenta, Black);
}

void ShowCannotLocate() {
    DrawBox(8, 25, 17, 55, LightCyan, Black);
    PrintAt(10, 34, "Cannot locate", Brown, Black);
    PrintAt(12, 34, HelpFileName(), Yellow, Black);
    PrintAt(14, 38, "file", Brown, Black);
    PrintAt(22, 12, "Press any key-", LightMagenta, Black);
    WaitKey();
}

void ShowPage() {
    for (int row = kFirstTextRow; row < kFirstTextRow + kHelpPageLines; ++row) {
        // At the last top line, 209, the final row 20 gives 209 + 20 - 6 = 223, the manual's last
        // line.
        int number = Ui.HelpTopLine + row - kFirstTextRow;
        std::string line = number <= kHelpLineCount ? Help.HelpLines[number] : "";
        // Short lines are filled with blanks, which wipe out what the previous page left in the
        // row.
        line.resize(kHelpLineWidth, ' ');  // long lines are cut at the window's edge
        PrintAt(row, kTextColumn, line);
    }
}

// Moves the top line by one browse key.
CursorMove Browse(int keyCode) {
    ListCursor cursor = ListCursor::Pages(kLastHelpTopLine, Ui.HelpTopLine, kHelpPageLines);
    const CursorMove move = cursor.HandleKey(keyCode);
    Ui.HelpTopLine = cursor.position;
    return move;
}

void BrowseText() {
    DrawLegend(22, 12, kBrowseLegend);
    DrawLegend(22, 57, kReturnLegend);
    SetForeground(Cyan);
    for (;;) {
        ShowPage();
        ReadKey();
        if (Ui.KeyCode == kEsc) return;
        if (Browse(Ui.KeyCode) == CursorMove::Refused) ShortBeep();
    }
}

}  // namespace

void ShowHelp() {
    HideCursor();
    // With the traps off, F1 cannot open help inside help, and BrowseText gets Esc as an ordinary
    // key.
    DisableTrap(TrapKey::F1);
    DisableTrap(TrapKey::Esc);
    SAVESCRN(1, kHelpScreenBlock);
    // Taken before DrawWindow paints over the cell whose colours are wanted back.
    const CursorState cursor = TheMachine().Cursor();
    const Cell underCursor = CellAt(cursor.row, cursor.col);
    ClearStatusLine();
    DrawWindow();
    if (Help.HelpMissing) {
        ShowCannotLocate();
    } else {
        BrowseText();
    }

    // Keys typed ahead in the window must not act on the screen beneath.
    FlushKeyboard();
    RESTSCRN(1, kHelpScreenBlock);
    EnableTrap(TrapKey::F1);
    if (Ui.AddingItem || Ui.FindingItems || Ui.ModifyingItem) {
        EnableTrap(TrapKey::Esc);
        if (!Ui.PickingCategory) ShowCursor();
    }
    Locate(cursor.row, cursor.col);
    // The low four bits are the foreground, the next three the background: 30 gives 14 and 1.
    SetForeground(underCursor.attr % 16);
    SetBackground(underCursor.attr / 16 % 8);
}

}  // namespace trovian
