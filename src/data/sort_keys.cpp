/*
 * Builds texts whose byte order is the order of the dates or amounts behind them, by putting the
 * most significant part first at a fixed width.
 */
#include "data/sort_keys.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "data/purchase_date.h"

namespace trovian {
namespace {

constexpr int kValueKeyWidth = 17;
constexpr std::size_t kDateLength = 6;

}  // namespace

std::string PurchaseDateKey(std::string_view storedDate) {
    std::string date(storedDate);
    date.resize(std::max(date.size(), kDateLength), ' ');
    std::string year = date.substr(4, 2);
    if (!PurchaseCentury(year).empty()) {
        constexpr int kFirstYear = 69;
        // For "031599" the year 99 gives (99 + 100 - 69) % 100 = 30, and the key is "300315".
        const int place = (std::stoi(year) + 100 - kFirstYear) % 100;
        year = {static_cast<char>('0' + place / 10), static_cast<char>('0' + place % 10)};
    }
    return year + date.substr(0, 4);
}

std::string ValueKey(double dollars) {
    // Written as a negation so that NaN, which fails every comparison, gets "0" too.
    if (!(dollars > 0)) return "0";
    double cents = std::round(dollars * 100);
    char digits[400];
    char* end = digits;
    if (cents < 1e18) {
        end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(cents)).ptr;
    } else {
        // Far more than a value can be, from a file made elsewhere.
        end = std::to_chars(digits, digits + sizeof digits, cents, std::chars_format::fixed, 0).ptr;
    }
    // 12.50 becomes 1250 cents and gets 13 zeros; the min keeps the count from going below zero
    // for longer numbers.
    std::string key(kValueKeyWidth - std::min<int>(kValueKeyWidth, end - digits), '0');
    key.append(digits, end);
    return key;
}

}  // namespace trovian
