// The command-line actions over a full inventory of 999 records: export to
// CSV, import of that CSV into an empty directory (with its one flush to
// disk), and the check of the file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/data_file.h"
#include "tools/tool_commands.h"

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
        record.SetText(ItemField::PurchaseDate, "010224");
        record.SetValue(static_cast<double>(i * 104729 % 100000000) / 100);
        record.SetText(ItemField::Description,
                       "A description that fills most of its line, "
                       "with a comma and \x9C");
        file.write(reinterpret_cast<const char*>(record.AllBytes().data()), InventoryRecord::Size);
    }
}

void ExportOf999Records(benchmark::State& state) {
    BenchDir dir;
    WriteFullInventory();
    std::ostringstream out, err;
    for (auto _ : state) {
        out.str("");
        benchmark::DoNotOptimize(ExportCommand(std::nullopt, std::nullopt, out, err));
    }
}
BENCHMARK(ExportOf999Records)->Unit(benchmark::kMillisecond);

void ImportOf999Records(benchmark::State& state) {
    BenchDir dir;
    WriteFullInventory();
    std::ostringstream out, err;
    const std::string csv = "items.csv";
    ExportCommand(csv, std::nullopt, out, err);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(std::string(kDataFileName));
        state.ResumeTiming();
        if (ImportCommand(csv, err) != 0) state.SkipWithError(err.str().c_str());
    }
}
BENCHMARK(ImportOf999Records)->Unit(benchmark::kMillisecond);

void CheckOf999Records(benchmark::State& state) {
    BenchDir dir;
    WriteFullInventory();
    std::ostringstream out, err;
    for (auto _ : state) {
        out.str("");
        if (CheckCommand(out, err) != 0) state.SkipWithError(out.str().c_str());
    }
}
BENCHMARK(CheckOf999Records)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
