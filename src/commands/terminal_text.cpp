/*
 * Converts code page 437 text to UTF-8 one byte at a time, with control bytes escaped instead, so
 * the result may outgrow the reserved length.
 */
#include "commands/terminal_text.h"

#include "platform/cp437.h"

namespace trovian {
namespace {}  // namespace

std::string TerminalText(std::string_view cp437) {
    std::string shown;
    shown.reserve(cp437.size());
    for (char ch : cp437) {
        auto code = static_cast<std::uint8_t>(ch);
        if (IsControlByte(code)) {
            AppendEscapedByte(code, shown);
        } else {
            shown += Cp437ToUtf8(std::string_view(&ch, 1));
        }
    }
    return shown;
}

}  // namespace trovian
