#include "ui/money_format.h"

#include <cstdio>

#include "ui/program_names.h"

namespace trovian {

std::string FormatMoney(double dollars) {
    // The places after the dollar sign: six digits, the point, two decimals.
    constexpr int kNumberWidth = static_cast<int>(MoneyFormat.size()) - 1;
    char number[64];
    int length = std::snprintf(number, sizeof number, "%.2f", dollars);
    if (length > kNumberWidth) return std::string("$%") + number;
    return "$" + std::string(kNumberWidth - length, ' ') + number;
}

}  // namespace trovian
