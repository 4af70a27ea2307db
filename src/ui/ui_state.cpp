/*
 * Holds the one shared state; its machine pointer stays null until ResetUiState sets it.
 */
#include "ui/ui_state.h"

#include <cassert>

namespace trovian {

UiState Ui;

void ResetUiState(Machine& machine) {
    Ui = UiState{};
    Ui.machine = &machine;
}

Machine& TheMachine() {
    assert(Ui.machine != nullptr);
    return *Ui.machine;
}

}  // namespace trovian
