// The highlight of a menu or the place in a list: where it stands among
// count entries and how a key moves it. Drawing and the key wait stay with
// the screen that owns the list.
#pragma once

#include <functional>

namespace trovian {

enum class CursorMove { Moved, Refused, NotMine };  // Refused: the caller beeps

struct ListCursor {
    int count = 1;
    int position = 1;  // 1 to count
    // PgUp and PgDn step this far, Home and End go to the ends; 0 for a list
    // that takes only the single steps.
    int page = 0;
    // A menu goes round from one end to the other; a list stops at its ends
    // and refuses to go further.
    bool wrap = false;
    // Left and Right step a row of choices instead of Up and Down.
    bool across = false;

    // A menu: Down or Space the next entry, Up the previous, round at the ends.
    static ListCursor Menu(int count, int position) { return {count, position, 0, true, false}; }
    // A row of choices: Right or Space the next, Left the previous, round at the ends.
    static ListCursor Row(int count, int position) { return {count, position, 0, true, true}; }
    // A list: single steps, pages, Home and End, all stopping at the ends.
    static ListCursor Pages(int count, int position, int page) {
        return {count, position, page, false, false};
    }

    CursorMove HandleKey(int keyCode);

  private:
    CursorMove Step(int delta);
    CursorMove Forward(int target);
    CursorMove Back(int target);
};

// Waits on a choice with the highlight at choice, drawn by draw after every
// key and moved by cursor (a refused move beeps): true on Enter, false on Esc.
bool ChooseWith(ListCursor cursor, int& choice, const std::function<void()>& draw);

}  // namespace trovian
