#include "ui/money_format.h"

#include <charconv>
#include <limits>

#include "ui/program_names.h"

namespace trovian {

std::string FormatMoney(double dollars) {
    // The places after the dollar sign: six digits, the point, two decimals.
    constexpr std::size_t kNumberWidth = MoneyFormat.size() - 1;
    // Room for the largest double in full: its digits, a sign, the point
    // and two decimals.
    char number[std::numeric_limits<double>::max_exponent10 + 5];
    auto [end, error] =
        std::to_chars(number, number + sizeof number, dollars, std::chars_format::fixed, 2);
    std::string_view digits(number, error == std::errc{} ? end - number : 0);
    std::string text = "$";
    if (digits.size() > kNumberWidth) {
        text += '%';
    } else {
        text.append(kNumberWidth - digits.size(), ' ');
    }
    text += digits;
    return text;
}

}  // namespace trovian
