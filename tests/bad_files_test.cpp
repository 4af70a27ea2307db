// Data files the program did not write: odd lengths, any byte in any field,
// and things that are not plain files at all. Each either works or ends
// start-up with a clear message; none crashes, hangs or loses a byte.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "data/data_file.h"
#include "e2e/pty_session.h"
#include "support/invariants.h"
#include "support/session.h"

namespace trovian::testing {
namespace {

using namespace keys;

const std::string kProgram = TROVIAN_EXECUTABLE;

// Every screen that shows the items: each sort, to the end and back, the
// printed listing of all of them, then the main menu again.
std::vector<Step> LookAtEverything() {
    std::vector<Step> keys = kPastTitle;
    for (int sort = 0; sort < 4; ++sort)
        // The sort menu keeps its choice: one Down is the next sort.
        Append(keys, Keys(Enter, Enter, Repeat(Down, sort == 0 ? 0 : 1), Enter, Down, Down, End, Up,
                          Home, Extended(kF2), Enter, Enter, Esc));
    return keys;
}

class BadDataTest : public SessionTest {
  protected:
    // Looks at every item, quits, and checks that the file kept its bytes.
    void LookAndQuit(const std::vector<unsigned char>& bytes) {
        WriteBytes(std::string(kDataFileName), bytes);
        ScreenBuffer menu;
        std::optional<int> status =
            Run(Keys(LookAtEverything(), SnapScreen(menu), Up, Enter, Char('y')));
        EXPECT_EQ(status, 0) << "the quit was reached";
        EXPECT_EQ(TextOf(menu, 1, 36, 9), "Main Menu");
        ASSERT_TRUE(DataFileExists()) << "the file is gone";
        EXPECT_TRUE(DataBytes() == bytes)
            << "bytes changed: " << DataBytes().size() << " now, " << bytes.size() << " before";
    }
};

// Lengths around a record and around the most items: whole records of
// items, then a part of one.
TEST_F(BadDataTest, OddLengths) {
    const std::vector<unsigned char> records = BytesOf(MakeInventory(1000));
    for (std::size_t length : {std::size_t{95}, std::size_t{189}, std::size_t{190 * 999},
                               std::size_t{190 * 999 + 1}, std::size_t{190 * 1000}}) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        LookAndQuit({records.begin(), records.begin() + static_cast<long>(length)});
    }
}

// Less than half a record counts as no item, yet its bytes are kept at the quit.
TEST_F(BadDataTest, AShortFileOutlivesTheQuit) {
    const std::vector<unsigned char> records = BytesOf(MakeInventory(1));
    for (std::size_t length : {std::size_t{1}, std::size_t{94}}) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        const std::vector<unsigned char> bytes(records.begin(),
                                               records.begin() + static_cast<long>(length));
        WriteBytes(std::string(kDataFileName), bytes);
        EXPECT_EQ(Run(Keys(kPastTitle, Down, Enter, Char('y'))), 0) << "Add, then Quit";
        ASSERT_TRUE(DataFileExists());
        EXPECT_TRUE(DataBytes() == bytes);
    }
}

TEST_F(BadDataTest, AHundredThousandRecords) {
    std::vector<unsigned char> bytes;
    const std::vector<unsigned char> some = BytesOf(MakeInventory(1000));
    for (int n = 0; n < 100; ++n)
        bytes.insert(bytes.end(), some.begin(), some.end());
    WriteBytes(std::string(kDataFileName), bytes);
    std::optional<int> status =
        Run(Keys(kPastTitle, Enter, Enter, Repeat(Down, 3), Enter, End, Esc, Up, Enter, Char('y')));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(DataBytes() == bytes);
}

// Any byte in any text field, and values the money entry can never give.
TEST_F(BadDataTest, AnyByteInAnyField) {
    std::mt19937 rng(190);
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             -5.25,
                             1e300,
                             -1e300,
                             std::numeric_limits<double>::denorm_min(),
                             999999.995,
                             1e6,
                             -0.0,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest()};
    std::vector<InventoryRecord> items;
    for (double value : values) {
        InventoryRecord::Bytes bytes;
        for (std::uint8_t& byte : bytes)
            byte = static_cast<std::uint8_t>(std::uniform_int_distribution(0, 255)(rng));
        InventoryRecord item(bytes);
        item.SetValue(value);
        items.push_back(item);
    }
    // A category of NULs, one of control codes, one of bytes above 127.
    auto fill = [](InventoryRecord& item, std::uint8_t byte) {
        InventoryRecord::Bytes bytes = item.AllBytes();
        std::memset(bytes.data(), byte, 17);
        item = InventoryRecord(bytes);
    };
    fill(items[0], 0);
    fill(items[1], 7);
    fill(items[2], 255);
    LookAndQuit(BytesOf(items));
}

// Things by the data file's name that are not plain files, run by the real
// program: it starts on them or ends start-up with a message naming the
// file, and never hangs.
class OddDataFileTest : public ::testing::Test {
  protected:
    // Runs the program; true when it came to the title page.
    bool Starts() {
        PtySession pty(dir.Path(), kProgram);
        bool started = false;
        for (int tries = 0; tries < 500 && !started && pty.Running(); ++tries) {
            started = pty.Output().find("Title Page") != std::string::npos;
            if (!started) pty.WaitIdle(20);
        }
        if (started) {
            pty.Send("x");
            EXPECT_TRUE(pty.WaitFor("Main Menu"));
            kill(pty.Pid(), SIGTERM);
        }
        std::optional<int> status = pty.WaitExit();
        EXPECT_TRUE(status) << "it hung";
        if (!started) {
            EXPECT_EQ(status, 1);
            output = pty.Output();
            EXPECT_NE(output.find("trovian: "), std::string::npos) << output;
            EXPECT_NE(output.find("Trovian.Dat"), std::string::npos) << output;
        } else {
            EXPECT_EQ(status, 128 + SIGTERM);
        }
        return started;
    }
    std::filesystem::path Data() const { return dir.Path() / "Trovian.Dat"; }

    TempDir dir;
    std::string output;
};

TEST_F(OddDataFileTest, NotAPlainFile) {
    std::filesystem::create_directory(Data());
    EXPECT_FALSE(Starts()) << "a directory";
    EXPECT_NE(output.find("directory"), std::string::npos) << output;
    std::filesystem::remove(Data());

    ASSERT_EQ(mkfifo(Data().c_str(), 0600), 0);
    EXPECT_FALSE(Starts()) << "a FIFO";
    EXPECT_TRUE(std::filesystem::is_fifo(Data()));
    std::filesystem::remove(Data());
}

TEST_F(OddDataFileTest, LinksAndPermissions) {
    const std::vector<unsigned char> bytes = BytesOf(MakeInventory(3));
    WriteBytes(dir.Path() / "elsewhere.dat", bytes);
    std::filesystem::create_symlink("elsewhere.dat", Data());
    Starts();
    EXPECT_TRUE(ReadBytes(dir.Path() / "elsewhere.dat") == bytes) << "through a link";
    std::filesystem::remove(Data());

    std::filesystem::create_symlink("nowhere.dat", Data());
    Starts();
    std::filesystem::remove(Data());

    // Without read or write permission (the superuser has them anyway).
    for (auto perms : {std::filesystem::perms::owner_write, std::filesystem::perms::owner_read,
                       std::filesystem::perms::none}) {
        WriteBytes(Data(), bytes);
        std::filesystem::permissions(Data(), perms);
        Starts();
        std::filesystem::permissions(Data(), std::filesystem::perms::owner_all);
        EXPECT_TRUE(ReadBytes(Data()) == bytes);
    }
}

TEST_F(OddDataFileTest, ReadOnlyDirectory) {
    const std::vector<unsigned char> bytes = BytesOf(MakeInventory(3));
    WriteBytes(Data(), bytes);
    std::filesystem::permissions(
        dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Starts();
    EXPECT_TRUE(ReadBytes(Data()) == bytes);
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    std::filesystem::remove(Data());
    std::filesystem::permissions(
        dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Starts();  // no file to open and none can be made
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace trovian::testing
