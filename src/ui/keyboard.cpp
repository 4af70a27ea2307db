#include "ui/keyboard.h"

#include <array>

#include "platform/key_codes.h"
#include "ui/sounds.h"

namespace trovian {
namespace {

// The PC's codes of function and cursor keys held with Shift, Ctrl or Alt:
// codes of their own, which no screen takes for the plain key (Ctrl+F8 is
// not F8). Shift with a cursor key gives the plain key's code, as there.
// 0: the PC has no such key.
struct ModifiedCodes {
    int plain, shift, ctrl, alt;
};
constexpr std::array<ModifiedCodes, 23> kModifiedCodes = {{
    {kF1, 84, 94, 104},       {kF2, 85, 95, 105},         {kF3, 86, 96, 106},
    {kF4, 87, 97, 107},       {kF5, 88, 98, 108},         {kF6, 89, 99, 109},
    {kF7, 90, 100, 110},      {kF8, 91, 101, 111},        {kF9, 92, 102, 112},
    {kF10, 93, 103, 113},     {kF11, 135, 137, 139},      {kF12, 136, 138, 140},
    {kHome, kHome, 119, 151}, {kUp, kUp, 141, 152},       {kPgUp, kPgUp, 132, 153},
    {kLeft, kLeft, 115, 155}, {kCentre, kCentre, 143, 0}, {kRight, kRight, 116, 157},
    {kEnd, kEnd, 117, 159},   {kDown, kDown, 145, 160},   {kPgDn, kPgDn, 118, 161},
    {kIns, kIns, 146, 162},   {kDel, kDel, 147, 163},
}};

// An extended key's code with the modifiers held: Alt before Ctrl before
// Shift, as the PC's keyboard gives them.
KeyEvent WithPcCode(KeyEvent key) {
    if (!key.extended || !key.Modified()) return key;
    for (const ModifiedCodes& codes : kModifiedCodes) {
        if (codes.plain != key.code) continue;
        const int code = key.alt ? codes.alt : key.ctrl ? codes.ctrl : codes.shift;
        key.code = static_cast<std::uint8_t>(code);
        break;
    }
    return key;
}

KeyTrap& Trap(TrapKey key) {
    return key == TrapKey::F1 ? Ui.f1Trap : Ui.escTrap;
}

void SetTrapState(TrapKey key, TrapState state) {
    KeyTrap& trap = Trap(key);
    trap.state = state;
    ++trap.changes;
}

// F1 counts whatever modifiers are held; Esc only with none.
bool IsTrapped(const KeyEvent& key, TrapKey trapKey) {
    if (trapKey == TrapKey::F1) return key.extended && key.code == kF1;
    return !key.extended && key.code == kEsc && !key.Modified();
}

// Where a key goes when it arrives: into a trap that is not disabled, else
// into the type-ahead.
void Accept(const KeyEvent& key) {
    for (TrapKey trapKey : {TrapKey::F1, TrapKey::Esc}) {
        KeyTrap& trap = Trap(trapKey);
        if (IsTrapped(key, trapKey) && trap.state != TrapState::Disabled) {
            trap.pending = true;
            return;
        }
    }
    Ui.typeAhead.push_back(key);
}

void TakeWaitingInput() {
    while (auto key = TheMachine().ReadInput(false))
        Accept(*key);
}

void Serve(TrapKey key) {
    KeyTrap& trap = Trap(key);
    if (!trap.pending || trap.state != TrapState::Enabled || !trap.handler) return;
    trap.pending = false;
    // While its handler runs the key is held back, unless the handler
    // decides otherwise.
    SetTrapState(key, TrapState::Suspended);
    struct Restore {
        TrapKey key;
        int changes;
        ~Restore() {
            if (Trap(key).changes == changes) SetTrapState(key, TrapState::Enabled);
        }
    } restore{key, trap.changes};
    std::function<void()> handler = trap.handler;
    handler();
}

}  // namespace

void CheckPoint() {
    TakeWaitingInput();
    Serve(TrapKey::F1);
    Serve(TrapKey::Esc);
}

void FlushKeyboard() {
    TakeWaitingInput();
    Ui.typeAhead.clear();
}

KeyEvent NextKey() {
    for (;;) {
        CheckPoint();
        if (!Ui.typeAhead.empty()) {
            KeyEvent key = Ui.typeAhead.front();
            Ui.typeAhead.pop_front();
            return WithPcCode(key);
        }
        if (auto key = TheMachine().ReadInput(true)) Accept(*key);
    }
}

void WaitKey() {
    FlushKeyboard();
    NextKey();
}

void ReadKey() {
    FlushKeyboard();
    KeyEvent key = NextKey();
    int code = key.code;
    if (!key.extended && code >= 'A' && code <= 'Z') code += 'a' - 'A';
    Ui.KeyCode = code;
    Ui.KeyChar = std::string(1, static_cast<char>(code));
    KeyClick();
}

void ClearLockKeys() {
    TheMachine().SetLockFlags(0);
}
void SetNumLock() {
    TheMachine().SetLockFlags(lock_bits::kNumLock);
}

void InstallTrapHandler(TrapKey key, std::function<void()> handler) {
    Trap(key).handler = std::move(handler);
}

void EnableTrap(TrapKey key) {
    SetTrapState(key, TrapState::Enabled);
}
void SuspendTrap(TrapKey key) {
    SetTrapState(key, TrapState::Suspended);
}

void DisableTrap(TrapKey key) {
    SetTrapState(key, TrapState::Disabled);
    Trap(key).pending = false;
}

TrapState TrapStateOf(TrapKey key) {
    return Trap(key).state;
}

}  // namespace trovian
