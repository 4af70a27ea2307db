/*
 * Loads the current folder's data file and turns stored bytes into text fit for a terminal. A
 * missing file and an unreadable one are told apart, so callers can go on without the first and
 * stop at the second. Both the folder's name and stored texts pass through the same control-byte
 * escape.
 */
#include "commands/inventory_reading.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "data/data_file.h"
#include "tools/csv.h"
#include "tools/tool_commands.h"

namespace trovian {
namespace {

constexpr unsigned char kDeleteByte = 127;

// Where char is signed, byte 0x82 is -126 and would pass for a control byte without the cast.
bool IsControl(char ch) {
    auto code = static_cast<unsigned char>(ch);
    return code < ' ' || code == kDeleteByte;
}

std::string Escaped(char ch) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x",
                  static_cast<unsigned>(static_cast<unsigned char>(ch)));
    return escaped;
}

// The folder by its full name, which says more than "." does; a control
// byte in it escaped.
std::string CurrentFolder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    std::string shown;
    // Bytes above 127 stay as they are, which keeps a UTF-8 folder name whole.
    for (char ch : error ? std::string(".") : folder.string())
        shown += IsControl(ch) ? Escaped(ch) : std::string(1, ch);
    return shown;
}

}  // namespace

InventoryRead ReadInventoryFor(std::ostream& err, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::error_code error = ReadInventoryFile(std::string(kDataFileName), bytes);
    if (error == std::errc::no_such_file_or_directory) {
        err << "trovian: no inventory in " << CurrentFolder() << " (no " << kDataFileName << ")\n";
        return InventoryRead::Missing;
    }
    if (error) {
        err << "trovian: cannot read " << kDataFileName << ": " << Reason(error) << '\n';
        return InventoryRead::Failed;
    }
    return InventoryRead::Read;
}

std::string TerminalText(std::string_view cp437) {
    std::string shown;
    shown.reserve(cp437.size());
    for (char ch : cp437) {
        // In code page 437 one byte is one character, so converting byte by byte splits nothing.
        shown += IsControl(ch) ? Escaped(ch) : Cp437ToUtf8(std::string_view(&ch, 1));
    }
    return shown;
}

}  // namespace trovian
