/*
 * Turns a key into a target place, then either goes round the ends or clamps the target to them. A
 * clamped cursor refuses only when it already stands at the end it is sent towards, so a page that
 * overshoots still moves. ChooseWith runs this in a loop with drawing and key reading.
 */
#include "ui/list_cursor.h"

#include <algorithm>

#include "platform/key_codes.h"
#include "ui/keyboard.h"
#include "ui/sounds.h"
#include "ui/ui_state.h"

namespace trovian {

CursorMove ListCursor::HandleKey(int keyCode) {
    const int next = across ? kRight : kDown;
    const int previous = across ? kLeft : kUp;
    if (keyCode == next || keyCode == kSpace) return Step(1);
    if (keyCode == previous) return Step(-1);
    if (page == 0) return CursorMove::NotMine;
    switch (keyCode) {
        case kPgDn:
            return Forward(position + page);
        case kPgUp:
            return Back(position - page);
        case kEnd:
            return Forward(count);
        case kHome:
            return Back(1);
        default:
            return CursorMove::NotMine;
    }
}

CursorMove ListCursor::Step(int delta) {
    if (!wrap) return delta > 0 ? Forward(position + 1) : Back(position - 1);
    // Counted from 0 for the remainder, with count added so that it is not negative: of 4 entries,
    // 4 steps on to 1 and 1 steps back to 4. count must not be 0.
    position = (position - 1 + delta % count + count) % count + 1;
    return CursorMove::Moved;
}

CursorMove ListCursor::Forward(int target) {
    if (position >= count) return CursorMove::Refused;
    position = std::min(target, count);
    return CursorMove::Moved;
}

CursorMove ListCursor::Back(int target) {
    if (position <= 1) return CursorMove::Refused;
    position = std::max(target, 1);
    return CursorMove::Moved;
}

bool ChooseWith(ListCursor cursor, int& choice, const std::function<void()>& draw) {
    for (;;) {
        // Set before drawing, because draw may read the choice through the caller's variable; on
        // Esc it therefore keeps the last highlighted place.
        choice = cursor.position;
        draw();
        ReadKey();
        if (Ui.KeyCode == kEnter) return true;
        if (Ui.KeyCode == kEsc) return false;
        if (cursor.HandleKey(Ui.KeyCode) == CursorMove::Refused) ShortBeep();
    }
}

}  // namespace trovian
