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
// UTF-8; otherwise Windows-1252, which every byte string is (its five
// unused bytes read as U+FFFD). glibc's iconv does the decoding.
DecodedText DecodeText(std::string_view bytes);

// UTF-8 read one character at a time, through iconv.
class Utf8Decoder {
  public:
    Utf8Decoder();
    ~Utf8Decoder();
    Utf8Decoder(const Utf8Decoder&) = delete;
    Utf8Decoder& operator=(const Utf8Decoder&) = delete;
    // The character at `at`, which moves past it; nothing (and `at` stays)
    // where the bytes there are not well-formed UTF-8.
    std::optional<char32_t> Next(std::string_view utf8, std::size_t& at);
    // Whether the bytes are well-formed UTF-8 throughout.
    bool WellFormed(std::string_view bytes);

  private:
    void* cd_;
};

}  // namespace trovian
