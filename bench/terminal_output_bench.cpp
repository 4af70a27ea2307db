// Bytes the terminal backend sends: the first full main menu, and one move
// of its highlight, which should send only the cells that changed.
#include <benchmark/benchmark.h>

#include "data/data_file.h"
#include "measured_terminal.h"
#include "shell/shell_state.h"

namespace {

using namespace trovian;

void ShowMenu(MeasuredTerminal& terminal) {
    ResetProgramState(*terminal.machine);
    Inventory.ItemCount = 1;
    Shell.MenuChoice = 1;
    DrawMainMenu();
    DrawMainMenuEntries();
    terminal.machine->Present();
}

void BM_FirstMainMenu(benchmark::State& state) {
    long bytes = 0;
    for (auto _ : state) {
        MeasuredTerminal terminal;
        long before = terminal.Sent();
        ShowMenu(terminal);
        bytes = terminal.Sent() - before;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FirstMainMenu)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_MenuHighlightMove(benchmark::State& state) {
    MeasuredTerminal terminal;
    ShowMenu(terminal);
    long bytes = 0;
    for (auto _ : state) {
        long before = terminal.Sent();
        Shell.MenuChoice = Shell.MenuChoice == 1 ? 2 : 1;
        DrawMainMenuEntries();
        terminal.machine->Present();
        bytes = terminal.Sent() - before;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MenuHighlightMove)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
