/*
 * Reads dates from stored and ISO text and writes stored ones out in full. Both readers check the
 * text's shape, cut it into digit groups and pass them to Checked, which decides whether the
 * calendar has the day. PurchaseDateInFull falls back to the text itself when that answer is
 * empty.
 */
#include "data/purchase_date.h"

#include <chrono>
#include <optional>

#include "data/inventory_record.h"

namespace trovian {

namespace {

std::optional<CalendarDate> Checked(std::optional<unsigned> year, std::optional<unsigned> month,
                                    std::optional<unsigned> day) {
    if (!year || !month || !day) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                           std::chrono::month(*month), std::chrono::day(*day)};
    // Leap years count: 022900 passes as 29 February 2000, while 022901 is refused.
    if (!date.ok()) return std::nullopt;
    return CalendarDate{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)};
}

}  // namespace

std::optional<CalendarDate> StoredPurchaseDate(std::string_view stored) {
    if (stored.size() != 6) return std::nullopt;
    std::string_view century = PurchaseCentury(stored.substr(4));
    if (century.empty()) return std::nullopt;
    // For 010302 the century is 20, so the year is 2002, the month 1 and the day 3.
    return Checked(DigitsValue(std::string(century) + std::string(stored.substr(4))),
                   DigitsValue(stored.substr(0, 2)), DigitsValue(stored.substr(2, 2)));
}

std::optional<CalendarDate> IsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    return Checked(DigitsValue(text.substr(0, 4)), DigitsValue(text.substr(5, 2)),
                   DigitsValue(text.substr(8, 2)));
}

std::string PurchaseDateInFull(std::string_view stored) {
    std::string text(WithoutTrailingBlanks(stored));
    // Only a day the calendar has: 31 Feb is kept as stored.
    std::optional<CalendarDate> date = StoredPurchaseDate(text);
    if (!date) return text;
    // The month is 1 to 12 here, so the name lookup stays in range.
    return std::to_string(date->day) + " " + std::string(kMonthNames[date->month - 1]) + " " +
           std::to_string(date->year);
}

}  // namespace trovian
