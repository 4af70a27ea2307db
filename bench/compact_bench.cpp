// The rebuild after deleting one item of a full inventory, with the backup
// it keeps: CPU and wall time, and how many flushes, reads and writes it makes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/compact_data_file.h"
#include "data/data_file.h"
#include "data/file_system.h"

namespace {

using namespace trovian;

class CountingFileSystem : public FileSystem {
  public:
    int flushes = 0, reads = 0, writes = 0, links = 0;

    int Flush(int fd) override { return ++flushes, FileSystem::Flush(fd); }
    ssize_t Read(int fd, void* data, std::size_t size, off_t offset) override {
        return ++reads, FileSystem::Read(fd, data, size, offset);
    }
    ssize_t Write(int fd, const void* data, std::size_t size, off_t offset) override {
        return ++writes, FileSystem::Write(fd, data, size, offset);
    }
    int Link(const char* from, const char* to) override {
        return ++links, FileSystem::Link(from, to);
    }
};

void WriteFullInventory() {
    InventoryRecord record;
    record.SetText(ItemField::Category, "Tools");
    record.SetText(ItemField::BrandName, "Acme");
    record.SetValue(12.5);
    std::ofstream file(std::string(kDataFileName), std::ios::binary | std::ios::trunc);
    for (int n = 0; n < kMaxItems; ++n)
        file.write(reinterpret_cast<const char*>(record.AllBytes().data()), InventoryRecord::Size);
}

void BM_DeleteOneOf999(benchmark::State& state) {
    // On the disk, not in memory: the flushes are the cost to see.
    const std::filesystem::path previous = std::filesystem::current_path();
    // A folder of its own: another run's is never removed.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "trovian-compact-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::filesystem::path dir = pattern;
    std::filesystem::current_path(dir);
    CountingFileSystem files;
    UseFileSystem(&files);
    for (auto _ : state) {
        state.PauseTiming();
        WriteFullInventory();
        ResetInventoryState();
        if (OpenDataFile()) state.SkipWithError("cannot open the data file");
        files = CountingFileSystem{};
        state.ResumeTiming();
        if (CompactDataFile(500)) state.SkipWithError("rebuild failed");
    }
    state.counters["flushes"] = files.flushes;
    state.counters["reads"] = files.reads;
    state.counters["writes"] = files.writes;
    state.counters["links"] = files.links;
    UseFileSystem(nullptr);
    ResetInventoryState();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DeleteOneOf999)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
