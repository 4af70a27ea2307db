// The real executable in a real terminal (tmux at 80x25).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

// Drives the built program from outside, in a tmux pane or as a plain command, and checks what a
// user would see and what is left on disk. The interactive tests send a key, then wait for a text,
// a highlight or a cursor position that proves it was handled before they go on. Each session
// starts in a fresh temporary folder, where the program keeps Trovian.Dat, so its bytes can be
// compared once EXIT=n appears on the screen. An ending by signal shows there as 128 plus the
// signal's number.
const std::string kProgram = TROVIAN_EXECUTABLE;

// A shell script in dir that runs the program after the given commands.
std::string Wrapper(const std::filesystem::path& dir, const std::string& commands) {
    std::filesystem::path script = dir / "wrapper.sh";
    // The unnamed stream is destroyed at the end of this statement, so the script is flushed and
    // closed before it is run. Linux refuses to execute a file that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\n" << commands << "\n";
    // Owner rights include execute, which a newly written file lacks. The name is fixed, so a
    // second wrapper in the same folder would replace the first.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script.string();
}

// One item on file, so that the exit keeps the file and a test can see
// that nothing was written to it.
std::vector<unsigned char> OneItem() {
    // One record is 190 bytes, with texts padded by spaces. Bytes 108 to 115 hold the value as a
    // binary double, so they are zeroed to mean 0.00; left as spaces they would read as some other
    // number.
    std::string record(190, ' ');
    record.replace(0, 4, "Cash");
    std::fill_n(record.begin() + 108, 8, '\0');
    return std::vector<unsigned char>(record.begin(), record.end());
}

class EndToEndTest : public ::testing::Test {
  protected:
    EndToEndTest() : tmux(dir.Path(), kProgram) {}

    // An ASSERT that fails in this helper returns from the helper alone: the calling test carries
    // on, with the failure already recorded.
    void PastTitle() {
        ASSERT_TRUE(tmux.WaitFor("Title Page")) << tmux.Screen();
        tmux.Keys({"x"});
        ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Screen();
    }
    // Up through the menu to "Quit program...", and yes. The menu drops keys
    // typed ahead, so each key waits for the highlight the last one moved.
    void Quit(bool fromAdd = true) {
        // The menu runs See, Add, Quit and wraps at the top. From "Add item to inventory" two Ups
        // are needed, passing "See current inventory"; with fromAdd false the highlight is already
        // on "See" and one Up wraps to "Quit program...".
        std::vector<std::string> highlights = {"Quit program..."};
        if (fromAdd) highlights.insert(highlights.begin(), "See current inventory");
        for (const std::string& highlight : highlights) {
            tmux.Keys({"Up"});
            ASSERT_TRUE(tmux.WaitForHighlight(highlight)) << tmux.Screen();
        }
        tmux.Keys({"Enter"});
        ASSERT_TRUE(tmux.WaitFor("Are you sure?")) << tmux.Screen();
        // Returns without waiting for the end, so the caller must wait for the EXIT text before it
        // looks at the files.
        tmux.Keys({"y"});
    }

    // Declared before tmux because members are built in this order and destroyed in reverse: the
    // folder exists when the session starts in it and outlasts the session.
    TempDir dir;
    TmuxSession tmux;
};

TEST_F(EndToEndTest, TitleMenuAndQuit) {
    ASSERT_TRUE(tmux.WaitFor("Title Page")) << tmux.Screen();
    std::string title = tmux.Screen();
    EXPECT_NE(title.find("Trovian 6.1"), std::string::npos);
    EXPECT_NE(title.find("Press any key..."), std::string::npos);
    EXPECT_NE(title.find("╔═══════════════════╗"), std::string::npos);
    EXPECT_NE(title.find("F1  Manual"), std::string::npos);
    tmux.Keys({"x"});
    ASSERT_TRUE(tmux.WaitFor("Main Menu"));
    std::string menu = tmux.Screen();
    EXPECT_NE(menu.find("See current inventory"), std::string::npos);
    EXPECT_NE(menu.find("Add item to inventory"), std::string::npos);
    EXPECT_NE(menu.find("Quit program..."), std::string::npos);
    // With no items on file the menu opens on "Add", not on its first entry, so a single Down
    // below reaches "Quit program...".
    EXPECT_TRUE(tmux.WaitForHighlight("Add item to inventory"));
    // Ctrl-C is a key like any other here. It shows nothing to wait for, and
    // the menu drops keys typed before it waits again: wait for that wait.
    ASSERT_TRUE(tmux.KeysTaken({"C-c"})) << tmux.Screen();
    tmux.Keys({"Down"});
    ASSERT_TRUE(tmux.WaitForHighlight("Quit program..."));
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Are you sure?  y/n"));
    tmux.Keys({"y"});
    ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("TERMINAL-RESTORED")) << tmux.Screen();
    // Leaving with an empty inventory must not leave a data file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Trovian.Dat"));
}

TEST_F(EndToEndTest, HelpWindowOverTheMenu) {
    PastTitle();
    tmux.Keys({"Up"});
    ASSERT_TRUE(tmux.WaitForHighlight("See current inventory"));
    // Taken once the highlight has settled, as the picture that closing the help window must bring
    // back character for character.
    std::string menu = tmux.Screen();
    tmux.Keys({"F1"});
    ASSERT_TRUE(tmux.WaitFor("Help Screen")) << tmux.Screen();
    std::ifstream manual(std::string(TROVIAN_SOURCE_DIR) + "/Trovian.Hlp");
    std::string line;
    // Each getline overwrites line, so the loop ends with the manual's 46th line, the one help is
    // expected to show when opened from the menu. The text comes from the manual itself, so
    // rewording that line needs no change here, but moving it does.
    for (int n = 1; n <= 46; ++n)
        std::getline(manual, line);
    // getline strips the line feed and leaves the carriage return, which the screen never shows.
    // The line must not be empty, as pop_back requires.
    line.pop_back();  // CR
    EXPECT_NE(tmux.Screen().find("║ " + line), std::string::npos) << tmux.Screen();
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor("F1  Help"));
    EXPECT_EQ(tmux.Screen(), menu);
    Quit(false);
    EXPECT_TRUE(tmux.WaitFor("EXIT=0"));
}

TEST_F(EndToEndTest, AddTwoItems) {
    PastTitle();
    // categoryDowns counts the presses of Down from the first category. value holds the digits as
    // typed and shownValue what the form makes of them: 1234 is shown as 12.34.
    struct Item {
        int categoryDowns;
        const char* brand;
        const char* model;
        const char* serial;
        const char* name;
        const char* date;
        const char* value;
        const char* shownValue;
        const char* description;
    };
    const Item items[] = {
        {0, "Lumo", "X-100", "SN 4711", "Desk lamp", "123189", "1234", "12.34",
         "Brass, green shade"},
        {1, "", "", "", "", "", "", "0.00", "Coins in a jar"},
    };
    for (const Item& item : items) {
        // Works for both items because the highlight stands on "Add" in an empty inventory and is
        // still there when the form returns to the menu.
        tmux.Keys({"Enter"});
        ASSERT_TRUE(tmux.WaitFor("Highlight one of the")) << tmux.Screen();
        for (int i = 0; i < item.categoryDowns; ++i)
            tmux.Keys({"Down"});
        // The wait names "Cash", the entry one Down below the start, so an item with a larger
        // count would need its own highlight name here.
        if (item.categoryDowns > 0) {
            ASSERT_TRUE(tmux.WaitForHighlight("Cash"));
        }
        tmux.Keys({"Enter"});
        // The number beside each text is the row the cursor moves to after that text is entered,
        // not the row of the text itself. The brand is typed on row 6 and paired with 8, where the
        // model is then awaited; the date is typed on row 13 and leads to the value on row 15.
        const std::pair<int, const char*> fields[] = {
            {8, item.brand}, {9, item.model}, {11, item.serial}, {13, item.name}, {15, item.date}};
        int row = 6;
        for (auto [nextRow, text] : fields) {
            ASSERT_TRUE(tmux.WaitForCursor(row, 17)) << tmux.Screen();
            tmux.Type(text);
            tmux.Keys({"Enter"});
            row = nextRow;
        }
        ASSERT_TRUE(tmux.WaitForCursor(15, 26)) << tmux.Screen();
        tmux.Type(item.value);
        // The amount must be on screen before Enter, or the form might be left before all digits
        // are in.
        ASSERT_TRUE(tmux.WaitFor(item.shownValue));
        tmux.Keys({"Enter"});
        ASSERT_TRUE(tmux.WaitForCursor(20, 4)) << tmux.Screen();
        tmux.Type(item.description);
        tmux.Keys({"Enter"});
        ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Screen();
    }
    Quit();
    // The bytes are read after the program has ended, so no write can still be under way.
    ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();

    std::vector<unsigned char> bytes = ReadBytes(dir.Path() / "Trovian.Dat");
    // Two records of 190 bytes. A fatal check, because the field reads below would run past the
    // end of a shorter file.
    ASSERT_EQ(bytes.size(), 380u);
    // Cuts one field out of the file, counting records from 0: field(1, 17, 25) gives bytes 207 to
    // 231, the second item's brand.
    auto field = [&](int record, int offset, int width) {
        return std::string(bytes.begin() + record * 190 + offset,
                           bytes.begin() + record * 190 + offset + width);
    };
    // Works on its own copy: resize fills the text with spaces to the field's width, and the comma
    // then yields the result.
    auto padded = [](std::string text, int width) { return text.resize(width, ' '), text; };
    EXPECT_EQ(field(0, 0, 17), padded("Appliances", 17));
    EXPECT_EQ(field(0, 17, 25), padded("Lumo", 25));
    EXPECT_EQ(field(0, 42, 10), padded("X-100", 10));
    EXPECT_EQ(field(0, 52, 20), padded("SN 4711", 20));
    EXPECT_EQ(field(0, 72, 30), padded("Desk lamp", 30));
    EXPECT_EQ(field(0, 102, 6), "123189");
    // The eight bytes of the double 12.34, lowest byte first.
    EXPECT_EQ(field(0, 108, 8), std::string("\xae\x47\xe1\x7a\x14\xae\x28\x40", 8));  // 12.34
    EXPECT_EQ(field(0, 116, 74), padded("Brass, green shade", 74));
    EXPECT_EQ(field(1, 0, 17), padded("Cash", 17));
    // The second form offered the first one's texts; Enter kept them.
    EXPECT_EQ(field(1, 17, 25), padded("Lumo", 25));
    EXPECT_EQ(field(1, 102, 6), "123189");
    // Unlike the texts, the value is not carried over from the first item: it starts again at
    // zero.
    EXPECT_EQ(field(1, 108, 8), std::string(8, '\0'));
    EXPECT_EQ(field(1, 116, 74), padded("Coins in a jar", 74));
}

TEST_F(EndToEndTest, DroppedKeysNeverEndTheProgram) {
    PastTitle();
    // Keys the program drops, each read apart, then one it takes.
    tmux.Keys({"KP4"});
    tmux.Keys({"KP4"});
    // Raw escape sequences sent as typed bytes: the opening of a bracketed paste, then a key
    // report in the CSI u form. If either were split into single characters, its leading Escape
    // could act as a key.
    tmux.Type("\x1b[200~");
    tmux.Type("\x1b[57;5u");
    tmux.Keys({"Down"});
    // One Down from "Add" lands here, which shows that none of the earlier keys moved the
    // highlight.
    ASSERT_TRUE(tmux.WaitForHighlight("Quit program...")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Are you sure?")) << tmux.Screen();
    // Alt+y gives no character: it is no answer.
    tmux.Keys({"M-y"});
    // Keys typed while the screen cannot be seen are dropped too.
    tmux.Resize(80, 24);
    // 24 rows is one too few, so the notice covers the question. Waiting for it makes sure the
    // next "y" is typed while the question is hidden.
    ASSERT_TRUE(tmux.WaitFor("at least 80 columns by 25 rows")) << tmux.Screen();
    tmux.Keys({"y"});
    tmux.Resize(80, 25);
    // Had the hidden "y" been kept, it would have answered the question on its return and ended
    // the program.
    ASSERT_TRUE(tmux.WaitFor("Are you sure?")) << tmux.Screen();
    EXPECT_EQ(tmux.Screen().find("EXIT="), std::string::npos) << tmux.Screen();
    tmux.Keys({"y"});
    EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
}

TEST_F(EndToEndTest, TheKeypadTypesAndEnters) {
    PastTitle();
    tmux.Keys({"KPEnter"});
    ASSERT_TRUE(tmux.WaitFor("Highlight one of the")) << tmux.Screen();
    tmux.Keys({"KP2"});  // Down without NumLock
    ASSERT_TRUE(tmux.WaitForHighlight("Cash")) << tmux.Screen();
    tmux.Keys({"KPEnter"});
    // The rows of the five text fields, each left with the keypad's Enter and nothing typed.
    for (int row : {6, 8, 9, 11, 13}) {
        ASSERT_TRUE(tmux.WaitForCursor(row, 17)) << tmux.Screen();
        tmux.Keys({"KPEnter"});
    }
    // The value entry turns NumLock on: the keypad types digits.
    ASSERT_TRUE(tmux.WaitForCursor(15, 26)) << tmux.Screen();
    // With NumLock off these keys would be movements, as KP2 was in the picker. As digits they
    // make 1234, shown as 12.34 and stored as the same eight bytes as when typed on the main keys.
    tmux.Keys({"KP1", "KP2", "KP3", "KP4"});
    ASSERT_TRUE(tmux.WaitFor("12.34")) << tmux.Screen();
    tmux.Keys({"KPEnter"});
    ASSERT_TRUE(tmux.WaitForCursor(20, 4)) << tmux.Screen();
    tmux.Type("x");
    tmux.Keys({"KPEnter"});
    ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Screen();
    Quit();
    ASSERT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
    std::vector<unsigned char> bytes = ReadBytes(dir.Path() / "Trovian.Dat");
    ASSERT_EQ(bytes.size(), 190u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "Cash");
    EXPECT_EQ(std::string(bytes.begin() + 108, bytes.begin() + 116),
              std::string("\xae\x47\xe1\x7a\x14\xae\x28\x40", 8));  // 12.34
}

TEST(EndToEndLocaleTest, ALocaleWithoutUtf8StillShowsTheGlyphs) {
    TempDir dir;
    // LC_ALL overrides every other locale variable, so a UTF-8 setting inherited from the test's
    // surroundings cannot help the program. exec puts the program in the shell's place, under the
    // same process id.
    TmuxSession tmux(dir.Path(), Wrapper(dir.Path(), "LANG=C LC_ALL=C exec " + kProgram));
    ASSERT_TRUE(tmux.WaitFor("Title Page")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("╔═══════════════════╗"), std::string::npos) << tmux.Screen();
    tmux.Keys({"x"});
    ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Screen();
    // Matches the row with both its frame edges, so a glyph replaced or taking the wrong width
    // would show as well as a missing one.
    EXPECT_NE(tmux.Screen().find("║ Quit program...       ║"), std::string::npos) << tmux.Screen();
}

// The picker erases its frames by drawing them in black on black: they go
// from the glass in colour and with the terminal's own colours alike.
TEST(EndToEndColourTest, WhatIsDrawnBlackOnBlackIsGone) {
    // The space after NO_COLOR=1 keeps the assignment apart from the exec that follows it on the
    // shell line.
    for (const std::string colours : {"", "NO_COLOR=1 "}) {
        SCOPED_TRACE(colours);
        TempDir dir;
        TmuxSession tmux(dir.Path(), Wrapper(dir.Path(), colours + "exec " + kProgram));
        ASSERT_TRUE(tmux.WaitFor("Title Page")) << tmux.Screen();
        tmux.Keys({"x"});
        ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Screen();
        tmux.Keys({"Enter"});  // an empty inventory offers "Add item to inventory"
        ASSERT_TRUE(tmux.WaitFor("Highlight one of the")) << tmux.Screen();
        tmux.Keys({"Enter"});
        // The cursor in the form's first field means the picker has closed and its erasing is
        // done.
        ASSERT_TRUE(tmux.WaitForCursor(6, 17)) << tmux.Screen();
        std::istringstream screen(tmux.Screen());
        std::string line;
        // Rows count from 1, and rows 3 to 18 are searched, the area the picker covered; frames
        // outside it are left alone.
        for (int row = 1; std::getline(screen, line) && row <= 18; ++row) {
            if (row < 3) continue;
            // Frame glyphs take several bytes in UTF-8, so they are searched for as strings rather
            // than as single characters.
            for (std::string_view piece : {"╔", "╗", "╚", "╝", "═", "║", "Highlight", "ENTER"})
                EXPECT_EQ(line.find(piece), std::string::npos) << "row " << row << ": " << line;
        }
    }
}

TEST(EndToEndSignalTest, AStopInTheAddFormWritesNothing) {
    TempDir dir;
    // Written before the session starts, so the program finds the item at start-up.
    WriteBytes(dir.Path() / "Trovian.Dat", OneItem());
    TmuxSession tmux(dir.Path(), kProgram);
    ASSERT_TRUE(tmux.WaitFor("Title Page"));
    tmux.Keys({"x"});
    // With an item on file the menu opens on "See", so one Down is needed to reach "Add".
    ASSERT_TRUE(tmux.WaitForHighlight("See current inventory")) << tmux.Screen();
    tmux.Keys({"Down"});
    ASSERT_TRUE(tmux.WaitForHighlight("Add item to inventory")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Highlight one of the")) << tmux.Screen();
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitForCursor(6, 17)) << tmux.Screen();
    tmux.Type("Lumo");
    tmux.Keys({"Enter"});
    // The cursor on row 8 proves the brand was accepted: the signal arrives with an item half
    // entered.
    ASSERT_TRUE(tmux.WaitForCursor(8, 17)) << tmux.Screen();
    kill(tmux.ProgramPid(), SIGTERM);
    // 143 is 128 + 15, SIGTERM.
    ASSERT_TRUE(tmux.WaitFor("EXIT=143")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("TERMINAL-RESTORED"));
    EXPECT_EQ(ReadBytes(dir.Path() / "Trovian.Dat"), OneItem());
}

TEST(EndToEndSignalTest, TheTerminalGoingAwayEndsInOrder) {
    TempDir dir;
    WriteBytes(dir.Path() / "Trovian.Dat", OneItem());
    // The pane's shell goes with the pane; this one waits for the program
    // and writes down how it ended.
    std::string wrapper =
        Wrapper(dir.Path(), "trap : HUP\n" + kProgram + "\necho $? > exit-status");
    // The trap runs an empty command, so the shell outlives the hangup and can write the status. A
    // trapped signal, unlike an ignored one, is reset to its default in a child, so the program
    // still feels the hangup.
    TmuxSession tmux(dir.Path(), wrapper);
    ASSERT_TRUE(tmux.WaitFor("Title Page")) << tmux.Screen();
    tmux.Keys({"x"});
    ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Screen();
    // From here there is no screen to wait on; the outcome can be read from the status file alone.
    tmux.ClosePane();
    std::filesystem::path status = dir.Path() / "exit-status";
    std::string line;
    // Up to 500 looks 20 ms apart, ten seconds in all. A file that is missing or still empty
    // leaves line empty, and the loop looks again.
    for (int i = 0; i < 500 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream(status) >> line;
    }
    // 129 is 128 + 1, SIGHUP.
    EXPECT_EQ(line, "129");
    EXPECT_EQ(ReadBytes(dir.Path() / "Trovian.Dat"), OneItem());
}

TEST_F(EndToEndTest, SmallTerminalShowsANotice) {
    PastTitle();
    // Taken with its styles, because the highlight is a style: had the blind Down been obeyed, the
    // plain text could look the same while this comparison fails.
    std::string menu = tmux.StyledScreen();
    tmux.Resize(60, 20);
    ASSERT_TRUE(tmux.WaitFor("at least 80 columns by 25 rows")) << tmux.Screen();
    tmux.Keys({"Down"});  // typed blind: dropped
    tmux.Resize(80, 25);
    ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Screen();
    EXPECT_EQ(tmux.StyledScreen(), menu);
}

TEST(EndToEndSignalTest, StopSignalsLeaveInOrder) {
    for (auto [signal, status] :
         {std::pair{SIGTERM, "EXIT=143"}, {SIGHUP, "EXIT=129"}, {SIGINT, "EXIT=130"}}) {
        TempDir dir;
        TmuxSession tmux(dir.Path(), kProgram);
        ASSERT_TRUE(tmux.WaitFor("Title Page"));
        int pid = tmux.ProgramPid();
        // kill with 0 would signal the test's own process group, and with -1 every process it may
        // signal, so the id must be positive first.
        ASSERT_GT(pid, 0);
        kill(pid, signal);
        ASSERT_TRUE(tmux.WaitFor(status)) << tmux.Screen();
        EXPECT_TRUE(tmux.WaitFor("TERMINAL-RESTORED")) << status;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Trovian.Dat")) << status;
    }
}

TEST(EndToEndSignalTest, ASuspensionGivesTheTerminalBackForAWhile) {
    TempDir dir;
    // A shell with job control, as a user's: it gets the terminal while the
    // program is stopped, and brings the program back on Enter.
    TmuxSession tmux(dir.Path(), Wrapper(dir.Path(), "set -m\n" + kProgram +
                                                         "\necho STOPPED=$?\nread line\nfg\n"));
    ASSERT_TRUE(tmux.WaitFor("Title Page")) << tmux.Screen();
    tmux.Keys({"x"});
    ASSERT_TRUE(tmux.WaitForHighlight("Add item to inventory")) << tmux.Screen();
    // Without exec the session's process is the wrapper shell and the program is its child. Linux
    // lists a thread's children in this /proc file, and the first one is taken.
    std::ifstream children("/proc/" + std::to_string(tmux.ProgramPid()) + "/task/" +
                           std::to_string(tmux.ProgramPid()) + "/children");
    // Stays 0 if the list cannot be read or is empty, and the check below then stops the test
    // before any signal is sent.
    int program = 0;
    children >> program;
    ASSERT_GT(program, 0);
    kill(program, SIGTSTP);
    // 148 is 128 + 20, SIGTSTP on Linux: what the shell reports for a job that was stopped, not
    // ended.
    ASSERT_TRUE(tmux.WaitFor("STOPPED=148")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitForAlternateScreen(false)) << "the normal screen while stopped";
    // Ends the script's read, after which fg continues the program in the foreground.
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitForAlternateScreen(true));
    ASSERT_TRUE(tmux.WaitForHighlight("Add item to inventory")) << "shown again: " << tmux.Screen();
    tmux.Keys({"Down"});
    ASSERT_TRUE(tmux.WaitForHighlight("Quit program...")) << "keys read again";
    tmux.Keys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("Are you sure?")) << tmux.Screen();
    tmux.Keys({"y"});
    // fg is the script's last command and returns the program's own status, so the 0 here is the
    // program's.
    EXPECT_TRUE(tmux.WaitFor("EXIT=0")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("TERMINAL-RESTORED")) << tmux.Screen();
}

TEST(EndToEndCrashTest, ACrashGivesTheTerminalBack) {
    TempDir dir;
    TmuxSession tmux(dir.Path(), kProgram);
    ASSERT_TRUE(tmux.WaitFor("Title Page"));
    kill(tmux.ProgramPid(), SIGABRT);
    // 134 is 128 + 6, SIGABRT: giving the terminal back must not hide that the program was ended
    // by the signal.
    ASSERT_TRUE(tmux.WaitFor("EXIT=134")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("TERMINAL-RESTORED")) << tmux.Screen();
}

TEST(CommandLineTest, ArgumentsAndRefusals) {
    TempDir dir;
    CommandResult version = RunCommand({kProgram, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "Trovian 6.1\n");
    CommandResult help = RunCommand({kProgram, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: trovian"), std::string::npos);
    // An unknown option is answered with the usage text and status 2, apart from status 1, which
    // marks a start that was refused.
    CommandResult wrong = RunCommand({kProgram, "--colour"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.output.find("Usage: trovian"), std::string::npos);
    // Without arguments the program wants to run interactively, which it must refuse when it is
    // not on a terminal.
    CommandResult noTerminal = RunCommand({kProgram});
    EXPECT_EQ(noTerminal.status, 1);
    EXPECT_NE(noTerminal.output.find("terminal"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "nothing created";
}

TEST(CommandLineTest, UnusableDataFileEndsStartUp) {
    TempDir dir;
    // A folder by the data file's name cannot be opened for writing even by root, whereas a file
    // without permissions would not stop root.
    std::filesystem::create_directory(dir.Path() / "Trovian.Dat");
    TmuxSession tmux(dir.Path(), kProgram);
    ASSERT_TRUE(tmux.WaitFor("EXIT=1")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("cannot open Trovian.Dat: Is a directory"), std::string::npos)
        << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("TERMINAL-RESTORED"));
}

TEST(CommandLineTest, UnknownOrBlindTerminalTypeEndsStartUp) {
    // A type the system does not know, and one that cannot place the cursor.
    for (const std::string type : {"no-such-terminal", "dumb"}) {
        TempDir dir;
        // Set in the wrapper because tmux gives its panes a TERM of its own; the assignment on the
        // exec line replaces it for the program.
        TmuxSession tmux(dir.Path(), Wrapper(dir.Path(), "TERM=" + type + " exec " + kProgram));
        ASSERT_TRUE(tmux.WaitFor("EXIT=1")) << tmux.Screen();
        EXPECT_NE(tmux.Screen().find("cannot use this terminal (TERM=" + type + ")"),
                  std::string::npos)
            << tmux.Screen();
        EXPECT_TRUE(tmux.WaitFor("TERMINAL-RESTORED")) << type;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Trovian.Dat")) << "nothing left behind";
    }
}

TEST(CommandLineTest, OneProgramPerInventory) {
    TempDir dir;
    TmuxSession first(dir.Path(), kProgram);
    ASSERT_TRUE(first.WaitFor("Title Page"));
    // A socket name of its own keeps this session apart from the first, while both programs run in
    // the same folder and so want the same inventory.
    TmuxSession second(dir.Path(), kProgram, "second.sock");
    ASSERT_TRUE(second.WaitFor("EXIT=1")) << second.Screen();
    EXPECT_NE(second.Screen().find("in use"), std::string::npos) << second.Screen();
    // The refusal must not disturb the program that holds the inventory.
    EXPECT_TRUE(first.WaitFor("Title Page")) << "the first one goes on";
}

}  // namespace
}  // namespace trovian::testing
