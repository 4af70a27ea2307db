#include "ui/sounds.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "ui/ui_state.h"

namespace trovian {
namespace {

struct Note {
    int hz;
    double ticks;  // clock ticks of 1/18.2 second
};

// The tone generator counts in 1/32 tick, rounded, at least one.
Tone MakeTone(const Note& note) {
    int ticks32 = std::max(1, static_cast<int>(std::lround(note.ticks * 32)));
    return Tone{note.hz, ticks32};
}

void Play(std::initializer_list<Note> tones, bool ringBell) {
    std::vector<Tone> queued;
    for (const Note& note : tones)
        queued.push_back(MakeTone(note));
    TheMachine().Sound(queued, ringBell);
}

// Above hearing: a pause between two tones.
constexpr int kSilenceHz = 32000;

}  // namespace

void ShortBeep() {
    Play({{400, 0.2}}, true);
}

void ErrorSound() {
    Play({{150, 1}, {kSilenceHz, 2}, {110, 4}}, true);
}

void PrintingTones() {
    Play({{3000, 2}, {2000, 2}, {1000, 2}}, true);
}

void WarningBeeps() {
    constexpr double kQuarterSecond = 18.2 / 4;  // in ticks
    Play({{800, kQuarterSecond}, {800, kQuarterSecond}}, true);
}

void KeyClick() {
    Play({{4000, 0.01}}, false);
}

}  // namespace trovian
