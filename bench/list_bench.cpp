// trovian list over a full inventory of 999 records: read, sorted by value,
// filtered by a text found in every field, and written as the table, from
// the command line's entry point to the text on its stream.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/list_command.h"
#include "data/data_file.h"

namespace {

using namespace trovian;

// A private directory, the current one while the benchmark runs.
class BenchDir {
  public:
    BenchDir() : previous_(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "trovian-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~BenchDir() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }

  private:
    std::filesystem::path path_, previous_;
};

void WriteFullInventory() {
    std::ofstream file(std::string(kDataFileName), std::ios::binary);
    for (int i = 0; i < kMaxItems; ++i) {
        InventoryRecord record;
        record.SetText(ItemField::Category, CategoryList[i % CategoryList.size()]);
        record.SetText(ItemField::BrandName, i % 3 ? "Acme, Inc." : "Br\x84nd \"Best\"");
        record.SetText(ItemField::ModelNumber, std::string("M").append(std::to_string(i)));
        record.SetText(ItemField::SerialNumber,
                       std::string("SN-").append(std::to_string(i * 7919)));
        record.SetText(ItemField::ItemName, std::string("Caf\x82 item ").append(std::to_string(i)));
        // Built by snprintf: GCC 12's restrict warning trips on a chain of string +.
        char date[16];
        std::snprintf(date, sizeof date, "%02d%02d%02d", 1 + i % 12, 1 + i % 28, i % 100);
        record.SetText(ItemField::PurchaseDate, date);
        record.SetValue(static_cast<double>(i * 104729 % 100000000) / 100);
        record.SetText(ItemField::Description,
                       "A description that fills most of its line, "
                       "with a comma and \x9C");
        file.write(reinterpret_cast<const char*>(record.AllBytes().data()), InventoryRecord::Size);
    }
}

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
