/*
 * Reads an amount digit by digit. EnterValue keeps the typed digits as text, redraws the amount
 * after each key and returns on Enter; Amount turns the digits into dollars for both the display
 * and the result.
 */
#include "entry/value_entry.h"

#include <string>

#include "data/money_format.h"
#include "platform/key_codes.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/sounds.h"

namespace trovian {
namespace {

double Amount(const std::string& digits) {
    // The last two digits are cents: "1234" gives 12.34. std::stod throws on an empty string,
    // hence the test.
    return digits.empty() ? 0 : std::stod(digits) / 100;
}

}  // namespace

double EnterValue(int row, int lastColumn) {
    SetNumLock();
    std::string digits;
    const int firstColumn = lastColumn - 9;
    ShowCursor();
    PrintAt(row, firstColumn, "$     0.00", Black, White);
    for (;;) {
        Locate(row, lastColumn);
        ShowCursor();
        KeyEvent key = NextKey();
        // An extended key becomes 0, so its code cannot pass for a digit.
        int code = key.extended ? 0 : key.code;
        if (code == kBackspace) {
            if (digits.empty()) {
                ShortBeep();
            } else {
                digits.pop_back();
            }
        } else if (code >= '0' && code <= '9') {
            if (static_cast<int>(digits.size()) >= kMoneyDigits) {
                ShortBeep();
            } else {
                digits.push_back(static_cast<char>(code));
            }
        }
        PrintAt(row, firstColumn, FormatMoney(Amount(digits)));
        if (code == kEnter) break;
    }
    Locate(row, firstColumn);
    HideCursor();
    PrintAt(row, firstColumn, FormatMoney(Amount(digits)), Green, Black);
    ClearLockKeys();
    return Amount(digits);
}

}  // namespace trovian
