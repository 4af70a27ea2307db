// The terminal type's capabilities as ncurses reads them, for the terminal
// backend only.
#pragma once

#include <ncursesw/term.h>

namespace trovian {

// A string capability of the terminal that is set up, or nullptr where its
// type has none.
inline const char* StringCapability(const char* name) {
    const char* value = tigetstr(name);
    return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

}  // namespace trovian
