// A machine for tests: keys come from a script, and everything the program
// shows or plays can be read back. The clock stands still.
#pragma once

#include <deque>
#include <functional>
#include <variant>
#include <vector>

#include "platform/machine.h"
#include "platform/recording_printer.h"

namespace trovian {

// Thrown from a key wait when the script has no keys left, so a scripted
// session never hangs.
struct ScriptEnded {};

class HeadlessMachine : public Machine {
  public:
    // A step runs when the program waits for a key: a key is delivered, a
    // probe looks at the machine and the script goes on.
    using Probe = std::function<void(HeadlessMachine&)>;
    using Step = std::variant<KeyEvent, Probe>;

    void Script(std::vector<Step> steps);
    void AddStep(Step step) { script_.push_back(std::move(step)); }

    // Keys typed ahead: available at once, without the program waiting.
    void TypeAhead(KeyEvent key) { typedAhead_.push_back(key); }

    std::optional<KeyEvent> ReadInput(bool wait) override;
    void Sound(std::span<const Tone> tones, bool ringBell) override;
    std::tm LocalTime() override { return clock_; }

    // Each screen shown, at a key wait or by Show, once asked to keep them.
    void KeepShownScreens() { keepShown_ = true; }
    const std::vector<ScreenBuffer>& ShownScreens() const { return shown_; }
    void Show() override;

    const std::vector<Tone>& Tones() const { return tones_; }
    int Bells() const { return bells_; }
    void ClearTones() { tones_.clear(), bells_ = 0; }

    // Printing goes to the recorder unless another printer is given.
    Printer& LinePrinter() override { return printer_ ? *printer_ : printed_; }
    RecordingPrinter& Printed() { return printed_; }
    void UsePrinter(Printer* printer) { printer_ = printer; }

    void Repaint() override { ++repaints_; }
    int Repaints() const { return repaints_; }

  private:
    std::deque<Step> script_;
    std::deque<KeyEvent> typedAhead_;
    std::vector<Tone> tones_;
    bool keepShown_ = false;
    std::vector<ScreenBuffer> shown_;
    int bells_ = 0;
    RecordingPrinter printed_;
    Printer* printer_ = nullptr;
    int repaints_ = 0;
    std::tm clock_ = [] {
        std::tm t{};
        t.tm_year = 1990 - 1900;
        t.tm_mon = 6;  // July
        t.tm_mday = 4;
        t.tm_hour = 14;
        t.tm_min = 5;
        t.tm_sec = 9;
        return t;
    }();
};

}  // namespace trovian
