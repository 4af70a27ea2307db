// What the add screens remember from one use to the next.
#pragma once

#include <array>
#include <string>

#include "data/item_fields.h"

namespace trovian {

struct EntryState {
    // The category picker's highlighted name, 1-14; 0 before its first use.
    int PickerSelection = 0;
    // The add form's last stored text of each field (the typed ones only).
    std::array<std::string, ItemFieldTable.size()> RememberedTexts;
};

extern EntryState Entry;

void ResetEntryState();

}  // namespace trovian
