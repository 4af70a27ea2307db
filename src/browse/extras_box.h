// The item display's extras box: room, quantity, replacement value,
// warranty and the count of photos and receipts of the item on screen, in
// the free area right of the fields, with " F6 More " on its top edge; and
// the F6 form over the same area. An item without extras leaves the area
// exactly as the display draws it.
#pragma once

#include <array>
#include <string_view>

#include "data/browse_list.h"
#include "data/extra_fields.h"
#include "data/extras_store.h"
#include "data/inventory_extras.h"
#include "data/inventory_record.h"
#include "platform/screen_buffer.h"

namespace trovian {

// The box's frame.
inline constexpr int kExtrasTop = 12;
inline constexpr int kExtrasLeft = 49;
inline constexpr int kExtrasBottom = 17;
inline constexpr int kExtrasRight = 79;

// A row of the box or the form: one field after its label.
struct ExtrasRow {
    ExtraField field;
    std::string_view label;
};

// What the display knows of the extras: the records and their match, read
// when the list is shown and again whenever the record on screen is not
// the one they were matched with.
struct ExtrasView {
    bool loaded = false;
    std::vector<InventoryRecord> records;
    InventoryExtras matched;
    bool boxShown = false;
    // The area as the display's frame left it, for an item without extras.
    std::array<Cell, (kExtrasBottom - kExtrasTop + 1) * (kExtrasRight - kExtrasLeft + 1)> area{};
};

// Keeps the area as the screen's frame has just drawn it.
void KeepExtrasArea(ExtrasView& view);
// Forgets what was read, as at the start of a list.
void ForgetExtras(ExtrasView& view);
// The extras of record number, which holds record now; nullptr for none.
const StoredItem* ExtrasOf(ExtrasView& view, int number, const InventoryRecord& record);
// Draws the box for item, or, for none, gives the area back as it was.
void DrawExtrasBox(ExtrasView& view, const StoredItem* item);
// F6: the text extras of the item on screen in a form over the box.
ListRedraw EditExtras(ExtrasView& view, const InventoryRecord& record);

}  // namespace trovian
