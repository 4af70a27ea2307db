// Amounts of money: as MoneyFormat shows them, "$######.##", and as plain
// numbers with two decimals for files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "data/program_names.h"

namespace trovian {

// The digit places of MoneyFormat: the most digits an entry takes.
inline constexpr int kMoneyDigits = static_cast<int>(std::ranges::count(MoneyFormat, '#'));

// The largest amount the program writes, in cents: every digit place a 9.
inline constexpr std::int64_t kLargestCents = [] {
    std::int64_t cents = 0;
    for (int i = 0; i < kMoneyDigits; ++i)
        cents = cents * 10 + 9;
    return cents;
}();

// A dollar sign, the amount right-aligned in six digit places, a point and
// two decimals. An amount too wide for that is written in full after a
// percent sign, as "$%1234567.89".
std::string FormatMoney(double dollars);

// Dollars with a point and two decimals, "-" before a negative, as wide as
// they need: "1234567.89".
std::string MoneyNumber(double dollars);

// A sum of whole cents: no file's values can overflow it.
using CentsSum = __int128;

// How FormatCents writes an amount: Plain as MoneyNumber does, for files
// and messages, "-1234567.89"; Dollars to be read, with a dollar sign and
// thousands separators, "-$1,234,567.89".
enum class CentsText { Plain, Dollars };

// Whole cents, exactly.
std::string FormatCents(CentsSum cents, CentsText style = CentsText::Plain);

// Whether the tools total a stored value: only a damaged file holds one
// they do not, past any amount or not a number.
bool IsTotalled(double dollars);
// Whole cents of a stored value, rounded to the nearest; 0 for one the
// tools do not total.
std::int64_t ValueCents(double dollars);

}  // namespace trovian
