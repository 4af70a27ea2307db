// The machine under the program: screen, keyboard, tones, clock and printer,
// as the PC's BIOS and DOS gave them. Two backends: TerminalMachine for real
// use and HeadlessMachine for tests.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>

#include "platform/screen_buffer.h"

namespace trovian {

class Printer;

// One key as the keyboard produced it: an ASCII or CP437 character, or an
// extended key given by its PC scan code, with the modifiers the terminal
// reported.
struct KeyEvent {
    bool extended = false;
    std::uint8_t code = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    // A character the terminal sent that code page 437 lacks (code 0):
    // refused where it is typed.
    bool notInCodePage = false;

    bool operator==(const KeyEvent&) const = default;
    bool Modified() const { return shift || ctrl || alt; }
};

// Lock states, kept with the bit meanings of the PC keyboard flag byte.
namespace lock_bits {
inline constexpr std::uint8_t kScrollLock = 0x10;
inline constexpr std::uint8_t kNumLock = 0x20;
inline constexpr std::uint8_t kCapsLock = 0x40;
inline constexpr std::uint8_t kInsert = 0x80;
}  // namespace lock_bits

// A tone of the speaker: frequency in hertz, duration in 1/32 clock tick.
struct Tone {
    int hz = 0;
    int ticks32 = 0;

    bool operator==(const Tone&) const = default;
};

// Thrown from a key wait when the program is asked to stop (SIGTERM, SIGHUP,
// SIGINT, or the terminal gone), so it can leave in order.
struct StopRequested {
    int signal = 0;
};

class Machine {
  public:
    virtual ~Machine() = default;

    // The screen buffer is the truth; backends show it when the program waits.
    ScreenBuffer& Screen() { return screen_; }
    const ScreenBuffer& Screen() const { return screen_; }
    CursorState& Cursor() { return cursor_; }
    const CursorState& Cursor() const { return cursor_; }
    int BorderColour() const { return border_; }
    void SetBorderColour(int colour) { border_ = colour; }

    std::uint8_t LockFlags() const { return lockFlags_; }
    void SetLockFlags(std::uint8_t flags) { lockFlags_ = flags; }

    // One key if there is one; with wait set, blocks until there is. The
    // screen is shown before blocking, and without wait (a check point of
    // long work) when it changed and has not been shown for a while.
    virtual std::optional<KeyEvent> ReadInput(bool wait) = 0;

    // Plays the tones of one sound routine, queued behind any still playing.
    // A bell marks a sound the user should hear; the key click has none.
    virtual void Sound(std::span<const Tone> tones, bool ringBell) = 0;

    virtual std::tm LocalTime() = 0;

    // The first parallel printer.
    virtual Printer& LinePrinter() = 0;

    // Shows the screen at once, for a message that stands while the program
    // works without waiting for a key.
    virtual void Show() {}

    // Something else wrote on the terminal: the next showing sends the
    // whole screen, not only what changed.
    virtual void Repaint() {}

  private:
    ScreenBuffer screen_;
    CursorState cursor_;
    int border_ = 0;
    std::uint8_t lockFlags_ = 0;
};

}  // namespace trovian
