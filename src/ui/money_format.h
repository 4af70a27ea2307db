// Amounts of money as MoneyFormat shows them: "$######.##".
#pragma once

#include <string>

namespace trovian {

// A dollar sign, the amount right-aligned in six digit places, a point and
// two decimals. An amount too wide for that is written in full after a
// percent sign, as "$%1234567.89".
std::string FormatMoney(double dollars);

}  // namespace trovian
