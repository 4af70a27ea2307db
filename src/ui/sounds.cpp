#include "ui/sounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/ui_state.h"

namespace trovian {
namespace {

// The tone generator counts in 1/32 tick, rounded, at least one.
Tone MakeTone(const ToneSpec& spec) {
    int ticks32 = std::max(1, static_cast<int>(std::lround(spec.ticks * 32)));
    return Tone{spec.hz, ticks32};
}

void Play(std::initializer_list<ToneSpec> tones, bool ringBell) {
    std::vector<Tone> queued;
    for (const ToneSpec& spec : tones)
        queued.push_back(MakeTone(spec));
    TheMachine().Sound(queued, ringBell);
}

// Above hearing: a pause between two tones.
constexpr int kSilenceHz = 32000;

}  // namespace

void PlaySound(std::initializer_list<ToneSpec> tones) {
    Play(tones, true);
}

void ShortBeep() {
    Play({{400, 0.2}}, true);
}

void ErrorSound() {
    Play({{150, 1}, {kSilenceHz, 2}, {110, 4}}, true);
}

void KeyClick() {
    Play({{4000, 0.01}}, false);
}

}  // namespace trovian
