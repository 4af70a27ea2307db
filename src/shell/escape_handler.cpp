/*
 * Abandons the current operation: clears its modes, restores the cursor and throws EscapeAbort, so
 * it never returns normally.
 */
#include "shell/shell_state.h"
#include "ui/escape_abort.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace trovian {

void EscapeHandler() {
    DisableTrap(TrapKey::Esc);
    Ui.AddingItem = false;
    Ui.FindingItems = false;
    Ui.PickingCategory = false;
    HideCursor();
    SetCursorShape(CursorShape::Normal);
    // Saved before the flag is cleared.
    bool toItemDisplay = Ui.ModifyingItem;
    Ui.ModifyingItem = false;
    throw EscapeAbort{toItemDisplay};
}

}  // namespace trovian
