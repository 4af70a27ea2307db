#include "exchange/spreadsheet_cells.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "data/digits.h"
#include "data/money_format.h"
#include "data/purchase_date.h"

namespace trovian {
namespace {

// Digits only, as many as there are (a serial number may hold more than
// any number type).
bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The number of text that AllDigits took.
int Number(std::string_view digits) {
    return static_cast<int>(DigitsValue(digits).value_or(0));
}

// Removes a prefix or suffix, if there.
bool StripPrefix(std::string& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.erase(0, prefix.size());
    return true;
}
bool StripSuffix(std::string& text, std::string_view suffix) {
    if (!text.ends_with(suffix)) return false;
    text.erase(text.size() - suffix.size());
    return true;
}

constexpr std::string_view kCurrencySigns[] = {"$", "\u20AC", "\u00A3"};
// Blanks a spreadsheet may put between digits or around a sign: the space,
// the no-break space and the narrow no-break space.
constexpr std::string_view kBlanks[] = {" ", "\u00A0", "\u202F"};

std::string WithoutBlanks(std::string_view cell) {
    std::string text(cell);
    for (std::string_view blank : kBlanks) {
        for (std::size_t at; (at = text.find(blank)) != std::string::npos;)
            text.erase(at, blank.size());
    }
    return text;
}

// Digits grouped by threes after a first group of one to three.
bool GroupedByThousands(std::string_view whole, char separator) {
    std::size_t first = whole.find(separator);
    // "0,500" is not thousands: no group of them starts with a zero.
    if (first == 0 || first > 3 || whole[0] == '0') return false;
    for (std::size_t at = first; at < whole.size(); at += 4) {
        if (whole[at] != separator || at + 4 > whole.size() || !AllDigits(whole.substr(at + 1, 3)))
            return false;
    }
    return AllDigits(whole.substr(0, first));
}

}  // namespace

NumberStyle StyleForSeparator(char separator) {
    return separator == ';' ? NumberStyle::CommaDecimals : NumberStyle::PointDecimals;
}

std::optional<std::int64_t> ParseAmount(std::string_view cell, NumberStyle style,
                                        std::string& fault) {
    char point = style == NumberStyle::PointDecimals ? '.' : ',';
    char thousands = style == NumberStyle::PointDecimals ? ',' : '.';
    fault = "is not an amount from 0 to " + FormatCents(kLargestCents) +
            " with at most two decimals: write it as 1234" + point + "50";
    std::string text = WithoutBlanks(cell);
    for (std::string_view sign : kCurrencySigns) {
        if (StripPrefix(text, sign) || StripSuffix(text, sign)) break;
    }
    // A point or comma with exactly two digits after it, at the end, is
    // the cents' mark whatever the file's separator ("$1,299.00" as a
    // spreadsheet shows it in English beside semicolons, "1.299,00" beside
    // commas); the other mark is then the thousands'.
    const std::size_t lastMark = text.find_last_of(".,");
    if (lastMark != std::string::npos && text.size() - lastMark - 1 == 2 &&
        AllDigits(text.substr(lastMark + 1))) {
        point = text[lastMark];
        thousands = point == '.' ? ',' : '.';
    }
    std::size_t pointAt = text.rfind(point);
    // A plain "1234.5" is read beside semicolons too, where it cannot be
    // thousands.
    if (pointAt == std::string::npos && style == NumberStyle::CommaDecimals) {
        std::size_t dot = text.rfind('.');
        if (dot != std::string::npos && text.size() - dot - 1 != 3) pointAt = dot;
    }
    std::string whole = text.substr(0, pointAt);
    std::string decimals = pointAt == std::string::npos ? "" : text.substr(pointAt + 1);
    if (whole.find(thousands) != std::string::npos) {
        if (!GroupedByThousands(whole, thousands)) return std::nullopt;
        std::erase(whole, thousands);
    }
    if ((whole.empty() && decimals.empty()) || (!whole.empty() && !AllDigits(whole)) ||
        (!decimals.empty() && !AllDigits(decimals)))
        return std::nullopt;
    // Past the cents: a spreadsheet's binary remains (0.0099999999999999999998)
    // within a millionth of a cent round to it, any more is a fraction of a cent.
    std::string past = decimals.size() > 2 ? decimals.substr(2) : "";
    decimals.resize(2, '0');
    int carry = 0;
    if (!past.empty()) {
        std::string sixth = past.substr(0, 6);
        sixth.resize(6, '0');
        if (sixth == "999999")
            carry = 1;
        else if (sixth != "000000")
            return std::nullopt;
    }
    // Leading zeros aside, more digits than the entry takes are too large.
    std::string digits = whole;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > static_cast<std::size_t>(kMoneyDigits)) return std::nullopt;
    std::int64_t cents =
        (digits.empty() ? 0 : Number(digits)) * std::int64_t{100} + Number(decimals) + carry;
    if (cents > kLargestCents) return std::nullopt;
    fault.clear();
    return cents;
}

std::optional<std::string> ParseDate(std::string_view cell, std::string& fault) {
    fault.clear();
    std::string text(cell);
    int month = 0, day = 0, year = 0;
    bool fourDigitYear = false;
    auto split = [&](char separator) {
        std::array<std::string_view, 3> parts;
        std::string_view rest = text;
        for (int i = 0; i < 3; ++i) {
            std::size_t end = i < 2 ? rest.find(separator) : rest.size();
            if (end == std::string_view::npos) return std::optional<decltype(parts)>{};
            parts[i] = rest.substr(0, end);
            rest.remove_prefix(std::min(end + 1, rest.size()));
            if (!AllDigits(parts[i])) return std::optional<decltype(parts)>{};
        }
        return std::optional{parts};
    };
    if (AllDigits(text) && (text.size() == 5 || text.size() == 6)) {
        if (text.size() == 5) text = "0" + text;
        month = Number(text.substr(0, 2));
        day = Number(text.substr(2, 2));
        year = Number(text.substr(4, 2));
    } else if (auto parts = split('/'); parts && (*parts)[0].size() == 4 &&
                                        (*parts)[1].size() <= 2 && (*parts)[2].size() <= 2) {
        // YYYY/MM/DD, as gnumeric writes a date.
        year = Number((*parts)[0]);
        month = Number((*parts)[1]);
        day = Number((*parts)[2]);
        fourDigitYear = true;
    } else if (parts && (*parts)[0].size() <= 2 && (*parts)[1].size() <= 2 &&
               ((*parts)[2].size() == 2 || (*parts)[2].size() == 4)) {
        month = Number((*parts)[0]);
        day = Number((*parts)[1]);
        year = Number((*parts)[2]);
        fourDigitYear = (*parts)[2].size() == 4;
    } else if (auto iso = split('-');
               iso && (*iso)[0].size() == 4 && (*iso)[1].size() == 2 && (*iso)[2].size() == 2) {
        year = Number((*iso)[0]);
        month = Number((*iso)[1]);
        day = Number((*iso)[2]);
        fourDigitYear = true;
    } else {
        return std::string(cell);  // not a date's form: kept as written
    }
    constexpr std::string_view kForms =
        ": write the date as MMDDYY (031599), M/D/YY, M/D/YYYY or YYYY-MM-DD";
    const std::string twoDigits{static_cast<char>('0' + year / 10 % 10),
                                static_cast<char>('0' + year % 10)};
    const std::string_view century = PurchaseCentury(twoDigits);
    // The record keeps two digits, so a year is only what they read back as.
    const int fullYear = Number(century) * 100 + year % 100;
    if (fourDigitYear && year != fullYear) {
        fault = "has a year the record cannot hold: it keeps two digits, for 1969 to 2068" +
                std::string(kForms);
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(fullYear),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) {
        fault = (!date.month().ok()
                     ? "has no month " + std::to_string(month)
                     : "has no day " + std::to_string(day) + " in month " + std::to_string(month)) +
                std::string(kForms);
        return std::nullopt;
    }
    char stored[16];
    std::snprintf(stored, sizeof stored, "%02d%02d", month, day);
    return stored + twoDigits;
}

std::optional<std::string> ScientificNotation(std::string_view cell) {
    // As spreadsheets write it: one digit, the decimal mark (a point, or a
    // comma in German and other locales), more digits, then E and a signed
    // exponent. "0012E3" is a serial number of its own.
    const std::size_t e = cell.find_first_of("eE");
    if (e == std::string_view::npos || e < 3) return std::nullopt;
    const std::string_view mantissa = cell.substr(0, e);
    std::string_view exponent = cell.substr(e + 1);
    if (mantissa[0] < '1' || mantissa[0] > '9' || (mantissa[1] != '.' && mantissa[1] != ',') ||
        !AllDigits(mantissa.substr(2)))
        return std::nullopt;
    if (exponent.empty() || (exponent[0] != '+' && exponent[0] != '-')) return std::nullopt;
    const std::string_view sign = exponent.substr(0, 1);
    exponent.remove_prefix(1);
    if (!AllDigits(exponent)) return std::nullopt;
    exponent.remove_prefix(std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return std::string(cell.substr(0, e + 1)).append(sign).append(exponent);
}

bool LooksLikeSpreadsheetDate(std::string_view cell) {
    // YYYY/MM/DD as gnumeric writes a date cell, YYYY-MM-DD as others do.
    if (cell.size() != 10 || (cell[4] != '/' && cell[4] != '-') || cell[7] != cell[4]) return false;
    const std::string_view year = cell.substr(0, 4), month = cell.substr(5, 2),
                           day = cell.substr(8, 2);
    if (!AllDigits(year) || !AllDigits(month) || !AllDigits(day)) return false;
    return Number(month) >= 1 && Number(month) <= 12 && Number(day) >= 1 && Number(day) <= 31;
}

}  // namespace trovian
