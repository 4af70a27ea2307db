/*
 * Writes and reads CSV text and converts between CP437, the records' character set, and UTF-8.
 * Writing goes from field to row; reading splits a whole text into records that remember their
 * line, so that a message can point at it. The readers stop at the first fault and return it in
 * the result beside whatever was read before it, so a caller has to look at the error before using
 * the rest.
 */
#include "tools/csv.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"

namespace trovian {

// Quotes only when a comma, a double quote or a line end makes it necessary, and doubles inner
// quotes: 5" pipe becomes "5"" pipe".
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char ch : text) {
        if (ch == '"') quoted += '"';
        quoted += ch;
    }
    quoted += '"';
    return quoted;
}

std::string CsvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += ',';
        row += CsvField(fields[i]);
    }
    row += "\r\n";
    return row;
}

CsvReadResult ReadCsv(std::string_view text) {
    CsvReadResult result;
    // A UTF-8 byte order mark would otherwise become part of the first column's name.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int line = 1;
    std::size_t at = 0;
    // Past one line end at `at`, if there is one; counts the line.
    auto lineEnd = [&] {
        if (at >= text.size() || (text[at] != '\r' && text[at] != '\n')) return false;
        // CR LF is one line end, so it is stepped over as a pair and counted once.
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        ++at;
        ++line;
        return true;
    };
    while (at < text.size()) {
        if (lineEnd()) continue;  // an empty line
        // The line is taken before the fields are read, because a quoted field may run over
        // several lines.
        CsvRecord record{line, {}};
        for (;;) {
            std::string field;
            // There is a character at this position on each pass: the outer loop checked the
            // first, and the loop goes on after a comma only when more of the row follows.
            if (text[at] == '"') {
                // An unclosed quote swallows the rest of the text, so the fault names the line
                // where the field opened, not the last one.
                int opened = line;
                ++at;
                for (;;) {
                    if (at >= text.size()) {
                        result.error = "a quoted field is not closed";
                        result.errorLine = opened;
                        return result;
                    }
                    if (text[at] == '"') {
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    // Line ends inside quotes stay in the field as they are. The CR of a CR LF is
                    // not counted here, since its LF is counted on the next pass.
                    if (text[at] == '\n' ||
                        (text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n')))
                        ++line;
                    field += text[at++];
                }
                if (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
                    result.error = "a character after the closing quote of a field";
                    result.errorLine = line;
                    return result;
                }
            } else {
                while (at < text.size() && text[at] != ',' && text[at] != '\r' &&
                       text[at] != '\n') {
                    if (text[at] == '"') {
                        result.error = "a double quote inside a field that is not quoted";
                        result.errorLine = line;
                        return result;
                    }
                    field += text[at++];
                }
            }
            record.fields.push_back(std::move(field));
            if (at < text.size() && text[at] == ',') {
                ++at;
                // The text a,b, has three fields: the comma promises one more, but no character is
                // left to start another pass with.
                if (at >= text.size() || text[at] == '\r' || text[at] == '\n')
                    record.fields.emplace_back();  // a last field left empty
                else
                    continue;
            }
            break;
        }
        result.records.push_back(std::move(record));
        lineEnd();
    }
    return result;
}

std::string Cp437ToUtf8(std::string_view cp437) {
    std::string utf8;
    utf8.reserve(cp437.size());
    for (char byte : cp437) {
        // The cast keeps codes from 0x80 up from turning negative where char is signed.
        AppendUtf8(Cp437ToUnicode(static_cast<std::uint8_t>(byte)), utf8);
    }
    return utf8;
}

namespace {

// The next character of well-formed UTF-8 at `at`, or nothing.
std::optional<char32_t> NextCharacter(std::string_view utf8, std::size_t& at) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(utf8[i]); };
    std::uint8_t lead = byte(at);
    // Continuation bytes, 0xC0, 0xC1 and bytes from 0xF5 up cannot start a character and get
    // length 0.
    int length = lead < 0x80                   ? 1
                 : lead >= 0xC2 && lead < 0xE0 ? 2
                 : lead >= 0xE0 && lead < 0xF0 ? 3
                 : lead >= 0xF0 && lead < 0xF5 ? 4
                                               : 0;
    if (length == 0 || at + length > utf8.size()) return std::nullopt;
    // The shift keeps the lead byte's payload: for three bytes 0x7F >> 3 is 0x0F, so 0xE2 gives 2.
    char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        ch = (ch << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's end.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by length. E0 80 80 decodes to 0, below the 0x800 that three bytes must
    // reach, and is refused.
    if (ch < kLeast[length] || (ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF) return std::nullopt;
    at += length;
    return ch;
}

}  // namespace

Cp437Result Utf8ToCp437(std::string_view utf8) {
    Cp437Result result;
    std::size_t at = 0;
    while (at < utf8.size()) {
        // A line end, CR LF included, becomes one blank, so text from a multi-line cell fits on a
        // single line.
        if (utf8[at] == '\r' || utf8[at] == '\n') {
            if (utf8[at] == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n') ++at;
            ++at;
            result.text += ' ';
            continue;
        }
        std::optional<char32_t> ch = NextCharacter(utf8, at);
        if (!ch) {
            result.error = "not UTF-8 text";
            return result;
        }
        std::optional<std::uint8_t> code = UnicodeToCp437(*ch);
        if (!code) {
            char name[64];
            std::snprintf(name, sizeof name, "the character U+%04X has no CP437 code",
                          static_cast<unsigned>(*ch));
            result.error = name;
            return result;
        }
        result.text += static_cast<char>(*code);
    }
    return result;
}

}  // namespace trovian
