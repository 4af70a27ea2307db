#include "exchange/text_encoding.h"

#include <cstdint>

#include "platform/cp437.h"
#include "exchange/csv.h"

namespace trovian {
namespace {

// Any character as UTF-8, the planes above the first included.
void AppendCharacter(char32_t ch, std::string& out) {
    if (ch < 0x10000) {
        AppendUtf8(ch, out);
        return;
    }
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
}

// Windows-1252 from 0x80 to 0x9F; the five unused bytes read as U+FFFD.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

DecodedText FromUtf16(std::string_view bytes, bool bigEndian) {
    DecodedText decoded{{}, TextEncoding::Utf16, {}};
    if (bytes.size() % 2 != 0) {
        decoded.error = "not UTF-16 text: an odd number of bytes";
        return decoded;
    }
    auto unit = [&](std::size_t at) {
        auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
        return static_cast<char16_t>(bigEndian ? byte(at) << 8 | byte(at + 1)
                                               : byte(at + 1) << 8 | byte(at));
    };
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        char32_t ch = unit(at);
        if (ch >= 0xD800 && ch < 0xDC00 && at + 2 < bytes.size() && unit(at + 2) >= 0xDC00 &&
            unit(at + 2) < 0xE000) {
            ch = 0x10000 + ((ch - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (ch >= 0xD800 && ch < 0xE000) {
            decoded.error = "not UTF-16 text: a lone surrogate";
            return decoded;
        }
        AppendCharacter(ch, decoded.utf8);
    }
    return decoded;
}

}  // namespace

DecodedText DecodeText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return FromUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return FromUtf16(bytes.substr(2), true);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (IsUtf8(bytes)) return {std::string(bytes), TextEncoding::Utf8, {}};
    DecodedText decoded{{}, TextEncoding::Windows1252, {}};
    decoded.utf8.reserve(bytes.size() + bytes.size() / 8);
    for (char byte : bytes) {
        auto code = static_cast<std::uint8_t>(byte);
        AppendCharacter(code >= 0x80 && code < 0xA0 ? kWindows1252High[code - 0x80] : code,
                        decoded.utf8);
    }
    return decoded;
}

}  // namespace trovian
