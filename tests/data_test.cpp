// The record and its encoding, the data and scratch files, the category
// picker and the value entry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "data/compact_data_file.h"
#include "data/data_file.h"
#include "data/data_file_replacement.h"
#include "data/file_system.h"
#include "data/inventory_backup.h"
#include "data/inventory_record.h"
#include "data/output_file.h"
#include "data/stop_cleanup.h"
#include "entry/category_picker.h"
#include "entry/entry_state.h"
#include "entry/value_entry.h"
#include "file_messages/file_failure.h"
#include "support/faulty_file_system.h"
#include "support/session.h"
#include "ui/screen.h"
#include "ui/ui_state.h"

namespace trovian::testing {
namespace {

using namespace keys;

std::vector<unsigned char> FieldBytes(const InventoryRecord& record, ItemField field) {
    const ItemFieldInfo& info = FieldInfo(field);
    return {record.AllBytes().begin() + info.Offset,
            record.AllBytes().begin() + info.Offset + info.Width};
}

std::vector<unsigned char> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(InventoryRecordTest, FieldsSitAtTheirOffsets) {
    InventoryRecord record;
    record.SetText(ItemField::Category, "Computer Hardware");
    record.SetText(ItemField::BrandName, "Lumo Lights and Lamps Inc.");  // 26: cut at 25
    record.SetText(ItemField::Description, "Desk lamp");
    EXPECT_EQ(FieldBytes(record, ItemField::Category), Bytes("Computer Hardware"));
    EXPECT_EQ(FieldBytes(record, ItemField::BrandName), Bytes("Lumo Lights and Lamps Inc"));
    EXPECT_EQ(record.AllBytes()[116], 'D');
    EXPECT_EQ(record.AllBytes()[189], ' ');
    record.SetText(ItemField::Category, "Cash");
    EXPECT_EQ(FieldBytes(record, ItemField::Category), Bytes("Cash             "));
    EXPECT_EQ(record.Text(ItemField::Category), "Cash             ");
}

TEST(InventoryRecordTest, ValueIsLittleEndianDouble) {
    InventoryRecord record;
    record.SetValue(0);
    EXPECT_EQ(FieldBytes(record, ItemField::Value), std::vector<unsigned char>(8, 0));
    record.SetValue(999999.99);
    // 999999.99 is 0x412E847FFAE147AE as a double.
    EXPECT_EQ(FieldBytes(record, ItemField::Value),
              (std::vector<unsigned char>{0xAE, 0x47, 0xE1, 0xFA, 0x7F, 0x84, 0x2E, 0x41}));
    EXPECT_EQ(record.Value(), 999999.99);
    record.SetValue(12.34);
    EXPECT_EQ(InventoryRecord(record.AllBytes()).Value(), 12.34);
}

TEST(InventoryRecordTest, NotApplicableRule) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "n/a   "},  {" ", "n/a   "},      {"  ", "n/a   "},     {"   ", "      "},
        {"a", "a     "}, {"123189", "123189"}, {"n/a   ", "n/a   "},
    };
    for (const auto& [entry, stored] : cases)
        EXPECT_EQ(StoredEntry(entry, 6), stored);
    EXPECT_EQ(StoredEntry("", 25), "n/a" + std::string(22, ' '));
}

class DataFileTest : public ::testing::Test {
  protected:
    DataFileTest() { ResetInventoryState(); }
    ~DataFileTest() override { ResetInventoryState(); }
    TempDir dir;
};

TEST_F(DataFileTest, RecordsByNumber) {
    ASSERT_FALSE(OpenDataFile());
    InventoryRecord first = MakeItem("Tools", "Acme", 5);
    InventoryRecord second = MakeItem("Cash", "Bank", 7.5);
    ASSERT_FALSE(AppendRecord(first));
    ASSERT_FALSE(AppendRecord(second));
    EXPECT_EQ(Inventory.ItemCount, 2);
    InventoryRecord changed = MakeItem("Jewelry", "Ring", 100);
    ASSERT_FALSE(WriteRecord(RecordFile::Data, 1, changed));
    InventoryRecord read;
    ASSERT_FALSE(ReadRecord(RecordFile::Data, 1, read));
    EXPECT_EQ(read, changed);
    ASSERT_FALSE(ReadRecord(RecordFile::Data, 2, read));
    EXPECT_EQ(read, second);
    std::vector<unsigned char> bytes = ReadBytes("Trovian.Dat");
    ASSERT_EQ(bytes.size(), 380u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 190, bytes.end()),
              std::vector<unsigned char>(second.AllBytes().begin(), second.AllBytes().end()));
}

TEST_F(DataFileTest, APartialRecordReadsWithZeros) {
    WriteBytes("Trovian.Dat", std::vector<unsigned char>(200, 'x'));
    ASSERT_FALSE(OpenDataFile());
    InventoryRecord read;
    ASSERT_FALSE(ReadRecord(RecordFile::Data, 2, read));
    EXPECT_EQ(read.AllBytes()[9], 'x');
    EXPECT_EQ(read.AllBytes()[10], 0);
    EXPECT_EQ(read.AllBytes()[189], 0);

    // Several at once read the same, in order.
    std::vector<InventoryRecord> block(2);
    ASSERT_FALSE(ReadRecords(RecordFile::Data, 1, block));
    InventoryRecord::Bytes full;
    full.fill('x');
    EXPECT_EQ(block[0], InventoryRecord(full));
    EXPECT_EQ(block[1], read);
}

TEST_F(DataFileTest, AFileThatCannotBeOpenedIsReported) {
    std::filesystem::create_directory("Trovian.Dat");
    EXPECT_EQ(OpenDataFile(), std::errc::is_a_directory);
    EXPECT_FALSE(Inventory.dataFd);
}

TEST_F(DataFileTest, TempFileStartsEmptyAndFollowsNoLink) {
    // A stopped rebuild's leftover, told by its mode.
    WriteBytes("Temp.Dat", std::vector<unsigned char>(380, 'x'));
    std::filesystem::permissions("Temp.Dat", std::filesystem::perms::owner_write);
    WriteBytes("target", {'k'});
    UniqueFd temp;
    InventoryLock lock;
    struct stat made {};
    ASSERT_FALSE(OpenTempFile("Temp.Dat", temp, lock, made));
    EXPECT_EQ(std::filesystem::file_size("Temp.Dat"), 0u);
    temp.Reset();
    // A link that appears after the leftover is removed is not followed.
    FaultyFileSystem files;
    int opens = 0;  // the leftover's, to try its lock, then the new file's
    files.before = [&opens](FaultyFileSystem::Call call, const char* path) {
        if (call == FaultyFileSystem::Call::Open && std::string_view(path) == "Temp.Dat" &&
            ++opens == 2)
            std::filesystem::create_symlink("target", "Temp.Dat");
    };
    EXPECT_EQ(OpenTempFile("Temp.Dat", temp, lock, made), std::errc::file_exists);
    EXPECT_FALSE(temp);
    EXPECT_EQ(ReadBytes("target"), std::vector<unsigned char>{'k'});
}

// Every catchable signal that ends a process, arriving while a rebuild has
// its scratch file: the file goes, and the signal still ends the process
// as itself (the shell reports 128 + N). Each in a child of its own, set up
// as the program and every command are at start.
TEST_F(DataFileTest, ASignalThatEndsTheProcessRemovesTheScratchFile) {
    const int signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                           SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                           SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int signal : signals) {
        SCOPED_TRACE(strsignal(signal));
        WriteBytes("Trovian.Dat", std::vector<unsigned char>(190, 'a'));
        const pid_t child = fork();
        if (child == 0) {
            // As the program starts: the default action (not a sanitizer's report).
            std::signal(signal, SIG_DFL);
            InstallStopCleanup();
            ResetInventoryState();
            DataFileReplacement replacement;
            if (OpenInventory() || replacement.Begin() || ::access("Temp.Dat", F_OK) != 0) _exit(1);
            raise(signal);
            _exit(2);  // the signal did not end it
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_FALSE(std::filesystem::exists("Temp.Dat"));
        EXPECT_EQ(ReadBytes("Trovian.Dat"), std::vector<unsigned char>(190, 'a'));
    }
}

// A signal that comes the moment a scratch file is made, before it is
// named for removal, is held back until it is: the file still goes. Each
// maker of a scratch file in a child of its own; the signal is raised at
// the first file call after the file's creation.
TEST_F(DataFileTest, ASignalAsTheScratchFileIsMadeStillRemovesIt) {
    const struct {
        const char* maker;
        const char* scratchPrefix;  // of the file's name
        std::function<bool()> make;
    } makers[] = {
        {"the rebuild", "Temp.Dat",
         [] {
             DataFileReplacement replacement;
             return !OpenInventory() && !replacement.Begin();
         }},
        {"an export", ".trovian", [] { return !WriteOutputFile("out.csv", "text"); }},
        {"the backup's copy", "Backup.",
         [] {
             if (OpenInventory()) return false;
             PendingBackup backup;
             return !backup.KeepByCopy(Inventory.dataFd.Get());
         }},
    };
    for (const auto& maker : makers) {
        SCOPED_TRACE(maker.maker);
        WriteBytes("Trovian.Dat", std::vector<unsigned char>(190, 'a'));
        const pid_t child = fork();
        if (child == 0) {
            std::signal(SIGTERM, SIG_DFL);
            InstallStopCleanup();
            ResetInventoryState();
            FaultyFileSystem files;
            bool made = false;
            files.before = [&](FaultyFileSystem::Call call, const char* path) {
                if (made) {
                    files.before = nullptr;
                    raise(SIGTERM);
                } else if (call == FaultyFileSystem::Call::Open && path != nullptr) {
                    made =
                        std::string_view(path).find(maker.scratchPrefix) != std::string_view::npos;
                }
            };
            maker.make();
            _exit(2);  // the signal did not end it
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        for (const auto& entry : std::filesystem::directory_iterator("."))
            EXPECT_EQ(entry.path().filename().string().rfind(maker.scratchPrefix, 0),
                      std::string::npos)
                << entry.path() << " is left";
        EXPECT_EQ(ReadBytes("Trovian.Dat"), std::vector<unsigned char>(190, 'a'));
    }
}

// A stopped rebuild's leftover is known by what the file system keeps of
// it: the scratch mode where modes are kept, else the marker after its
// records; an empty one holds nothing to lose. Any of them is removed and
// the name used again; a file without them is another's, and left alone.
TEST_F(DataFileTest, AStoppedRebuildsLeftoverIsKnownAndRemoved) {
    namespace fs = std::filesystem;
    std::vector<unsigned char> marked(380, 'x');
    marked.insert(marked.end(), kScratchMarker.begin(), kScratchMarker.end());
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        fs::perms mode;
        bool ours;
    } leftovers[] = {
        {"records and the marker, as every mode reads on exFAT", marked, fs::perms::all, true},
        {"records and the marker, private", marked, fs::perms(0600), true},
        {"only the marker", {kScratchMarker.begin(), kScratchMarker.end()}, fs::perms(0644), true},
        {"nothing", {}, fs::perms(0644), true},
        {"another inventory's records", std::vector<unsigned char>(380, 'x'), fs::perms(0644),
         false},
        {"the marker not after whole records",
         std::vector<unsigned char>(marked.begin() + 1, marked.end()), fs::perms(0644), false},
    };
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover.name);
        fs::remove("Temp.Dat");
        WriteBytes("Temp.Dat", leftover.bytes);
        fs::permissions("Temp.Dat", leftover.mode);
        UniqueFd temp;
        InventoryLock lock;
        struct stat made {};
        const std::error_code error = OpenTempFile("Temp.Dat", temp, lock, made);
        if (leftover.ours) {
            EXPECT_FALSE(error) << error.message();
            EXPECT_EQ(fs::file_size("Temp.Dat"), 0u);
        } else {
            EXPECT_EQ(error, DataError::ScratchNameTaken);
            EXPECT_EQ(ReadBytes("Temp.Dat"), leftover.bytes);
        }
    }
}

TEST_F(DataFileTest, AScratchNameThatIsNotOursIsLeftAlone) {
    // Two inventories in one folder x, reached by links: ours is x/other.dat,
    // the other one's data file is x/Temp.Dat, its program not running.
    namespace fs = std::filesystem;
    fs::create_directory("x");
    const std::vector<unsigned char> theirs(190, 'a');
    const std::vector<unsigned char> rebuilt(190, 'c');
    WriteBytes("x/Temp.Dat", theirs);
    WriteBytes("x/other.dat", std::vector<unsigned char>(190, 'b'));
    fs::create_symlink("x/other.dat", "Trovian.Dat");
    ASSERT_FALSE(OpenInventory());
    {
        DataFileReplacement replacement;
        ASSERT_FALSE(replacement.Begin());
        EXPECT_TRUE(fs::exists("x/Temp2.Dat"));
        {
            // A second rebuild at once passes over the first's scratch file.
            DataFileReplacement second;
            ASSERT_FALSE(second.Begin());
            EXPECT_TRUE(fs::exists("x/Temp3.Dat"));
        }
        EXPECT_FALSE(fs::exists("x/Temp3.Dat"));
        ASSERT_FALSE(replacement.Write(rebuilt, 0));
        ASSERT_FALSE(replacement.Commit());
    }
    EXPECT_EQ(ReadBytes("x/Temp.Dat"), theirs);
    EXPECT_EQ(ReadBytes("x/other.dat"), rebuilt);
    EXPECT_FALSE(fs::exists("x/Temp2.Dat"));

    // A file put by another name over the scratch file is neither renamed
    // over the data file nor removed.
    std::optional<DataFileReplacement> first(std::in_place);
    ASSERT_FALSE(first->Begin());
    ASSERT_FALSE(first->Write(std::vector<std::uint8_t>(190, 'd'), 0));
    WriteBytes("x/planted", theirs);
    fs::rename("x/planted", "x/Temp2.Dat");
    EXPECT_EQ(first->Commit().error, DataError::ChangedElsewhere);
    EXPECT_EQ(ReadBytes("x/other.dat"), rebuilt);
    first.reset();
    EXPECT_EQ(ReadBytes("x/Temp2.Dat"), theirs);
    CloseInventory();
}

TEST_F(DataFileTest, MadeOnlyWhereNoEntryOfItsNameIs) {
    // A link that points nowhere ends start-up; nothing is made at its target.
    std::filesystem::create_directory("elsewhere");
    std::filesystem::create_symlink("elsewhere/Trovian.Dat", "Trovian.Dat");
    EXPECT_EQ(OpenDataFile(), DataError::DanglingLink);
    EXPECT_EQ(Reason(DataError::DanglingLink), "a symbolic link to a file that does not exist");
    EXPECT_FALSE(std::filesystem::exists("elsewhere/Trovian.Dat"));
    std::filesystem::remove("Trovian.Dat");

    // The same when the link appears between finding no file and making one.
    {
        FaultyFileSystem files;
        files.before = [&files](FaultyFileSystem::Call call, const char*) {
            if (call == FaultyFileSystem::Call::Open && files.Calls(call) == 1)
                std::filesystem::create_symlink("elsewhere/Trovian.Dat", "Trovian.Dat");
        };
        EXPECT_EQ(OpenDataFile(), DataError::DanglingLink);
        EXPECT_FALSE(std::filesystem::exists("elsewhere/Trovian.Dat"));
    }

    // A link to a file that is there is used.
    std::filesystem::remove("Trovian.Dat");
    WriteBytes("elsewhere/Trovian.Dat", std::vector<unsigned char>(190, 'x'));
    std::filesystem::create_symlink("elsewhere/Trovian.Dat", "Trovian.Dat");
    ASSERT_FALSE(OpenDataFile());
    EXPECT_EQ(Inventory.ItemCount, 1);
    ASSERT_FALSE(AppendRecord(MakeItem("Tools", "Acme", 1)));
    EXPECT_EQ(std::filesystem::file_size("elsewhere/Trovian.Dat"), 380u);
}

TEST_F(DataFileTest, CountsRecordsBeyondWhatAnIntHolds) {
    constexpr std::uintmax_t kRecord = InventoryRecord::Size;
    constexpr std::uintmax_t kIntMax = std::numeric_limits<int>::max();
    struct Case {
        std::uintmax_t length;
        bool opens;
    };
    // Sparse files: their length is all that counts.
    for (Case c : {Case{kRecord * kIntMax, true}, Case{kRecord * (kIntMax + 1), false},
                   Case{kRecord << 32, false}, Case{(kRecord << 32) + kRecord, false}}) {
        WriteBytes("Trovian.Dat", {});
        std::filesystem::resize_file("Trovian.Dat", c.length);
        std::error_code error = OpenDataFile();
        if (c.opens) {
            EXPECT_FALSE(error) << c.length;
            EXPECT_EQ(Inventory.ItemCount, std::numeric_limits<int>::max());
        } else {
            EXPECT_EQ(error, DataError::TooManyRecords) << c.length;
            EXPECT_FALSE(Inventory.dataFd);
        }
        CloseInventory();
        EXPECT_EQ(std::filesystem::file_size("Trovian.Dat"), c.length);
    }
}

TEST_F(DataFileTest, WritesNothingWhereAnotherProgramChangedTheLength) {
    ASSERT_FALSE(OpenDataFile());
    ASSERT_FALSE(AppendRecord(MakeItem("Tools", "Acme", 5)));
    // Another program appends a record, then cuts the file short.
    std::vector<unsigned char> theirs = ReadBytes("Trovian.Dat");
    theirs.resize(380, 'z');
    WriteBytes("Trovian.Dat", theirs);
    EXPECT_EQ(AppendRecord(MakeItem("Cash", "Bank", 7)), DataError::ChangedElsewhere);
    EXPECT_EQ(Inventory.ItemCount, 1);
    EXPECT_EQ(ReadBytes("Trovian.Dat"), theirs);
    std::filesystem::resize_file("Trovian.Dat", 0);
    EXPECT_EQ(WriteRecord(RecordFile::Data, 1, MakeItem("Cash", "Bank", 7)),
              DataError::ChangedElsewhere);
    EXPECT_EQ(std::filesystem::file_size("Trovian.Dat"), 0u);

    // A length this program found at the start is its own, whole records or not.
    CloseDataFile();
    WriteBytes("Trovian.Dat", std::vector<unsigned char>(200, 'x'));
    ASSERT_FALSE(OpenDataFile());
    ASSERT_FALSE(AppendRecord(MakeItem("Cash", "Bank", 7)));
    ASSERT_FALSE(AppendRecord(MakeItem("Cash", "Bank", 8)));
    EXPECT_EQ(std::filesystem::file_size("Trovian.Dat"), 3u * 190u);
}

TEST_F(DataFileTest, AFailedWriteOrFlushLeavesTheFileAsItWas) {
    ASSERT_FALSE(OpenDataFile());
    ASSERT_FALSE(AppendRecord(MakeItem("Tools", "Acme", 5)));
    const std::vector<unsigned char> before = ReadBytes("Trovian.Dat");
    for (auto call : {FaultyFileSystem::Call::Write, FaultyFileSystem::Call::Flush}) {
        FaultyFileSystem files;
        files.Fail(call, ENOSPC);
        EXPECT_EQ(AppendRecord(MakeItem("Cash", "Bank", 7)), std::errc::no_space_on_device);
        EXPECT_EQ(Inventory.ItemCount, 1);
        EXPECT_EQ(ReadBytes("Trovian.Dat"), before);
    }
}

// Another program holds "first/Trovian.Dat"; this one runs in "second".
// A write that takes no byte (as a full or broken device may answer) is an
// I/O error at once, at an offset and where the descriptor stands alike.
TEST(WriteAllTest, AWriteThatTakesNothingIsAnError) {
    struct TakesNothing : FileSystem {
        int writes = 0;
        ssize_t Write(int, const void*, std::size_t, off_t) override {
            // Enough tries to tell a loop from one call, then an end to it.
            if (++writes > 10) {
                errno = EIO;
                return -1;
            }
            return 0;
        }
    } files;
    UniqueFd fd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    UseFileSystem(&files);
    for (off_t offset : {off_t{0}, kStreamPlace}) {
        files.writes = 0;
        EXPECT_EQ(WriteAll(fd.Get(), "abc", 3, offset), std::errc::io_error) << offset;
        EXPECT_EQ(files.writes, 1) << offset;
    }
    UseFileSystem(nullptr);
}

TEST_F(DataFileTest, TheLockIsOnTheFileByAnyName) {
    struct Case {
        const char* what;
        std::function<void()> make;  // the file of "second"
        bool blocked;
    } cases[] = {
        {"the same file by a hard link",
         [] { std::filesystem::create_hard_link("first/Trovian.Dat", "second/Trovian.Dat"); },
         true},
        {"the same file by a symbolic link",
         [] { std::filesystem::create_symlink("../first/Trovian.Dat", "second/Trovian.Dat"); },
         true},
        {"another file beside it, by a symbolic link",
         [] {
             WriteBytes("first/other.dat", {});
             std::filesystem::create_symlink("../first/other.dat", "second/Trovian.Dat");
         },
         false},
        {"a file of its own", [] { WriteBytes("second/Trovian.Dat", {}); }, false},
    };
    for (const Case& c : cases) {
        ResetInventoryState();
        std::filesystem::remove_all("first");
        std::filesystem::remove_all("second");
        std::filesystem::create_directory("first");
        std::filesystem::create_directory("second");
        WriteBytes("first/Trovian.Dat", std::vector<unsigned char>(190, 'x'));
        c.make();
        int other = open("first/Trovian.Dat", O_RDONLY);
        ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
        std::filesystem::current_path("second");
        std::error_code error = OpenInventory();
        std::filesystem::current_path("..");
        close(other);
        if (c.blocked) {
            EXPECT_EQ(error, std::errc::resource_unavailable_try_again) << c.what;
            EXPECT_FALSE(Inventory.dataFd) << c.what;
        } else {
            EXPECT_FALSE(error) << c.what;
            EXPECT_TRUE(Inventory.lock.IsHeld()) << c.what;
        }
    }
}

TEST_F(DataFileTest, TheRebuiltFileIsLockedAsItTakesTheName) {
    WriteBytes("Trovian.Dat", std::vector<unsigned char>(2 * InventoryRecord::Size, 'x'));
    ASSERT_FALSE(OpenInventory());
    // A second open of this program's own file is the other program's.
    auto lockedElsewhere = [] {
        int other = open("Trovian.Dat", O_RDONLY);
        bool locked = flock(other, LOCK_EX | LOCK_NB) != 0;
        close(other);
        return locked;
    };
    EXPECT_TRUE(lockedElsewhere());
    // Opened afresh, the same file keeps its lock.
    ASSERT_FALSE(OpenInventory());
    EXPECT_TRUE(lockedElsewhere());
    ASSERT_FALSE(CompactDataFile(1));
    EXPECT_TRUE(lockedElsewhere()) << "the new file is held";
    // The lock has a descriptor of its own: it outlasts the data file's.
    CloseDataFile();
    EXPECT_TRUE(lockedElsewhere()) << "the new file is held with the data file closed";
    CloseInventory();
    EXPECT_FALSE(lockedElsewhere());
}

class PickerTest : public ::testing::Test {
  protected:
    PickerTest() {
        ResetUiState(machine);
        ResetInventoryState();
        ResetEntryState();  // what an earlier test picked is not remembered
    }
    std::string Pick(std::vector<Step> keys) {
        machine.Script(std::move(keys));
        return PickCategory();
    }
    HeadlessMachine machine;
};

TEST_F(PickerTest, MovesWrapsAndRemembers) {
    EXPECT_EQ(Pick({Enter}), "Appliances");
    EXPECT_EQ(Pick({Up, Enter}), "Yard Equipment");
    EXPECT_EQ(Pick({Down, Enter}), "Appliances");
    EXPECT_EQ(Pick({Space, Down, Char('t'), Enter}), "Clothing");
    EXPECT_EQ(Pick({Enter}), "Clothing");
    EXPECT_EQ(Pick(Keys(Repeat(Down, 8), Enter)), "Tools");
    // An abandoned pick keeps the highlight where it was.
    EXPECT_THROW(Pick({Down}), ScriptEnded);
    EXPECT_EQ(Pick({Enter}), "Vehicles");
}

TEST_F(PickerTest, LeavesTheChoiceInTheForm) {
    ScreenBuffer during;
    machine.Script(Keys([&](HeadlessMachine& m) { during = m.Screen(); }, Repeat(Down, 3), Enter));
    EXPECT_EQ(PickCategory(), "Computer Hardware");
    EXPECT_EQ(during.At(4, 62), (Cell{'A', Black | White << 4}));
    EXPECT_EQ(during.At(4, 72), (Cell{' ', Cyan})) << "the bar is as long as the name";
    EXPECT_EQ(during.At(5, 62), (Cell{'C', Brown}));
    EXPECT_EQ(during.At(3, 60).ch, 201);
    EXPECT_EQ(during.At(12, 32), (Cell{201, Green}));
    EXPECT_EQ(during.At(16, 45), (Cell{' ', Black | White << 4}));  // " ENTER "
    EXPECT_EQ(machine.Screen().At(4, 17), (Cell{'C', Yellow}));
    EXPECT_EQ(machine.Screen().At(4, 33), (Cell{'e', Yellow}));
    // Both frames are drawn again in black on black.
    for (auto [row, col] : {std::pair{3, 60}, {18, 79}, {12, 32}, {17, 55}, {4, 62}, {13, 34}}) {
        EXPECT_EQ(machine.Screen().At(row, col).attr, Black) << row << "," << col;
    }
    EXPECT_EQ(machine.Screen().At(4, 62).ch, ' ');
    EXPECT_FALSE(Ui.PickingCategory);
}

TEST_F(PickerTest, SearchKeepsTheFrames) {
    Ui.FindingItems = true;
    EXPECT_EQ(Pick({Enter}), "Appliances");
    EXPECT_EQ(machine.Screen().At(3, 60).ch, 201);
    EXPECT_EQ(machine.Screen().At(4, 17).ch, ' ');
}

class ValueEntryTest : public PickerTest {
  protected:
    double Enter(std::vector<Step> keys) {
        machine.Script(std::move(keys));
        return EnterValue(15, 26);
    }
    std::string Shown() const { return TextOf(machine.Screen(), 15, 17, 10); }
};

TEST_F(ValueEntryTest, DigitsShiftInFromTheRight) {
    std::vector<std::string> shown;
    auto snap = [&](HeadlessMachine&) { shown.push_back(Shown()); };
    machine.SetLockFlags(lock_bits::kCapsLock | lock_bits::kScrollLock);
    std::uint8_t locksDuring = 0;
    double amount = Enter(Keys([&](HeadlessMachine& m) { locksDuring = m.LockFlags(); }, snap, "1",
                               snap, "2", snap, "3", snap, "4", snap, keys::Enter));
    EXPECT_EQ(amount, 12.34);
    EXPECT_EQ(shown, (std::vector<std::string>{"$     0.00", "$     0.01", "$     0.12",
                                               "$     1.23", "$    12.34"}));
    EXPECT_EQ(locksDuring, lock_bits::kNumLock);
    EXPECT_EQ(machine.LockFlags(), 0);
    EXPECT_EQ(machine.Screen().At(15, 26), (Cell{'4', Green}));
    EXPECT_FALSE(machine.Cursor().visible);
}

TEST_F(ValueEntryTest, RefusedAndIgnoredKeys) {
    EXPECT_EQ(Enter({keys::Enter}), 0);
    EXPECT_EQ(Shown(), "$     0.00");
    EXPECT_EQ(machine.Screen().At(15, 17), (Cell{'$', Green}));
    EXPECT_EQ(machine.Tones().size(), 0u);

    EXPECT_EQ(Enter(Keys("999999999", keys::Enter)), 999999.99);
    EXPECT_EQ(Shown(), "$999999.99");
    EXPECT_EQ(machine.Tones(), (std::vector<Tone>{{400, 6}}));

    machine.ClearTones();
    EXPECT_EQ(Enter(Keys("123", Backspace, keys::Enter)), 0.12);
    EXPECT_EQ(Enter(Keys(Backspace, Left, F2, Up, "a", Space, "5", keys::Enter)), 0.05);
    EXPECT_EQ(machine.Tones(), (std::vector<Tone>{{400, 6}}));
}

TEST_F(ValueEntryTest, CursorStandsUnderTheLastDigit) {
    CursorState cursor;
    Cell lastDigit;
    Enter(Keys(
        "7",
        [&](HeadlessMachine& m) {
            cursor = m.Cursor();
            lastDigit = m.Screen().At(15, 26);
        },
        keys::Enter));
    EXPECT_EQ(cursor, (CursorState{15, 26, true, CursorShape::Normal}));
    EXPECT_EQ(lastDigit, (Cell{'7', Black | White << 4}));
}

// Every failure message stands whole before "Press any key...": a reason
// too long for the line gives way to shorter words, never to a cut.
TEST(FileFailureTest, MessagesStayWholeWithinTheStatusLine) {
    struct Case {
        std::string what;
        std::error_code error;
        std::string message;
    };
    const auto posix = [](int error) { return std::error_code(error, std::generic_category()); };
    const std::vector<Case> cases = {
        {"The change could not be saved", posix(EIO),
         "The change could not be saved: Input/output error--  "},
        {"Item kept; cannot write Temp.Dat", posix(ENOSPC),
         "Item kept; cannot write Temp.Dat: No space left on device--  "},
        {"Item kept; cannot read Trovian.Dat", posix(ENOSPC),
         "Item kept; cannot read Trovian.Dat: No space left on device-- "},
        {"Item kept; cannot create Temp.Dat", posix(ELOOP),
         "Item kept; cannot create Temp.Dat: too many links--  "},
        {"Item deleted; cannot flush the folder", posix(ENOSPC),
         "Item deleted; cannot flush the folder: disk full--  "},
        {"Trovian.Dat cannot be read", DataError::DanglingLink,
         "Trovian.Dat cannot be read: link to nothing--  "},
        {"Item deleted; cannot flush the folder", posix(ENOTRECOVERABLE),
         "Item deleted; cannot flush the folder: error " + std::to_string(ENOTRECOVERABLE) +
             "--  "},
    };
    for (const Case& c : cases) {
        HeadlessMachine machine;
        ResetUiState(machine);
        std::string status;
        machine.Script(
            {[&](HeadlessMachine& m) { status = TextOf(m.Screen(), 25, 2, 78); }, Char('x')});
        ReportFileFailure(c.what, c.error);
        EXPECT_EQ(status, c.message + "Press any key..." +
                              std::string(62 - std::min<std::size_t>(62, c.message.size()), ' '))
            << c.what;
    }
}

}  // namespace
}  // namespace trovian::testing
