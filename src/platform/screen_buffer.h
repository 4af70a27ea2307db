// The 80x25 text screen as a value: what the program draws, cell by cell.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace trovian {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenColumns;

// A cell's attribute: foreground 0-15 in the low four bits, background 0-7
// in the next three, blink on top.
struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0;

    bool operator==(const Cell&) const = default;
    int Foreground() const { return attr & 0x0F; }
    int Background() const { return (attr >> 4) & 0x07; }
    bool Blinking() const { return (attr & 0x80) != 0; }
};

struct ScreenBuffer {
    std::array<Cell, kScreenCells> cells{};

    bool operator==(const ScreenBuffer&) const = default;

    // Rows and columns count from 1 at the top left; a cell off the screen
    // is a fault of the caller.
    Cell& At(int row, int col) { return cells[Place(row, col)]; }
    const Cell& At(int row, int col) const { return cells[Place(row, col)]; }

  private:
    static std::size_t Place(int row, int col) {
        assert(row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenColumns);
        return static_cast<std::size_t>((row - 1) * kScreenColumns + (col - 1));
    }
};

enum class CursorShape { Normal, Insert };  // underline (lines 6-7), half block (lines 4-7)

struct CursorState {
    int row = 1;
    int col = 1;
    bool visible = false;
    CursorShape shape = CursorShape::Normal;

    bool operator==(const CursorState&) const = default;
};

}  // namespace trovian
