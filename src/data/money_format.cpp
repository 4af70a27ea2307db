#include "data/money_format.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace trovian {
namespace {

// Far above any amount the program writes; a larger value is damage.
constexpr double kLargestSummedDollars = 1e13;

}  // namespace

std::string MoneyNumber(double dollars) {
    // Room for the largest double in full: its digits, a sign, the point
    // and two decimals.
    char number[std::numeric_limits<double>::max_exponent10 + 5];
    auto [end, error] =
        std::to_chars(number, number + sizeof number, dollars, std::chars_format::fixed, 2);
    return std::string(number, error == std::errc{} ? end - number : 0);
}

std::string FormatMoney(double dollars) {
    // The places after the dollar sign: six digits, the point, two decimals.
    constexpr std::size_t kNumberWidth = MoneyFormat.size() - 1;
    std::string digits = MoneyNumber(dollars);
    std::string text = "$";
    if (digits.size() > kNumberWidth) {
        text += '%';
    } else {
        text.append(kNumberWidth - digits.size(), ' ');
    }
    text += digits;
    return text;
}

std::string FormatCents(CentsSum cents, CentsText style) {
    unsigned __int128 magnitude = cents < 0 ? 0 - static_cast<unsigned __int128>(cents)
                                            : static_cast<unsigned __int128>(cents);
    std::string text;
    unsigned __int128 dollars = magnitude / 100;
    for (int digits = 0; digits == 0 || dollars != 0; ++digits) {
        if (style == CentsText::Dollars && digits > 0 && digits % 3 == 0)
            text.insert(text.begin(), ',');
        text.insert(text.begin(), static_cast<char>('0' + dollars % 10));
        dollars /= 10;
    }
    text += '.';
    text += static_cast<char>('0' + magnitude % 100 / 10);
    text += static_cast<char>('0' + magnitude % 10);
    if (style == CentsText::Dollars) text.insert(text.begin(), '$');
    if (cents < 0) text.insert(text.begin(), '-');
    return text;
}

bool IsTotalled(double dollars) {
    return std::isfinite(dollars) && std::fabs(dollars) <= kLargestSummedDollars;
}

std::int64_t ValueCents(double dollars) {
    // check reports a value not totalled.
    return IsTotalled(dollars) ? std::llround(dollars * 100) : 0;
}

}  // namespace trovian
