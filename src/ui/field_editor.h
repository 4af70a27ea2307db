// The single-line editor behind every typed entry: the editing state with
// its keys, apart from the drawing, and EditField, which draws it and reads
// the keys.
#pragma once

#include <string>

#include "platform/machine.h"

namespace trovian {

class FieldEditor {
  public:
    enum class Outcome { Done, Refused, Finished };  // Refused beeps; Finished is Enter

    FieldEditor(int width, std::string text);

    Outcome HandleKey(const KeyEvent& key);

    const std::string& Text() const { return text_; }
    int Position() const { return position_; }  // the cursor's character, from 1
    bool InsertMode() const { return insertMode_; }
    bool ReplaceFlag() const { return replaceFlag_; }

  private:
    Outcome HandleExtended(int scanCode);
    Outcome Type(char ch);
    int Length() const { return static_cast<int>(text_.size()); }

    int width_;
    std::string text_;
    int position_ = 1;
    bool insertMode_ = false;
    bool replaceFlag_;
};

// Edits text at (row, col) in fg on bg, width characters at most, until
// Enter. The armed Esc leaves through its handler instead.
void EditField(int row, int col, int width, int fg, int bg, std::string& text);

}  // namespace trovian
