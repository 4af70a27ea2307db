// trovian list over a full inventory of 999 records: read, sorted by value,
// filtered by a text found in every field, and written as the table, from
// the command line's entry point to the text on its stream.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "bench_inventory.h"
#include "commands/list_command.h"
#include "data/data_file.h"

namespace {

using namespace trovian;

// The argument picks the work: 0 the table in file order, 1 sorted by value
// the other way, 2 sorted by date and filtered by a text, 3 sorted by brand
// as JSON.
void ListOf999Items(benchmark::State& state) {
    BenchDir dir;
    WriteFullInventory();
    const std::vector<std::vector<std::string_view>> arguments = {
        {},
        {"--sort", "value", "--reverse"},
        {"--sort", "date", "--find", "CAFÉ ITEM 9"},
        {"--sort", "brand", "--format", "json"},
    };
    const auto& chosen = arguments[static_cast<std::size_t>(state.range(0))];
    std::ostringstream out, err;
    for (auto _ : state) {
        out.str("");
        if (ListCommand(chosen, out, err) != 0) state.SkipWithError(err.str().c_str());
        benchmark::DoNotOptimize(out.str().size());
    }
    static constexpr const char* kLabels[] = {"the table", "sorted by value, reversed",
                                              "sorted by date, filtered",
                                              "sorted by brand, as JSON"};
    state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(ListOf999Items)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
