// Printing all of a 999-item list (250 pages) into a file on the terminal
// backend: the CPU time of the listing, one write and one check for keys per
// printed line.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "data/browse_list.h"
#include "data/data_file.h"
#include "measured_terminal.h"
#include "print/print_listing.h"
#include "print/print_prompt.h"
#include "shell/shell_state.h"

namespace {

using namespace trovian;

constexpr int kItems = 999;

void BM_PrintAllOf999Items(benchmark::State& state) {
    char pattern[] = "/tmp/trovian-bench-XXXXXX";
    const std::filesystem::path directory = mkdtemp(pattern);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);

    // The printer the terminal backend makes from the environment.
    setenv("TROVIAN_PRINTER", (directory / "printer.txt").c_str(), 1);
    MeasuredTerminal terminal;
    ResetProgramState(*terminal.machine);
    ResetInventoryState();
    OpenDataFile();
    for (int n = 1; n <= kItems; ++n) {
        InventoryRecord item;
        item.SetText(ItemField::Category, "Tools");
        item.SetText(ItemField::BrandName, "Brand " + std::to_string(n));
        item.SetText(ItemField::Description, "A thing of some kind, number " + std::to_string(n));
        item.SetValue(n + 0.25);
        AppendRecord(item);
    }
    Listing.ListTitle = "All items, sorted by Category";
    Listing.ListCount = kItems;
    Listing.RecordIndex.assign(kItems + 1, 0);
    for (int n = 1; n <= kItems; ++n)
        Listing.RecordIndex[n] = n;

    for (auto _ : state) {
        std::filesystem::remove(directory / "printer.txt");
        Printing.PageNumber = 1;
        Printing.PrintFrom = 1;
        Printing.PrintTo = kItems;
        Printing.PrintAll = true;
        PrintListing();
    }
    state.counters["pages"] = Printing.PageNumber;
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(directory / "printer.txt"));

    ResetInventoryState();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_PrintAllOf999Items)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
