/*
 * Writes and reads CSV text, guesses its separator and converts UTF-8 cells to CP437. CsvRow
 * builds a line from fields that CsvField quotes where needed. ReadCsv walks the text once and
 * returns records that carry their starting line, or an error with the records before it. An
 * importer asks FindSeparator first, since ReadCsv must be told the separator. Utf8ToCp437 then
 * works on one cell at a time and, through Named and QuotedCell, puts the offending character in
 * its error in a form fit for a terminal.
 */
#include "exchange/csv.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "exchange/text_encoding.h"
#include "platform/cp437.h"

namespace trovian {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char ch : text) {
        // An inner quote is written twice: a"b becomes "a""b".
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

// Each turn of the outer loop reads one record, starting at `at`. On an error the record in
// progress is dropped and the earlier ones stay in the result.
CsvReadResult ReadCsv(std::string_view text, char separator, bool blankRows) {
    CsvReadResult result;
    int line = 1;
    std::size_t at = 0;
    // Past one line end at `at`, if there is one; counts the line.
    auto lineEnd = [&] {
        if (at >= text.size() || (text[at] != '\r' && text[at] != '\n')) return false;
        // CRLF is stepped over as a pair, so it counts as one line and leaves no empty line
        // behind.
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        ++at;
        ++line;
        return true;
    };
    while (at < text.size()) {
        if (lineEnd()) continue;  // an empty line
        // The line is taken before the fields are read, because a quoted field may move `line` on.
        CsvRecord record{line, {}};
        for (;;) {
            std::string field;
            // Reading text[at] is within bounds: the outer loop has tested it for the first field,
            // and the separator branch below goes round again only when a character follows.
            if (text[at] == '"') {
                // A missing closing quote shows only at the end of the text, so the error points
                // back to the line where the field opened.
                int opened = line;
                ++at;
                for (;;) {
                    if (at >= text.size()) {
                        result.error = "a quoted field is not closed: end it with a double quote";
                        result.errorLine = opened;
                        return result;
                    }
                    if (text[at] == '"') {
                        // Two quotes in a row stand for one and the field goes on; a single quote
                        // closes it.
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    // Line breaks stay in the field as they are. A CR followed by LF is not
                    // counted here, since the LF is counted on the next turn.
                    if (text[at] == '\n' ||
                        (text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n')))
                        ++line;
                    field += text[at++];
                }
                if (at < text.size() && text[at] != separator && text[at] != '\r' &&
                    text[at] != '\n') {
                    result.error =
                        "a character after the closing quote of a field: double each quote inside "
                        "a quoted field";
                    result.errorLine = line;
                    return result;
                }
            } else {
                while (at < text.size() && text[at] != separator && text[at] != '\r' &&
                       text[at] != '\n') {
                    if (text[at] == '"') {
                        result.error =
                            "a double quote inside a field that is not quoted: put the field in "
                            "double quotes and double the quote";
                        result.errorLine = line;
                        return result;
                    }
                    field += text[at++];
                }
            }
            record.fields.push_back(std::move(field));
            if (at < text.size() && text[at] == separator) {
                ++at;
                // A separator at the end of a line still opens a field: "a,b," gives three fields,
                // the last empty. Without this the row would come out one field short.
                if (at >= text.size() || text[at] == '\r' || text[at] == '\n')
                    record.fields.emplace_back();  // a last field left empty
                else
                    continue;
            }
            break;
        }
        const bool blank = std::ranges::all_of(record.fields, [](const std::string& field) {
            return field.find_first_not_of(' ') == std::string::npos;
        });
        // The first record is kept even when blank, so a blank header row is not silently replaced
        // by the row after it.
        if (blankRows || !blank || result.records.empty())
            result.records.push_back(std::move(record));
        lineEnd();
    }
    return result;
}

namespace {

// What spreadsheets put for plain punctuation that CP437 lacks.
std::optional<char> PlainForm(char32_t ch) {
    switch (ch) {
        case U'\u2018':  // curly single quotes
        case U'\u2019':
        case U'\u201A':
        case U'\u201B':
            return '\'';
        case U'\u201C':  // curly double quotes
        case U'\u201D':
        case U'\u201E':
        case U'\u201F':
            return '"';
        case U'\u2012':  // figure, en and em dashes, the minus sign
        case U'\u2013':
        case U'\u2014':
        case U'\u2212':
            return '-';
        case U'\u2007':  // figure, thin and narrow spaces
        case U'\u2009':
        case U'\u202F':
            return ' ';
        default:
            return std::nullopt;
    }
}

// A character as a message shows it: itself in quotes, or escaped where it
// would act on the terminal, then its code point.
std::string Named(std::string_view utf8, char32_t ch) {
    char code[16];
    // The buffer holds even eight hex digits: 4 + 8 + 1 characters and the ending null make 14.
    std::snprintf(code, sizeof code, " (U+%04X)", static_cast<unsigned>(ch));
    return QuotedCell(utf8) + code;
}

}  // namespace

std::string QuotedCell(std::string_view text) {
    constexpr int kShownCharacters = 40;
    std::string shown = "\"";
    Utf8Decoder decoder;
    std::size_t at = 0;
    for (int characters = 0; at < text.size(); ++characters) {
        // Tested only while text is left, so 40 characters are shown whole and the dots appear
        // from the 41st on.
        if (characters == kShownCharacters) {
            shown += "\"...";
            return shown;
        }
        std::size_t start = at;
        std::optional<char32_t> ch = decoder.Next(text, at);
        // Besides bytes that do not decode, this takes the control codes below 0x20, DEL and 0x80
        // to 0x9F.
        if (!ch || *ch < 0x20 || (*ch >= 0x7F && *ch < 0xA0)) {
            if (!ch) {
                AppendEscapedByte(static_cast<std::uint8_t>(text[start]), shown);
                // Decoding resumes one byte after the bad one, so a valid character right behind
                // it is still shown.
                at = start + 1;
            } else if (*ch < 0x80) {
                AppendEscapedByte(static_cast<std::uint8_t>(*ch), shown);
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(*ch));
                shown += escaped;
            }
        } else {
            shown.append(text.substr(start, at - start));
        }
    }
    return shown + "\"";
}

bool IsUtf8(std::string_view bytes) {
    return Utf8Decoder().WellFormed(bytes);
}

char FindSeparator(std::string_view text, bool& namedLine) {
    std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    // Exactly five characters, so "sep=;" names a semicolon while a bare "sep=" is read as
    // ordinary text.
    namedLine = line.size() == 5 && line.starts_with("sep=");
    if (namedLine) return line[4];
    constexpr char kCandidates[] = {',', ';', '\t'};
    char best = ',';
    std::size_t most = 0;
    for (char candidate : kCandidates) {
        std::size_t count = 0;
        bool quoted = false;
        for (char ch : line) {
            // Separators inside quotes are skipped: a;"x,y,z";b counts two semicolons and no
            // comma. A doubled quote flips the flag twice and so changes nothing.
            if (ch == '"') quoted = !quoted;
            if (!quoted && ch == candidate) ++count;
        }
        // Only a higher count wins, so a tie goes to the earlier candidate: comma, then semicolon,
        // then tab.
        if (count > most) {
            best = candidate;
            most = count;
        }
    }
    return best;
}

Cp437Result Utf8ToCp437(std::string_view utf8) {
    Cp437Result result;
    Utf8Decoder decoder;
    std::size_t at = 0;
    // Position counts characters from 1, not bytes, and a line break counts as one, even CRLF.
    for (int position = 1; at < utf8.size(); ++position) {
        if (utf8[at] == '\r' || utf8[at] == '\n') {
            if (utf8[at] == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n') ++at;
            ++at;
            result.text += ' ';
            continue;
        }
        std::size_t start = at;
        std::optional<char32_t> ch = decoder.Next(utf8, at);
        if (!ch) {
            result.error = "not UTF-8 text";
            return result;
        }
        std::optional<std::uint8_t> code = UnicodeToCp437(*ch);
        auto character = [&] {
            return "character " + std::to_string(position) + ", " +
                   Named(utf8.substr(start, at - start), *ch);
        };
        if (!code) {
            // Tried only when CP437 has no code for the character, so one that has its own code is
            // not flattened.
            if (std::optional<char> plain = PlainForm(*ch)) {
                result.text += *plain;
                continue;
            }
            result.error = character() + ", is not in the record's character set (CP437): " +
                           "replace or remove it";
            return result;
        }
        // The glyphs that CP437 shows for its control codes: stored, they
        // would be those codes.
        if (*code < 0x20) {
            result.error = character() +
                           ", stands for a control code in the record: " + "replace or remove it";
            return result;
        }
        result.text += static_cast<char>(*code);
    }
    return result;
}

}  // namespace trovian
