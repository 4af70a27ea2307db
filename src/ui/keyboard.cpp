#include "ui/keyboard.h"

#include "platform/key_codes.h"
#include "ui/sounds.h"

namespace trovian {
namespace {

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
            return key;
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
