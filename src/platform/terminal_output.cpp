#include "platform/terminal_output.h"

#include <ncursesw/curses.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/terminfo.h"

namespace trovian {
namespace {

// PC colour numbers to ANSI ones: the PC has blue at 1, ANSI red.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t kLightGreyOnBlack = 7;

// Cells of one run this long or shorter are sent again rather than moved
// over, when they are cheaper than the move.
constexpr int kLongestResend = 8;

// tputs hands its bytes to a plain function, one at a time.
std::string* gSink = nullptr;
int PutByte(int byte) {
    gSink->push_back(static_cast<char>(byte));
    return byte;
}

// What a cell shows: black on black hides its character, as screens that
// erase by drawing in black rely on; a terminal's own colours, or a
// "black" that is not the background's, would show it.
Cell Shown(const Cell& cell) {
    if (cell.Foreground() == 0 && cell.Background() == 0) return Cell{' ', cell.attr};
    return cell;
}

std::size_t Utf8Length(const Cell& cell) {
    char32_t ch = Cp437ToUnicode(cell.ch);
    return ch < 0x80 ? 1 : ch < 0x800 ? 2 : 3;
}

}  // namespace

TerminalOutput::TerminalOutput() {
    Capabilities& c = caps_;
    c.cup = StringCapability("cup");
    c.hpa = StringCapability("hpa");
    c.clear = StringCapability("clear");
    c.sgr0 = StringCapability("sgr0");
    c.bold = StringCapability("bold");
    c.blink = StringCapability("blink");
    c.reverse = StringCapability("rev");
    // setaf numbers colours as ANSI does, the older setf as the PC.
    c.ansiColours = StringCapability("setaf") != nullptr;
    c.setForeground = StringCapability(c.ansiColours ? "setaf" : "setf");
    c.setBackground = StringCapability(c.ansiColours ? "setab" : "setb");
    c.cursorHidden = StringCapability("civis");
    c.cursorNormal = StringCapability("cnorm");
    c.cursorVisible = StringCapability("cvvis");
    c.setStyle = StringCapability("Ss");
    c.resetStyle = StringCapability("Se");
    c.marginsOff = StringCapability("rmam");
    c.marginsOn = StringCapability("smam");
    colours_ = tigetnum("colors");
    // NO_COLOR asks for the terminal's own colours: drawn as on a terminal
    // that has none, highlights reversed and bright as bold.
    const char* noColour = std::getenv("NO_COLOR");
    if (c.setForeground == nullptr || (noColour != nullptr && *noColour != '\0')) colours_ = 0;
    backColourErase_ = tigetflag("bce") > 0;
    autoMarginGlitch_ = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
}

void TerminalOutput::Put(const char* capability) {
    if (capability == nullptr) return;
    gSink = out_;
    tputs(capability, 1, PutByte);
}

TerminalOutput::Pen TerminalOutput::PenFor(const Cell& cell) const {
    Pen pen;
    pen.blink = cell.Blinking();
    int fg = cell.Foreground();
    int bg = cell.Background();
    if (colours_ >= 8) {
        pen.fg = caps_.ansiColours ? kAnsiColour[fg & 7] : fg & 7;
        pen.bg = caps_.ansiColours ? kAnsiColour[bg] : bg;
        // Bright colours where the terminal has them, else bold.
        if (colours_ >= 16)
            pen.fg += fg & 8;
        else
            pen.bold = fg >= 8;
    } else {
        pen.reverse = bg != 0;
        pen.bold = fg >= 8;
    }
    return pen;
}

void TerminalOutput::SetPen(const Pen& pen) {
    if (penKnown_ && pen_ == pen) return;
    // Bold, blink and reverse have no capability that ends them alone.
    if (!penKnown_ || (pen_.bold && !pen.bold) || (pen_.blink && !pen.blink) ||
        (pen_.reverse && !pen.reverse)) {
        Put(caps_.sgr0);
        pen_ = Pen{};
        penKnown_ = true;
    }
    if (pen.bold && !pen_.bold) Put(caps_.bold);
    if (pen.blink && !pen_.blink) Put(caps_.blink);
    if (pen.reverse && !pen_.reverse) Put(caps_.reverse);
    if (pen.fg >= 0 && pen.fg != pen_.fg && caps_.setForeground != nullptr)
        Put(tiparm(caps_.setForeground, pen.fg));
    if (pen.bg >= 0 && pen.bg != pen_.bg && caps_.setBackground != nullptr)
        Put(tiparm(caps_.setBackground, pen.bg));
    pen_ = pen;
}

const char* TerminalOutput::MoveSequence(int row, int col) const {
    if (row_ == row && caps_.hpa != nullptr) return tiparm(caps_.hpa, col - 1);
    return tiparm(caps_.cup, row - 1, col - 1);
}

void TerminalOutput::MoveTo(int row, int col) {
    if (row_ == row && col_ == col) return;
    Put(MoveSequence(row, col));
    row_ = row;
    col_ = col;
}

void TerminalOutput::PutCell(int row, int col, const Cell& cell, int height, int width) {
    bool lastCell = row == height && col == width;
    const char* marginsOff = caps_.marginsOff;
    const char* marginsOn = caps_.marginsOn;
    // On such a terminal the last cell would scroll the screen up a row.
    if (lastCell && autoMarginGlitch_ && (marginsOff == nullptr || marginsOn == nullptr)) return;
    MoveTo(row, col);
    SetPen(PenFor(cell));
    if (lastCell && autoMarginGlitch_) Put(marginsOff);
    AppendUtf8(Cp437ToUnicode(cell.ch), *out_);
    if (lastCell && autoMarginGlitch_) Put(marginsOn);
    // After the last column the cursor waits to wrap: place it anew.
    if (col < width) {
        col_ = col + 1;
    } else {
        row_ = 0;
    }
}

void TerminalOutput::Clear() {
    SetPen(PenFor(Cell{' ', 0}));
    Put(caps_.clear);
    row_ = 1;
    col_ = 1;
    shown_ = ScreenBuffer{};  // blanks, black on black
}

void TerminalOutput::Present(const ScreenBuffer& screen, const CursorState& cursor, int height,
                             int width, std::string& out) {
    out_ = &out;
    // A terminal that clears in the current background shows black blanks
    // after the clear; any other must be sent every cell.
    bool everyCell = false;
    if (!shownValid_) {
        Clear();
        everyCell = !backColourErase_;
    }
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenColumns; ++col) {
            const Cell cell = Shown(screen.At(row, col));
            if (!everyCell && shown_.At(row, col) == cell) continue;
            // A short run of unchanged cells in the current attributes
            // costs less sent again than a move over it.
            if (row_ == row && col_ > 0 && col > col_ && col - col_ <= kLongestResend) {
                std::size_t resend = 0;
                bool samePen = penKnown_;
                for (int c = col_; c < col && samePen; ++c) {
                    samePen = PenFor(screen.At(row, c)) == pen_;
                    resend += Utf8Length(Shown(screen.At(row, c)));
                }
                if (samePen && resend <= std::strlen(MoveSequence(row, col))) {
                    for (int c = col_; c < col; ++c)
                        PutCell(row, c, Shown(screen.At(row, c)), height, width);
                }
            }
            PutCell(row, col, cell, height, width);
            shown_.At(row, col) = cell;
        }
    }
    shownValid_ = true;

    if (cursor.visible) {
        bool appears = !cursorKnown_ || !cursorVisible_;
        bool reshaped = appears || cursor.shape != cursorShape_;
        const char* setStyle = caps_.setStyle;
        // Visible first: on some types (screen, tmux) "very visible" alone
        // does not undo the hidden cursor.
        if (appears) Put(caps_.cursorNormal);
        if (reshaped) {
            bool insert = cursor.shape == CursorShape::Insert;
            if (setStyle != nullptr) {
                // Blinking block for insert, blinking underline for overwrite.
                Put(tiparm(setStyle, insert ? 1 : 3));
            } else if (insert) {
                // Without a cursor style, "very visible" stands for insert.
                Put(caps_.cursorVisible);
            } else if (!appears) {
                Put(caps_.cursorNormal);
            }
        }
        MoveTo(cursor.row, cursor.col);
    } else if (!cursorKnown_ || cursorVisible_) {
        Put(caps_.cursorHidden);
    }
    cursorKnown_ = true;
    cursorVisible_ = cursor.visible;
    cursorShape_ = cursor.shape;
}

void TerminalOutput::ShowNotice(std::string_view notice, int height, int width, std::string& out) {
    out_ = &out;
    Put(caps_.sgr0);
    pen_ = Pen{};
    penKnown_ = true;
    Put(caps_.clear);
    int length = static_cast<int>(notice.size());
    int shown = length < width ? length : width;
    row_ = 0;
    MoveTo(height / 2 + 1, (width - shown) / 2 + 1);
    out.append(notice.substr(0, static_cast<std::size_t>(shown)));
    row_ = 0;
    if (!cursorKnown_ || cursorVisible_) Put(caps_.cursorHidden);
    cursorKnown_ = true;
    cursorVisible_ = false;
    shownValid_ = false;  // the screen comes back whole
}

void TerminalOutput::Invalidate() {
    shownValid_ = false;
    penKnown_ = false;
    cursorKnown_ = false;
    row_ = 0;
}

void TerminalOutput::Release(std::string& out) {
    out_ = &out;
    // The last drawing: a blank screen in light grey on black, so that a
    // terminal without an alternate screen is left with nothing of ours.
    SetPen(PenFor(Cell{' ', kLightGreyOnBlack}));
    Put(caps_.clear);
    Put(caps_.sgr0);
    penKnown_ = false;
    if (caps_.setStyle != nullptr) Put(caps_.resetStyle);
    Put(caps_.cursorNormal);
}

}  // namespace trovian
