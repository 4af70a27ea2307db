#include "data/purchase_date.h"

#include <chrono>
#include <optional>

#include "data/inventory_record.h"

namespace trovian {

std::string PurchaseDateInFull(std::string_view stored) {
    std::string text(WithoutTrailingBlanks(stored));
    if (text.size() != 6) return text;
    const std::string_view digits = text;
    std::string_view century = PurchaseCentury(digits.substr(4));
    std::optional<unsigned> month = DigitsValue(digits.substr(0, 2));
    std::optional<unsigned> day = DigitsValue(digits.substr(2, 2));
    std::optional<unsigned> year = DigitsValue(std::string(century) + text.substr(4));
    if (!month || !day || !year) return text;
    // Only a day the calendar has: 31 Feb is kept as stored.
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                           std::chrono::month(*month), std::chrono::day(*day)};
    if (!date.ok()) return text;
    return std::to_string(*day) + " " + std::string(kMonthNames[*month - 1]) + " " +
           std::to_string(*year);
}

}  // namespace trovian
