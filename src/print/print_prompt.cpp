#include "print/print_prompt.h"

namespace trovian {

PrintState Printing;

ListRedraw PrintPrompt() {
    return ListRedraw::Status;  // not built yet
}

}  // namespace trovian
