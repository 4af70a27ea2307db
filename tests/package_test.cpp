// The man page, `make install` and the Debian package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = TROVIAN_EXECUTABLE;
const fs::path kManPage = fs::path(TROVIAN_SOURCE_DIR) / "trovian.1";
const fs::path kManual = fs::path(TROVIAN_SOURCE_DIR) / "Trovian.Hlp";

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The words after "trovian" on the usage lines of --help: actions,
// options and their arguments.
std::set<std::string> UsageWords(const std::string& help) {
    std::set<std::string> words;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::istringstream in(line.substr(line.find("trovian") + 7));
        for (std::string word; in >> word;) {
            if (word == "|") continue;
            if (word.front() == '[') word.erase(0, 1);
            if (word.back() == ']') word.pop_back();
            words.insert(word);
        }
    }
    return words;
}

TEST(ManPageTest, RendersWithoutWarnings) {
    CommandResult groff = RunCommand({"groff", "-man", "-ww", "-z", kManPage.string()});
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.output, "");
    CommandResult man =
        RunCommand({"/bin/sh", "-c", "man --warnings -l \"$0\" >/dev/null", kManPage.string()});
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.output, "");
}

TEST(ManPageTest, SynopsisHasEveryActionOfTheHelpText) {
    CommandResult help = RunCommand({kProgram, "--help"});
    ASSERT_EQ(help.status, 0);
    std::set<std::string> words = UsageWords(help.output);
    for (const char* action : {"export", "import", "summary", "check", "undo", "--help", "--version"})
        EXPECT_TRUE(words.contains(action)) << action << " in\n" << help.output;

    CommandResult page = RunCommand({"groff", "-man", "-Tascii", "-P-cbou", kManPage.string()});
    ASSERT_EQ(page.status, 0);
    std::size_t from = page.output.find("\nSYNOPSIS\n");
    std::size_t to = page.output.find("\nDESCRIPTION\n");
    ASSERT_LT(from, to) << page.output;
    const std::string synopsis = page.output.substr(from, to - from);
    for (const std::string& word : words)
        EXPECT_NE(synopsis.find(word), std::string::npos) << word << " in" << synopsis;

    CommandResult version = RunCommand({kProgram, "--version"});
    EXPECT_NE(page.output.find(version.output.substr(0, version.output.size() - 1)),
              std::string::npos)
        << "the page names the version";
}

TEST(InstallTest, TheManPageIsInstalledCompressed) {
    TempDir dir;
    CommandResult install =
        RunCommand({CMAKE_COMMAND, "--install", TROVIAN_BINARY_DIR, "--prefix", "inst"});
    ASSERT_EQ(install.status, 0) << install.output;
    const fs::path page = dir.Path() / "inst" / TROVIAN_MANDIR / "man1" / "trovian.1.gz";
    ASSERT_TRUE(fs::exists(page)) << install.output;
    CommandResult unzipped = RunCommand({"gzip", "-dc", page.string()});
    EXPECT_EQ(unzipped.status, 0);
    EXPECT_EQ(unzipped.output, ReadText(kManPage));
}

TEST(PackageTest, TheDebianPackageHoldsProgramManualAndManPage) {
    if (RunCommand({"/bin/sh", "-c", "command -v dpkg-deb"}).status != 0)
        GTEST_SKIP() << "dpkg-deb is not installed: the Debian package cannot be built here";
    TempDir dir;
    CommandResult cpack = RunCommand({CPACK_COMMAND, "-G", "DEB", "--config",
                                      std::string(TROVIAN_BINARY_DIR) + "/CPackConfig.cmake", "-B",
                                      (dir.Path() / "out").string()});
    ASSERT_EQ(cpack.status, 0) << cpack.output;
    fs::path deb;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path() / "out"))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << cpack.output;
    // "Trovian 6.1\n": the package's version is the program's.
    std::string number = RunCommand({kProgram, "--version"}).output;
    number = number.substr(number.find(' ') + 1);
    number.pop_back();

    CommandResult info = RunCommand({"dpkg-deb", "-I", deb.string()});
    ASSERT_EQ(info.status, 0);
    EXPECT_NE(info.output.find("Version: " + number + "\n"), std::string::npos) << info.output;
    std::size_t depends = info.output.find("Depends:");
    ASSERT_NE(depends, std::string::npos) << info.output;
    EXPECT_NE(
        info.output.substr(depends, info.output.find('\n', depends) - depends).find("libncursesw"),
        std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("Suggests: cups-client\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Description: personal inventory"), std::string::npos);

    ASSERT_EQ(RunCommand({"dpkg-deb", "-x", deb.string(), "root"}).status, 0);
    const fs::path prefix = dir.Path() / ("root" + std::string(TROVIAN_INSTALL_PREFIX));
    const fs::path program = prefix / TROVIAN_BINDIR / "trovian";
    const fs::path manual = prefix / TROVIAN_DATADIR / "trovian" / "Trovian.Hlp";
    EXPECT_TRUE(fs::exists(program));
    EXPECT_EQ(ReadText(manual), ReadText(kManual));
    EXPECT_TRUE(fs::exists(prefix / TROVIAN_MANDIR / "man1" / "trovian.1.gz"));

    // Mark the unpacked manual, so the help window shows which copy it read.
    std::string text = ReadText(manual);
    std::ofstream(manual, std::ios::binary) << "The unpacked manual\r\n"
                                            << text.substr(text.find('\n') + 1);
    fs::create_directory(dir.Path() / "empty");
    TmuxSession tmux(dir.Path() / "empty", program.string());
    ASSERT_TRUE(tmux.WaitFor("Title Page")) << tmux.Screen();
    tmux.Keys({"F1"});
    EXPECT_TRUE(tmux.WaitFor("The unpacked manual")) << tmux.Screen();
}

}  // namespace
}  // namespace trovian::testing
