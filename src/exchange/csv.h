// CSV as spreadsheets and insurers take it, and the UTF-8 form of the
// code page 437 text that the data file holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace trovian {

// One field, quoted when it holds a comma, a double quote, CR or LF.
std::string CsvField(std::string_view text);
// The fields joined by commas, ended by CRLF.
std::string CsvRow(const std::vector<std::string>& fields);

struct CsvRecord {
    int line = 0;  // where the record starts, from 1
    std::vector<std::string> fields;
};

struct CsvReadResult {
    std::vector<CsvRecord> records;
    // Set when the text cannot be read as CSV; records holds what came before.
    std::optional<std::string> error;
    int errorLine = 0;
};

// Reads fields split by separator, CRLF, LF or CR line ends, and quoted
// fields across lines. Empty lines are passed over. Text comes through
// DecodeText, which drops the byte-order mark.
// With blankRows false, a record after the first whose fields hold only
// blanks (a spreadsheet's empty lines below its table) is not kept, so
// that a file of them takes no more memory than its text.
CsvReadResult ReadCsv(std::string_view text, char separator = ',', bool blankRows = true);

// The separator a spreadsheet used: the one that Excel's "sep=" first line
// names, else whichever of comma, semicolon and tab the first line holds
// most of outside quotes; a comma when it holds none. namedLine says
// whether the first line was a "sep=" line.
char FindSeparator(std::string_view text, bool& namedLine);

// Whether bytes are well-formed UTF-8 throughout.
bool IsUtf8(std::string_view bytes);

struct Cp437Result {
    std::string text;  // CP437 bytes
    std::optional<std::string> error;
};

// Text in double quotes for a message: control characters and bytes that
// are not UTF-8 escaped ("\x1b"), and cut after a few dozen characters.
std::string QuotedCell(std::string_view text);

// UTF-8 to CP437 bytes. A line break (CRLF, LF or CR) becomes one blank,
// since a record field has no lines, and the typographic quotes, dashes and
// spaces that spreadsheets put in become their plain forms. Any other
// character without a CP437 code, a glyph that CP437 keeps for a control
// code, or bytes that are not UTF-8, is an error that names the character.
Cp437Result Utf8ToCp437(std::string_view utf8);

}  // namespace trovian
