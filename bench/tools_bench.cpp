// The command-line actions over a full inventory of 999 records: export to
// CSV and to a workbook, import of that CSV and of the CSV a spreadsheet
// saves (semicolons, Windows-1252, euro amounts, dates as M/D/YYYY) into an
// empty directory (with its one flush to disk), and the check of the file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_inventory.h"
#include "commands/tool_commands.h"
#include "data/data_file.h"
#include "exchange/export_command.h"
#include "exchange/import_command.h"

namespace {

using namespace trovian;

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
