// Numbers written as plain digits, as the record's dates and the tools'
// cells hold them.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace trovian {

// The number the text writes when it is digits and nothing else (no sign,
// no blank) and fits; nothing otherwise.
inline std::optional<unsigned> DigitsValue(std::string_view text) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace trovian
