// Turning what ncurses reads into the program's keys. Part of the terminal
// backend; the ncurses values come in as plain integers.
#pragma once

#include <map>
#include <optional>

#include "platform/machine.h"

namespace trovian {

class TerminalKeyDecoder {
  public:
    // Looks up the terminal's codes for modified cursor keys (Ctrl+Up and
    // the like); needs the terminal to be set up.
    TerminalKeyDecoder();

    // A function or cursor key as ncurses reports it (KEY_...).
    std::optional<KeyEvent> FromKeyCode(int keyCode) const;
    // A character as ncurses reports it.
    static KeyEvent FromCharacter(unsigned int ch);

  private:
    std::map<int, KeyEvent> modifiedKeys_;
};

}  // namespace trovian
