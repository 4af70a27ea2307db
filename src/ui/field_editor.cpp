/*
 * Turns one key at a time into a change of the text, the cursor place or the insert mode, and
 * reports whether it was done, refused or ended the entry. EditField feeds in the keys and after
 * each one redraws the whole field from the editor's state. The editor works on its own copy, so
 * an entry abandoned by an exception from the key wait leaves the caller's text as it was.
 */
#include "ui/field_editor.h"

#include "platform/key_codes.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/sounds.h"

namespace trovian {

// The flag reads the member text_, as the parameter has been moved from by then; text_ must stay
// declared before replaceFlag_, since members are initialised in that order.
FieldEditor::FieldEditor(int width, std::string text)
    : width_(width), text_(std::move(text)), replaceFlag_(!text_.empty()) {}

FieldEditor::Outcome FieldEditor::HandleKey(const KeyEvent& key) {
    if (key.extended) return HandleExtended(key.code);
    if (key.notInCodePage) return Outcome::Refused;
    int code = key.code;
    if (code == kEnter) return Outcome::Finished;
    if (code == kBackspace) {
        if (text_.empty() || position_ <= 1) return Outcome::Refused;
        // The character left of the cursor goes: at position 3 that is index 1.
        text_.erase(position_ - 2, 1);
        --position_;
        return Outcome::Done;
    }
    // Printable ASCII and the code page's letters and signs above it.
    if (code < 32 || code == 127) return Outcome::Done;
    return Type(static_cast<char>(code));
}

FieldEditor::Outcome FieldEditor::HandleExtended(int scanCode) {
    switch (scanCode) {
        case kRight:
            if (position_ > Length() || position_ >= width_) return Outcome::Refused;
            ++position_;
            return Outcome::Done;
        case kLeft:
            if (position_ <= 1) return Outcome::Refused;
            --position_;
            return Outcome::Done;
        case kHome:
            if (position_ <= 1) return Outcome::Refused;
            position_ = 1;
            return Outcome::Done;
        case kEnd:
            if (text_.empty() || position_ >= Length()) return Outcome::Refused;
            // Goes to the free place after the text, or onto the last character of a full field:
            // at width 5, "abc" gives 4 and "abcde" gives 5.
            position_ = Length() < width_ ? Length() + 1 : Length();
            return Outcome::Done;
        case kIns:
            insertMode_ = !insertMode_;
            return Outcome::Done;
        case kDel:
            if (position_ <= Length()) text_.erase(position_ - 1, 1);
            return Outcome::Done;
        default:
            return Outcome::Done;
    }
}

FieldEditor::Outcome FieldEditor::Type(char ch) {
    // A character typed at the start replaces the old text as a whole. Cursor moves do not clear
    // the flag, so this still holds after coming back to position 1.
    if (position_ == 1 && replaceFlag_) {
        replaceFlag_ = false;
        text_.clear();
    }
    Outcome outcome = Outcome::Done;
    if (position_ == Length() + 1) {
        text_.push_back(ch);
    } else if (position_ == width_) {
        // The last place of a full field takes the character, with a beep.
        text_[position_ - 1] = ch;
        outcome = Outcome::Refused;
    } else if (!insertMode_) {
        text_[position_ - 1] = ch;
    } else {
        text_.insert(text_.begin() + (position_ - 1), ch);
        // Inserting into a full field pushes its last character out: at width 5, x typed at 2 in
        // "abcde" gives "axbcd".
        if (Length() > width_) text_.pop_back();
    }
    if (position_ < width_) ++position_;
    return outcome;
}

void EditField(int row, int col, int width, int fg, int bg, std::string& text) {
    SetColour(fg, bg);
    PrintAt(row, col, Repeat(' ', width));
    if (!text.empty()) PrintAt(row, col, text);
    FlushKeyboard();
    FieldEditor editor(width, text);
    Locate(row, col);
    ShowCursor();
    for (;;) {
        FieldEditor::Outcome outcome = editor.HandleKey(NextKey());
        if (outcome == FieldEditor::Outcome::Refused) ShortBeep();
        SetCursorShape(editor.InsertMode() ? CursorShape::Insert : CursorShape::Normal);
        HideCursor();
        const std::string& edited = editor.Text();
        // The blanks cover what a shortened text leaves behind on the screen.
        PrintAt(row, col, edited + Repeat(' ', width - static_cast<int>(edited.size())));
        Locate(row, col + editor.Position() - 1);
        ShowCursor();
        if (outcome == FieldEditor::Outcome::Finished) break;
    }
    HideCursor();
    SetCursorShape(CursorShape::Normal);
    text = editor.Text();
}

}  // namespace trovian
