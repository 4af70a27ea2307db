// Code page 437, the character set of the screen cells and the data file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trovian {

// The Unicode character that shows the CP437 byte on a terminal.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte for a Unicode character, if the code page has it.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// Appends the UTF-8 form of a character of the code page (all lie below U+10000).
void AppendUtf8(char32_t ch, std::string& out);

// CP437 bytes as UTF-8 through the screen's table.
std::string Cp437ToUtf8(std::string_view cp437);

// A byte that a terminal or printer takes as a command: below 32, or 127.
constexpr bool IsControlByte(std::uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
}

// Appends a byte as the escape that messages show it by, "\x1b".
void AppendEscapedByte(std::uint8_t byte, std::string& out);

}  // namespace trovian
