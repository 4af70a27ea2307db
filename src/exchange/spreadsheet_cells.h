// Cells as spreadsheets write them: amounts with currency signs and
// thousands separators, dates in several forms, numbers rewritten in
// scientific notation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovian {

// How a file writes 1234.5: "1,234.50" beside commas and tabs, "1.234,50"
// beside semicolons, as the spreadsheets of each region do.
enum class NumberStyle { PointDecimals, CommaDecimals };
NumberStyle StyleForSeparator(char separator);

// Whole cents of an amount from 0 to the largest the program writes, with
// an optional currency sign ($, €, £) before or after, blanks, and
// thousands separators; a value within a millionth of a cent of a whole
// cent is rounded to it. A point or comma followed by exactly two digits at
// the end is the decimal mark, the other one the thousands'; without one,
// the style decides. Otherwise nothing, and fault says what to write
// instead.
std::optional<std::int64_t> ParseAmount(std::string_view cell, NumberStyle style,
                                        std::string& fault);

// The stored form MMDDYY of a date written as MMDDYY, as the five digits a
// spreadsheet leaves of it, as M/D/YY, M/D/YYYY, YYYY-MM-DD or YYYY/MM/DD. A cell in
// none of those forms comes back as it is (nothing checks a date's text);
// an impossible month or day, or a year the two stored digits do not read
// back as (1969 to 2068), gives nothing, and fault says what to write.
std::optional<std::string> ParseDate(std::string_view cell, std::string& fault);

// A model or serial number that looks like a number a spreadsheet rewrote
// in scientific notation, a mantissa with a decimal mark and a signed
// exponent as 1.23456789012346E+19 (or 1,23456789012346E+019 in German),
// comes back with its exponent's leading zeros dropped (LibreOffice writes
// E+019), the same number in fewer characters; anything else gives nothing.
std::optional<std::string> ScientificNotation(std::string_view cell);

// A text that looks like a date a spreadsheet made of what was typed into
// the cell (3/4 saved as 2026/03/04): YYYY/MM/DD or YYYY-MM-DD.
bool LooksLikeSpreadsheetDate(std::string_view cell);

}  // namespace trovian
