/*
 * Holds the one shared EntryState and resets it to its defaults.
 */
#include "entry/entry_state.h"

namespace trovian {

EntryState Entry;

void ResetEntryState() {
    Entry = EntryState{};
}

}  // namespace trovian
