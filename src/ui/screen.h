// Drawing on the 80x25 screen: a current position and colour pair, the
// frame and box primitives, the status line and the whole-screen store.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/screen_buffer.h"

namespace trovian {

enum Colour {
    Black = 0,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    White,
    DarkGrey,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    BrightWhite,
    BlinkingYellow = 30,
};

// Code page 437 frame characters.
namespace frame {
inline constexpr std::uint8_t kTopLeft = 201;
inline constexpr std::uint8_t kTopRight = 187;
inline constexpr std::uint8_t kBottomLeft = 200;
inline constexpr std::uint8_t kBottomRight = 188;
inline constexpr std::uint8_t kHorizontal = 205;
inline constexpr std::uint8_t kVertical = 186;
inline constexpr std::uint8_t kLeftTee = 204;
inline constexpr std::uint8_t kRightTee = 185;
}  // namespace frame

inline constexpr int kStatusRow = 25;

// Position and colours. Printing writes in the current colours at the
// current position and moves it on; it is also where the cursor shows.
void Locate(int row, int col);
void SetColour(int fg, int bg);
void SetForeground(int fg);
void SetBackground(int bg);
void Print(std::string_view text);
void PrintAt(int row, int col, std::string_view text);
void PrintAt(int row, int col, std::string_view text, int fg, int bg);
void ClearScreen();
Cell CellAt(int row, int col);
std::string Repeat(std::uint8_t ch, int count);

void ShowCursor();
void HideCursor();
void SetCursorShape(CursorShape shape);

// Menus and legends from their tables.
struct MenuEntry {
    int row;
    std::string_view label;
    int helpLine = 0;
};
// The entry numbered choice (from 1) in black on white, the others brown
// on black, labels as they stand.
void DrawMenu(std::span<const MenuEntry> entries, int col, int choice);
// Waits on a menu drawn from its entries with the highlight on choice:
// Down or Space the next entry, Up the previous one, both wrapping; an
// entry's help line, if it has one, becomes the current topic. True on
// Enter, false on Esc.
bool ChooseFromMenu(std::span<const MenuEntry> entries, int col, int& choice);

struct LegendEntry {
    std::string_view key;
    std::string_view action;
};
// Each key in black on white, directly followed by its action in brown.
void DrawLegend(int row, int col, std::span<const LegendEntry> entries);

// A message on the status line in the given colour, then "Press any key..."
// in brown, then a wait for a key.
void ShowStatusMessage(std::string_view text, int colour = LightRed);

void DrawBox(int top, int left, int bottom, int right, int fg, int bg);
void DrawScreenFrame(std::string_view title, int ruleColour);
void ClearStatusLine();

// Copy the whole screen to or from 2000 words of the screen store.
void SAVESCRN(int mode, int destination);
void RESTSCRN(int mode, int source);

}  // namespace trovian
