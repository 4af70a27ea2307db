// The same screens, cell for cell in text and colours, in every terminal
// type: the real program drawn through tmux itself, through GNU screen, and
// through the xterm and Linux console descriptions (rendered by tmux), each
// compared with what the program drew on the headless machine. The keys are
// the terminal type's own sequences; each screen also survives a terminal
// made too small and large again, with nothing typed lost or invented. For
// xterm and xterm-256color the same walk runs again in a real xterm under a
// virtual X server: the keys pressed on its keyboard, the cells read back
// from xterm's own screen through its printer.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "e2e/pty_session.h"
#include "e2e/tmux_session.h"
#include "e2e/xterm_session.h"
#include "platform/cp437.h"
#include "support/invariants.h"
#include "support/session.h"

namespace trovian::testing {
namespace {

using namespace keys;

const std::string kProgram = TROVIAN_EXECUTABLE;

// A cell as a terminal shows it: the glyph, ANSI colour numbers (bright
// foregrounds 8 to 15; -1 the default) and the attributes.
struct Shown {
    std::string glyph = " ";
    int fg = -1;
    int bg = -1;
    bool bold = false;
    bool blink = false;
};
using Grid = std::vector<std::vector<Shown>>;

constexpr int kAnsiColour[] = {0, 4, 2, 6, 1, 5, 3, 7};  // of each PC colour

// What the headless screen should look like: bright colours as themselves
// where the terminal has 16 or more, else as bold; black on black blank.
Grid Expected(const ScreenBuffer& screen, bool brightColours) {
    Grid grid(kScreenRows, std::vector<Shown>(kScreenColumns));
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int col = 1; col <= kScreenColumns; ++col) {
            const Cell& cell = screen.At(row, col);
            Shown& shown = grid[row - 1][col - 1];
            int fg = cell.Foreground();
            // Black on black shows as a blank.
            shown.glyph.clear();
            if (fg == 0 && cell.Background() == 0)
                shown.glyph = " ";
            else
                AppendUtf8(Cp437ToUnicode(cell.ch), shown.glyph);
            shown.fg = kAnsiColour[fg & 7] + (brightColours && fg >= 8 ? 8 : 0);
            shown.bold = !brightColours && fg >= 8;
            shown.bg = kAnsiColour[cell.Background()];
            shown.blink = cell.Blinking();
        }
    }
    return grid;
}

// The cells of tmux's capture with its colours (capture-pane -e).
Grid Parse(const std::string& captured) {
    Grid grid;
    Shown pen;
    std::vector<Shown> row;
    for (std::size_t at = 0; at < captured.size();) {
        unsigned char ch = static_cast<unsigned char>(captured[at]);
        if (ch == '\n') {
            grid.push_back(row);
            row.clear();
            ++at;
        } else if (ch == 0x1b && at + 1 < captured.size() && captured[at + 1] == '[') {
            std::size_t end = captured.find('m', at);
            std::vector<int> codes;
            std::string params = captured.substr(at + 2, end - at - 2);
            for (std::size_t p = 0; p <= params.size();) {
                std::size_t semi = params.find(';', p);
                if (semi == std::string::npos) semi = params.size();
                codes.push_back(semi > p ? std::stoi(params.substr(p, semi - p)) : 0);
                p = semi + 1;
            }
            for (std::size_t i = 0; i < codes.size(); ++i) {
                int code = codes[i];
                if (code == 0)
                    pen = Shown{};
                else if (code == 1)
                    pen.bold = true;
                else if (code == 22)
                    pen.bold = false;
                else if (code == 5)
                    pen.blink = true;
                else if (code == 25)
                    pen.blink = false;
                else if (code >= 30 && code <= 37)
                    pen.fg = code - 30;
                else if (code == 39)
                    pen.fg = -1;
                else if (code >= 40 && code <= 47)
                    pen.bg = code - 40;
                else if (code == 49)
                    pen.bg = -1;
                else if (code >= 90 && code <= 97)
                    pen.fg = code - 90 + 8;
                else if ((code == 38 || code == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
                    (code == 38 ? pen.fg : pen.bg) = codes[i + 2];
                    i += 2;
                }
            }
            at = end + 1;
        } else {
            std::size_t length = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
            Shown cell = pen;
            cell.glyph = captured.substr(at, length);
            row.push_back(cell);
            at += length;
        }
    }
    if (!row.empty()) grid.push_back(row);
    return grid;
}

// The first difference, or nothing. The date on row 1 is today's, not the
// headless machine's. Blanks a terminal leaves out (tmux those at the end
// of a row, xterm those only cleared) are taken as black: the program
// writes every cell of another colour.
std::string Difference(const Grid& shown, const Grid& expected, bool colours) {
    for (int row = 0; row < kScreenRows; ++row) {
        for (int col = 0; col < kScreenColumns; ++col) {
            if (row == 0 && col >= 71) continue;
            const Shown& want = expected[row][col];
            bool present =
                row < static_cast<int>(shown.size()) && col < static_cast<int>(shown[row].size());
            Shown got = present ? shown[row][col] : Shown{};
            std::string where =
                " at row " + std::to_string(row + 1) + ", column " + std::to_string(col + 1);
            if (got.glyph != want.glyph)
                return "\"" + got.glyph + "\" for \"" + want.glyph + "\"" + where;
            if (!colours) continue;
            auto same = [](int a, int b) { return a == b || (a == -1 && b == 0); };
            if (!same(got.bg, want.bg))
                return "background " + std::to_string(got.bg) + " for " + std::to_string(want.bg) +
                       where;
            if (!present || want.glyph == " ") continue;  // a blank shows no foreground
            if (!same(got.fg, want.fg) || got.bold != want.bold || got.blink != want.blink)
                return "colour " + std::to_string(got.fg) + (got.bold ? " bold" : "") +
                       (got.blink ? " blink" : "") + " for " + std::to_string(want.fg) +
                       (want.bold ? " bold" : "") + (want.blink ? " blink" : "") + where;
        }
    }
    return {};
}

// One step of the walk: a key as the headless machine gets it and as the
// terminal sends it (a terminfo key name, or the bytes themselves).
struct WalkStep {
    KeyEvent key;
    std::string sent;
    bool check = false;  // shrink and grow the terminal here
};

std::vector<WalkStep> Walk(bool hasShiftF1) {
    WalkStep shiftF1 =
        hasShiftF1 ? WalkStep{WithShift(F1), "kf13", true} : WalkStep{F1, "kf1", true};
    return {
        {Char('x'), "x", true},  // the main menu
        {Enter, "\r"},
        {Enter, "\r"},
        {Enter, "\r", true},  // the item display
        {F2, "kf2", true},    // the print prompt
        {Esc, "\x1b"},
        {Extended(kF8), "kf8", true},  // the question before deleting, blinking
        {Char('n'), "n"},
        {Esc, "\x1b"},  // the main menu again
        {Down, "kcud1"},
        {Enter, "\r"},
        {Enter, "\r"},  // the add form
        {Char('L'), "L"},
        {Char('a'), "a"},
        {Char('m'), "m"},
        {Char('p'), "p", true},
        {Home, "khome"},
        {Del, "kdch1"},
        {End, "kend"},
        {Right, "kcuf1"},
        {Char('s'), "s", true},
        shiftF1,  // the help window
        {PgDn, "knp"},
        {Up, "kcuu1", true},
        {Esc, "\x1b", true},  // the form again
    };
}

// Waits until a terminal's styled screen shows the expected one, colours
// and all: "" then, else, after a deadline generous for a loaded machine,
// the last difference and the screen's text. Colours count at every step:
// a key that only moves a highlight changes nothing else, and a screen
// taken for the next one before the key was served would have the next
// key typed ahead, where a menu drops it.
std::string WaitForScreen(const std::function<std::string()>& styledScreen, const Grid& expected,
                          bool colours = true) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        Grid shown = Parse(styledScreen());
        std::string difference = Difference(shown, expected, colours);
        if (difference.empty()) return difference;
        if (std::chrono::steady_clock::now() > deadline) {
            for (const std::vector<Shown>& row : shown) {
                difference += "\n";
                for (const Shown& cell : row)
                    difference += cell.glyph;
            }
            return difference;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool BrightColours(const std::string& term) {
    std::string colours = Capability(term, "colors");
    return std::stoi(colours.empty() ? "8" : colours) >= 16;
}

class ScreensTest : public SessionTest {
  protected:
    struct Plan {
        std::vector<WalkStep> walk;
        std::vector<ScreenBuffer> screens;  // before the walk and after each step
        std::vector<CursorState> cursors;   // the same
        bool bright;
    };
    // The walk for this terminal type with the headless machine's screens,
    // and the same inventory in place for the real program.
    Plan PlanWalk(const std::string& term, const std::filesystem::path& place) {
        const std::vector<InventoryRecord> items = MakeInventory(12);
        Plan plan{Walk(!Capability(term, "kf13").empty()), {}, {}, BrightColours(term)};
        WriteItems(items);
        plan.screens.resize(plan.walk.size() + 1);
        plan.cursors.resize(plan.walk.size() + 1);
        auto snap = [&](std::size_t n) {
            return Keys(SnapScreen(plan.screens[n]),
                        [&plan, n](HeadlessMachine& m) { plan.cursors[n] = m.Cursor(); });
        };
        std::vector<Step> script = snap(0);
        for (std::size_t n = 0; n < plan.walk.size(); ++n)
            script = Keys(script, plan.walk[n].key, snap(n + 1));
        Run(script);
        WriteBytes(place / "Trovian.Dat", BytesOf(items));
        return plan;
    }
};

struct Terminal {
    const char* term;    // what the program runs with
    bool throughScreen;  // inside GNU screen, itself inside tmux
};

// Failure messages and test logs name the terminal, not its bytes.
void PrintTo(const Terminal& terminal, std::ostream* out) {
    *out << terminal.term << (terminal.throughScreen ? " in GNU screen" : "");
}

class FidelityTest : public ScreensTest, public ::testing::WithParamInterface<Terminal> {
  protected:
    // The bytes a step sends on this terminal: GNU screen reads tmux's keys
    // and turns them into its own.
    std::string Bytes(const std::string& sent) const {
        if (sent.size() < 2 || sent[0] != 'k') return sent;
        return Capability(GetParam().throughScreen ? "tmux-256color" : GetParam().term, sent);
    }
    // The program for the tmux pane: a script that sets the terminal type.
    std::string Launcher(const std::filesystem::path& where) const {
        std::filesystem::path script = where / "launch.sh";
        std::ofstream out(script);
        if (GetParam().throughScreen) {
            // Without autodetach off, screen and the program would live on
            // detached after tmux hangs up.
            std::ofstream(where / "screenrc")
                << "startup_message off\nhardstatus off\nautodetach off\n";
            out << "#!/bin/sh\nexec screen -c " << (where / "screenrc") << " -T " << GetParam().term
                << " " << kProgram << "\n";
        } else {
            out << "#!/bin/sh\nTERM=" << GetParam().term << " exec " << kProgram << "\n";
        }
        out.close();
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return script.string();
    }
};

TEST_P(FidelityTest, SameScreensInEveryTerminal) {
    const Terminal& terminal = GetParam();
    if (terminal.throughScreen && RunCommand({"sh", "-c", "command -v screen"}).status != 0)
        GTEST_SKIP() << "GNU screen is not installed";
    TempDir place;
    const Plan plan = PlanWalk(terminal.term, place.Path());
    const std::vector<WalkStep>& walk = plan.walk;
    TmuxSession tmux(place.Path(), Launcher(place.Path()));
    // The screen, then the cursor where the field editor shows it: a key
    // that only moves the cursor is served only when it has moved.
    auto matches = [&](std::size_t n) {
        std::string difference = WaitForScreen([&] { return tmux.StyledScreen(); },
                                               Expected(plan.screens[n], plan.bright));
        const CursorState& cursor = plan.cursors[n];
        if (difference.empty() && cursor.visible && !tmux.WaitForCursor(cursor.row, cursor.col))
            difference = "the cursor not at row " + std::to_string(cursor.row) + ", column " +
                         std::to_string(cursor.col);
        return difference;
    };
    ASSERT_EQ(matches(0), "") << "the title page";
    for (std::size_t n = 0; n < walk.size(); ++n) {
        SCOPED_TRACE("after step " + std::to_string(n + 1) + " (" + walk[n].sent + ")");
        tmux.Type(Bytes(walk[n].sent));
        ASSERT_EQ(matches(n + 1), "");
        if (!walk[n].check) continue;
        tmux.Resize(60, 20);
        ASSERT_TRUE(tmux.WaitFor("80 columns by 25 rows")) << tmux.Screen();
        tmux.Resize(80, 25);
        ASSERT_EQ(matches(n + 1), "") << "after the terminal grew again";
    }
}

// F1 with or without Shift, Ctrl or Alt opens the help window, as each
// terminal type sends it; Esc closes it again.
TEST_P(FidelityTest, EveryFirstFunctionKeyOpensHelp) {
    const Terminal& terminal = GetParam();
    if (terminal.throughScreen) GTEST_SKIP() << "GNU screen sends its own F1 only";
    TempDir place;
    TmuxSession tmux(place.Path(), Launcher(place.Path()));
    ASSERT_TRUE(tmux.WaitFor("Title Page")) << tmux.Screen();
    tmux.Type("x");
    ASSERT_TRUE(tmux.WaitFor("Main Menu")) << tmux.Screen();
    int variants = 0;
    for (const char* name : {"kf1", "kf13", "kf25", "kf37", "kf49"}) {
        std::string sequence = Capability(terminal.term, name);
        if (sequence.empty()) continue;
        ++variants;
        tmux.Type(sequence);
        ASSERT_TRUE(tmux.WaitFor("Help Screen")) << name << "\n" << tmux.Screen();
        tmux.Type("\x1b");
        ASSERT_TRUE(tmux.WaitFor(" F1  Help")) << name << "\n" << tmux.Screen();
        ASSERT_EQ(tmux.Screen().find("Help Screen"), std::string::npos) << name;
    }
    EXPECT_GE(variants, 2);
}

INSTANTIATE_TEST_SUITE_P(Terminals, FidelityTest,
                         ::testing::Values(Terminal{"tmux-256color", false},
                                           Terminal{"xterm-256color", false},
                                           Terminal{"xterm", false}, Terminal{"linux", false},
                                           Terminal{"screen.xterm-256color", true},
                                           Terminal{"screen", true}),
                         [](const auto& info) { return TestNameOf(info.param.term); });

// The key a step presses on an X keyboard; xterm makes its own bytes of it.
std::string XKey(const std::string& sent) {
    static const std::map<std::string, std::string> names = {
        {"\r", "Return"},   {"\x1b", "Escape"},   {"kf1", "F1"},     {"kf2", "F2"},
        {"kf8", "F8"},      {"kf13", "shift+F1"}, {"kcud1", "Down"}, {"kcuu1", "Up"},
        {"kcuf1", "Right"}, {"khome", "Home"},    {"kend", "End"},   {"kdch1", "Delete"},
        {"knp", "Next"}};
    if (sent.size() == 1 && std::isalnum(static_cast<unsigned char>(sent[0]))) return sent;
    auto name = names.find(sent);
    if (name != names.end()) return name->second;
    ADD_FAILURE() << "no X key for " << sent;
    return "";
}

class XtermFidelityTest : public ScreensTest, public ::testing::WithParamInterface<const char*> {};

// The same walk in a real xterm: the keys come from its keyboard handling
// and the cells, colours and attributes from its own screen.
TEST_P(XtermFidelityTest, SameScreensInXterm) {
    if (std::string missing = XtermSession::Missing(); !missing.empty())
        GTEST_SKIP() << missing << " is not installed";
    const std::string term = GetParam();
    TempDir place;
    const Plan plan = PlanWalk(term, place.Path());
    const std::vector<WalkStep>& walk = plan.walk;
    XtermSession xterm(place.Path(), kProgram, term);
    ASSERT_TRUE(xterm.Started()) << xterm.Log();
    auto matches = [&](std::size_t n) {
        return WaitForScreen([&] { return xterm.StyledScreen(); },
                             Expected(plan.screens[n], plan.bright));
    };
    ASSERT_EQ(matches(0), "") << "the title page";
    for (std::size_t n = 0; n < walk.size(); ++n) {
        const std::string key = XKey(walk[n].sent);
        SCOPED_TRACE("after step " + std::to_string(n + 1) + " (" + key + ")");
        xterm.Keys({key});
        ASSERT_EQ(matches(n + 1), "");
    }
}

// F1 with or without Shift, Ctrl, Ctrl and Shift, or Alt, as xterm sends
// it, opens the help window; Esc closes it again.
TEST_P(XtermFidelityTest, EveryFirstFunctionKeyOpensHelp) {
    if (std::string missing = XtermSession::Missing(); !missing.empty())
        GTEST_SKIP() << missing << " is not installed";
    TempDir place;
    XtermSession xterm(place.Path(), kProgram, GetParam());
    ASSERT_TRUE(xterm.Started()) << xterm.Log();
    ASSERT_TRUE(xterm.WaitFor("Title Page")) << xterm.Screen();
    xterm.Keys({"x"});
    ASSERT_TRUE(xterm.WaitFor("Main Menu")) << xterm.Screen();
    for (const char* key : {"F1", "shift+F1", "ctrl+F1", "ctrl+shift+F1", "alt+F1"}) {
        xterm.Keys({key});
        ASSERT_TRUE(xterm.WaitFor("Help Screen")) << key << "\n" << xterm.Screen();
        xterm.Keys({"Escape"});
        ASSERT_TRUE(xterm.WaitFor(" F1  Help")) << key << "\n" << xterm.Screen();
        ASSERT_EQ(xterm.Screen().find("Help Screen"), std::string::npos) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Xterm, XtermFidelityTest, ::testing::Values("xterm-256color", "xterm"),
                         [](const auto& info) { return TestNameOf(info.param); });

}  // namespace
}  // namespace trovian::testing
