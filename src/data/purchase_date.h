// Purchase dates are stored as month, day and year, two digits each.
#pragma once

#include <array>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "data/digits.h"

namespace trovian {

// The century of a stored two-digit year: 69 to 99 stand for 1969 to 1999,
// 00 to 68 for 2000 to 2068. Empty when the year is not two digits.
inline std::string_view PurchaseCentury(std::string_view year) {
    if (year.size() != 2 || !DigitsValue(year)) return {};
    return year >= "69" ? "19" : "20";
}

// A day of the calendar.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const CalendarDate&) const = default;
};

// The day a stored purchase date (MMDDYY) stands for, if the calendar has it.
std::optional<CalendarDate> StoredPurchaseDate(std::string_view stored);
// A day written YYYY-MM-DD, if the calendar has it.
std::optional<CalendarDate> IsoDate(std::string_view text);

// The months as dates in full name them.
inline constexpr std::array<std::string_view, 12> kMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A stored purchase date (month, day, two-digit year) in full, as 3 Jan
// 2002; anything else, "n/a" among it, as stored without its trailing blanks.
std::string PurchaseDateInFull(std::string_view stored);

}  // namespace trovian
