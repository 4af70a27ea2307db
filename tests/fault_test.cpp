// Every single file call of an operation failed in turn, with each of the
// errors a full, broken, forbidden or read-only disk gives: the operation
// ends with a message on the status line and the file as it was before.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "data/data_file.h"
#include "data/inventory_backup.h"
#include "support/faulty_file_system.h"
#include "support/invariants.h"
#include "support/operations.h"
#include "support/session.h"
#include "ui/screen.h"

namespace trovian::testing {
namespace {

using Call = FaultyFileSystem::Call;

constexpr Call kCalls[] = {Call::Open,   Call::Close,      Call::Stat,   Call::Read,
                           Call::Write,  Call::Flush,      Call::Rename, Call::Truncate,
                           Call::Unlink, Call::ChangeMode, Call::Link,   Call::Exchange};
constexpr const char* kCallNames[] = {"open",   "close",       "stat",   "read",
                                      "write",  "flush",       "rename", "truncate",
                                      "unlink", "change mode", "link",   "exchange"};
constexpr int kErrors[] = {ENOSPC, EIO, EACCES, EROFS};

class FaultTest : public SessionTest {
  protected:
    // Runs the operation with one file call from its last key on failing:
    // the nth of its kind, or none when nth is 0. Returns how many calls of
    // that kind the operation made.
    int RunFailing(const Operation& operation, Call call, int error, int nth) {
        const std::vector<InventoryRecord> items = MakeInventory(operation.items);
        WriteItems(items);
        WriteBytes(std::string(kBackupFileName), earlier);
        FaultyFileSystem files;
        if (!exchange) files.Lack(Call::Exchange, EINVAL);
        if (!hardLinks) files.Lack(Call::Link, EPERM);
        int callsBefore = 0;
        int callsAfter = 0;
        std::string status;
        std::vector<unsigned char> after;
        int countAfter = -1;
        Run(Keys(operation.lead, Probe([&](HeadlessMachine&) {
                     callsBefore = files.Calls(call);
                     if (nth > 0) files.Fail(call, error, nth);
                 }),
                 operation.last, Probe([&](HeadlessMachine&) {
                     callsAfter = files.Calls(call);
                     status = Row(kStatusRow);
                     after = DataBytes();
                     countAfter = Inventory.ItemCount;
                 })));
        if (nth == 0) {
            EXPECT_EQ(countAfter, operation.recordsAfter) << "nothing failed";
            done = after;
            return callsAfter - callsBefore;
        }
        // A call that fails once the operation has written (reading the item
        // back, say) leaves the new inventory; any other, the old one.
        bool old = after == BytesOf(items) && countAfter == operation.items;
        bool finished = after == done && countAfter == operation.recordsAfter;
        EXPECT_TRUE(old || finished) << "neither the old inventory nor the new: " << after.size()
                                     << " bytes, ItemCount " << countAfter;
        completed += finished && !old;
        EXPECT_EQ(CheckDataFile(kDataFileName, Inventory.ItemCount), "");
        EXPECT_FALSE(std::filesystem::exists(std::string(kTempFileName))) << "scratch file left";
        // The backup, kept before the change, stands once the change stood;
        // the one before it comes back when the change failed.
        EXPECT_EQ(ReadBytes(std::string(kBackupFileName)),
                  finished && !old ? BytesOf(items) : earlier);
        // Every record is flushed before its file is closed: a failed close
        // loses nothing and needs no message; nor does the removal of the
        // backup set aside once the change stood.
        if (call == Call::Close || (call == Call::Unlink && finished && !old))
            return callsAfter - callsBefore;
        EXPECT_EQ(At(kStatusRow, 2).Foreground(), LightRed) << status;
        // The reason in full, or in its shorter words where the full one
        // would not leave the message whole.
        const std::string shorter = error == ENOSPC  ? "disk full"
                                    : error == EROFS ? "read-only disk"
                                                     : "";
        EXPECT_TRUE(status.find(std::strerror(error)) != std::string::npos ||
                    (!shorter.empty() && status.find(": " + shorter + "--") != std::string::npos))
            << status;
        EXPECT_NE(status.find("Press any key..."), std::string::npos) << status;
        return callsAfter - callsBefore;
    }

    // The backup of some change before, unlike any inventory of the operations.
    const std::vector<unsigned char> earlier = BytesOf({MakeItem("Cash", "Earlier", 1)});
    std::vector<unsigned char> done;  // the file after the operation, when nothing fails
    int completed = 0;                // faults after which the operation stood
    bool exchange = true;             // false: the file system cannot trade two names
    bool hardLinks = true;            // false: nor has it hard links (FAT, exFAT)
};

// The first, second, middle and last call of each kind that the operation
// makes, with each error; with the exchange of two names, where the file
// system has none, and where it has no hard links either.
TEST_F(FaultTest, EachFailedCallIsReportedAndChangesNothing) {
    int injected = 0;
    const struct {
        const char* name;
        bool exchange;
        bool hardLinks;
    } kinds[] = {{"", true, true},
                 {"no exchange, ", false, true},
                 {"no exchange or hard links, ", false, false}};
    for (const auto& kind : kinds) {
        exchange = kind.exchange;
        hardLinks = kind.hardLinks;
        for (const Operation& operation : Operations()) {
            int before = injected;
            for (std::size_t c = 0; c < std::size(kCalls); ++c) {
                int made = RunFailing(operation, kCalls[c], 0, 0);
                std::set<int> nths;
                for (int nth : {1, 2, made / 2, made})
                    if (nth >= 1 && nth <= made) nths.insert(nth);
                for (int nth : nths) {
                    for (int error : kErrors) {
                        SCOPED_TRACE(std::string(kind.name) + operation.name + ": " +
                                     kCallNames[c] + " call " + std::to_string(nth) +
                                     " fails with " + std::strerror(error));
                        RunFailing(operation, kCalls[c], error, nth);
                        if (HasFailure()) return;
                        ++injected;
                    }
                }
            }
            EXPECT_GT(injected, before) << operation.name << " makes no file calls";
        }
    }
    std::printf("faults injected: %d, %d of them after the operation was on disk\n", injected,
                completed);
}

}  // namespace
}  // namespace trovian::testing
