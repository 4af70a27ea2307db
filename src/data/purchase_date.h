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

constexpr bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

namespace purchase_date_detail {

constexpr std::optional<int> Digits(std::string_view text) {
    int value = 0;
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

constexpr std::optional<CalendarDate> Checked(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
    return CalendarDate{year, month, day};
}

}  // namespace purchase_date_detail

// The day a stored purchase date (MMDDYY) stands for, if the calendar has it.
constexpr std::optional<CalendarDate> StoredPurchaseDate(std::string_view stored) {
    using purchase_date_detail::Digits;
    if (stored.size() != 6) return std::nullopt;
    std::optional<int> month = Digits(stored.substr(0, 2)), day = Digits(stored.substr(2, 2)),
                       year = Digits(stored.substr(4, 2));
    std::string_view century = PurchaseCentury(stored.substr(4));
    if (!month || !day || !year || century.empty()) return std::nullopt;
    return purchase_date_detail::Checked((century == "19" ? 1900 : 2000) + *year, *month, *day);
}

// A day written YYYY-MM-DD, if the calendar has it.
constexpr std::optional<CalendarDate> IsoDate(std::string_view text) {
    using purchase_date_detail::Digits;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    std::optional<int> year = Digits(text.substr(0, 4)), month = Digits(text.substr(5, 2)),
                       day = Digits(text.substr(8, 2));
    if (!year || !month || !day) return std::nullopt;
    return purchase_date_detail::Checked(*year, *month, *day);
}
// The months as dates in full name them.
inline constexpr std::array<std::string_view, 12> kMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A stored purchase date (month, day, two-digit year) in full, as 3 Jan
// 2002; anything else, "n/a" among it, as stored without its trailing blanks.
std::string PurchaseDateInFull(std::string_view stored);

}  // namespace trovian
