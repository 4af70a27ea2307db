// Compiles from src/ui, since a quoted include looks beside its own file first.
#include "../data/browse_list.h"
