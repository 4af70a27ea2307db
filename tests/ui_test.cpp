// Screen primitives, the keyboard with its traps, and the sounds.
#include <gtest/gtest.h>

#include <limits>

#include "data/money_format.h"
#include "platform/headless_machine.h"
#include "support/session.h"
#include "ui/keyboard.h"
#include "ui/list_cursor.h"
#include "ui/screen.h"
#include "ui/sounds.h"
#include "ui/ui_state.h"

namespace trovian::testing {
namespace {

using namespace keys;

// Drives the screen, keyboard and sound routines against an in-memory machine and compares the
// cells, key codes, tones and lock flags they leave behind. The routines take no machine argument:
// they work through the shared Ui state, which the fixture's constructor first resets onto its own
// machine, so no test starts from another's colours or keys. Keyboard tests queue keys with Script
// or TypeAhead, then let ReadKey or CheckPoint consume them. TrapTest adds handlers that count
// their runs. The list cursor and money tests work on plain values and need no fixture.
class UiTest : public ::testing::Test {
  protected:
    UiTest() { ResetUiState(machine); }
    std::string Text(int row, int col, int length) const {
        return TextOf(machine.Screen(), row, col, length);
    }
    HeadlessMachine machine;
};

// The explicit cast is needed because codes such as 201 don't fit a signed char and would be
// rejected as narrowing in a braced list of char.
std::string Chars(std::initializer_list<int> codes) {
    std::string text;
    for (int code : codes)
        text.push_back(static_cast<char>(code));
    return text;
}

TEST_F(UiTest, DrawBoxEdgeShapes) {
    struct Case {
        int top, left, bottom, right;
        // Holds bottom - top + 1 strings of right - left + 1 characters each: the first case, rows
        // 2 to 5 and columns 2 to 6, has four strings of five.
        std::vector<std::string> rows;  // from row top, columns left to right
    };
    const std::vector<Case> cases = {
        {2,
         2,
         5,
         6,
         {Chars({201, 205, 205, 205, 187}), Chars({186, 32, 32, 32, 186}),
          Chars({186, 32, 32, 32, 186}), Chars({200, 205, 205, 205, 188})}},
        // Right column at left + 1: corners only, no horizontal edge or inside.
        {2, 2, 4, 3, {Chars({201, 187}), Chars({186, 186}), Chars({200, 188})}},
        // Bottom row at top + 1: no vertical edges, no inside.
        {2, 2, 3, 5, {Chars({201, 205, 205, 187}), Chars({200, 205, 205, 188})}},
    };
    for (const Case& c : cases) {
        ResetUiState(machine);
        // The cleared background is red on black so that the cell just right of the box can be
        // checked as an untouched blank with attribute Red.
        SetColour(Red, Black);
        ClearScreen();
        // The dotted rows frame the box above and below. Their colours differ from the box's, so
        // DrawBox has to apply its own arguments rather than the current colours.
        SetColour(Yellow, Blue);
        PrintAt(1, 1, std::string(80, '.'));
        PrintAt(c.bottom + 1, 1, std::string(80, '.'));
        DrawBox(c.top, c.left, c.bottom, c.right, Cyan, Black);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            int row = c.top + static_cast<int>(i);
            EXPECT_EQ(Text(row, c.left, c.right - c.left + 1), c.rows[i]) << "row " << row;
            EXPECT_EQ(machine.Screen().At(row, c.left).attr, Cyan);
            EXPECT_EQ(machine.Screen().At(row, c.right + 1), (Cell{' ', Red}));
        }
        EXPECT_EQ(Text(c.top - 1, 1, 80), std::string(80, '.')) << "nothing outside is touched";
        EXPECT_EQ(Text(c.bottom + 1, 1, 80), std::string(80, '.'));
    }
    // Text printed after a box keeps the box's colours.
    Print("x");
    // The cursor stands one column past the character just printed, so col - 1 is the x itself.
    EXPECT_EQ(machine.Screen().At(machine.Cursor().row, machine.Cursor().col - 1).attr, Cyan);
}

TEST_F(UiTest, ScreenFramePlacesTitles) {
    // The expected column is 40 minus half the title's length, rounded down: 9 characters give 40
    // - 4 = 36, 10 give 35 and 24 give 28.
    for (auto [title, col] :
         {std::pair{"Main Menu", 36}, {"Title Page", 35}, {"Add an Item to Inventory", 28}}) {
        DrawScreenFrame(title, Magenta);
        EXPECT_EQ(Text(1, col, static_cast<int>(std::string_view(title).size())), title);
        EXPECT_EQ(machine.Screen().At(1, col - 1).ch, ' ');
    }
    // The frame lines run from column 2 to 79 and leave both end columns blank. These checks look
    // at the frame drawn last in the loop.
    EXPECT_EQ(Text(2, 1, 80), " " + std::string(78, static_cast<char>(205)) + " ");
    EXPECT_EQ(Text(24, 1, 80), " " + std::string(78, static_cast<char>(205)) + " ");
    EXPECT_EQ(machine.Screen().At(24, 79).attr, Magenta);
    EXPECT_EQ(Ui.foreground, Magenta);
    EXPECT_EQ(Ui.background, Black);
}

// Text that starts left of the screen or below it, as a title wider than
// the screen does, draws only what falls on the screen.
TEST_F(UiTest, PrintingOffTheScreenDrawsNothingThere) {
    struct Case {
        int row, col;
        std::string text;
        int shownRow, shownCol;
        std::string shown;
    };
    // In the first case columns -3 to 0 swallow "abcd", so the e lands in column 1. In the second,
    // a and b fall on row 0 and the text wraps after column 80, which puts "cd" at the start of
    // row 1. Row 26 is below the screen, so nothing shows.
    const std::vector<Case> cases = {
        {1, -3, "abcdefgh", 1, 1, "efgh"},
        {0, 79, "abcd", 1, 1, "cd"},
        {26, 1, "abcd", 1, 1, ""},
    };
    for (const Case& c : cases) {
        ClearScreen();
        PrintAt(c.row, c.col, c.text);
        EXPECT_EQ(Text(c.shownRow, c.shownCol, static_cast<int>(c.shown.size())), c.shown)
            << c.row << "," << c.col;
        int drawn = 0;
        // Counting the non-blank cells of the whole screen catches a character drawn in a wrong
        // place. For the case that shows nothing it is the only real check, since comparing zero
        // characters always succeeds.
        for (const Cell& cell : machine.Screen().cells)
            drawn += cell.ch != ' ';
        EXPECT_EQ(drawn, static_cast<int>(c.shown.size())) << c.row << "," << c.col;
    }
    DrawScreenFrame(std::string(84, 'T'), Magenta);
    EXPECT_EQ(Text(1, 1, 71), std::string(71, 'T')) << "up to the date";
}

TEST_F(UiTest, ClearStatusLineLeavesTheEndColumns) {
    SetColour(Yellow, Blue);
    PrintAt(25, 1, std::string(80, '#'));
    SetColour(LightGreen, Red);
    ClearStatusLine();
    // An attribute is the foreground plus the background shifted left by four bits. The end
    // columns must keep both the old character and the old colours.
    EXPECT_EQ(machine.Screen().At(25, 1), (Cell{'#', Yellow | Blue << 4}));
    EXPECT_EQ(machine.Screen().At(25, 80), (Cell{'#', Yellow | Blue << 4}));
    EXPECT_EQ(Text(25, 2, 78), std::string(78, ' '));
    // Equality with LightGreen alone also means the background bits are zero: the line is cleared
    // to black although red was the current background.
    EXPECT_EQ(machine.Screen().At(25, 2).attr, LightGreen) << "the foreground stays";
}

TEST_F(UiTest, SaveDrawRestoreGivesTheScreenBack) {
    for (int row = 1; row <= 25; ++row) {
        // Each row gets its own letter, B to Z, and colours that vary by row, so a restore that is
        // shifted or loses attributes can't match.
        PrintAt(row, 1, std::string(80, static_cast<char>('A' + row)), row % 16, row % 8);
    }
    PrintAt(3, 3, "blink", BlinkingYellow, Blue);
    // This must be a copy, because the screen is overwritten before the comparison.
    ScreenBuffer before = machine.Screen();
    SAVESCRN(1, 4002);
    SetColour(White, Black);
    ClearScreen();
    DrawBox(1, 1, 25, 80, Red, Black);
    RESTSCRN(1, 4002);
    EXPECT_EQ(machine.Screen(), before);
    EXPECT_TRUE(machine.Screen().At(3, 3).Blinking());
    EXPECT_EQ(Ui.ScreenStore.size(), 6004u);
    // A stored cell has its character in the low byte and its attribute in the next. Row 1 was
    // printed with foreground 1 and background 1, so the attribute is 17 and the value is 66 + 17
    // * 256 = 4418. The second argument of SAVESCRN is the index of the first cell.
    EXPECT_EQ(Ui.ScreenStore[4002], 'B' | (1 | 1 << 4) << 8);
}

TEST_F(UiTest, ReadKeyCodesAndCharacters) {
    struct Case {
        KeyEvent key;
        int code;
        std::string ch;
    };
    // Capital letters come back in lower case, while 130 passes unchanged. An extended key yields
    // its code and the character of that same code, so F2 and a typed < both read as 60 and can't
    // be told apart by these two values.
    const std::vector<Case> cases = {
        {Char('Y'), 121, "y"},    {Down, 80, "P"},
        {Char('<'), 60, "<"},     {Char('>'), 62, ">"},
        {Char(';'), 59, ";"},     {Extended(kF2), 60, "<"},
        {Char(130), 130, "\x82"}, {WithShift(Esc), 27, "\x1b"},
    };
    for (const Case& c : cases) {
        machine.Script({c.key});
        ReadKey();
        EXPECT_EQ(Ui.KeyCode, c.code);
        EXPECT_EQ(Ui.KeyChar, c.ch);
    }
    EXPECT_EQ(machine.Tones().back(), (Tone{4000, 1}));
    EXPECT_EQ(machine.Bells(), 0) << "the key click makes no sound";
}

TEST_F(UiTest, SoundsQueueTheirTones) {
    ShortBeep();
    ErrorSound();
    // Tones accumulate in call order, so one list covers both routines.
    EXPECT_EQ(machine.Tones(), (std::vector<Tone>{{400, 6}, {150, 32}, {32000, 64}, {110, 128}}));
    EXPECT_EQ(machine.Bells(), 2) << "one bell per sound routine";
}

// Installs handlers for F1 and Esc without enabling them, so each test chooses the trap state
// itself. The handlers capture this and must not run once the fixture is gone.
class TrapTest : public UiTest {
  protected:
    TrapTest() {
        InstallTrapHandler(TrapKey::F1, [this] { ++helps; });
        InstallTrapHandler(TrapKey::Esc, [this] { ++aborts; });
    }
    int helps = 0;
    int aborts = 0;
};

TEST_F(TrapTest, EnabledTrapsTakeTheirKeys) {
    EnableTrap(TrapKey::F1);
    EnableTrap(TrapKey::Esc);
    machine.Script({F1, WithShift(F1), WithCtrl(F1), WithAlt(F1), Esc, Char('a')});
    // A single ReadKey works through all six keys: it runs the handlers for the trapped ones and
    // returns only at the a. F1 is trapped with any of the modifiers, hence four helps.
    ReadKey();
    EXPECT_EQ(Ui.KeyCode, 'a');
    EXPECT_EQ(helps, 4);
    EXPECT_EQ(aborts, 1);
    // With a modifier Esc is an ordinary key, armed or not.
    machine.Script({WithShift(Esc), WithAlt(Esc)});
    ReadKey();
    EXPECT_EQ(Ui.KeyCode, kEsc);
    ReadKey();
    EXPECT_EQ(Ui.KeyCode, kEsc);
    EXPECT_EQ(aborts, 1);
}

TEST_F(TrapTest, DisabledKeysAreOrdinary) {
    machine.Script({F1, Esc});
    ReadKey();
    EXPECT_EQ(Ui.KeyCode, kF1);
    ReadKey();
    EXPECT_EQ(Ui.KeyCode, kEsc);
    EXPECT_EQ(helps + aborts, 0);
}

TEST_F(TrapTest, SuspendedPressesAreServedOnceWhenEnabled) {
    SuspendTrap(TrapKey::F1);
    // Two presses while suspended are remembered as one, so enabling the trap leads to a single
    // run.
    machine.TypeAhead(F1);
    machine.TypeAhead(F1);
    CheckPoint();
    EXPECT_EQ(helps, 0);
    EnableTrap(TrapKey::F1);
    CheckPoint();
    EXPECT_EQ(helps, 1);
    CheckPoint();
    EXPECT_EQ(helps, 1);

    // Disabling forgets a remembered press.
    SuspendTrap(TrapKey::F1);
    machine.TypeAhead(F1);
    CheckPoint();
    DisableTrap(TrapKey::F1);
    EnableTrap(TrapKey::F1);
    CheckPoint();
    EXPECT_EQ(helps, 1);
}

TEST_F(TrapTest, AHandlerHoldsBackItsOwnKey) {
    // Replaces the handler from the constructor. Each run types F1 again, so if the key were not
    // suspended meanwhile, the inner CheckPoint would start the handler again without end. Instead
    // that press is only remembered, and the next outer CheckPoint serves it.
    InstallTrapHandler(TrapKey::F1, [this] {
        ++helps;
        EXPECT_EQ(TrapStateOf(TrapKey::F1), TrapState::Suspended);
        machine.TypeAhead(F1);  // pressed again while the handler runs
        CheckPoint();
    });
    EnableTrap(TrapKey::F1);
    machine.TypeAhead(F1);
    CheckPoint();
    EXPECT_EQ(helps, 1);
    EXPECT_EQ(TrapStateOf(TrapKey::F1), TrapState::Enabled);
    CheckPoint();
    EXPECT_EQ(helps, 2) << "the press made during the handler is served afterwards";
}

TEST_F(TrapTest, FlushDropsTypedKeysButNotTrappedOnes) {
    EnableTrap(TrapKey::F1);
    machine.TypeAhead(Char('a'));
    machine.TypeAhead(F1);
    // Flushing discards the a, but the F1 press still reaches its handler by the CheckPoint below.
    FlushKeyboard();
    EXPECT_TRUE(Ui.typeAhead.empty());
    CheckPoint();
    EXPECT_EQ(helps, 1);
}

TEST_F(UiTest, LockKeys) {
    machine.SetLockFlags(0xF0);
    // SetNumLock replaces the flags instead of adding to them: from 0xF0 only 0x20 remains.
    SetNumLock();
    EXPECT_EQ(machine.LockFlags(), 0x20);
    ClearLockKeys();
    EXPECT_EQ(machine.LockFlags(), 0);
}

// Every key at the first, a middle and the last place of a wrapping menu,
// a wrapping row of choices and a list that stops at its ends.
TEST(ListCursorTest, KeysAtTheEndsAndBetween) {
    constexpr CursorMove M = CursorMove::Moved, R = CursorMove::Refused, N = CursorMove::NotMine;
    // Only Moved changes the position. Refused and NotMine leave it at the starting place, so
    // those entries repeat it.
    struct After {
        CursorMove move;
        int position;
    };
    struct Case {
        const char* name;
        ListCursor cursor;  // its position is set from the places below
        int middle;
        int key;
        After atFirst, atMiddle, atLast;
    };
    const ListCursor menu = ListCursor::Menu(3, 1);
    const ListCursor row = ListCursor::Row(3, 1);
    // Twelve items with a page of ten make the steps visible: PgDn goes from 1 to 11, but from 5
    // it is cut to 12 instead of 15. PgUp goes from 12 to 2, but from 5 it stops at 1.
    const ListCursor list = ListCursor::Pages(12, 1, 10);
    const ListCursor single = ListCursor::Pages(1, 1, 10);
    const Case cases[] = {
        {"menu", menu, 2, kDown, {M, 2}, {M, 3}, {M, 1}},
        {"menu", menu, 2, kSpace, {M, 2}, {M, 3}, {M, 1}},
        {"menu", menu, 2, kUp, {M, 3}, {M, 1}, {M, 2}},
        {"menu", menu, 2, kPgDn, {N, 1}, {N, 2}, {N, 3}},
        {"menu", menu, 2, kPgUp, {N, 1}, {N, 2}, {N, 3}},
        {"menu", menu, 2, kHome, {N, 1}, {N, 2}, {N, 3}},
        {"menu", menu, 2, kEnd, {N, 1}, {N, 2}, {N, 3}},
        {"menu", menu, 2, kRight, {N, 1}, {N, 2}, {N, 3}},
        {"menu", menu, 2, kEnter, {N, 1}, {N, 2}, {N, 3}},
        {"row", row, 2, kRight, {M, 2}, {M, 3}, {M, 1}},
        {"row", row, 2, kSpace, {M, 2}, {M, 3}, {M, 1}},
        {"row", row, 2, kLeft, {M, 3}, {M, 1}, {M, 2}},
        {"row", row, 2, kDown, {N, 1}, {N, 2}, {N, 3}},
        {"row", row, 2, kUp, {N, 1}, {N, 2}, {N, 3}},
        // A page from the middle stops at the end instead of going past it.
        {"list", list, 5, kDown, {M, 2}, {M, 6}, {R, 12}},
        {"list", list, 5, kSpace, {M, 2}, {M, 6}, {R, 12}},
        {"list", list, 5, kUp, {R, 1}, {M, 4}, {M, 11}},
        {"list", list, 5, kPgDn, {M, 11}, {M, 12}, {R, 12}},
        {"list", list, 5, kPgUp, {R, 1}, {M, 1}, {M, 2}},
        {"list", list, 5, kHome, {R, 1}, {M, 1}, {M, 1}},
        {"list", list, 5, kEnd, {M, 12}, {M, 12}, {R, 12}},
        {"list", list, 5, kLeft, {N, 1}, {N, 5}, {N, 12}},
        {"list", list, 5, 'x', {N, 1}, {N, 5}, {N, 12}},
        // One item is its own first, middle and last: every move is refused.
        {"single", single, 1, kDown, {R, 1}, {R, 1}, {R, 1}},
        {"single", single, 1, kUp, {R, 1}, {R, 1}, {R, 1}},
        {"single", single, 1, kPgDn, {R, 1}, {R, 1}, {R, 1}},
        {"single", single, 1, kHome, {R, 1}, {R, 1}, {R, 1}},
    };
    for (const Case& c : cases) {
        const std::pair<int, After> places[] = {
            {1, c.atFirst}, {c.middle, c.atMiddle}, {c.cursor.count, c.atLast}};
        for (const auto& [start, after] : places) {
            // Each start uses a fresh copy, so a move made from one place can't affect the next.
            ListCursor cursor = c.cursor;
            cursor.position = start;
            EXPECT_EQ(cursor.HandleKey(c.key), after.move)
                << c.name << " key " << c.key << " at " << start;
            EXPECT_EQ(cursor.position, after.position)
                << c.name << " key " << c.key << " at " << start;
        }
    }
}

TEST(MoneyFormatTest, Amounts) {
    // The number is padded to nine characters after the dollar sign, which 999999.99 fills
    // exactly. One that needs more gets a % in front and keeps all its digits. Fractions are
    // rounded to cents.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "$     0.00"},         {0.57, "$     0.57"},      {12.34, "$    12.34"},
        {999999.99, "$999999.99"}, {1000000, "$%1000000.00"}, {1234567.891, "$%1234567.89"},
    };
    for (const auto& [amount, text] : cases)
        EXPECT_EQ(FormatMoney(amount), text);
    // The largest amount there is still comes out in full.
    std::string largest = FormatMoney(std::numeric_limits<double>::max());
    EXPECT_EQ(largest.substr(0, 9), "$%1797693");
    // The sum is the "$%" prefix, the 309 integer digits of the largest double, and the point with
    // two decimals: 314 characters. A short fixed buffer would cut this off.
    EXPECT_EQ(largest.size(), 2u + 309u + 3u);
}

}  // namespace
}  // namespace trovian::testing
