// The real machine: the program's screen shown in a terminal through
// ncursesw, keys read from it.
#pragma once

#include <cstdio>
#include <memory>

#include "platform/machine.h"

namespace trovian {

// Whether both streams are terminals, as the machine needs.
bool AreTerminals(std::FILE* in, std::FILE* out);

class TerminalMachine : public Machine {
  public:
    // Takes the terminal on the given streams. termType names the terminal
    // type, or nullptr for $TERM.
    TerminalMachine(std::FILE* in, std::FILE* out, const char* termType = nullptr);
    ~TerminalMachine() override;
    TerminalMachine(const TerminalMachine&) = delete;
    TerminalMachine& operator=(const TerminalMachine&) = delete;

    std::optional<KeyEvent> ReadInput(bool wait) override;
    void Sound(std::span<const Tone> tones, bool ringBell) override;
    std::tm LocalTime() override;
    Printer& LinePrinter() override;
    void Show() override { Present(); }
    void Repaint() override;

    // Sends what changed on the screen since the last call.
    void Present();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Printer> printer_;  // made on first use
};

}  // namespace trovian
