#include "help/help_text.h"

#include <fstream>
#include <system_error>

#include "ui/program_names.h"

namespace trovian {

HelpState Help;

std::string HelpFileName() {
    return std::string(ProgramName) + ".Hlp";
}

std::vector<std::filesystem::path> DefaultHelpPlaces() {
    std::vector<std::filesystem::path> places = {HelpFileName()};
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // The copy installed with this program, wherever its tree now stands.
    if (!error)
        places.push_back(executable.parent_path() / TROVIAN_HELP_DIR_FROM_BINARY / HelpFileName());
    places.push_back(std::filesystem::path(TROVIAN_HELP_DIR) / HelpFileName());
    if (!error) places.push_back(executable.parent_path() / HelpFileName());
    return places;
}

void LoadHelpText(const std::vector<std::filesystem::path>& places) {
    Help = HelpState{};
    for (const std::filesystem::path& place : places) {
        std::ifstream file(place, std::ios::binary);
        if (!file) continue;
        std::string line;
        for (int number = 1; number <= kHelpLineCount && std::getline(file, line); ++number) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Help.HelpLines[number] = line;
        }
        return;
    }
    Help.HelpMissing = true;
}

}  // namespace trovian
