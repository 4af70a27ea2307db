// The manual, read once at start-up, and the help window that F1 opens.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace trovian {

inline constexpr int kHelpLineCount = 223;
inline constexpr int kHelpPageLines = 15;
inline constexpr int kLastHelpTopLine = kHelpLineCount - kHelpPageLines + 1;  // 209
inline constexpr int kHelpLineWidth = 58;

struct HelpState {
    // Lines 1 to 223 of the manual at [1] to [223]; missing lines are empty.
    std::vector<std::string> HelpLines = std::vector<std::string>(kHelpLineCount + 1);
    bool HelpMissing = false;
};

extern HelpState Help;

// No manual read yet, as at start-up.
void ResetHelpState();

// "Trovian.Hlp".
std::string HelpFileName();

// Where the manual is looked for, in order: the current directory, then each
// of the other directories.
std::vector<std::filesystem::path> HelpPlaces(
    const std::vector<std::filesystem::path>& otherDirectories);
// The current directory, the copy installed with the program, the one beside
// the executable.
std::vector<std::filesystem::path> DefaultHelpPlaces();

// Reads the first manual found; sets HelpMissing when there is none. Only a
// regular file counts: anything else by that name is passed over.
void LoadHelpText(const std::vector<std::filesystem::path>& places = DefaultHelpPlaces());

// The help window, run by the F1 trap.
void ShowHelp();

}  // namespace trovian
