// The abort key's way out: thrown from a key wait by the Esc handler and
// caught where the abandoned operation returns to.
#pragma once

namespace trovian {

struct EscapeAbort {
    bool toItemDisplay = false;  // a modification returns to the item display
};

}  // namespace trovian
