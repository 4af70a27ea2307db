// The real program measured from outside: the CPU time it uses left waiting
// at the main menu (waiting for a key blocks, so about zero), and how soon a
// lone Esc acts (the program's own escape delay of 25 ms, then the redraw).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "program_in_pty.h"

namespace {

using namespace trovian;

// User plus system time of a process, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stol(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A directory of its own for each benchmark, removed afterwards.
struct BenchDirectory {
    explicit BenchDirectory(const std::string& name)
        : path(std::filesystem::temp_directory_path() / name) {
        std::filesystem::create_directories(path);
    }
    ~BenchDirectory() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

void BM_IdleAtMainMenu(benchmark::State& state) {
    BenchDirectory dir("trovian-idle-bench");
    double cpu = 0;
    for (auto _ : state) {
        ProgramInPty program(dir.path);
        if (!program.ReadUntil("Title Page")) state.SkipWithError("no title page");
        if (!program.Type("x")) state.SkipWithError("cannot type");
        if (!program.ReadUntil("Main Menu")) state.SkipWithError("no main menu");
        double before = CpuSeconds(program.Pid());
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cpu = CpuSeconds(program.Pid()) - before;
    }
    state.counters["cpu_seconds"] = cpu;
}
BENCHMARK(BM_IdleAtMainMenu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From a lone Esc in the add form to the main menu drawn again.
void BM_LoneEscLeavesTheAddForm(benchmark::State& state) {
    BenchDirectory dir("trovian-esc-bench");
    ProgramInPty program(dir.path);
    if (!program.ReadUntil("Title Page") || !program.Type("x") || !program.ReadUntil("Main Menu"))
        state.SkipWithError("no main menu");
    for (auto _ : state) {
        // With no items the menu opens on the add form's entry.
        if (!program.Type("\r") || !program.ReadUntil("ENTER")) {
            state.SkipWithError("no add form");
            break;
        }
        auto pressed = std::chrono::steady_clock::now();
        if (!program.Type("\x1b") || !program.ReadUntil("Main Menu")) {
            state.SkipWithError("Esc did not lead back");
            break;
        }
        std::chrono::duration<double> taken = std::chrono::steady_clock::now() - pressed;
        state.SetIterationTime(taken.count());
    }
}
BENCHMARK(BM_LoneEscLeavesTheAddForm)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
