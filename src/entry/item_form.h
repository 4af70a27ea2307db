// The item form that adding, showing and modifying an item share.
#pragma once

namespace trovian {

// Draws the labels and the description frame; no values.
void DrawItemForm();

}  // namespace trovian
