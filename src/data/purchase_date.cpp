#include "data/purchase_date.h"

namespace trovian {

std::string PurchaseDateInFull(std::string_view stored) {
    std::string text(stored);
    text.erase(text.find_last_not_of(' ') + 1);
    auto number = [&](std::size_t at) {
        bool digits =
            text[at] >= '0' && text[at] <= '9' && text[at + 1] >= '0' && text[at + 1] <= '9';
        return digits ? (text[at] - '0') * 10 + (text[at + 1] - '0') : -1;
    };
    if (text.size() != 6) return text;
    int month = number(0), day = number(2);
    std::string_view century = PurchaseCentury(std::string_view(text).substr(4));
    if (month < 1 || month > 12 || day < 1 || day > 31 || century.empty()) return text;
    return std::to_string(day) + " " +
           std::string(kMonthNames[static_cast<std::size_t>(month - 1)]) + " " +
           std::string(century) + text.substr(4);
}

}  // namespace trovian
