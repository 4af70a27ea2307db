#include "ui/money_format.h"

#include <cstdio>

#include "ui/program_names.h"

namespace trovian {

std::string FormatMoney(double dollars) {
    // The places after the dollar sign: six digits, the point, two decimals.
    constexpr int kNumberWidth = static_cast<int>(MoneyFormat.size()) - 1;
    char number[64];
    int length = std::snprintf(number, sizeof number, "%.2f", dollars);
    std::string money = length > kNumberWidth ? "$%" : "$";
    if (length < kNumberWidth) money.append(kNumberWidth - length, ' ');
    return money + number;
}

}  // namespace trovian
