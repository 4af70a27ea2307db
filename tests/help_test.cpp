// The help window over each screen, its keys at both ends of the text, the
// exact restore, and the shipped manual itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/data_file.h"
#include "help/help_text.h"
#include "shell/shell_state.h"
#include "support/session.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace trovian::testing {
namespace {

using namespace keys;

// The tests read the open window's text area as 58 columns from column 12 on rows 6 to 20, which
// is fifteen lines of the manual at a time.
class HelpTest : public SessionTest {
  protected:
    // The manual's line shown at the top of the open window.
    std::string TopLine() const { return Text(6, 12, 58); }
    // Lines are numbered from 1, as in HelpLines. The padding to 58 columns lets a short line
    // equal the full width read back from the screen.
    std::string Line(int number) const {
        std::string line = Help.HelpLines[number];
        line.resize(58, ' ');
        return line;
    }
    // The top line as seen at a moment of the script.
    Probe SnapTop(int& into) {
        // The step keeps a reference, so the variable must outlive the run. It is set to 0 first,
        // so a result of 0 means no place in the manual matched, while the callers' starting -1
        // means the step was never reached.
        return [this, &into](HeadlessMachine&) {
            into = 0;
            for (int n = 1; n <= kLastHelpTopLine; ++n) {
                // One row is not enough to tell the place, since blank lines occur more than once
                // in the manual. The first, second and fifteenth rows must match lines n, n + 1
                // and n + 14 together.
                if (TopLine() == Line(n) && Text(7, 12, 58) == Line(n + 1) &&
                    Text(20, 12, 58) == Line(n + 14)) {
                    into = n;
                    return;
                }
            }
        };
    }
};

TEST_F(HelpTest, OpensAtTheScreensTopic) {
    struct Case {
        std::vector<Step> keys;
        int line;
    };
    WriteItemCount(1);
    // The expected lines are headings that ShippedManualTest lists, so moving a topic in the
    // manual means changing both tables. Six Enters after the form opens lead to VALUE at 174, and
    // a seventh leads to DESCRIPTION at 181.
    const std::vector<Case> cases = {
        {{F1}, 1},
        {Keys(kPastTitle, F1), 46},
        {Keys(kPastTitle, Down, F1), 106},
        {Keys(kPastTitle, Up, F1), 208},
        {Keys(kPastTitle, WithShift(F1)), 46},
        {Keys(kPastTitle, Down, Enter, F1), 122},
        {Keys(kPastTitle, Down, Enter, Enter, F1), 135},
        {Keys(kPastTitle, Down, Enter, Repeat(Enter, 6), F1), 174},
        {Keys(kPastTitle, Down, Enter, Repeat(Enter, 7), F1), 181},
        {Keys(kPastTitle, Enter, F1), 46},
        {Keys(kPastTitle, Enter, Down, F1), 61},
        {Keys(kPastTitle, Enter, Enter, F1), 46},
        {Keys(kPastTitle, Enter, Down, Enter, F1), 61},
        {Keys(kPastTitle, Enter, Down, Enter, Down, Enter, F1), 61},
        {Keys(kPastTitle, Enter, Enter, Enter, F1), 76},
    };
    for (const Case& c : cases) {
        int top = -1;
        Run(Keys(c.keys, SnapTop(top)));
        EXPECT_EQ(top, c.line);
    }
}

TEST_F(HelpTest, WindowLayout) {
    ScreenBuffer screen;
    Run(Keys(F1, SnapScreen(screen)));
    // The frame spans rows 3 to 23 and columns 10 to 70, with dividing rows at 5 and 21. One cell
    // from each kind of edge is enough to catch a window that is shifted or of another size.
    EXPECT_EQ(screen.At(3, 10), (Cell{201, Red}));
    EXPECT_EQ(screen.At(23, 70), (Cell{188, Red}));
    EXPECT_EQ(screen.At(5, 10), (Cell{204, Red}));
    EXPECT_EQ(screen.At(5, 40), (Cell{205, Red}));
    EXPECT_EQ(screen.At(21, 70), (Cell{185, Red}));
    EXPECT_EQ(screen.At(4, 12), (Cell{'H', LightMagenta}));
    // The attribute carries the background in its upper bits, hence the shift by 4. The shift
    // binds tighter than the bar, so no brackets are needed.
    EXPECT_EQ(screen.At(22, 12), (Cell{24, Black | White << 4}));
    EXPECT_EQ(screen.At(22, 13), (Cell{25, Black | White << 4}));
    EXPECT_EQ(screen.At(22, 14), (Cell{' ', Brown}));
    EXPECT_EQ(screen.At(22, 57), (Cell{' ', Black | White << 4}));
    EXPECT_EQ(screen.At(6, 12).attr, Cyan);
    EXPECT_EQ(screen.At(25, 2), (Cell{' ', Brown})) << "the status line is blanked";
    EXPECT_FALSE(machine.Cursor().visible);
}

TEST_F(HelpTest, BrowseKeysStopAtBothEnds) {
    struct Case {
        std::vector<Step> keys;  // after F1 on the title page (line 1)
        int line;
        // A key beeps when it cannot move the text at all. In End, Down, Space, PgDn, End the
        // first End goes from 1 to 209 and the other four find the end already reached, which
        // makes four beeps. A shortened page, such as 196 to 209, makes none.
        int beeps;
    };
    const std::vector<Case> cases = {
        {{Up, PgUp, Home}, 1, 3},
        {{Down, Space}, 3, 0},
        {{PgDn, PgDn}, 31, 0},
        {{End}, 209, 0},
        {{End, Down, Space, PgDn, End}, 209, 4},
        {{End, Up, Home}, 1, 0},
        {Keys(Repeat(PgDn, 13)), 196, 0},          // 1 + 13 * 15
        {Keys(Repeat(PgDn, 14)), 209, 0},          // from 196 the last page, not 211
        {Keys(End, Repeat(Up, 9), PgDn), 209, 0},  // from 200 to 209, not 215
        {Keys(Repeat(Down, 9), PgUp), 1, 0},       // from 10 back to 1
        {{Char('x'), F2, Enter, F1}, 1, 0},        // F1 inside the window only redraws
    };
    for (const Case& c : cases) {
        int top = -1;
        Run(Keys(F1, c.keys, SnapTop(top)));
        EXPECT_EQ(top, c.line);
        EXPECT_EQ(CountTones(400), c.beeps);
        // The machine serves every case of the loop, so the tones of one case must be gone before
        // the next is counted.
        machine.ClearTones();
    }
}

TEST_F(HelpTest, EscRestoresScreenCursorAndColours) {
    WriteItemCount(1);
    // The colours start at -1, which no cell has, so a snapshot that was not taken after the
    // window fails the comparison below.
    struct Moment {
        ScreenBuffer screen;
        CursorState cursor;
        int fg = -1, bg = -1;
    };
    auto snap = [](Moment& into) {
        return [&into](HeadlessMachine& m) {
            into.screen = m.Screen();
            into.cursor = m.Cursor();
            into.fg = Ui.foreground;
            into.bg = Ui.background;
        };
    };
    struct Case {
        const char* where;
        std::vector<Step> keys;
        bool cursorVisible;
    };
    // The places differ in what has to come back: a plain screen with the cursor hidden, or a
    // field in the middle of typing with it shown. Left moves the cursor back into the typed text,
    // so its column is tested apart from the text's end.
    const std::vector<Case> cases = {
        {"title page", {}, false},
        {"main menu", kPastTitle, false},
        {"text field", Keys(kPastTitle, Down, Enter, Enter, "Lu", Left), true},
        {"picker", Keys(kPastTitle, Down, Enter, Down), false},
        {"value entry", Keys(kPastTitle, Down, Enter, Repeat(Enter, 6), "12"), true},
    };
    for (const Case& c : cases) {
        Moment before, after;
        // Down scrolls the text before Esc, so the restore is tested after the window has been
        // redrawn and not just opened.
        Run(Keys(c.keys, snap(before), F1, Down, Esc, snap(after)));
        EXPECT_EQ(after.screen, before.screen) << c.where;
        EXPECT_EQ(after.cursor, before.cursor) << c.where;
        EXPECT_EQ(after.cursor.visible, c.cursorVisible) << c.where;
        // The colours expected after closing are those of the cell the cursor stood on when help
        // was opened. They are taken from the saved screen and not from before.fg.
        EXPECT_EQ(after.fg, before.screen.At(before.cursor.row, before.cursor.col).Foreground())
            << c.where;
        EXPECT_EQ(after.bg, before.screen.At(before.cursor.row, before.cursor.col).Background())
            << c.where;
    }
}

TEST_F(HelpTest, FormGoesOnAfterHelp) {
    WriteItemCount(1);
    // Esc after the help window still abandons the form; before it, the
    // text typed on both sides of the window is kept.
    Run(Keys(kPastTitle, Down, Enter, Enter, "Lu", F1, Esc, "mo", Enter, Repeat(Enter, 6)));
    std::vector<unsigned char> bytes = DataBytes();
    // Two records of 190 bytes: the stored item and the new one, which begins at offset 190. The
    // check ends the test on another size, because the next line reads inside the second record.
    ASSERT_EQ(bytes.size(), 380u);
    // The text lies at offset 17 of the new record. "Lu" was typed before the window and "mo"
    // after it, so the field kept both its text and its cursor.
    EXPECT_EQ(std::string(bytes.begin() + 190 + 17, bytes.begin() + 190 + 21), "Lumo");

    // The first Esc closes help and the second leaves the form. The file still has the two records
    // of the first run, so nothing was added.
    Run(Keys(kPastTitle, Down, Enter, Enter, F1, Esc, Esc));
    EXPECT_EQ(DataBytes().size(), 380u);
    EXPECT_EQ(Text(1, 36, 9), "Main Menu");
}

TEST_F(HelpTest, SecondF1ReopensWhereTheUserLeft) {
    int top = -1;
    Run(Keys(kPastTitle, F1, Repeat(Down, 24), Esc, F1, SnapTop(top)));
    EXPECT_EQ(top, 130);
    // Moving in the menu sets the topic again.
    Run(Keys(kPastTitle, F1, Repeat(Down, 24), Esc, Up, Down, F1, SnapTop(top)));
    EXPECT_EQ(top, 106);
}

TEST_F(HelpTest, MissingManualSaysSo) {
    withHelpFile = false;
    ScreenBuffer window, before;
    // The run gives a value when the program ends by itself and not because the script ran out.
    // That shows that 'q' was used up by the message, and that the menu then took Down, Enter and
    // 'y' as usual.
    bool quit =
        Run(Keys(
                kPastTitle, SnapScreen(before), F1, SnapScreen(window), Char('q'),
                [&](HeadlessMachine& m) { EXPECT_EQ(m.Screen(), before); }, Down, Enter, Char('y')))
            .has_value();
    EXPECT_TRUE(quit);
    auto text = [&](int row, int col, int length) { return TextOf(window, row, col, length); };
    EXPECT_EQ(text(10, 34, 13), "Cannot locate");
    EXPECT_EQ(text(12, 34, 11), "Trovian.Hlp");
    EXPECT_EQ(text(14, 38, 4), "file");
    EXPECT_EQ(text(22, 12, 14), "Press any key-");
    EXPECT_EQ(window.At(8, 25), (Cell{201, LightCyan}));
    EXPECT_EQ(window.At(12, 34).attr, Yellow);
}

class HelpTextTest : public ::testing::Test {
  protected:
    // The folder becomes the current directory when it is made, so the bare file names in these
    // tests lie inside it.
    TempDir dir;
};

TEST_F(HelpTextTest, ShortLongAndForeignLines) {
    std::ofstream("Trovian.Hlp", std::ios::binary) << "first\r\n"
                                                   << std::string(70, 'w') << "\r\n"
                                                   << "caf\x82\r\n";
    // The places are tried in order and the text goes into the global Help. Line ends are dropped,
    // and a byte above 127 is kept as it is.
    LoadHelpText({"Trovian.Hlp"});
    EXPECT_FALSE(Help.HelpMissing);
    EXPECT_EQ(Help.HelpLines[1], "first");
    EXPECT_EQ(Help.HelpLines[2], std::string(58, 'w')) << "cut to the window's width";
    EXPECT_EQ(Help.HelpLines[3], "caf\x82");
    EXPECT_EQ(Help.HelpLines[4], "");
    EXPECT_EQ(Help.HelpLines[223], "");

    LoadHelpText({"nowhere/Trovian.Hlp", "Trovian.Hlp"});
    EXPECT_FALSE(Help.HelpMissing) << "the next place is tried";
    // A failed load sets the flag again even though the load before it succeeded.
    LoadHelpText({"nowhere/Trovian.Hlp"});
    EXPECT_TRUE(Help.HelpMissing);
}

// Descriptors this process holds open.
std::ptrdiff_t OpenFiles() {
    // This needs Linux's /proc. The walk itself holds a descriptor while it counts, but it does so
    // both times, so two results can be compared with each other though neither is exact.
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

TEST_F(HelpTextTest, OnlyARegularFileIsAManual) {
    // A FIFO would block the start, /dev/zero would never end.
    ASSERT_EQ(mkfifo("fifo.Hlp", 0600), 0);
    std::filesystem::create_symlink("/dev/zero", "zero.Hlp");
    std::filesystem::create_directory("directory.Hlp");
    std::ofstream("Trovian.Hlp", std::ios::binary) << "first\r\n";
    const std::ptrdiff_t openBefore = OpenFiles();
    // The same three places are used twice: alone they leave the manual missing, and followed by a
    // real file they must not stop the search from reaching it.
    LoadHelpText({"fifo.Hlp", "zero.Hlp", "directory.Hlp"});
    EXPECT_TRUE(Help.HelpMissing);
    LoadHelpText({"fifo.Hlp", "zero.Hlp", "directory.Hlp", "Trovian.Hlp"});
    EXPECT_FALSE(Help.HelpMissing);
    EXPECT_EQ(Help.HelpLines[1], "first");
    EXPECT_EQ(OpenFiles(), openBefore) << "every file looked at is closed again";
}

TEST_F(HelpTextTest, ALineWithoutEndIsReadOnlySoFar) {
    std::ofstream("Trovian.Hlp", std::ios::binary) << std::string(8 << 20, 'w') << "\r\nsecond\r\n";
    LoadHelpText({"Trovian.Hlp"});
    EXPECT_EQ(Help.HelpLines[1], std::string(58, 'w'));
    EXPECT_EQ(Help.HelpLines[2], "") << "reading stops long before";
}

TEST_F(HelpTextTest, TheCurrentDirectoryComesFirst) {
    std::filesystem::create_directory("installed");
    std::ofstream("installed/Trovian.Hlp", std::ios::binary) << "installed\r\n";
    std::ofstream("Trovian.Hlp", std::ios::binary) << "here\r\n";
    // HelpPlaces puts the current directory before the folders it is given. Once the file there is
    // removed, the same kind of call falls through to the installed one.
    LoadHelpText(HelpPlaces({"installed"}));
    EXPECT_EQ(Help.HelpLines[1], "here");
    std::filesystem::remove("Trovian.Hlp");
    LoadHelpText(HelpPlaces({"nowhere", "installed"}));
    EXPECT_EQ(Help.HelpLines[1], "installed");
}

class HelpWindowTextTest : public SessionTest {};

TEST_F(HelpWindowTextTest, RowsPastTheLastLineAreBlank) {
    {
        // The inner block closes the stream, so the whole file is written before the program reads
        // it.
        std::ofstream file(std::string(dir.Path() / "Numbered.Hlp"), std::ios::binary);
        for (int n = 1; n <= kHelpLineCount; ++n)
            file << "line " << n << "\r\n";
    }
    withHelpFile = false;
    ResetInventoryState();
    ASSERT_FALSE(OpenDataFile());
    ScreenBuffer screen;
    // No key goes past line 209 at the top; a screen could name a later topic.
    machine.Script({[](HeadlessMachine&) { Ui.HelpTopLine = 215; }, keys::F1, SnapScreen(screen)});
    try {
        // RunTrovian is called directly so that it can be given this test's own manual. The script
        // runs out with the window still open, which ends the run by ScriptEnded after the
        // snapshot has been taken.
        RunTrovian(machine, StartOptions{{dir.Path() / "Numbered.Hlp"}});
    } catch (const ScriptEnded&) {
    }
    EXPECT_EQ(TextOf(screen, 6, 12, 8), "line 215");
    EXPECT_EQ(TextOf(screen, 14, 12, 8), "line 223");
    for (int row = 15; row <= 20; ++row)
        EXPECT_EQ(TextOf(screen, row, 12, 58), std::string(58, ' ')) << "row " << row;
}

TEST_F(HelpWindowTextTest, LongLinesAreCutAndMissingLinesEmpty) {
    std::ofstream(std::string(dir.Path() / "Short.Hlp"), std::ios::binary)
        << std::string(70, 'w') << "\r\n"
        << "caf\x82\r\n";
    withHelpFile = false;
    ScreenBuffer screen;
    ResetInventoryState();
    ASSERT_FALSE(OpenDataFile());
    machine.Script({keys::F1, [&](HeadlessMachine& m) { screen = m.Screen(); }});
    try {
        RunTrovian(machine, StartOptions{{dir.Path() / "Short.Hlp"}});
    } catch (const ScriptEnded&) {
    }
    // The text starts at column 12, so its 58th character is in column 69, and column 70 must
    // still be the frame.
    EXPECT_EQ(screen.At(6, 69).ch, 'w');
    EXPECT_EQ(screen.At(6, 70).ch, 186) << "cut at 58 columns";
    EXPECT_EQ(screen.At(7, 15).ch, 0x82);
    EXPECT_EQ(screen.At(8, 12).ch, ' ');
}

TEST(ShippedManualTest, LinesAndTopics) {
    // The file is read raw and not through LoadHelpText, which would cut a long line and so hide
    // it from the length check below.
    std::ifstream file(std::string(TROVIAN_SOURCE_DIR) + "/Trovian.Hlp", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    // The last top line is 209 and a window holds 15 lines, so 209 + 14 = 223 fills the last page
    // exactly.
    ASSERT_EQ(lines.size(), 223u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 58u) << "line " << i + 1;
        EXPECT_EQ(lines[i].find('\n'), std::string::npos) << "line " << i + 1;
    }
    const std::vector<std::pair<int, std::string>> topics = {
        {1, "TROVIAN"},         {46, "ALL ITEMS"},    {61, "CERTAIN ITEMS"},
        {76, "ITEM DISPLAY"},   {91, "PRINTING"},     {106, "ADDING AN ITEM"},
        {122, "CATEGORY"},      {135, "BRAND NAME"},  {141, "MODEL NUMBER"},
        {149, "SERIAL NUMBER"}, {160, "ITEM NAME"},   {167, "PURCHASE DATE"},
        {174, "VALUE"},         {181, "DESCRIPTION"}, {208, "QUITTING"},
    };
    for (const auto& [line, heading] : topics) {
        EXPECT_NE(lines[line - 1].find(heading), std::string::npos) << "line " << line;
        if (line > 1) {
            EXPECT_EQ(lines[line - 2], "") << "a blank line before line " << line;
        }
    }
}

}  // namespace
}  // namespace trovian::testing
