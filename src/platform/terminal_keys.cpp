#include "platform/terminal_keys.h"

#include <ncursesw/curses.h>

#include <array>
#include <string>

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/terminfo.h"

namespace trovian {
namespace {

KeyEvent Extended(int scanCode, bool shift = false, bool ctrl = false, bool alt = false) {
    return KeyEvent{true, static_cast<std::uint8_t>(scanCode), shift, ctrl, alt};
}

struct NamedKey {
    int keyCode;
    int scanCode;
    bool shift;
};

// Keys ncurses knows by a fixed code.
constexpr std::array kFixedKeys = {
    NamedKey{KEY_UP, kUp, false},        NamedKey{KEY_DOWN, kDown, false},
    NamedKey{KEY_LEFT, kLeft, false},    NamedKey{KEY_RIGHT, kRight, false},
    NamedKey{KEY_HOME, kHome, false},    NamedKey{KEY_END, kEnd, false},
    NamedKey{KEY_PPAGE, kPgUp, false},   NamedKey{KEY_NPAGE, kPgDn, false},
    NamedKey{KEY_IC, kIns, false},       NamedKey{KEY_DC, kDel, false},
    NamedKey{KEY_FIND, kHome, false},    NamedKey{KEY_SELECT, kEnd, false},
    NamedKey{KEY_BTAB, kShiftTab, true}, NamedKey{KEY_SR, kUp, true},
    NamedKey{KEY_SF, kDown, true},       NamedKey{KEY_SLEFT, kLeft, true},
    NamedKey{KEY_SRIGHT, kRight, true},  NamedKey{KEY_SHOME, kHome, true},
    NamedKey{KEY_SEND, kEnd, true},      NamedKey{KEY_SPREVIOUS, kPgUp, true},
    NamedKey{KEY_SNEXT, kPgDn, true},    NamedKey{KEY_SIC, kIns, true},
    NamedKey{KEY_SDC, kDel, true},
};

struct ExtendedName {
    const char* name;
    int scanCode;
};

// Keys that xterm-like terminals send with modifiers, known to ncurses by
// an extended capability name plus a digit for the modifiers.
constexpr std::array kModifiableKeys = {
    ExtendedName{"kUP", kUp},     ExtendedName{"kDN", kDown},  ExtendedName{"kLFT", kLeft},
    ExtendedName{"kRIT", kRight}, ExtendedName{"kHOM", kHome}, ExtendedName{"kEND", kEnd},
    ExtendedName{"kPRV", kPgUp},  ExtendedName{"kNXT", kPgDn}, ExtendedName{"kIC", kIns},
    ExtendedName{"kDC", kDel},
};

struct KeypadName {
    const char* capability;  // standard or extended terminfo name
    const char* vt100;       // sent in keypad mode where terminfo names none
    char character;
    int scanCode;  // the key printed on it, for NumLock off; 0: none
};

// The numeric keypad. Terminal types such as tmux and screen describe only
// some of its keys, though they send the VT100 keypad sequences for all.
constexpr std::array kKeypad = {
    KeypadName{"kent", "\033OM", kEnter, 0},   KeypadName{"kpZRO", "\033Op", '0', kIns},
    KeypadName{"kc1", "\033Oq", '1', kEnd},    KeypadName{"kc2", "\033Or", '2', kDown},
    KeypadName{"kc3", "\033Os", '3', kPgDn},   KeypadName{"kb1", "\033Ot", '4', kLeft},
    KeypadName{"kb2", "\033Ou", '5', kCentre}, KeypadName{"kb3", "\033Ov", '6', kRight},
    KeypadName{"ka1", "\033Ow", '7', kHome},   KeypadName{"ka2", "\033Ox", '8', kUp},
    KeypadName{"ka3", "\033Oy", '9', kPgUp},   KeypadName{"kpDOT", "\033On", '.', kDel},
    KeypadName{"kpADD", "\033Ok", '+', 0},     KeypadName{"kpSUB", "\033Om", '-', 0},
    KeypadName{"kpMUL", "\033Oj", '*', 0},     KeypadName{"kpDIV", "\033Oo", '/', 0},
};

struct OtherSequence {
    const char* sequence;
    int scanCode;
};

// Keys as the common terminals send them where their descriptions differ:
// the arrows in and out of keypad mode; Home and End of tmux, screen, the
// Linux console, xterm and rxvt; F1 to F4 of xterm, PuTTY, rxvt and the Linux
// console. TERM often names another terminal than the one in use
// (xterm-256color inside tmux, xterm for PuTTY), and its description then
// lacks what the terminal really sends.
constexpr std::array kOtherSequences = {
    OtherSequence{"\033[1~", kHome}, OtherSequence{"\033[H", kHome},
    OtherSequence{"\033OH", kHome},  OtherSequence{"\033[7~", kHome},
    OtherSequence{"\033[4~", kEnd},  OtherSequence{"\033[F", kEnd},
    OtherSequence{"\033OF", kEnd},   OtherSequence{"\033[8~", kEnd},
    OtherSequence{"\033[11~", kF1},  OtherSequence{"\033[12~", kF2},
    OtherSequence{"\033[13~", kF3},  OtherSequence{"\033[14~", kF4},
    OtherSequence{"\033[[A", kF1},   OtherSequence{"\033[[B", kF2},
    OtherSequence{"\033[[C", kF3},   OtherSequence{"\033[[D", kF4},
    OtherSequence{"\033OP", kF1},    OtherSequence{"\033OQ", kF2},
    OtherSequence{"\033OR", kF3},    OtherSequence{"\033OS", kF4},
    OtherSequence{"\033[A", kUp},    OtherSequence{"\033[B", kDown},
    OtherSequence{"\033[C", kRight}, OtherSequence{"\033[D", kLeft},
    OtherSequence{"\033OA", kUp},    OtherSequence{"\033OB", kDown},
    OtherSequence{"\033OC", kRight}, OtherSequence{"\033OD", kLeft},
};

// Codes we give the keypad sequences that ncurses has no name for, well
// above those it numbers the extended names with.
constexpr int kOwnKeyCodes = 0x4000;

}  // namespace

TerminalKeyDecoder::TerminalKeyDecoder() {
    int ownCode = kOwnKeyCodes;
    for (const KeypadName& key : kKeypad) {
        const char* sequence = StringCapability(key.capability);
        if (sequence == nullptr) sequence = key.vt100;
        int keyCode = key_defined(sequence);
        if (keyCode <= 0 && sequence == key.vt100 && define_key(sequence, ownCode) == OK)
            keyCode = ownCode++;
        if (keyCode > 0) keypadKeys_[keyCode] = KeypadKey{key.character, key.scanCode};
    }
    for (const OtherSequence& key : kOtherSequences) {
        // A sequence the terminal type already names keeps its meaning.
        if (key_defined(key.sequence) == 0 && define_key(key.sequence, ownCode) == OK)
            extendedKeys_[ownCode++] = Extended(key.scanCode);
    }
    for (const ExtendedName& key : kModifiableKeys) {
        // The digit is 1 + a bit set: Shift 1, Alt 2, Ctrl 4.
        for (int digit = 2; digit <= 8; ++digit) {
            std::string name = std::string(key.name) + std::to_string(digit);
            const char* sequence = StringCapability(name.c_str());
            if (sequence == nullptr) continue;
            int keyCode = key_defined(sequence);
            if (keyCode <= 0) continue;
            int bits = digit - 1;
            extendedKeys_[keyCode] = Extended(key.scanCode, bits & 1, bits & 4, bits & 2);
        }
    }
}

std::optional<KeyEvent> TerminalKeyDecoder::FromKeyCode(int keyCode, bool numLock) const {
    if (auto it = keypadKeys_.find(keyCode); it != keypadKeys_.end()) {
        const KeypadKey& key = it->second;
        if (key.scanCode != 0 && !numLock) return Extended(key.scanCode);
        return KeyEvent{false, static_cast<std::uint8_t>(key.character)};
    }
    if (keyCode >= KEY_F(1) && keyCode <= KEY_F(63)) {
        // xterm numbers modified function keys on: F13 is Shift+F1, F25
        // Ctrl+F1, F37 Ctrl+Shift+F1, F49 Alt+F1, F61 Alt+Shift+F1.
        int n = keyCode - KEY_F(0) - 1;
        int base = n % 12 + 1;
        int group = n / 12;
        bool shift = group == 1 || group == 3 || group == 5;
        bool ctrl = group == 2 || group == 3;
        bool alt = group >= 4;
        int scanCode = base <= 10 ? kF1 + base - 1 : kF11 + base - 11;
        return Extended(scanCode, shift, ctrl, alt);
    }
    if (keyCode == KEY_BACKSPACE) return KeyEvent{false, kBackspace};
    for (const NamedKey& key : kFixedKeys) {
        if (key.keyCode == keyCode) return Extended(key.scanCode, key.shift);
    }
    if (auto it = extendedKeys_.find(keyCode); it != extendedKeys_.end()) return it->second;
    return std::nullopt;
}

KeyEvent TerminalKeyDecoder::FromCharacter(unsigned int ch) {
    // Terminals send Backspace as either DEL or Ctrl-H, and Enter as CR.
    if (ch == 127 || ch == 8) return KeyEvent{false, kBackspace};
    if (ch < 127) return KeyEvent{false, static_cast<std::uint8_t>(ch)};
    // Anything beyond ASCII is one key: its CP437 code where the code page
    // has the character above ASCII (its pictures of control codes would
    // read as those codes), else a key that is refused.
    std::optional<std::uint8_t> code = UnicodeToCp437(ch);
    if (code && *code > 127) return KeyEvent{false, *code};
    KeyEvent refused;
    refused.notInCodePage = true;
    return refused;
}

KeyEvent TerminalKeyDecoder::WithAlt(unsigned int ch) {
    bool capital = ch >= 'A' && ch <= 'Z';
    if (capital || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
        return Extended(kAltCharacter, capital, false, true);
    KeyEvent key = FromCharacter(ch);
    key.alt = true;
    return key;
}

}  // namespace trovian
