// Reading keys: the type-ahead, the F1 and Esc traps with their check
// points, ReadKey with KeyCode and KeyChar, and the lock states.
#pragma once

#include <functional>

#include "platform/machine.h"
#include "ui/ui_state.h"

namespace trovian {

void FlushKeyboard();
// Waits for a key and discards it.
void WaitKey();
// Waits for a key, sets KeyCode and KeyChar (letters lower-cased) and clicks.
void ReadKey();
// Waits for the next key without emptying the type-ahead and without a
// click: the editors read keys this way.
KeyEvent NextKey();

// Serves trapped keys; the key waits call it, long loops call it between steps.
void CheckPoint();

void ClearLockKeys();
void SetNumLock();

enum class TrapKey { F1, Esc };
void InstallTrapHandler(TrapKey key, std::function<void()> handler);
void EnableTrap(TrapKey key);
void SuspendTrap(TrapKey key);
void DisableTrap(TrapKey key);
TrapState TrapStateOf(TrapKey key);

}  // namespace trovian
