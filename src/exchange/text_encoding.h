// What spreadsheets save as text: UTF-8 with or without a byte-order mark,
// UTF-16 with one ("Unicode text"), or a single-byte code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trovian {

enum class TextEncoding { Utf8, Utf16, Windows1252 };

struct DecodedText {
    std::string utf8;  // without a byte-order mark
    TextEncoding readAs = TextEncoding::Utf8;
    std::optional<std::string> error;  // set when the bytes cannot be read at all
};

// UTF-16 where a byte-order mark says so; UTF-8 where the bytes are valid
// UTF-8; otherwise Windows-1252, which every byte string is.
DecodedText DecodeText(std::string_view bytes);

}  // namespace trovian
