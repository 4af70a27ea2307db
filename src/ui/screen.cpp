/*
 * Draws by writing character and attribute cells into the machine's screen buffer, at the
 * machine's cursor and in the colours held in Ui. Both are shared state that stays as the last
 * call left it, so a drawing routine sets what it needs first and its callers can't count on the
 * earlier colours. Menus, boxes and the screen frame are all built on Print, which alone handles
 * the edges of the screen. Saving and restoring copy the cells only, not the cursor or the
 * colours.
 */
#include "ui/screen.h"

#include <string>

#include "data/program_names.h"
#include "ui/keyboard.h"
#include "ui/list_cursor.h"
#include "ui/ui_state.h"

namespace trovian {
namespace {

std::uint8_t CurrentAttribute() {
    int fg = Ui.foreground;
    bool blink = fg >= 16;
    // Bits 0-3 hold the foreground, 4-6 the background and 7 the blink, which a foreground of 16
    // or more asks for: 14 on 1 gives 0x1E, 30 on 1 gives 0x9E.
    return static_cast<std::uint8_t>((fg & 0x0F) | ((Ui.background & 0x07) << 4) |
                                     (blink ? 0x80 : 0));
}

// The last two digits of a number, with a leading zero.
std::string TwoDigits(int number) {
    // Adding 100 keeps the remainder of a negative number in range: 2024 gives 24, -5 gives 95.
    int lastTwo = (number % 100 + 100) % 100;
    return {static_cast<char>('0' + lastTwo / 10), static_cast<char>('0' + lastTwo % 10)};
}

}  // namespace

void Locate(int row, int col) {
    CursorState& cursor = TheMachine().Cursor();
    cursor.row = row;
    cursor.col = col;
}

void SetColour(int fg, int bg) {
    Ui.foreground = fg;
    Ui.background = bg;
}

void SetForeground(int fg) {
    Ui.foreground = fg;
}
void SetBackground(int bg) {
    Ui.background = bg;
}

void Print(std::string_view text) {
    Machine& machine = TheMachine();
    CursorState& cursor = machine.Cursor();
    std::uint8_t attr = CurrentAttribute();
    for (char ch : text) {
        // Text that runs past the last column goes on at the next row; the
        // screen never scrolls.
        if (cursor.col > kScreenColumns) {
            // There is no row left to go on to, so the rest of the text is dropped.
            if (cursor.row >= kScreenRows) return;
            cursor.col = 1;
            ++cursor.row;
        }
        // What falls off the screen (a title wider than it) is not drawn.
        if (cursor.row >= 1 && cursor.row <= kScreenRows && cursor.col >= 1)
            machine.Screen().At(cursor.row, cursor.col) = Cell{static_cast<std::uint8_t>(ch), attr};
        // The column advances for undrawn characters too, so text that starts left of the screen
        // shows its later part in the right place: from column -5, the seventh character lands in
        // column 1.
        ++cursor.col;
    }
    // Text that ends exactly in the last column leaves the cursor at the start of the next row, or
    // on the last column when there is no next row.
    if (cursor.col > kScreenColumns) {
        if (cursor.row < kScreenRows) {
            cursor.col = 1;
            ++cursor.row;
        } else {
            cursor.col = kScreenColumns;
        }
    }
}

void PrintAt(int row, int col, std::string_view text) {
    Locate(row, col);
    Print(text);
}

void PrintAt(int row, int col, std::string_view text, int fg, int bg) {
    SetColour(fg, bg);
    PrintAt(row, col, text);
}

void ClearScreen() {
    // The blanks take the current colours, so the background has to be set before the call.
    TheMachine().Screen().cells.fill(Cell{' ', CurrentAttribute()});
    Locate(1, 1);
}

Cell CellAt(int row, int col) {
    return TheMachine().Screen().At(row, col);
}

std::string Repeat(std::uint8_t ch, int count) {
    // A negative count gives an empty string; converted to a size as it is, it would be enormous.
    return std::string(count > 0 ? count : 0, static_cast<char>(ch));
}

void ShowCursor() {
    TheMachine().Cursor().visible = true;
}
void HideCursor() {
    TheMachine().Cursor().visible = false;
}
void SetCursorShape(CursorShape shape) {
    TheMachine().Cursor().shape = shape;
}

void DrawMenu(std::span<const MenuEntry> entries, int col, int choice) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Choices count from 1, so 0 highlights nothing.
        bool chosen = static_cast<int>(i) + 1 == choice;
        PrintAt(entries[i].row, col, entries[i].label, chosen ? Black : Brown,
                chosen ? White : Black);
    }
}

bool ChooseFromMenu(std::span<const MenuEntry> entries, int col, int& choice) {
    const ListCursor cursor =
        ListCursor::Menu(static_cast<int>(entries.size()), choice == 0 ? 1 : choice);
    // ChooseWith sets choice before it calls the drawing, so the index below is valid even when
    // choice came in as 0; entries must not be empty. An entry whose helpLine is 0 leaves the help
    // position as it was.
    return ChooseWith(cursor, choice, [&] {
        DrawMenu(entries, col, choice);
        if (int helpLine = entries[choice - 1].helpLine) Ui.HelpTopLine = helpLine;
    });
}

void DrawLegend(int row, int col, std::span<const LegendEntry> entries) {
    Locate(row, col);
    for (const LegendEntry& entry : entries) {
        SetColour(Black, White);
        Print(entry.key);
        SetColour(Brown, Black);
        Print(entry.action);
    }
}

void ShowStatusMessage(std::string_view text, int colour) {
    PrintAt(kStatusRow, 2, text, colour, Black);
    SetColour(Brown, Black);
    Print("Press any key...");
    // The wait empties the type-ahead first, so keys typed before the message can't dismiss it
    // unseen.
    WaitKey();
}

void DrawBox(int top, int left, int bottom, int right, int fg, int bg) {
    SetColour(fg, bg);
    // The columns strictly between the sides: left 10 and right 20 leave 9.
    int inner = right - left - 1;
    for (int row = top + 1; row <= bottom - 1; ++row)
        PrintAt(row, left + 1, Repeat(' ', inner));
    // Each piece is placed by its own row and column, since printing in the last column moves the
    // cursor to another row.
    PrintAt(top, left, Repeat(frame::kTopLeft, 1));
    PrintAt(bottom, left, Repeat(frame::kBottomLeft, 1));
    PrintAt(top, right, Repeat(frame::kTopRight, 1));
    PrintAt(bottom, right, Repeat(frame::kBottomRight, 1));
    PrintAt(top, left + 1, Repeat(frame::kHorizontal, inner));
    PrintAt(bottom, left + 1, Repeat(frame::kHorizontal, inner));
    for (int row = top + 1; row <= bottom - 1; ++row)
        PrintAt(row, left, Repeat(frame::kVertical, 1));
    for (int row = top + 1; row <= bottom - 1; ++row) {
        PrintAt(row, right, Repeat(frame::kVertical, 1));
    }
}

void DrawScreenFrame(std::string_view title, int ruleColour) {
    SetBackground(Black);
    ClearScreen();
    PrintAt(1, 2, std::string(ProgramName) + " ", LightMagenta, Black);
    SetForeground(Magenta);
    Print(VersionText);
    // Centred about column 40: a title of 20 characters starts at 30. The date comes later and so
    // overwrites a title that reaches it.
    PrintAt(1, 40 - static_cast<int>(title.size()) / 2, title, Yellow, Black);
    std::tm today = TheMachine().LocalTime();
    // tm_mon counts from 0 and tm_year from 1900, hence the additions.
    std::string date = TwoDigits(today.tm_mon + 1) + "-" + TwoDigits(today.tm_mday) + "-" +
                       TwoDigits(today.tm_year + 1900);
    PrintAt(1, 72, date, Magenta, Black);
    SetColour(ruleColour, Black);
    PrintAt(2, 2, Repeat(frame::kHorizontal, 78));
    PrintAt(24, 2, Repeat(frame::kHorizontal, 78));
}

void ClearStatusLine() {
    SetBackground(Black);
    PrintAt(kStatusRow, 2, Repeat(' ', 78));
}

void SAVESCRN(int /*mode*/, int destination) {
    // Every mode copies at once: there is no display retrace to wait for.
    const ScreenBuffer& screen = TheMachine().Screen();
    for (int i = 0; i < kScreenCells; ++i) {
        const Cell& cell = screen.cells[i];
        // The character goes in the low byte and the attribute in the high one: 0x41 with 0x1E is
        // stored as 0x1E41. The store needs kScreenCells words from destination on.
        Ui.ScreenStore[destination + i] = static_cast<std::uint16_t>(cell.ch | (cell.attr << 8));
    }
}

void RESTSCRN(int /*mode*/, int source) {
    ScreenBuffer& screen = TheMachine().Screen();
    for (int i = 0; i < kScreenCells; ++i) {
        std::uint16_t word = Ui.ScreenStore[source + i];
        // Undoes the packing of SAVESCRN, so source must be the place that was given there as
        // destination.
        screen.cells[i] =
            Cell{static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
    }
}

}  // namespace trovian
