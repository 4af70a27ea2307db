// The program's name, version and money format, shown on every screen.
#pragma once

#include <string_view>

namespace trovian {

inline constexpr std::string_view ProgramName = "Trovian";
inline constexpr std::string_view VersionText = "6.1";
// A dollar sign, six digit places, a point and two decimals.
inline constexpr std::string_view MoneyFormat = "$######.##";

}  // namespace trovian
