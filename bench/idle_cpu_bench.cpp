// CPU time of the real program left waiting at the main menu: waiting for a
// key blocks, so it should be about zero.
#include <benchmark/benchmark.h>

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Reads the pty until text appears; false at end of output.
bool ReadUntil(int fd, const std::string& text) {
    std::string seen;
    char buffer[4096];
    while (seen.find(text) == std::string::npos) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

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

void BM_IdleAtMainMenu(benchmark::State& state) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "trovian-idle-bench";
    std::filesystem::create_directories(dir);
    double cpu = 0;
    for (auto _ : state) {
        winsize size{25, 80, 0, 0};
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            execl(TROVIAN_EXECUTABLE, TROVIAN_EXECUTABLE, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (!ReadUntil(master, "Title Page")) state.SkipWithError("no title page");
        if (write(master, "x", 1) != 1) state.SkipWithError("cannot type");
        if (!ReadUntil(master, "Main Menu")) state.SkipWithError("no main menu");
        double before = CpuSeconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cpu = CpuSeconds(pid) - before;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(master);
    }
    std::filesystem::remove_all(dir);
    state.counters["cpu_seconds"] = cpu;
}
BENCHMARK(BM_IdleAtMainMenu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
