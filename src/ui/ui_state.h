// The state that every screen shares: the machine, the last key read, the
// help line of the current screen, the activity flags, the key traps and
// the screen store. One struct, reset as a whole for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace trovian {

// Words of the screen store: three screens of 2000 cells, and a few spare.
inline constexpr int kScreenStoreSize = 6004;

enum class TrapState { Enabled, Suspended, Disabled };

struct KeyTrap {
    TrapState state = TrapState::Disabled;
    bool pending = false;  // a press taken while enabled or suspended, not yet served
    int changes = 0;       // counts state changes, to see whether a handler made one
    std::function<void()> handler;
};

struct UiState {
    Machine* machine = nullptr;

    // What ReadKey read last.
    int KeyCode = 0;
    std::string KeyChar;

    // The first line of the current screen's topic in the manual.
    int HelpTopLine = 1;

    // True while their activity is on screen.
    bool AddingItem = false;
    bool PickingCategory = false;
    bool FindingItems = false;
    bool ModifyingItem = false;

    // The current colours: foreground 0-15, or 16-31 for blinking.
    int foreground = 0;
    int background = 0;

    std::deque<KeyEvent> typeAhead;
    KeyTrap f1Trap;
    KeyTrap escTrap;

    // Saved screens, one word per cell: character low, attribute high.
    std::vector<std::uint16_t> ScreenStore = std::vector<std::uint16_t>(kScreenStoreSize);
};

extern UiState Ui;

// Starts afresh on the given machine, as the program does at start-up.
void ResetUiState(Machine& machine);

Machine& TheMachine();

}  // namespace trovian
