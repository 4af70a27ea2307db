// The field editor's keys, as a table: text and keys in, text, cursor and
// beeps out.
#include <gtest/gtest.h>

#include "support/session.h"
#include "ui/field_editor.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace trovian::testing {
namespace {

using namespace keys;

// Positions count from 1 and may stand one past the text, as 6 after Lampx, but not past the
// width: End in a full field of 6 stays at 6. The keys must all be key events; a probe among them
// would make std::get throw.
struct EditCase {
    const char* name;
    std::string start;
    int width;
    std::vector<Step> keys;
    std::string text;
    int position;
    int beeps;
};

// A key with no usable code, only the mark that the code page lacks its character.
KeyEvent OutsideCodePage() {
    KeyEvent key;
    key.notInCodePage = true;
    return key;
}

TEST(FieldEditorTest, Keys) {
    // The replace flag: a character typed at the first place of an untouched text replaces all of
    // it. Typing elsewhere leaves the flag up: in Lamp, Right and Z give LZmp, then Home and Q
    // leave just Q. In a full field of 6, typing g after abcdef overwrites the f and still counts
    // one beep. Inserting X at place 3 of abcdef makes seven letters, and the last is cut off.
    const std::vector<EditCase> cases = {
        {"typing first replaces the text", "Lamp", 25, Keys("A"), "A", 2, 0},
        {"End then typing appends", "Lamp", 25, Keys(End, "x"), "Lampx", 6, 0},
        {"Del keeps the replace flag", "Lamp", 25, Keys(Del, "X"), "X", 2, 0},
        {"moving keeps the replace flag", "Lamp", 25, Keys(Right, Left, "Z"), "Z", 2, 0},
        {"typing elsewhere first keeps the flag", "Lamp", 25, Keys(Right, "Z", Home, "Q"), "Q", 2,
         0},
        {"the last place of a full field takes the overflow", "", 6, Keys("abcdefg"), "abcdeg", 6,
         1},
        {"insert in a full field drops the last character", "abcdef", 6,
         Keys(Right, Right, Ins, "X"), "abXcde", 4, 0},
        {"insert mode inserts", "abc", 10, Keys(Right, Ins, "X"), "aXbc", 3, 0},
        {"Right past the end beeps", "ab", 6, Keys(End, Right), "ab", 3, 1},
        {"Right stops at the width", "abcdef", 6, Keys(Repeat(Right, 6)), "abcdef", 6, 1},
        {"End on the last character beeps", "abcdef", 6, Keys(End, End), "abcdef", 6, 1},
        {"End on an empty field beeps", "", 6, Keys(End), "", 1, 1},
        {"Home and Left at the start beep", "ab", 6, Keys(Home, Left), "ab", 1, 2},
        {"Home goes to the start", "abc", 6, Keys(End, Home), "abc", 1, 0},
        {"Del past the end is silent", "ab", 6, Keys(End, Del), "ab", 3, 0},
        {"Del removes under the cursor", "abc", 6, Keys(Right, Del), "ac", 2, 0},
        {"Backspace removes before the cursor", "abc", 6, Keys(End, Backspace), "ab", 3, 0},
        {"Backspace at the start beeps", "abc", 6, Keys(Backspace), "abc", 1, 1},
        {"Backspace on an empty field beeps", "", 6, Keys(Backspace), "", 1, 1},
        {"Esc, Tab and control keys change nothing", "ab", 6,
         Keys(Esc, Tab, Char(1), Char(127), Extended(kF3)), "ab", 1, 0},
        {"the code page's letters type", "", 6, Keys(Char(0x81), Char(0xa4), Char(0xe1)),
         "\x81\xa4\xe1", 4, 0},
        {"a character outside the code page beeps", "ab", 6, Keys(End, OutsideCodePage()), "ab", 3,
         1},
        {"blanks are kept", "", 6, Keys("a  "), "a  ", 4, 0},
    };
    for (const EditCase& c : cases) {
        FieldEditor editor(c.width, c.start);
        int beeps = 0;
        for (const Step& step : c.keys) {
            // The editor makes no sound itself; it reports a refused key, and the caller is to
            // beep.
            if (editor.HandleKey(std::get<KeyEvent>(step)) == FieldEditor::Outcome::Refused) {
                ++beeps;
            }
        }
        EXPECT_EQ(editor.Text(), c.text) << c.name;
        EXPECT_EQ(editor.Position(), c.position) << c.name;
        EXPECT_EQ(beeps, c.beeps) << c.name;
        // Enter must finish from whatever state the keys left behind; text and position were
        // checked before it.
        EXPECT_EQ(editor.HandleKey(Enter), FieldEditor::Outcome::Finished) << c.name;
    }
}

class EditFieldTest : public ::testing::Test {
  protected:
    // EditField is given no machine, so it has to find this one through the shared UI state. The
    // member is already constructed when this body runs.
    EditFieldTest() { ResetUiState(machine); }
    HeadlessMachine machine;
};

TEST_F(EditFieldTest, DrawsTheFieldAndShowsTheCursor) {
    std::string text = "Lamp";
    CursorState during;
    ScreenBuffer screen;
    // The probe stands between X and Enter, because the cursor is hidden again once the editor
    // returns.
    machine.Script({Ins, Char('X'),
                    [&](HeadlessMachine& m) {
                        during = m.Cursor();
                        screen = m.Screen();
                    },
                    Enter});
    EditField(6, 17, 8, Black, White, text);
    // Insert mode does not lift the replace flag: X takes the place of Lamp instead of going
    // before it.
    EXPECT_EQ(text, "X");
    // The field starts in column 17, so the second place is column 18.
    EXPECT_EQ(during, (CursorState{6, 18, true, CursorShape::Insert}));
    EXPECT_EQ(screen.At(6, 17), (Cell{'X', Black | White << 4}));
    // Column 24 is the last of the eight places (17 + 8 - 1). It is blank but coloured, while
    // column 25 must stay untouched.
    EXPECT_EQ(screen.At(6, 24), (Cell{' ', Black | White << 4}));
    EXPECT_EQ(screen.At(6, 25), Cell{});
    EXPECT_FALSE(machine.Cursor().visible);
    EXPECT_EQ(machine.Cursor().shape, CursorShape::Normal);
    EXPECT_EQ(machine.Tones().size(), 0u) << "the editor reads keys without a click";
}

TEST_F(EditFieldTest, EnterOnAnUntouchedFieldKeepsTheText) {
    std::string text = "n/a   ";
    machine.Script({Enter});
    EditField(13, 17, 6, Black, White, text);
    // The trailing blanks stay: nothing is trimmed, and Enter alone does not set off the
    // replacing.
    EXPECT_EQ(text, "n/a   ");
}

}  // namespace
}  // namespace trovian::testing
