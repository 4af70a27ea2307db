/*
 * Prints the labels of ItemFieldTable in brown, then frames the description area in cyan on black.
 */
#include "entry/item_form.h"

#include "data/item_fields.h"
#include "ui/screen.h"

namespace trovian {

void DrawItemForm() {
    SetForeground(Brown);
    for (const ItemFieldInfo& info : ItemFieldTable)
        PrintAt(info.Row, kLabelColumn, info.Label);
    DrawBox(19, 2, 21, 79, Cyan, Black);
}

}  // namespace trovian
