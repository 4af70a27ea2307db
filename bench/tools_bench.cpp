// The command-line actions over a full inventory of 999 records: export to
// CSV and to a workbook, import of that CSV and of the CSV a spreadsheet
// saves (semicolons, Windows-1252, euro amounts, dates as M/D/YYYY) into an
// empty directory (with its one flush to disk), and the check of the file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/tool_commands.h"
#include "data/data_file.h"
#include "exchange/export_command.h"
#include "exchange/import_command.h"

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

// The argument: 0 for CSV, 1 for a workbook.
ExportFormat FormatOf(const benchmark::State& state) {
    return state.range(0) == 0 ? ExportFormat::Csv : ExportFormat::Xlsx;
}

void ExportOf999Records(benchmark::State& state) {
    BenchDir dir;
    WriteFullInventory();
    std::ostringstream out, err;
    for (auto _ : state) {
        out.str("");
        benchmark::DoNotOptimize(ExportCommand(std::nullopt, FormatOf(state), false, out, err));
    }
    state.SetLabel(state.range(0) == 0 ? "csv" : "xlsx");
}
BENCHMARK(ExportOf999Records)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 999 rows as a European spreadsheet saves them: semicolons, Windows-1252,
// amounts as "1.234,50 €" (the euro sign is byte 0x80), dates as M/D/YYYY.
std::string SpreadsheetRows() {
    std::string rows =
        "Category;Brand Name;Model Number;Serial Number;Item Name;Purchase Date;"
        "Value;Description\r\n";
    for (int i = 0; i < kMaxItems; ++i) {
        rows += std::string(CategoryList[i % CategoryList.size()]) + ";Br\xE4nd;M" +
                std::to_string(i) + ";SN-" + std::to_string(i * 7919) + ";Caf\xE9 item;" +
                std::to_string(i % 12 + 1) + "/" + std::to_string(i % 28 + 1) + "/1999;\"" +
                std::to_string(i % 900 + 1) + "." + std::to_string(100 + i % 900) + "," +
                std::to_string(10 + i % 90) + " \x80\";\x93Quoted\x94 \x96 a description\r\n";
    }
    return rows;
}

void ImportOf999Rows(benchmark::State& state) {
    BenchDir dir;
    WriteFullInventory();
    std::ostringstream out, err;
    const std::string csv = "items.csv";
    ExportCommand(std::nullopt, ExportFormat::Csv, false, out, err);
    std::ofstream(csv, std::ios::binary) << (state.range(0) == 0 ? out.str() : SpreadsheetRows());
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(std::string(kDataFileName));
        state.ResumeTiming();
        if (ImportCommand(csv, err) != 0) state.SkipWithError(err.str().c_str());
    }
    state.SetLabel(state.range(0) == 0 ? "as exported" : "as a spreadsheet saves it");
}
BENCHMARK(ImportOf999Rows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
