/*
 * Draws the instructions and the category list, waits for a choice and returns its name. The
 * highlight lives in Entry, so the next pick starts where the last one ended.
 */
#include "entry/category_picker.h"

#include <array>

#include "data/data_file.h"
#include "data/item_fields.h"
#include "entry/entry_state.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace trovian {
namespace {

// Built at compile time: the first name gets row 4, just inside the list frame whose top is row 3,
// and the rest follow one row apart.
constexpr std::array<MenuEntry, CategoryList.size()> kCategoryMenu = [] {
    std::array<MenuEntry, CategoryList.size()> menu{};
    for (std::size_t i = 0; i < CategoryList.size(); ++i) {
        menu[i] = MenuEntry{4 + static_cast<int>(i), CategoryList[i]};
    }
    return menu;
}();

void DrawFrames(int instructionColour, int listColour) {
    DrawBox(12, 32, 17, 55, instructionColour, Black);
    DrawBox(3, 60, 18, 79, listColour, Black);
}

}  // namespace

std::string PickCategory() {
    Ui.PickingCategory = true;
    DrawFrames(Green, Cyan);
    SetColour(Brown, Black);
    PrintAt(13, 34, "Highlight one of the");
    PrintAt(14, 34, "categories at right");
    PrintAt(15, 34, "with the arrow keys");
    PrintAt(16, 34, "and press  ");
    SetColour(Black, White);
    Print(" ENTER ");
    int& selection = Entry.PickerSelection;
    // Esc, when it reaches the picker at all, has nothing to go back to.
    while (!ChooseFromMenu(kCategoryMenu, 62, selection)) {
    }
    HideCursor();
    // The selection counts from 1, the list from 0.
    std::string name(CategoryList[selection - 1]);
    if (!Ui.FindingItems) {
        // Drawing the frames again in black on black takes them off the form; a search skips this.
        DrawFrames(Black, Black);
        PrintAt(FieldInfo(ItemField::Category).Row, kEntryColumn, name, Yellow, Black);
    }
    Ui.PickingCategory = false;
    return name;
}

}  // namespace trovian
