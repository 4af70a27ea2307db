#include "help/help_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "data/program_names.h"
#include "platform/unique_fd.h"

namespace trovian {

HelpState Help;

namespace {

// The manual is a few dozen kilobytes; a file that goes on and on (one line
// without end, say) is read no further than this.
constexpr std::size_t kMostManualBytes = 1 << 20;

// Stores the lines of a manual file from line 1, each cut to the width of
// the help window.
class ManualLines {
  public:
    bool Full() const { return number_ > kHelpLineCount; }
    void Take(char ch) {
        if (ch == '\n') return EndLine();
        // One more than the width, for the carriage return of a full line.
        if (line_.size() <= kHelpLineWidth) line_.push_back(ch);
    }
    void EndLine() {
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        if (line_.size() > kHelpLineWidth) line_.resize(kHelpLineWidth);
        Help.HelpLines[number_++] = line_;
        line_.clear();
    }
    void Finish() {
        if (!line_.empty() && !Full()) EndLine();
    }

  private:
    int number_ = 1;
    std::string line_;
};

// False when the place holds no regular file. Opened without blocking, so a
// FIFO by that name does not hold up start-up.
bool ReadManual(const std::filesystem::path& place) {
    const UniqueFd fd(::open(place.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return false;
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    ManualLines lines;
    char buffer[4096];
    std::size_t total = 0;
    while (!lines.Full() && total < kMostManualBytes) {
        ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
        for (ssize_t i = 0; i < got && !lines.Full(); ++i)
            lines.Take(buffer[i]);
    }
    lines.Finish();
    return true;
}

}  // namespace

std::string HelpFileName() {
    return std::string(ProgramName) + ".Hlp";
}

std::vector<std::filesystem::path> HelpPlaces(
    const std::vector<std::filesystem::path>& otherDirectories) {
    std::vector<std::filesystem::path> places = {HelpFileName()};
    for (const std::filesystem::path& directory : otherDirectories)
        places.push_back(directory / HelpFileName());
    return places;
}

std::vector<std::filesystem::path> DefaultHelpPlaces() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    std::vector<std::filesystem::path> directories;
    // The copy installed with this program, wherever its tree now stands.
    if (!error) directories.push_back(executable.parent_path() / TROVIAN_HELP_DIR_FROM_BINARY);
    directories.push_back(TROVIAN_HELP_DIR);
    if (!error) directories.push_back(executable.parent_path());
    return HelpPlaces(directories);
}

void ResetHelpState() {
    Help = HelpState{};
}

void LoadHelpText(const std::vector<std::filesystem::path>& places) {
    ResetHelpState();
    for (const std::filesystem::path& place : places) {
        if (ReadManual(place)) return;
    }
    Help.HelpMissing = true;
}

}  // namespace trovian
