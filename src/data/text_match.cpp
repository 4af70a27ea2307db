#include "data/text_match.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace trovian {
namespace {

// The code page 437 letters that the match turns to capitals: seven, not
// every one with a capital in the code page (ae and AE stay apart).
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 7> kForeignCapitals = {{
    {132, 142},  // a umlaut
    {148, 153},  // o umlaut
    {129, 154},  // u umlaut
    {130, 144},  // e acute
    {164, 165},  // n tilde
    {134, 143},  // a ring
    {135, 128},  // c cedilla
}};

}  // namespace

std::string Capitalised(std::string_view text) {
    std::string result(text);
    for (char& ch : result) {
        auto code = static_cast<std::uint8_t>(ch);
        if (code >= 'a' && code <= 'z') {
            ch = static_cast<char>(code - 'a' + 'A');
            continue;
        }
        for (auto [small, capital] : kForeignCapitals) {
            if (code == small) ch = static_cast<char>(capital);
        }
    }
    return result;
}

bool PatternMatches(std::string_view text, std::string_view pattern) {
    return Capitalised(text).find(Capitalised(pattern)) != std::string::npos;
}

bool SameLetters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace trovian
