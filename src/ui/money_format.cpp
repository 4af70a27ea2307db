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
    // Built in place: GCC 12 misreads the concatenation as overlapping copies.
    std::string text(1, '$');
    text.append(static_cast<std::size_t>(kNumberWidth - length), ' ');
    return text += number;
}

}  // namespace trovian
