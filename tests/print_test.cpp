// Printing: the print prompt, the printer prompt, the listing's bytes, and
// what a failing printer does, on the recording printer and the real ports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "data/data_file.h"
#include "data/listing_layout.h"
#include "help/help_text.h"
#include "platform/printer.h"
#include "print/print_prompt.h"
#include "shell/shell_state.h"
#include "support/faulty_file_system.h"
#include "support/printed_listing.h"
#include "support/session.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace trovian::testing {
namespace {

using namespace keys;

class PrintTest : public SessionTest {
  protected:
    // The state the item display leaves on F2: the items in the data file,
    // the list over the given record numbers (all of them by default), the
    // given position on screen, F1 armed.
    void Browse(const std::vector<InventoryRecord>& items, std::vector<int> records = {},
                int position = 1) {
        WriteItems(items);
        ResetProgramState(machine);
        machine.ClearTones();
        ResetInventoryState();
        ASSERT_FALSE(OpenDataFile());
        LoadHelpText({std::filesystem::path(TROVIAN_SOURCE_DIR) / "Trovian.Hlp"});
        InstallTrapHandler(TrapKey::F1, ShowHelp);
        EnableTrap(TrapKey::F1);
        if (records.empty()) {
            for (int n = 1; n <= static_cast<int>(items.size()); ++n)
                records.push_back(n);
        }
        Listing.ListTitle = "All items, sorted by Category";
        Listing.ListCount = static_cast<int>(records.size());
        Listing.RecordIndex = {0};
        Listing.ListTotal = 0;
        for (int record : records) {
            Listing.RecordIndex.push_back(record);
            Listing.ListTotal += items[record - 1].Value();
        }
        Listing.ListPosition = position;
        // The legend the prompt writes over.
        PrintAt(kStatusRow, 2, std::string(78, '#'), Brown, Black);
    }

    // F2 as the item display runs it; the keys answer the prompts and the
    // key waits after them. Returns what the printer got.
    std::string PressF2(std::vector<Step> keys) {
        machine.Script(std::move(keys));
        Printing.PageNumber = 1;
        try {
            EXPECT_EQ(PrintPrompt(), ListRedraw::Status);
        } catch (const ScriptEnded&) {
            ADD_FAILURE() << "the print step waited for more keys";
        }
        return machine.Printed().Bytes();
    }

    // n items "Tools", BrandN, n dollars each.
    static std::vector<InventoryRecord> Items(int n) {
        std::vector<InventoryRecord> items;
        for (int i = 1; i <= n; ++i)
            items.push_back(MakeItem("Tools", Brand(i), i));
        return items;
    }
};

const std::vector<Step> kPrintAll = {Enter, Enter};

TEST_F(PrintTest, AllItemsListingBytes) {
    struct Case {
        int items;
        std::string_view total;
        int formFeeds;
    };
    for (const Case& c : {Case{1, "$     1.00", 1}, Case{4, "$    10.00", 1},
                          Case{5, "$    15.00", 2}, Case{9, "$    45.00", 3}}) {
        SCOPED_TRACE(c.items);
        Browse(Items(c.items));
        machine.Printed() = RecordingPrinter{};
        std::string listing = PressF2(kPrintAll);
        EXPECT_EQ(listing, AllListing(c.items, c.total));
        EXPECT_EQ(std::count(listing.begin(), listing.end(), '\f'), c.formFeeds);
        EXPECT_EQ(Printing.PageNumber, c.formFeeds);
    }
}

// The layout alone, with no printer: a page head of thirteen lines, an item
// of twelve, and no line past 79 characters, even with every field full.
TEST_F(PrintTest, ListingLayoutLines) {
    InventoryRecord full;
    for (const auto& field : ItemFieldTable) {
        if (field.field != ItemField::Value)
            full.SetText(field.field, std::string(static_cast<std::size_t>(field.Width), 'W'));
    }
    full.SetValue(999999.99);
    ListingHead head{
        "Certain items found by Description", true, 999, 999, 1e9, machine.LocalTime()};
    std::vector<std::string> top = ListingPageHead(head, 250);
    std::vector<std::string> block = ListingItemBlock(full);
    EXPECT_EQ(top.size(), 13u);
    EXPECT_EQ(block.size(), 12u);
    for (const std::vector<std::string>* lines : {&top, &block}) {
        for (const std::string& line : *lines)
            EXPECT_LE(line.size(), 79u) << line;
    }
}

TEST_F(PrintTest, PrintingMessageAndTonesAtEachPageTop) {
    Browse(Items(5));
    PressF2(kPrintAll);
    EXPECT_EQ(CountTones(3000), 2);
    EXPECT_EQ(CountTones(1000), 2);
    EXPECT_EQ(machine.Tones().back(), (Tone{1000, 64}));
    std::vector<Tone> printing = machine.Tones();
    std::erase_if(printing, [](const Tone& tone) { return tone.hz == 4000; });  // key clicks
    const Tone high{3000, 64}, middle{2000, 64}, low{1000, 64};
    EXPECT_EQ(printing, (std::vector<Tone>{high, middle, low, high, middle, low}));
    EXPECT_EQ(Text(25, 2, 43), "Printing in progress--   Please stand by...");
    EXPECT_EQ(At(25, 2).attr, LightRed);
    EXPECT_EQ(At(25, 27).attr, Brown);
    EXPECT_EQ(Text(25, 45, 35), std::string(35, ' '));
}

// The notice is on the glass (shown, not only drawn) before a page's lines
// past its three empty ones go out, so it stands while a slow printer
// takes them.
TEST_F(PrintTest, ThePrintingNoticeIsShownBeforeEachPageIsPrinted) {
    class NoticeWatch : public Printer {
      public:
        explicit NoticeWatch(HeadlessMachine& machine) : machine_(machine) {}
        PrinterStatus Begin() override { return machine_.Printed().Begin(); }
        PrinterStatus Send(std::string_view bytes) override {
            if (bytes != kListingLineEnd && bytes != kListingFormFeed) {
                const std::vector<ScreenBuffer>& shown = machine_.ShownScreens();
                notices.push_back(shown.empty() ? "" : TextOf(shown.back(), kStatusRow, 2, 43));
            }
            return machine_.Printed().Send(bytes);
        }
        PrinterStatus End() override { return machine_.Printed().End(); }
        void Abandon() override { machine_.Printed().Abandon(); }
        std::vector<std::string> notices;  // on the glass as each printed line went

      private:
        HeadlessMachine& machine_;
    };
    Browse(Items(5));
    machine.KeepShownScreens();
    NoticeWatch printer(machine);
    machine.UsePrinter(&printer);
    PressF2(kPrintAll);
    ASSERT_FALSE(printer.notices.empty());
    for (const std::string& notice : printer.notices)
        EXPECT_EQ(notice, "Printing in progress--   Please stand by...");
}

TEST_F(PrintTest, JustTheItemOnScreen) {
    // Eight of the file's nine items listed, in reverse; the 7th is record 3.
    Browse(Items(9), {9, 8, 7, 6, 5, 4, 3, 2}, 7);
    std::string listing = PressF2(Keys(Right, Enter, Enter));
    EXPECT_EQ(listing, PageHead(1, "Single Item Listing--   1 of 9 items currently on file") +
                           Block("Tools", "Brand3", "$     3.00") + "End of Listing--  \f");
    EXPECT_EQ(Printing.PrintChoice, 2);
}

TEST_F(PrintTest, TextFieldsAsStoredAndAWideTotal) {
    std::vector<InventoryRecord> items = Items(2);
    std::string longText(74, 'd');
    longText.front() = '<', longText.back() = '>';
    items[0].SetText(ItemField::Description, longText);
    items[1].SetText(ItemField::Description, StoredEntry("", 74));
    // Control bytes from a file made elsewhere print as blanks; CP437 text stays.
    items[1].SetText(ItemField::ItemName, std::string("\x1b(s3B\f\r\n\x07\x00\x7f\x84!", 13));
    Browse(items);
    // A value changed since the list was built: the total printed is the list's.
    Listing.ListTotal = 1234567.891;
    std::string listing = PressF2(kPrintAll);
    EXPECT_NE(listing.find("\r\n** <" + std::string(72, 'd') + ">**\r\n"), std::string::npos);
    EXPECT_NE(listing.find("\r\n** n/a" + std::string(71, ' ') + "**\r\n"), std::string::npos);
    EXPECT_NE(listing.find("\r\n    Item Name:   (s3B" + std::string(6, ' ') + "\x84!" +
                           std::string(17, ' ') + "\r\n"),
              std::string::npos);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\f'), 1);
    EXPECT_EQ(listing.find('\x1b'), std::string::npos);
    EXPECT_TRUE(listing.ends_with("End of Listing--  Total Value of above:  $%1234567.89\r\n\f"));
    std::size_t longest = 0;
    for (std::size_t start = 0, end; (end = listing.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        longest = std::max(longest, end - start);
    EXPECT_EQ(longest, 79u);
}

TEST_F(PrintTest, PromptChoicesAndKeys) {
    Browse(Items(5));
    const std::uint8_t chosen = Black | White << 4;
    std::vector<int> justAttrs;
    auto snap = [&](HeadlessMachine&) { justAttrs.push_back(At(25, 26).attr); };
    ScreenBuffer first, readyScreen;
    std::string question, ready;
    PressF2(Keys(SnapRow(25, question), SnapScreen(first), Probe(snap), Left, Probe(snap), Right,
                 Probe(snap), Space, Probe(snap), Up, Down, Char('a'), Char('j'), Char('l'),
                 Probe(snap), Space, Enter, SnapRow(25, ready), SnapScreen(readyScreen), Char('x'),
                 Space, Esc));
    EXPECT_EQ(question.substr(1, 63),
              "Print All   5 items, or Just the above item?" + std::string(19, ' '));
    EXPECT_EQ(question.substr(64, 15), std::string(15, '#')) << "the legend's end stays";
    EXPECT_EQ(first.At(25, 13).attr, LightMagenta);
    EXPECT_EQ(first.At(25, 15).attr, Brown);
    EXPECT_EQ(first.At(25, 8).attr, chosen) << "the first prompt highlights All";
    EXPECT_EQ(justAttrs, (std::vector<int>{Brown, chosen, Brown, chosen, chosen}));
    EXPECT_EQ(ready.substr(1, 55), "Ready your printer and press  ENTER " + std::string(19, ' '));
    EXPECT_EQ(ready.substr(64, 15), std::string(15, '#'));
    EXPECT_EQ(readyScreen.At(25, 30).attr, Brown);
    EXPECT_EQ(readyScreen.At(25, 31).attr, chosen);
    EXPECT_EQ(readyScreen.At(25, 38).attr, Brown);
    EXPECT_EQ(Ui.HelpTopLine, 91);
    EXPECT_EQ(machine.Printed().Bytes(), "") << "Esc at the printer prompt prints nothing";

    // The choice stays for the next prompt; Esc there prints nothing either.
    EXPECT_EQ(Printing.PrintChoice, 1);
    PressF2(Keys(Space, Esc));
    PressF2(Keys(Probe(snap), Esc));
    EXPECT_EQ(justAttrs.back(), chosen);
    EXPECT_EQ(machine.Printed().Bytes(), "");
    EXPECT_EQ(machine.Printed().Finished(), 0);

    // A file made elsewhere may list a thousand items: the choices keep their gaps.
    Listing.ListCount = 1000;
    PressF2(Keys(SnapRow(25, question), Esc));
    EXPECT_EQ(question.substr(1, 45), "Print All 1000 items, or Just the above item?");
}

// Refuses the one write that reaches the offset, then prints again, as a
// printer whose paper jam is cleared while the listing goes on.
class FailsOnceAt : public Printer {
  public:
    FailsOnceAt(RecordingPrinter& paper, std::size_t offset) : paper_(paper), offset_(offset) {}
    PrinterStatus Begin() override { return paper_.Begin(); }
    PrinterStatus Send(std::string_view bytes) override {
        if (!failed_ && paper_.Bytes().size() + bytes.size() > offset_) {
            failed_ = true;
            return PrinterStatus::TimeOut;
        }
        return paper_.Send(bytes);
    }
    PrinterStatus End() override { return paper_.End(); }
    void Abandon() override { paper_.Abandon(); }

  private:
    RecordingPrinter& paper_;
    std::size_t offset_;
    bool failed_ = false;
};

// A failure at any point ends the request with the message, and sends
// nothing after it; the next request prints in full.
TEST_F(PrintTest, FailureAnywhereEndsTheRequest) {
    const std::string full = AllListing(5, "$    15.00");
    const std::size_t secondPage = full.find('\f') + 1;
    struct Case {
        std::string_view where;
        std::size_t failFrom;  // npos: the job refused at its end
        int pagesStarted;
        bool once = false;  // the printer takes the bytes again after the failed write
    };
    for (const Case& c :
         {Case{"first page top", 0, 0}, Case{"first page top, third line end", 4, 0},
          Case{"mid page", 700, 1}, Case{"second page top", secondPage, 1},
          Case{"one write mid page", full.find("Purchase Date:"), 1, true},
          Case{"the end of the listing", std::string::npos, 2}}) {
        SCOPED_TRACE(c.where);
        Browse(Items(5));
        machine.Printed() = RecordingPrinter{};
        machine.ClearTones();
        FailsOnceAt failsOnce(machine.Printed(), c.failFrom);
        if (c.once) {
            machine.UsePrinter(&failsOnce);
        } else if (c.failFrom == std::string::npos) {
            machine.Printed().FailAtEnd(PrinterStatus::IoError);
        } else {
            machine.Printed().FailFrom(c.failFrom, PrinterStatus::OutOfPaper);
        }
        std::string status;
        PressF2(Keys(kPrintAll, SnapRow(25, status), Char('x')));
        EXPECT_EQ(CountTones(150), 2) << "two error sounds";
        EXPECT_EQ(CountTones(3000), c.pagesStarted);
        EXPECT_EQ(status, " " + std::string(11, ' ') + "There's a problem with the printer--  " +
                              "Press any key..." + std::string(14, ' '));
        EXPECT_EQ(At(25, 13).attr, LightRed);
        EXPECT_EQ(At(25, 51).attr, Brown);
        std::size_t sent = std::min(c.failFrom, full.size());
        EXPECT_EQ(machine.Printed().Bytes(), full.substr(0, sent));
        EXPECT_EQ(machine.Printed().Finished(), 0);
        EXPECT_EQ(machine.Printed().Abandoned(), 1);

        machine.Printed().Mend();
        machine.ClearTones();
        PressF2(kPrintAll);
        machine.UsePrinter(nullptr);
        EXPECT_EQ(machine.Printed().Bytes().substr(sent), full);
        EXPECT_EQ(machine.Printed().Finished(), 1);
        EXPECT_EQ(CountTones(150), 0);
    }
}

// A record that cannot be read ends the request with the data file's message;
// the job is dropped, not handed over as a finished listing.
TEST_F(PrintTest, AnUnreadableRecordEndsTheRequest) {
    Browse(Items(5));
    FaultyFileSystem files;
    files.Fail(FaultyFileSystem::Call::Read, EIO, 2);
    std::string status;
    PressF2(Keys(kPrintAll, SnapRow(25, status), Char('x')));
    const std::string full = AllListing(5, "$    15.00");
    EXPECT_EQ(machine.Printed().Bytes(), full.substr(0, full.find("     Category:  Tools", 600)));
    EXPECT_EQ(machine.Printed().Finished(), 0);
    EXPECT_EQ(machine.Printed().Abandoned(), 1);
    EXPECT_EQ(status.substr(1, 28), "Trovian.Dat cannot be read: ");
    EXPECT_EQ(CountTones(150), 1);
}

// F1 between two printed lines: the help at the printing topic, then the
// listing goes on where it stopped.
TEST_F(PrintTest, HelpOpensBetweenTwoLines) {
    class HelpAtLine : public Printer {
      public:
        HelpAtLine(HeadlessMachine& machine, int line) : machine_(machine), line_(line) {}
        PrinterStatus Begin() override { return machine_.Printed().Begin(); }
        PrinterStatus Send(std::string_view bytes) override {
            if (++sends_ == line_) machine_.TypeAhead(F1);
            return machine_.Printed().Send(bytes);
        }
        PrinterStatus End() override { return machine_.Printed().End(); }
        void Abandon() override { machine_.Printed().Abandon(); }

      private:
        HeadlessMachine& machine_;
        int line_;
        int sends_ = 0;
    };
    Browse(Items(5));
    HelpAtLine printer(machine, 30);
    machine.UsePrinter(&printer);
    std::string helpTop, sentSoFar;
    PressF2(Keys(kPrintAll, SnapRow(6, helpTop),
                 Probe([&](HeadlessMachine& m) { sentSoFar = m.Printed().Bytes(); }), Esc));
    EXPECT_EQ(helpTop.substr(11, 8), "PRINTING");
    EXPECT_EQ(std::count(sentSoFar.begin(), sentSoFar.end(), '\n'), 30);
    EXPECT_TRUE(sentSoFar.ends_with("\r\n"));
    EXPECT_EQ(machine.Printed().Bytes(), AllListing(5, "$    15.00"));
    EXPECT_EQ(Text(25, 2, 25), "Printing in progress--   ");
}

// The failure path on the real file port, then a working printer.
TEST_F(PrintTest, RefusingFileOrDeviceThenAWorkingOne) {
    const std::string full = AllListing(5, "$    15.00");
    const std::filesystem::path missing = dir.Path() / "no-such-dir" / "printer.txt";
    for (const std::filesystem::path& refusing : {missing, std::filesystem::path("/dev/full")}) {
        SCOPED_TRACE(refusing);
        Browse(Items(5));
        std::unique_ptr<Printer> printer = MakeFilePrinter(refusing);
        machine.UsePrinter(printer.get());
        std::string status;
        PressF2(Keys(kPrintAll, SnapRow(25, status), Char('x')));
        EXPECT_EQ(CountTones(150), 2);
        EXPECT_EQ(status.substr(12, 54), "There's a problem with the printer--  Press any key...");
        EXPECT_FALSE(std::filesystem::exists(missing));

        // Made when missing, then appended to.
        const std::filesystem::path good = dir.Path() / "printer.txt";
        std::filesystem::remove(good);
        printer = MakeFilePrinter(good);
        machine.UsePrinter(printer.get());
        PressF2(kPrintAll);
        PressF2(kPrintAll);
        EXPECT_EQ(CountTones(150), 2) << "no further error sound";
        std::vector<unsigned char> bytes = ReadBytes(good);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), full + full);
    }
}

// However the printer names the data file, the listing never lands in it:
// the records stay as they were and the user hears of a printer problem.
TEST_F(PrintTest, NeverOntoTheDataFile) {
    Browse(Items(5));
    const std::vector<unsigned char> records = ReadBytes(dir.Path() / "Trovian.Dat");
    std::filesystem::create_symlink("Trovian.Dat", dir.Path() / "printer-link");
    std::filesystem::create_hard_link(dir.Path() / "Trovian.Dat", dir.Path() / "printer-hard");
    for (const std::filesystem::path& name :
         {std::filesystem::path("Trovian.Dat"), dir.Path() / "Trovian.Dat",
          std::filesystem::path("printer-link"), std::filesystem::path("printer-hard")}) {
        SCOPED_TRACE(name);
        machine.ClearTones();
        std::unique_ptr<Printer> printer = MakeFilePrinter(name);
        machine.UsePrinter(printer.get());
        std::string status;
        PressF2(Keys(kPrintAll, SnapRow(25, status), Char('x')));
        machine.UsePrinter(nullptr);
        EXPECT_EQ(CountTones(150), 2);
        EXPECT_EQ(status.substr(12, 54), "There's a problem with the printer--  Press any key...");
        EXPECT_EQ(ReadBytes(dir.Path() / "Trovian.Dat"), records);
    }
}

// A listing sent to a terminal is printed over the screen, so the whole
// screen is shown again after it; a file leaves the terminal alone.
TEST_F(PrintTest, ScreenShownAnewAfterPrintingOnATerminal) {
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string terminalName = ptsname(terminal);
    struct Case {
        std::filesystem::path printer;
        int repaints;
    };
    for (const Case& c : {Case{dir.Path() / "printer.txt", 0}, Case{terminalName, 1}}) {
        SCOPED_TRACE(c.printer);
        Browse(Items(1));
        std::unique_ptr<Printer> printer = MakeFilePrinter(c.printer);
        machine.UsePrinter(printer.get());
        int before = machine.Repaints();
        PressF2(kPrintAll);
        machine.UsePrinter(nullptr);
        EXPECT_EQ(CountTones(150), 0);
        EXPECT_EQ(machine.Repaints() - before, c.repaints);
    }
    close(terminal);
}

// The spooler's job is named for the listing.
TEST_F(PrintTest, TheJobIsNamedForTheListing) {
    struct Case {
        std::string_view listTitle;
        std::vector<Step> keys;
        std::string_view jobTitle;
    };
    for (const Case& c :
         {Case{"All items, sorted by Category", kPrintAll,
               "Trovian: All items, sorted by Category"},
          Case{"Certain items found by Brand Name", kPrintAll,
               "Trovian: Certain items found by Brand Name"},
          Case{"Certain items found by Brand Name", Keys(Space, kPrintAll), "Trovian: 1 item"}}) {
        SCOPED_TRACE(c.jobTitle);
        Browse(Items(5));
        Printing.PrintChoice = 1;
        Listing.ListTitle = c.listTitle;
        PressF2(c.keys);
        EXPECT_EQ(machine.Printed().JobTitle(), c.jobTitle);
    }
}

TEST(FilePrinterTest, StatusOfADevice) {
    std::unique_ptr<Printer> full = MakeFilePrinter("/dev/full");
    ASSERT_EQ(full->Begin(), PrinterStatus::Ready);
    EXPECT_EQ(full->Send("\r\n"), PrinterStatus::OutOfPaper);
    full->Abandon();

    // A device that takes nothing more: the write times out, it does not hang,
    // and a signal while it waits (a resized terminal) is no failure of its own.
    TempDir dir;
    ASSERT_EQ(mkfifo("lp0", 0600), 0);
    int reader = open("lp0", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::unique_ptr<Printer> stuck = MakeFilePrinter("lp0", std::chrono::milliseconds(20));
    ASSERT_EQ(stuck->Begin(), PrinterStatus::Ready);
    struct sigaction tick = {}, oldTick = {};
    tick.sa_handler = [](int) {};
    sigaction(SIGALRM, &tick, &oldTick);
    const itimerval every2ms{{0, 2000}, {0, 2000}}, off{};
    setitimer(ITIMER_REAL, &every2ms, nullptr);
    EXPECT_EQ(stuck->Send(std::string(1 << 20, 'x')), PrinterStatus::TimeOut);
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &oldTick, nullptr);
    stuck->Abandon();
    close(reader);
}

// A stand-in for lp, first on PATH, that records its arguments, its signal
// state and its input, then exits with the given status.
class SpoolTest : public PrintTest {
  protected:
    SpoolTest() : oldPath_(std::getenv("PATH")) {
        std::filesystem::create_directory(bin_);
        setenv("PATH", (bin_.string() + ":" + oldPath_).c_str(), 1);
    }
    ~SpoolTest() override { setenv("PATH", oldPath_.c_str(), 1); }

    void StandInLp(std::string_view body) {
        const std::filesystem::path lp = bin_ / "lp";
        std::ofstream(lp) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
    }
    std::string Recorded(std::string_view name) const {
        std::vector<unsigned char> bytes = ReadBytes(dir.Path() / name);
        return {bytes.begin(), bytes.end()};
    }
    std::string Record(std::string_view name) const { return (dir.Path() / name).string(); }

    std::filesystem::path bin_ = dir.Path() / "bin";
    std::string oldPath_;
};

// lp's arguments: the job's title, and text options that keep a listing's
// page whole (62 lines of 79 characters before its form feed, with a line
// to spare, as the text filter breaks a page when it is full) within
// margins of at least 12 mm, on A4 and on Letter, as the spooler's text
// filter lays them out.
void ExpectPagesThatFit(const std::string& args) {
    std::istringstream lines(args);
    std::vector<std::string> words;
    for (std::string word; std::getline(lines, word);)
        words.push_back(word);
    std::map<std::string, double> options;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "-o") continue;
        const std::string& option = words[++i];
        const std::size_t equals = option.find('=');
        options[option.substr(0, equals)] = std::stod(option.substr(equals + 1));
    }
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(words[0], "-s");
    EXPECT_EQ(words[words.size() - 2], "-t");
    EXPECT_EQ(words.back(), "Trovian: All items, sorted by Category");
    constexpr double kPointsPerInch = 72;
    constexpr double kLeastMargin = 12 / 25.4 * kPointsPerInch;
    for (const char* margin : {"page-left", "page-right", "page-top", "page-bottom"})
        EXPECT_GE(options[margin], kLeastMargin) << margin;
    // Without cpi and lpi the filter's own: 10 and 6.
    const double cpi = options.contains("cpi") ? options["cpi"] : 10;
    const double lpi = options.contains("lpi") ? options["lpi"] : 6;
    struct Paper {
        const char* name;
        double width, height;  // points
    };
    for (const Paper& paper : {Paper{"A4", 595, 842}, Paper{"Letter", 612, 792}}) {
        const int columns = static_cast<int>(
            (paper.width - options["page-left"] - options["page-right"]) / kPointsPerInch * cpi);
        const int rows = static_cast<int>(
            (paper.height - options["page-top"] - options["page-bottom"]) / kPointsPerInch * lpi);
        EXPECT_GE(columns, 79) << paper.name;
        EXPECT_GE(rows, 63) << paper.name;
    }
}

TEST_F(SpoolTest, OneJobOfTheSpoolerInUtf8) {
    std::filesystem::create_symlink(STAND_IN_LP, bin_ / "lp");
    setenv("STAND_IN_LP_RECORD", dir.Path().c_str(), 1);
    Browse(Items(5));
    // An empty TROVIAN_PRINTER names no file: the spooler prints.
    setenv("TROVIAN_PRINTER", "", 1);
    std::unique_ptr<Printer> printer = MakeSystemPrinter();
    unsetenv("TROVIAN_PRINTER");
    machine.UsePrinter(printer.get());
    // As the terminal backend has them: stop signals blocked, SIGPIPE ignored.
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, &before);
    auto oldPipe = signal(SIGPIPE, SIG_IGN);
    PressF2(kPrintAll);
    signal(SIGPIPE, oldPipe);
    sigprocmask(SIG_SETMASK, &before, nullptr);

    EXPECT_EQ(CountTones(150), 0);
    ExpectPagesThatFit(Recorded("args"));
    EXPECT_EQ(Recorded("inherited"), "");
    std::string utf8;
    for (char ch : AllListing(5, "$    15.00")) {
        if (ch == '\xC4') {
            utf8 += "\u2500";
        } else if (ch == '\xB0') {
            utf8 += "\u2591";
        } else {
            utf8 += ch;
        }
    }
    EXPECT_EQ(Recorded("input"), utf8);
}

TEST_F(SpoolTest, ASpoolerThatRefusesOrIsMissing) {
    struct Case {
        std::string_view what;
        std::string_view lp;  // empty: no lp on PATH at all
        std::chrono::milliseconds timeout = kPrinterTimeout;
    };
    for (const Case& c :
         {Case{"refuses after reading the job", "cat > /dev/null\nexit 1"},
          Case{"refuses before reading", "exit 2"}, Case{"killed", "kill -9 $$"},
          Case{"killed after reading the job", "cat > /dev/null\nkill -9 $$"},
          Case{"never takes the job", "cat > /dev/null\nsleep 30", std::chrono::milliseconds(200)},
          Case{"missing", ""}}) {
        SCOPED_TRACE(c.what);
        if (c.lp.empty()) {
            std::filesystem::remove(bin_ / "lp");
            setenv("PATH", bin_.c_str(), 1);
        } else {
            StandInLp(c.lp);
        }
        Browse(Items(5));
        std::unique_ptr<Printer> printer = MakeSpoolPrinter(c.timeout);
        machine.UsePrinter(printer.get());
        std::string status;
        PressF2(Keys(kPrintAll, SnapRow(25, status), Char('x')));
        EXPECT_EQ(CountTones(150), 2);
        EXPECT_EQ(status.substr(12, 54), "There's a problem with the printer--  Press any key...");
    }
}

// A request that ends early is no job: lp is stopped before the end of its
// input, which would submit what it got so far.
TEST_F(SpoolTest, AnAbandonedRequestSubmitsNothing) {
    StandInLp("cat > /dev/null\ntouch '" + Record("submitted") + "'");
    Browse(Items(5));
    std::unique_ptr<Printer> printer = MakeSpoolPrinter();
    machine.UsePrinter(printer.get());
    FaultyFileSystem files;
    files.Fail(FaultyFileSystem::Call::Read, EIO, 2);
    std::string status;
    PressF2(Keys(kPrintAll, SnapRow(25, status), Char('x')));
    EXPECT_EQ(status.substr(1, 28), "Trovian.Dat cannot be read: ");
    EXPECT_FALSE(std::filesystem::exists(Record("submitted")));
}

// Even an lp that ignores the request to stop is ended before it can submit.
TEST_F(SpoolTest, AnAbandonedJobOfAStubbornLp) {
    StandInLp("trap '' TERM\ntouch '" + Record("ready") + "'\ncat > /dev/null\ntouch '" +
              Record("submitted") + "'");
    std::unique_ptr<Printer> lp = MakeSpoolPrinter(std::chrono::milliseconds(200));
    ASSERT_EQ(lp->Begin(), PrinterStatus::Ready);
    for (int tries = 0; tries < 1000 && !std::filesystem::exists(Record("ready")); ++tries)
        usleep(10'000);
    ASSERT_TRUE(std::filesystem::exists(Record("ready")));
    EXPECT_EQ(lp->Send("Half a listing\r\n"), PrinterStatus::Ready);
    lp->Abandon();
    EXPECT_FALSE(std::filesystem::exists(Record("submitted")));
}

// The whole program: from the item display, F2, Enter, Enter.
class PrintSessionTest : public SessionTest {
  protected:
    // Main menu, "All items", sorted by value, into the item display.
    const std::vector<Step> kToItemDisplay = Keys(kPastTitle, Enter, Enter, Repeat(Down, 3), Enter);
    const std::string kFull = AllListing(5, "$    15.00", "All items, sorted by Value");

    void SetUp() override {
        std::vector<InventoryRecord> items;
        for (int i = 5; i >= 1; --i)
            items.push_back(MakeItem("Tools", Brand(i), i));
        WriteItems(items);
    }
};

TEST_F(PrintSessionTest, AllItemsFromTheItemDisplay) {
    std::string counter;
    Run(Keys(kToItemDisplay, Down, Down, Extended(kF2), kPrintAll, SnapRow(7, counter)));
    EXPECT_EQ(machine.Printed().Bytes(), kFull);
    EXPECT_EQ(machine.Printed().Finished(), 1);
    // The same item, the legend back, the topic of the item display.
    EXPECT_EQ(counter.substr(46, 18), "Displaying 3 of 5 ");
    EXPECT_EQ(Text(25, 2, 4), " F2 ");
    EXPECT_EQ(Text(25, 6, 11), " Print     ");
    EXPECT_EQ(Ui.HelpTopLine, 76);
}

TEST_F(PrintSessionTest, JustIsRememberedForTheNextPrompt) {
    std::uint8_t justAttr = 0;
    Run(Keys(kToItemDisplay, Extended(kF2), Space, kPrintAll, Extended(kF2),
             Probe([&](HeadlessMachine& m) { justAttr = m.Screen().At(25, 26).attr; }), Esc));
    EXPECT_EQ(justAttr, Black | White << 4);
    EXPECT_TRUE(machine.Printed().Bytes().starts_with(
        PageHead(1, "Single Item Listing--   1 of 5 items currently on file")));
}

// A failure on the second page, then a second request from page 1.
TEST_F(PrintSessionTest, AFailureThenAFreshRequest) {
    const std::size_t secondPage = kFull.find('\f') + 1;
    machine.Printed().FailFrom(secondPage, PrinterStatus::TimeOut);
    std::string status, legend;
    Run(Keys(kToItemDisplay, Extended(kF2), kPrintAll, SnapRow(25, status), Char('x'),
             SnapRow(25, legend), Probe([](HeadlessMachine& m) { m.Printed().Mend(); }),
             Extended(kF2), kPrintAll, Esc));
    EXPECT_EQ(status.substr(12, 54), "There's a problem with the printer--  Press any key...");
    EXPECT_EQ(legend.substr(1, 4), " F2 ");
    EXPECT_EQ(CountTones(150), 2);
    EXPECT_EQ(machine.Printed().Bytes(), kFull.substr(0, secondPage) + kFull);
    EXPECT_EQ(machine.Printed().Finished(), 1);
    EXPECT_EQ(Text(1, 36, 9), "Main Menu") << "Esc leaves the item display";
}

}  // namespace
}  // namespace trovian::testing
