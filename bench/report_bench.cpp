// The PDF report of a full inventory of 999 records: laying it out (the
// text measured with pango), and the whole command, from reading the file
// to the PDF renamed into place.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/data_file.h"
#include "report/report_command.h"
#include "report/report_layout.h"
#include "report/report_pdf.h"

namespace {

using namespace trovian;

std::vector<InventoryRecord> FullInventory() {
    std::vector<InventoryRecord> records;
    for (int i = 0; i < kMaxItems; ++i) {
        InventoryRecord record;
        record.SetText(ItemField::Category, CategoryList[i % CategoryList.size()]);
        record.SetText(ItemField::BrandName, std::string("Brand ").append(std::to_string(i % 37)));
        record.SetText(ItemField::ModelNumber, std::string("M").append(std::to_string(i)));
        record.SetText(ItemField::SerialNumber,
                       std::string("SN-").append(std::to_string(i * 7919)));
        record.SetText(ItemField::ItemName,
                       std::string("Caf\x82 item number ").append(std::to_string(i)));
        record.SetText(ItemField::PurchaseDate, "010224");
        record.SetValue(static_cast<double>(i * 104729 % 100000000) / 100);
        record.SetText(ItemField::Description,
                       "A description that fills most of its line, with a comma and \x9C");
        records.push_back(record);
    }
    return records;
}

void LayoutOf999Records(benchmark::State& state) {
    const std::vector<InventoryRecord> records = FullInventory();
    std::unique_ptr<TextMeasure> fonts = MakeReportFonts();
    std::tm made{};
    std::size_t pages = 0;
    for (auto _ : state)
        pages = LayOutReport(records, made, {"a4", 595.276, 841.89}, *fonts).pages.size();
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(LayoutOf999Records)->Unit(benchmark::kMillisecond);

void ReportOf999Records(benchmark::State& state) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trovian-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::filesystem::path directory = pattern, previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    {
        std::ofstream file(std::string(kDataFileName), std::ios::binary);
        for (const InventoryRecord& record : FullInventory())
            file.write(reinterpret_cast<const char*>(record.AllBytes().data()),
                       InventoryRecord::Size);
    }
    std::ostringstream out, err;
    for (auto _ : state) {
        if (ReportCommand({"--paper", "a4", "report.pdf"}, false, out, err) != 0)
            state.SkipWithError(err.str().c_str());
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size("report.pdf"));
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
}
BENCHMARK(ReportOf999Records)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
