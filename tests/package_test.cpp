// The man page, `make install` and the Debian package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "commands/tool_commands.h"
#include "data/exit_status.h"
#include "data/item_fields.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = TROVIAN_EXECUTABLE;
const fs::path kManPage = fs::path(TROVIAN_SOURCE_DIR) / "trovian.1";
const fs::path kManual = fs::path(TROVIAN_SOURCE_DIR) / "Trovian.Hlp";
const fs::path kReadme = fs::path(TROVIAN_SOURCE_DIR) / "README.md";

bool Installed(const std::string& program) {
    return RunCommand({"/bin/sh", "-c", "command -v \"$0\"", program}).status == 0;
}

// The page as man shows it, without the formatting.
std::string RenderedPage() {
    CommandResult page = RunCommand({"groff", "-man", "-Tascii", "-P-cbou", kManPage.string()});
    EXPECT_EQ(page.status, 0);
    return page.output;
}

// From a heading to the next line that starts in the first column.
std::string Section(const std::string& text, const std::string& heading) {
    std::size_t from = text.find("\n" + heading + "\n");
    if (from == std::string::npos) return "";
    from += heading.size() + 2;
    std::size_t to = from;
    while ((to = text.find('\n', to)) != std::string::npos && to + 1 < text.size() &&
           (text[to + 1] == ' ' || text[to + 1] == '\n'))
        ++to;
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Running text with the line breaks and hyphenations of the layout undone.
std::string Flowing(const std::string& text) {
    return std::regex_replace(std::regex_replace(text, std::regex("-\n *"), ""), std::regex("\\s+"),
                              " ");
}

// A program stripped of its symbols has no symbol table section.
bool IsStripped(const fs::path& program) {
    CommandResult sections = RunCommand({"readelf", "-S", "-W", program.string()});
    EXPECT_EQ(sections.status, 0) << sections.output;
    return sections.output.find(" .symtab ") == std::string::npos;
}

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
        // A line without the name goes on with the usage before it.
        const std::size_t name = line.find("trovian");
        std::istringstream in(name == std::string::npos ? line : line.substr(name + 7));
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
    // mandoc also reads the date of the title line.
    if (!Installed("mandoc")) GTEST_SKIP() << "mandoc is not installed";
    CommandResult lint = RunCommand({"mandoc", "-Tlint", "-Wall", kManPage.string()});
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.output, "");
}

TEST(ManPageTest, SynopsisHasEveryActionOfTheHelpText) {
    CommandResult help = RunCommand({kProgram, "--help"});
    ASSERT_EQ(help.status, 0);
    std::set<std::string> words = UsageWords(help.output);
    for (const char* action : {"list", "find", "show", "export", "import", "summary", "check",
                               "undo", "-C", "--help", "--version"})
        EXPECT_TRUE(words.contains(action)) << action << " in\n" << help.output;

    const std::string page = RenderedPage();
    const std::string synopsis = Section(page, "SYNOPSIS");
    ASSERT_NE(synopsis, "") << page;
    for (const std::string& word : words)
        EXPECT_NE(synopsis.find(word), std::string::npos) << word << " in" << synopsis;

    CommandResult version = RunCommand({kProgram, "--version"});
    EXPECT_NE(page.find(version.output.substr(0, version.output.size() - 1)), std::string::npos)
        << "the page names the version";

    // The help text ends with where the rest is written.
    std::size_t lastLine = help.output.rfind('\n', help.output.size() - 2);
    EXPECT_NE(help.output.find("man trovian", lastLine), std::string::npos) << help.output;
}

TEST(ManPageTest, NamesEveryCategoryAndExitStatus) {
    const std::string page = RenderedPage();
    const std::string categories = Flowing(Section(page, "ITEMS"));
    for (std::string_view category : CategoryList)
        EXPECT_NE(categories.find(category), std::string::npos) << category << " in" << categories;

    // The page and the README list the same statuses, the program's own.
    const std::string statuses = "\n" + Section(page, "EXIT STATUS");
    std::string readme = ReadText(kReadme);
    std::size_t table = readme.find("\n## Exit status\n");
    ASSERT_NE(table, std::string::npos) << "the README has a section on exit statuses";
    readme = readme.substr(table, readme.find("\n## ", table + 1) - table);
    for (std::string status : {std::to_string(kToolDone), std::to_string(kToolFailed),
                               std::to_string(kToolUsage), std::string("128+N")}) {
        EXPECT_NE(statuses.find("\n       " + status + " "), std::string::npos)
            << status << " in" << statuses;
        EXPECT_NE(readme.find("| " + status + " |"), std::string::npos)
            << status << " in" << readme;
    }
}

// What `make install` and `make uninstall` run, into a prefix of the test's.
TEST(InstallTest, InstallsStrippedAndUninstallsEverything) {
    TempDir dir;
    CommandResult install =
        RunCommand({CMAKE_COMMAND, "--install", TROVIAN_BINARY_DIR, "--prefix", "inst", "--strip"});
    ASSERT_EQ(install.status, 0) << install.output;
    const fs::path prefix = dir.Path() / "inst";
    const fs::path page = prefix / TROVIAN_MANDIR / "man1" / "trovian.1.gz";
    ASSERT_TRUE(fs::exists(page)) << install.output;
    CommandResult unzipped = RunCommand({"gzip", "-dc", page.string()});
    EXPECT_EQ(unzipped.status, 0);
    EXPECT_EQ(unzipped.output, ReadText(kManPage));
    EXPECT_EQ(ReadText(prefix / TROVIAN_DATADIR / "trovian" / "Trovian.Hlp"), ReadText(kManual));
    EXPECT_TRUE(IsStripped(prefix / TROVIAN_BINDIR / "trovian"));
    for (const char* name : {"trovian-report", "trovian-workbook"}) {
        const fs::path helper = prefix / TROVIAN_LIBEXEC_DIR / name;
        ASSERT_TRUE(fs::exists(helper)) << install.output;
        EXPECT_TRUE(IsStripped(helper)) << name;
    }
    // The installed program finds the report's program from where it is.
    WriteBytes(dir.Path() / "Trovian.Dat", std::vector<unsigned char>(190, 'x'));
    CommandResult report = RunCommand(
        {(prefix / TROVIAN_BINDIR / "trovian").string(), "report", "--paper", "a4", "out.pdf"});
    EXPECT_EQ(report.status, 0) << report.output;
    EXPECT_TRUE(ReadText(dir.Path() / "out.pdf").starts_with("%PDF-")) << report.output;
    CommandResult workbook =
        RunCommand({(prefix / TROVIAN_BINDIR / "trovian").string(), "export", "out.xlsx"});
    EXPECT_EQ(workbook.status, 0) << workbook.output;
    EXPECT_TRUE(ReadText(dir.Path() / "out.xlsx").starts_with("PK")) << workbook.output;

    // A file of someone else's beside ours stays, with its folder.
    fs::path other = prefix / TROVIAN_BINDIR / "other";
    std::ofstream(other) << "kept\n";
    CommandResult uninstall = RunCommand(
        {CMAKE_COMMAND, "-DMANIFEST=" + std::string(TROVIAN_BINARY_DIR) + "/install_manifest.txt",
         "-P", std::string(TROVIAN_SOURCE_DIR) + "/cmake/uninstall.cmake"});
    ASSERT_EQ(uninstall.status, 0) << uninstall.output;
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix))
        if (!entry.is_directory() || entry.path().filename() == "trovian")
            left.push_back(fs::relative(entry.path(), prefix).string());
    EXPECT_EQ(left, std::vector<std::string>{fs::relative(other, prefix).string()});
}

// A staged uninstall (DESTDIR, relative as `make uninstall DESTDIR=stage`
// gives it) touches only the stage: an install of the same prefix outside
// it, standing for the live one, stays whole. The manifest names the files
// as cmake --install writes it, without DESTDIR; one of its own here, as
// the other install test rewrites the build's meanwhile.
TEST(InstallTest, AStagedUninstallRemovesOnlyTheStage) {
    TempDir dir;
    const std::vector<std::string> installed = {"/opt/trovian-test/bin/trovian",
                                                "/opt/trovian-test/share/trovian/Trovian.Hlp",
                                                "/opt/trovian-test/share/man/man1/trovian.1.gz"};
    std::ofstream manifest("install_manifest.txt");
    for (const std::string& file : installed) {
        manifest << file << '\n';
        for (const char* place : {"live", "stage"}) {
            fs::create_directories(fs::path(place + file).parent_path());
            std::ofstream(place + file) << "installed\n";
        }
    }
    manifest.close();
    auto files = [](const std::string& destdir) {
        std::set<std::string> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(destdir))
            if (!entry.is_directory() || entry.path().filename() == "trovian")
                found.insert("/" + fs::relative(entry.path(), destdir).string());
        return found;
    };
    const std::set<std::string> live = files("live");
    ASSERT_EQ(live.size(), 4u);  // the files and the program's own folder
    for (const char* place : {"stage", "live"}) {
        CommandResult uninstall =
            RunCommand({"env", std::string("DESTDIR=") + place, CMAKE_COMMAND,
                        "-DMANIFEST=install_manifest.txt", "-P",
                        std::string(TROVIAN_SOURCE_DIR) + "/cmake/uninstall.cmake"});
        ASSERT_EQ(uninstall.status, 0) << uninstall.output;
        EXPECT_EQ(files(place), std::set<std::string>{}) << place << " emptied";
        if (std::string(place) == "stage") {
            EXPECT_EQ(files("live"), live) << "live untouched";
        }
    }
}

// `make package` into the folder that follows, without the package build's
// own test run: make test runs those suites itself.
const std::string kMakePackage =
    "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL DEB_BUILD_OPTIONS=nocheck make -C \"$0\" package "
    "PACKAGE_DIR=";

TEST(PackageTest, TheDebianPackageHoldsProgramManualAndManPage) {
    if (!Installed("dpkg-buildpackage") || !Installed("dh"))
        GTEST_SKIP() << "dpkg-dev or debhelper is not installed: no package can be built here";
    TempDir dir;
    // Two builds at once, in folders of different names: the same bytes.
    CommandResult builds = RunCommand({"/bin/sh", "-c",
                                       kMakePackage + "\"$1\" >first.log 2>&1 & " + kMakePackage +
                                           "\"$2\" >second.log 2>&1 && wait $! && echo built",
                                       TROVIAN_SOURCE_DIR, (dir.Path() / "first").string(),
                                       (dir.Path() / "second-build").string()});
    ASSERT_EQ(builds.output, "built\n")
        << ReadText(dir.Path() / "first.log") << ReadText(dir.Path() / "second.log");
    // "Trovian 6.1\n": the package's version is the program's.
    std::string number = RunCommand({kProgram, "--version"}).output;
    number = number.substr(number.find(' ') + 1);
    number.pop_back();
    const std::string arch = RunCommand({"dpkg", "--print-architecture"}).output;
    const std::string suffix = "_" + number + "_" + arch.substr(0, arch.size() - 1);
    const fs::path deb = dir.Path() / "first" / ("trovian" + suffix + ".deb");
    const fs::path dbgsym = dir.Path() / "first" / ("trovian-dbgsym" + suffix + ".deb");
    const fs::path reportDeb = dir.Path() / "first" / ("trovian-report" + suffix + ".deb");
    const fs::path reportDbgsym =
        dir.Path() / "first" / ("trovian-report-dbgsym" + suffix + ".deb");
    for (const fs::path& package : {deb, dbgsym, reportDeb, reportDbgsym}) {
        ASSERT_TRUE(fs::exists(package)) << package;
        EXPECT_TRUE(ReadText(package) == ReadText(dir.Path() / "second-build" / package.filename()))
            << package.filename() << " differs between two builds";
    }

    CommandResult info = RunCommand({"dpkg-deb", "-I", deb.string()});
    ASSERT_EQ(info.status, 0);
    EXPECT_NE(info.output.find("Version: " + number + "\n"), std::string::npos) << info.output;
    std::size_t depends = info.output.find("Depends:");
    ASSERT_NE(depends, std::string::npos) << info.output;
    // The libraries the program opens only when it needs them are no link
    // that dpkg-shlibdeps could see, so they are named by hand.
    const std::string dependsLine =
        info.output.substr(depends, info.output.find('\n', depends) - depends);
    for (const char* library : {"libncursesw", "libsqlite3-0", "libnettle8", "libmagic1"})
        EXPECT_NE(dependsLine.find(library), std::string::npos) << library << info.output;
    EXPECT_NE(info.output.find("Suggests: cups-client\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Recommends: trovian-report\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Description: personal inventory"), std::string::npos);
    // What the program does, the command-line actions included.
    for (const char* does : {"export CSV", "workbook", "import CSV", "check", "PDF report", "undo"})
        EXPECT_NE(Flowing(info.output).find(does), std::string::npos) << does;
    // A server install pulls no graphics or font library; the report's
    // package does, with the program it belongs to.
    for (const char* graphics : {"libcairo", "libpango", "libglib", "fonts-"})
        EXPECT_EQ(info.output.find(graphics), std::string::npos) << graphics << info.output;
    CommandResult reportInfo = RunCommand({"dpkg-deb", "-I", reportDeb.string()});
    ASSERT_EQ(reportInfo.status, 0);
    const std::vector<std::string> needs = {"libcairo2", "libpango", "fonts-dejavu-core",
                                            "trovian (= " + number + ")"};
    for (const std::string& needed : needs)
        EXPECT_NE(reportInfo.output.find(needed), std::string::npos) << needed << reportInfo.output;

    if (Installed("lintian")) {
        // Nothing to say, not even for information: what is kept is overridden.
        CommandResult lintian =
            RunCommand({"lintian", "--pedantic", "--fail-on", "error,warning,info,pedantic",
                        (dir.Path() / "first" / ("trovian" + suffix + ".changes")).string()});
        EXPECT_EQ(lintian.status, 0) << lintian.output;
        EXPECT_EQ(lintian.output.find(": "), std::string::npos) << lintian.output;
    }

    ASSERT_EQ(RunCommand({"dpkg-deb", "-x", deb.string(), "root"}).status, 0);
    const fs::path prefix = dir.Path() / "root/usr";
    const fs::path program = prefix / "bin/trovian";
    const fs::path manual = prefix / "share/trovian/Trovian.Hlp";
    EXPECT_TRUE(IsStripped(program));
    EXPECT_TRUE(IsStripped(prefix / "libexec/trovian/trovian-workbook"));
    // Without the report's package the program says which one to install;
    // with it unpacked beside, the report is made.
    fs::create_directory(dir.Path() / "reported");
    CommandResult missing = RunCommand({program.string(), "report", "out.pdf"}, "reported");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("install the trovian-report package"), std::string::npos)
        << missing.output;
    ASSERT_EQ(RunCommand({"dpkg-deb", "-x", reportDeb.string(), "root"}).status, 0);
    EXPECT_TRUE(IsStripped(prefix / "libexec/trovian/trovian-report"));
    CommandResult report =
        RunCommand({program.string(), "report", "--paper", "a4", "out.pdf"}, "reported");
    EXPECT_EQ(report.status, 0) << report.output;
    EXPECT_TRUE(ReadText(dir.Path() / "reported/out.pdf").starts_with("%PDF-")) << report.output;
    EXPECT_EQ(ReadText(manual), ReadText(kManual));
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1/trovian.1.gz"));
    for (const char* doc : {"README.md.gz", "copyright", "changelog.gz"})
        EXPECT_TRUE(fs::exists(prefix / "share/doc/trovian" / doc)) << doc;
    // The pictures the README shows lie where its links lead from it.
    const std::string readme = ReadText(kReadme);
    const std::regex picture(R"(!\[[^\]]*\]\(([^)]+)\))");
    int pictures = 0;
    for (std::sregex_iterator link(readme.begin(), readme.end(), picture), end; link != end;
         ++link, ++pictures)
        EXPECT_TRUE(fs::exists(prefix / "share/doc/trovian" / (*link)[1].str())) << (*link)[1];
    EXPECT_GT(pictures, 0);
    for (const fs::path& package : {dbgsym, reportDbgsym}) {
        CommandResult symbols = RunCommand({"dpkg-deb", "-c", package.string()});
        EXPECT_NE(symbols.output.find("./usr/lib/debug/.build-id/"), std::string::npos)
            << symbols.output;
    }
    EXPECT_TRUE(fs::exists(prefix / "share/doc/trovian-report/copyright"));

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
