// Browsing a file of 999 records: the sort, the search, and one key in the
// item display (one record read, drawn and sent), with the bytes that one
// Down sends to the terminal.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "browse/browse.h"
#include "browse/find_items.h"
#include "browse/item_display.h"
#include "browse/sort_items.h"
#include "data/browse_list.h"
#include "data/data_file.h"
#include "measured_terminal.h"
#include "platform/headless_machine.h"
#include "shell/shell_state.h"

namespace {

using namespace trovian;

constexpr int kItems = 999;

// Text, a number and more text, appended one after the other.
std::string Joined(const char* before, int number, const char* after = "") {
    std::string text = before;
    text += std::to_string(number);
    text += after;
    return text;
}

// A data file of 999 varied records in a directory of its own, open for
// the data layer, made the current directory while it lives.
struct Inventory999 {
    Inventory999() {
        char pattern[] = "/tmp/trovian-bench-XXXXXX";
        directory = mkdtemp(pattern);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(directory);
        ResetInventoryState();
        OpenDataFile();
        for (int n = 1; n <= kItems; ++n) {
            InventoryRecord item;
            item.SetText(ItemField::Category, CategoryList[n % CategoryList.size()]);
            item.SetText(ItemField::BrandName, Joined("Brand ", (n * 7919) % 1000));
            item.SetText(ItemField::ItemName, Joined("Item ", n));
            item.SetText(ItemField::PurchaseDate, Joined("0", n % 9 + 1, "1590"));
            item.SetValue((n * 37) % 5000 + 0.25);
            item.SetText(ItemField::Description,
                         Joined("A thing of some kind, number ", n, ", kept in the attic"));
            AppendRecord(item);
        }
    }
    ~Inventory999() {
        ResetInventoryState();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(directory);
    }
    std::filesystem::path directory;
    std::filesystem::path previous;
};

// A fresh list of every item, as the first browse menu prepares it.
void PrepareList(int count) {
    Listing.ListCount = count;
    Listing.ListTotal = 0;
    Listing.RecordIndex.assign(static_cast<std::size_t>(kItems) + 1, 0);
    Browse.SortKeys.assign(static_cast<std::size_t>(kItems) + 1, std::string());
}

void BM_SortAllItems(benchmark::State& state) {
    Inventory999 inventory;
    HeadlessMachine machine;
    ResetProgramState(machine);
    Browse.SortChoice = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PrepareList(kItems);
        benchmark::DoNotOptimize(SortAllItems());
    }
}
BENCHMARK(BM_SortAllItems)
    ->Arg(SortByCategory)
    ->Arg(SortByBrandName)
    ->Arg(SortByPurchaseDate)
    ->Arg(SortByValue)
    ->Unit(benchmark::kMicrosecond);

// A file made elsewhere, far over the limit, whose keys interleave (two
// categories alternating, a power-of-two count): the sort stays n log n.
void BM_SortInterleavedLargeList(benchmark::State& state) {
    HeadlessMachine machine;
    ResetProgramState(machine);
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> keys(1);
    for (int r = 1; r <= n; ++r)
        keys.push_back(r % 2 == 0 ? "Cash             " : "Tools            ");
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> sorted = keys;
        std::vector<int> index(static_cast<std::size_t>(n) + 1);
        std::iota(index.begin(), index.end(), 0);
        state.ResumeTiming();
        SortList(sorted, index, n);
        benchmark::DoNotOptimize(index.data());
    }
}
BENCHMARK(BM_SortInterleavedLargeList)->Arg(1 << 16)->Arg(1 << 18)->Unit(benchmark::kMillisecond);

void BM_FindInDescriptions(benchmark::State& state) {
    Inventory999 inventory;
    HeadlessMachine machine;
    ResetProgramState(machine);
    Browse.FindChoice = 5;  // Description
    Browse.SearchPattern = "ATTIC";
    for (auto _ : state) {
        PrepareList(0);
        benchmark::DoNotOptimize(FindMatches());
    }
    state.counters["found"] = Listing.ListCount;
}
BENCHMARK(BM_FindInDescriptions)->Unit(benchmark::kMicrosecond);

// One Down in the item display at 999 items: the next record read, the
// item and the counter drawn, the changes sent.
void BM_ItemDisplayDown(benchmark::State& state) {
    Inventory999 inventory;
    MeasuredTerminal terminal;
    ResetProgramState(*terminal.machine);
    PrepareList(kItems);
    Listing.ListTitle = "All items, sorted by Brand Name";
    Browse.SortChoice = SortByBrandName;
    SortAllItems();
    Listing.ListPosition = 1;
    DrawListScreen();
    DrawListStatus();
    InventoryRecord record;
    DrawCurrentItem(record);
    terminal.machine->Present();
    long bytes = 0;
    for (auto _ : state) {
        long before = terminal.Sent();
        Listing.ListPosition = Listing.ListPosition % kItems + 1;
        DrawCurrentItem(record);
        terminal.machine->Present();
        bytes = terminal.Sent() - before;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ItemDisplayDown)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
