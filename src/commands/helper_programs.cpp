/*
 * Finds a helper executable near the running one, spawns it, waits for it to end and hands its
 * exit status back as the caller's own. StartHelper takes the path from FindHelper, so a helper
 * found in neither place is reported before any process is made. The child gets this process's
 * environment and its standard streams.
 */
#include "commands/helper_programs.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "data/exit_status.h"

extern char** environ;

namespace trovian {
namespace {

namespace fs = std::filesystem;

// A folder can also carry execute permission, so the regular-file test is needed beside access.
bool IsProgram(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> FindHelper(const HelperProgram& helper) {
    std::error_code error;
    // The running program itself, whatever name or link started it.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    const fs::path folder = program.parent_path();
    for (const fs::path& place :
         {folder / helper.name, folder / TROVIAN_LIBEXEC_FROM_BINARY / helper.name}) {
        // The first match wins, so a helper beside the program hides one in the other folder.
        if (IsProgram(place)) return place.lexically_normal().string();
    }
    return std::nullopt;
}

int StartHelper(const HelperProgram& program, const std::vector<std::string_view>& arguments,
                std::ostream& err) {
    std::optional<std::string> helper = FindHelper(program);
    if (!helper) {
        err << "trovian: " << program.what << " is not installed; install the " << program.package
            << " package\n";
        return kToolFailed;
    }
    std::vector<std::string> words{*helper};
    // The views need not end in a null, so each is copied into a string. The copying is finished
    // before argv takes pointers, which a growing vector would invalidate.
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    err.flush();
    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno.
    if (int failed =
            ::posix_spawn(&child, helper->c_str(), nullptr, nullptr, argv.data(), environ)) {
        err << "trovian: cannot start " << *helper << ": " << std::strerror(failed) << '\n';
        return kToolFailed;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            err << "trovian: lost " << *helper << ": " << std::strerror(errno) << '\n';
            return kToolFailed;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    err << "trovian: " << program.name << " ended by signal " << WTERMSIG(status) << '\n';
    return kToolFailed;
}

}  // namespace trovian
