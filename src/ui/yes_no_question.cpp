/*
 * Loops on ReadKey, which leaves the key in Ui.KeyCode, until one matches; yesKey is tested first.
 */
#include "ui/yes_no_question.h"

#include "ui/keyboard.h"
#include "ui/ui_state.h"

namespace trovian {

bool AwaitAnswer(int yesKey, int noKey) {
    for (;;) {
        ReadKey();
        if (Ui.KeyCode == yesKey) return true;
        if (Ui.KeyCode == noKey) return false;
    }
}

bool AwaitYesNo() {
    return AwaitAnswer('y', 'n');
}

}  // namespace trovian
