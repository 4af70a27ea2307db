// What the extras cost a full inventory: 999 items, each with extras or
// with no database at all. Opening the inventory (which settles any change
// a stop left pending), matching the extras with the records as the item
// display does when a list is shown, `trovian list` sorted by a field, and
// the export with the extras' columns; each once without Trovian.Db
// (argument 0) and once with every item's extras in it (argument 1).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "bench_inventory.h"
#include "browse/extras_box.h"
#include "commands/list_command.h"
#include "data/data_file.h"
#include "data/extras_change.h"
#include "data/extras_store.h"
#include "data/inventory_extras.h"
#include "data/item_key.h"
#include "exchange/export_command.h"

namespace {

using namespace trovian;

std::vector<InventoryRecord> FullInventory() {
    std::vector<InventoryRecord> records;
    for (int n = 0; n < kMaxItems; ++n) {
        InventoryRecord record;
        record.SetText(ItemField::Category, "Tools");
        record.SetText(ItemField::BrandName, "Acme " + std::to_string(n % 50));
        record.SetText(ItemField::ItemName, "Item " + std::to_string(n));
        record.SetValue(12.5 + n);
        records.push_back(record);
    }
    return records;
}

// The inventory in the folder, with every item's extras where withExtras.
void WriteInventory(bool withExtras) {
    std::filesystem::remove(kExtrasFileName);
    const std::vector<InventoryRecord> records = FullInventory();
    std::string bytes;
    for (const InventoryRecord& record : records)
        bytes.append(reinterpret_cast<const char*>(record.AllBytes().data()),
                     InventoryRecord::Size);
    FILE* file = std::fopen(std::string(kDataFileName).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    if (!withExtras) return;
    ExtrasStore store;
    if (store.Open(true)) std::abort();
    // The set-up needs no flush per item.
    store.Database().Execute("PRAGMA synchronous=OFF");
    std::vector<ItemKey> keys = KeysOf(records);
    for (std::size_t i = 0; i < records.size(); ++i) {
        ItemExtras extras;
        extras.room = "Room " + std::to_string(i % 12);
        extras.quantity = 1 + static_cast<std::int64_t>(i % 3);
        extras.replacementCents = 100 * static_cast<std::int64_t>(i);
        extras.warrantyUntil = "2027-05-31";
        if (store.WriteExtras(keys[i], records[i], extras)) std::abort();
    }
}

void BM_OpenInventory(benchmark::State& state) {
    BenchDir folder;
    WriteInventory(state.range(0) != 0);
    for (auto _ : state) {
        ResetInventoryState();
        if (OpenInventory()) state.SkipWithError("cannot open the inventory");
        CloseInventory();
    }
}
BENCHMARK(BM_OpenInventory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The item display's first item of a new list: its extras matched with all
// 999 records.
void BM_ShowListWithExtras(benchmark::State& state) {
    BenchDir folder;
    WriteInventory(state.range(0) != 0);
    ResetInventoryState();
    if (OpenInventory()) state.SkipWithError("cannot open the inventory");
    InventoryRecord first;
    ReadRecord(RecordFile::Data, 1, first);
    ExtrasView view;
    for (auto _ : state) {
        ForgetExtras(view);
        benchmark::DoNotOptimize(ExtrasOf(view, 1, first));
    }
    CloseInventory();
}
BENCHMARK(BM_ShowListWithExtras)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The list sorted by brand, with the extras' columns where there are
// extras: reading both files, matching and sorting.
void BM_ListSorted(benchmark::State& state) {
    BenchDir folder;
    WriteInventory(state.range(0) != 0);
    std::ostringstream out, err;
    for (auto _ : state) {
        out.str("");
        if (ListCommand({"--sort", "brand"}, out, err) != 0) state.SkipWithError("cannot list");
        benchmark::DoNotOptimize(out.str().size());
    }
}
BENCHMARK(BM_ListSorted)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole list as CSV, with the extras' columns where there are extras.
void BM_ExportList(benchmark::State& state) {
    BenchDir folder;
    WriteInventory(state.range(0) != 0);
    const std::vector<InventoryRecord> records = FullInventory();
    for (auto _ : state) {
        InventoryExtras matched;
        if (ReadExtras(records, matched)) state.SkipWithError("cannot read the extras");
        benchmark::DoNotOptimize(ExportCsv(records, matched.items.empty() ? nullptr : &matched));
    }
}
BENCHMARK(BM_ExportList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A change of one item of 999 as F4 makes it, with the extras following
// across both files: the database's flushes are its cost.
void BM_ChangeAnItem(benchmark::State& state) {
    BenchDir folder;
    WriteInventory(state.range(0) != 0);
    ResetInventoryState();
    if (OpenInventory()) state.SkipWithError("cannot open the inventory");
    std::vector<InventoryRecord> before(Inventory.ItemCount);
    ReadRecords(RecordFile::Data, 1, before);
    int round = 0;
    for (auto _ : state) {
        std::vector<InventoryRecord> after = before;
        after[0].SetText(ItemField::Description, "changed " + std::to_string(++round));
        ExtrasChange extras;
        if (ExtrasStoreExists() && extras.Prepare(before, after, SameOrder(before.size())))
            state.SkipWithError("cannot prepare the extras");
        if (WriteRecord(RecordFile::Data, 1, after[0])) state.SkipWithError("cannot write");
        if (extras.Settle()) state.SkipWithError("cannot settle the extras");
        before = after;
    }
    CloseInventory();
}
BENCHMARK(BM_ChangeAnItem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
