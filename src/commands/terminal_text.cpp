#include "commands/terminal_text.h"

#include <cstdio>

#include "platform/cp437.h"

namespace trovian {
namespace {

constexpr unsigned char kDeleteByte = 127;

}  // namespace

std::string TerminalText(std::string_view cp437) {
    std::string shown;
    shown.reserve(cp437.size());
    for (char ch : cp437) {
        auto code = static_cast<unsigned char>(ch);
        if (code < ' ' || code == kDeleteByte) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(code));
            shown += escaped;
        } else {
            shown += Cp437ToUtf8(std::string_view(&ch, 1));
        }
    }
    return shown;
}

}  // namespace trovian
