// The real executable's arguments and start-up refusals.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace trovian::testing {
namespace {

// Runs the built program as a child process and judges it from outside, by exit status, printed
// text and the files it leaves behind. Most cases go through RunCommand, with a small shell
// command where a stream must be redirected or a limit set; the start-up case needs a terminal and
// so uses a tmux session. Tests that touch files work in their own TempDir, so the relative names
// the program uses resolve there.
const std::string kProgram = TROVIAN_EXECUTABLE;

TEST(ArgumentsTest, AFailedWriteToStandardOutputIsAnError) {
    for (std::string argument : {"--version", "--help"}) {
        // With sh -c, the first word after the script becomes $0 and the next $1, so the path and
        // argument need no quoting of their own. Each write to /dev/full fails with ENOSPC.
        CommandResult result =
            RunCommand({"/bin/sh", "-c", "exec \"$0\" \"$1\" >/dev/full", kProgram, argument});
        EXPECT_EQ(result.status, 1) << argument;
        EXPECT_EQ(result.output,
                  "trovian: cannot write to standard output: No space left on device\n")
            << argument;
    }
}

TEST(ArgumentsTest, AnUnknownArgumentIsNamedBeforeTheUsage) {
    const std::vector<std::vector<std::string>> cases = {{kProgram, "--colour"},
                                                         {kProgram, "--version", "extra"}};
    for (const std::vector<std::string>& arguments : cases) {
        CommandResult result = RunCommand(arguments);
        EXPECT_EQ(result.status, 2);
        // Position 0 means nothing is printed before the error. In the second case the name must
        // be "extra", not the valid --version ahead of it.
        EXPECT_EQ(result.output.find("trovian: unknown argument: " + arguments.back() +
                                     "\n\nUsage: trovian"),
                  0u)
            << result.output;
    }
}

TEST(ArgumentsTest, BadUsageIsReportedOnStandardErrorOnly) {
    TempDir dir;
    for (std::string arguments : {"--colour", "export a b", "import", "export --help"}) {
        // $1 is unquoted so that the shell splits it: "export a b" arrives as three arguments.
        CommandResult result = RunCommand(
            {"/bin/sh", "-c", "exec \"$0\" $1 2>/dev/null", kProgram, arguments}, dir.Path());
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_EQ(result.output, "") << arguments;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "an option is no file name";
}

TEST(StartUpTest, AFailedStartKeepsAShortDataFile) {
    TempDir dir;
    // Too short to count as an item, but bytes that someone may need.
    const std::vector<unsigned char> bytes(94, 'x');
    WriteBytes(dir.Path() / "Trovian.Dat", bytes);
    std::filesystem::path wrapper = dir.Path() / "unknown-terminal.sh";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is run.
    std::ofstream(wrapper) << "#!/bin/sh\nTERM=no-such-terminal exec " << kProgram << "\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    TmuxSession tmux(dir.Path(), wrapper.string());
    // Waiting for the exit ensures the data file is compared only after the program has finished.
    ASSERT_TRUE(tmux.WaitFor("EXIT=1")) << tmux.Screen();
    EXPECT_EQ(ReadBytes(dir.Path() / "Trovian.Dat"), bytes);
}

// The disk's file-size limit refuses the rebuilt file part way through: the
// import says so and leaves the inventory and the folder as they were.
TEST(ToolCommandTest, AnImportPastTheFileSizeLimitImportsNothing) {
    TempDir dir;
    const std::vector<unsigned char> bytes(190, 'x');
    WriteBytes(dir.Path() / "Trovian.Dat", bytes);
    std::ofstream csv(dir.Path() / "items.csv");
    csv << "Category,Brand Name,Model Number,Serial Number,Item Name,Purchase Date,Value,"
           "Description\r\n";
    for (int row = 0; row < 10; ++row)
        csv << "Cash,,,,,,1.00,\r\n";
    // Closing flushes the rows to disk before the import reads them.
    csv.close();
    // dash counts the limit in blocks of 512 bytes.
    CommandResult result = RunCommand(
        {"/bin/sh", "-c", "ulimit -f 1 && exec \"$0\" import items.csv", kProgram}, dir.Path());
    // Exceeding the limit raises SIGXFSZ, which kills a process by default, so status 1 also shows
    // that the program survived to report the error.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("File too large"), std::string::npos) << result.output;
    EXPECT_EQ(ReadBytes(dir.Path() / "Trovian.Dat"), bytes);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Temp.Dat"));
}

}  // namespace
}  // namespace trovian::testing
