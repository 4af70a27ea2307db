// What the program costs before the user sees it, measured from outside
// beside dialog, the menu program a user might pick instead, in the same
// run: the first frame in an 80x25 pseudo-terminal, `--help` from start to
// exit (dialog's --print-version), and the private dirty memory at the
// title page. Each figure is trovian's; the counters give dialog's and the
// ratio trovian/dialog (below 1: trovian is lighter). Without dialog only
// trovian's figures are given.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "program_in_pty.h"

extern char** environ;

namespace {

using namespace trovian;
using Clock = std::chrono::steady_clock;

const std::string kDialog = "/usr/bin/dialog";

bool HaveDialog() {
    return access(kDialog.c_str(), X_OK) == 0;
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

// Each program's first frame, told by the text it draws last: trovian's
// legend on the bottom row, dialog's message (drawn after its box).
struct Framed {
    std::vector<std::string> command;
    std::string lastText;
};
const Framed kTrovian{{TROVIAN_EXECUTABLE}, "Manual"};
const Framed kDialogBox{{kDialog, "--msgbox", "Title Page", "10", "40"}, "Title Page"};

// The kB of the process's private dirty pages, as the kernel counts them.
long PrivateDirtyKb(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string key; rollup >> key;) {
        long kb = 0;
        if (key == "Private_Dirty:" && rollup >> kb) return kb;
    }
    return -1;
}

// A program just built has its pages dirty in the page cache until they
// reach the disk, and those count as the process's own: flush it first.
void FlushToDisk(const std::string& file) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

struct FirstFrame {
    double seconds = 0;
    long privateDirtyKb = 0;
};

// Started in a pseudo-terminal, until its first frame is all there.
std::optional<FirstFrame> ShowFirstFrame(const Framed& program,
                                         const std::filesystem::path& directory) {
    Clock::time_point start = Clock::now();
    ProgramInPty running(directory, program.command);
    if (!running.ReadUntil(program.lastText)) return std::nullopt;
    std::chrono::duration<double> taken = Clock::now() - start;
    return FirstFrame{taken.count(), PrivateDirtyKb(running.Pid())};
}

// From the start of the command to its exit, its output thrown away.
std::optional<double> StartToExit(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    std::vector<std::string> words = command;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Clock::time_point start = Clock::now();
    pid_t child = 0;
    int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed != 0 || waitpid(child, &status, 0) != child || status != 0) return std::nullopt;
    std::chrono::duration<double> taken = Clock::now() - start;
    return taken.count();
}

// Sums of both programs over the iterations, for the counters.
struct SideBySide {
    double trovian = 0;
    double dialog = 0;
    int runs = 0;

    void Report(benchmark::State& state, const std::string& unit, double scale) const {
        if (runs == 0) return;
        state.counters["trovian_" + unit] = trovian / runs * scale;
        if (dialog <= 0) return;
        state.counters["dialog_" + unit] = dialog / runs * scale;
        state.counters["ratio"] = trovian / dialog;
    }
};

void BM_FirstFrame(benchmark::State& state) {
    BenchDirectory dir("trovian-first-frame-bench");
    const bool dialog = HaveDialog();
    SideBySide sums;
    for (auto _ : state) {
        std::optional<FirstFrame> ours = ShowFirstFrame(kTrovian, dir.path);
        std::optional<FirstFrame> theirs;
        if (dialog) theirs = ShowFirstFrame(kDialogBox, dir.path);
        if (!ours || (dialog && !theirs)) {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(ours->seconds);
        sums.trovian += ours->seconds;
        if (theirs) sums.dialog += theirs->seconds;
        ++sums.runs;
    }
    sums.Report(state, "ms", 1000);
}
BENCHMARK(BM_FirstFrame)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HelpStartToExit(benchmark::State& state) {
    const bool dialog = HaveDialog();
    SideBySide sums;
    for (auto _ : state) {
        std::optional<double> ours = StartToExit({TROVIAN_EXECUTABLE, "--help"});
        std::optional<double> theirs;
        if (dialog) theirs = StartToExit({kDialog, "--print-version"});
        if (!ours || (dialog && !theirs)) {
            state.SkipWithError("a command failed");
            break;
        }
        state.SetIterationTime(*ours);
        sums.trovian += *ours;
        if (theirs) sums.dialog += *theirs;
        ++sums.runs;
    }
    sums.Report(state, "ms", 1000);
}
BENCHMARK(BM_HelpStartToExit)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// Pages the process wrote to, its own: what each more copy of it costs.
void BM_PrivateDirtyAtTitlePage(benchmark::State& state) {
    BenchDirectory dir("trovian-memory-bench");
    FlushToDisk(TROVIAN_EXECUTABLE);
    const bool dialog = HaveDialog();
    SideBySide sums;
    for (auto _ : state) {
        std::optional<FirstFrame> ours = ShowFirstFrame(kTrovian, dir.path);
        std::optional<FirstFrame> theirs;
        if (dialog) theirs = ShowFirstFrame(kDialogBox, dir.path);
        if (!ours || ours->privateDirtyKb < 0 ||
            (dialog && (!theirs || theirs->privateDirtyKb < 0))) {
            state.SkipWithError("no memory figure");
            break;
        }
        sums.trovian += static_cast<double>(ours->privateDirtyKb);
        if (theirs) sums.dialog += static_cast<double>(theirs->privateDirtyKb);
        ++sums.runs;
    }
    sums.Report(state, "kB", 1);
}
BENCHMARK(BM_PrivateDirtyAtTitlePage)->Iterations(10);

}  // namespace
BENCHMARK_MAIN();
