// Stored texts shown to a person at a terminal.
#pragma once

#include <string>
#include <string_view>

namespace trovian {

// Code page 437 text as UTF-8 for a terminal: a control byte (below 32, or
// 127) as its escape, "\x1b", the way import messages show them, so that
// none reaches the terminal as a command.
std::string TerminalText(std::string_view cp437);

}  // namespace trovian
