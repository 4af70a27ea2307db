#include "exchange/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "exchange/csv.h"

namespace trovian {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// One iconv conversion to UTF-8, closed with it.
class ToUtf8 {
  public:
    explicit ToUtf8(const char* from) : cd_(iconv_open("UTF-8", from)) {}
    ~ToUtf8() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    ToUtf8(const ToUtf8&) = delete;
    ToUtf8& operator=(const ToUtf8&) = delete;

    // Converts what it can of in onto out; in keeps what stopped it. The
    // errno of that stop, or 0 when all of it was converted.
    int Convert(std::string_view& in, std::string& out) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return errno == 0 ? EINVAL : errno;
        char buffer[4096];
        for (;;) {
            char* input = const_cast<char*>(in.data());
            std::size_t inputLeft = in.size();
            char* output = buffer;
            std::size_t outputLeft = sizeof buffer;
            std::size_t done =
                iconv(cd_, in.empty() ? nullptr : &input, &inputLeft, &output, &outputLeft);
            int error = done == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(buffer, sizeof buffer - outputLeft);
            in.remove_prefix(in.size() - inputLeft);
            if (error != E2BIG) return error;
        }
    }

  private:
    iconv_t cd_;
};

DecodedText FromUtf16(std::string_view bytes, const char* encoding) {
    DecodedText decoded{{}, TextEncoding::Utf16, {}};
    if (bytes.size() % 2 != 0) {
        decoded.error = "not UTF-16 text: an odd number of bytes";
        return decoded;
    }
    ToUtf8 converter(encoding);
    // Whole units throughout: what iconv refuses is a surrogate alone.
    if (converter.Convert(bytes, decoded.utf8) != 0)
        decoded.error = "not UTF-16 text: a lone surrogate";
    return decoded;
}

}  // namespace

DecodedText DecodeText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return FromUtf16(bytes.substr(2), "UTF-16LE");
    if (bytes.starts_with("\xFE\xFF")) return FromUtf16(bytes.substr(2), "UTF-16BE");
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (IsUtf8(bytes)) return {std::string(bytes), TextEncoding::Utf8, {}};
    DecodedText decoded{{}, TextEncoding::Windows1252, {}};
    decoded.utf8.reserve(bytes.size() + bytes.size() / 8);
    ToUtf8 converter("WINDOWS-1252");
    while (converter.Convert(bytes, decoded.utf8) != 0 && !bytes.empty()) {
        // One of the bytes the code page leaves unused.
        decoded.utf8 += kReplacement;
        bytes.remove_prefix(1);
    }
    return decoded;
}

Utf8Decoder::Utf8Decoder() : cd_(iconv_open("UTF-32LE", "UTF-8")) {}

Utf8Decoder::~Utf8Decoder() {
    if (cd_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(cd_));
}

std::optional<char32_t> Utf8Decoder::Next(std::string_view utf8, std::size_t& at) {
    if (cd_ == reinterpret_cast<void*>(-1) || at >= utf8.size()) return std::nullopt;
    // An ASCII byte is its own character, in UTF-8 as anywhere.
    if (auto byte = static_cast<unsigned char>(utf8[at]); byte < 0x80) {
        ++at;
        return byte;
    }
    auto cd = static_cast<iconv_t>(cd_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    unsigned char unit[4];
    char* input = const_cast<char*>(utf8.data() + at);
    std::size_t inputLeft = utf8.size() - at;
    char* output = reinterpret_cast<char*>(unit);
    std::size_t outputLeft = sizeof unit;
    // Room for one character: iconv stops after it (E2BIG), or at its end.
    iconv(cd, &input, &inputLeft, &output, &outputLeft);
    if (outputLeft != 0) return std::nullopt;
    at = utf8.size() - inputLeft;
    return static_cast<char32_t>(unit[0] | unit[1] << 8 | unit[2] << 16 |
                                 static_cast<char32_t>(unit[3]) << 24);
}

bool Utf8Decoder::WellFormed(std::string_view bytes) {
    if (cd_ == reinterpret_cast<void*>(-1)) return false;
    auto cd = static_cast<iconv_t>(cd_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* input = const_cast<char*>(bytes.data());
    std::size_t inputLeft = bytes.size();
    while (inputLeft > 0) {
        char scratch[4096];
        char* output = scratch;
        std::size_t outputLeft = sizeof scratch;
        if (iconv(cd, &input, &inputLeft, &output, &outputLeft) == static_cast<std::size_t>(-1) &&
            errno != E2BIG)
            return false;
    }
    return true;
}

}  // namespace trovian
