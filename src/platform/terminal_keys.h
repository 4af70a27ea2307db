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
    // the like) and for the numeric keypad, and adds what other terminals
    // send for the arrows, Home, End and F1 to F4; needs the terminal to be
    // set up.
    TerminalKeyDecoder();

    // A function or cursor key as ncurses reports it (KEY_...). The keypad's
    // digits and point type themselves while numLock is on, and are the
    // cursor keys printed on them while it is off.
    std::optional<KeyEvent> FromKeyCode(int keyCode, bool numLock) const;
    // A character as ncurses reports it.
    static KeyEvent FromCharacter(unsigned int ch);
    // A character behind an Esc that began no sequence: that character
    // with Alt held, as terminals send it.
    static KeyEvent WithAlt(unsigned int ch);

  private:
    struct KeypadKey {
        char character;
        int scanCode;  // without NumLock; 0 where the key always types
    };
    // Modified cursor keys, and keys by the sequences of other terminals.
    std::map<int, KeyEvent> extendedKeys_;
    std::map<int, KeypadKey> keypadKeys_;
};

}  // namespace trovian
