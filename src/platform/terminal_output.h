// The bytes that show the program's screen on a terminal, made with the
// terminal type's own capabilities (terminfo). Curses' refresh would end
// every update with an attribute reset; this keeps the terminal in the
// attributes it was last given and sends each change once.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen_buffer.h"

namespace trovian {

class TerminalOutput {
  public:
    // Reads the capabilities of the terminal that is set up (cur_term).
    TerminalOutput();

    // Appends what makes the terminal, of the given size, show screen and
    // cursor: only the cells that look different from what it shows now.
    void Present(const ScreenBuffer& screen, const CursorState& cursor, int height, int width,
                 std::string& out);
    // Appends a plain notice, centred, in place of the screen.
    void ShowNotice(std::string_view notice, int height, int width, std::string& out);
    // Appends what gives the terminal back: the screen cleared in light grey
    // on black, plain attributes, the cursor visible in its usual shape.
    void Release(std::string& out);
    // What the terminal shows is not known (it was resized, or used while
    // the program was stopped): the next Present sends everything.
    void Invalidate();

  private:
    // Attributes as the terminal is set to; -1 where unknown or default.
    struct Pen {
        int fg = -1;
        int bg = -1;
        bool bold = false;
        bool blink = false;
        bool reverse = false;
        bool operator==(const Pen&) const = default;
    };
    Pen PenFor(const Cell& cell) const;
    void SetPen(const Pen& pen);
    const char* MoveSequence(int row, int col) const;
    void MoveTo(int row, int col);
    void PutCell(int row, int col, const Cell& cell, int height, int width);
    void Clear();
    void Put(const char* capability);

    // The capabilities used, nullptr where the terminal type has none.
    struct Capabilities {
        const char* cup = nullptr;
        const char* hpa = nullptr;
        const char* clear = nullptr;
        const char* sgr0 = nullptr;
        const char* bold = nullptr;
        const char* blink = nullptr;
        const char* reverse = nullptr;
        bool ansiColours = false;
        const char* setForeground = nullptr;
        const char* setBackground = nullptr;
        const char* cursorHidden = nullptr;
        const char* cursorNormal = nullptr;
        const char* cursorVisible = nullptr;
        const char* setStyle = nullptr;  // DECSCUSR
        const char* resetStyle = nullptr;
        const char* marginsOff = nullptr;
        const char* marginsOn = nullptr;
    };
    Capabilities caps_;
    std::string* out_ = nullptr;
    ScreenBuffer shown_;
    bool shownValid_ = false;
    bool penKnown_ = false;
    Pen pen_;
    int row_ = 0;  // where the terminal's cursor is; 0 when not known
    int col_ = 0;
    bool cursorVisible_ = true;  // as a terminal starts
    CursorShape cursorShape_ = CursorShape::Normal;
    bool cursorKnown_ = false;

    int colours_ = 0;
    bool backColourErase_ = false;
    bool autoMarginGlitch_ = false;  // writing the last column of the last row scrolls
};

}  // namespace trovian
