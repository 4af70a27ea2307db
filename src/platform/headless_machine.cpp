/*
 * Plays scripted and typed-ahead keys to the program and records the screens, tones and bells it
 * produces for reading back.
 */
#include "platform/headless_machine.h"

namespace trovian {

void HeadlessMachine::Script(std::vector<Step> steps) {
    script_.assign(std::make_move_iterator(steps.begin()), std::make_move_iterator(steps.end()));
}

std::optional<KeyEvent> HeadlessMachine::ReadInput(bool wait) {
    if (!typedAhead_.empty()) {
        KeyEvent key = typedAhead_.front();
        typedAhead_.pop_front();
        return key;
    }
    // A poll leaves the script untouched, so scripted keys arrive only at blocking waits.
    if (!wait) return std::nullopt;
    Show();
    while (!script_.empty()) {
        Step step = std::move(script_.front());
        script_.pop_front();
        if (auto* key = std::get_if<KeyEvent>(&step)) return *key;
        // The step is already off the queue, so a probe may itself call Script or AddStep.
        std::get<Probe>(step)(*this);
    }
    throw ScriptEnded{};
}

void HeadlessMachine::Show() {
    if (keepShown_) shown_.push_back(Screen());
}

void HeadlessMachine::Sound(std::span<const Tone> tones, bool ringBell) {
    tones_.insert(tones_.end(), tones.begin(), tones.end());
    if (ringBell) ++bells_;
}

}  // namespace trovian
