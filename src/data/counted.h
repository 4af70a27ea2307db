// A count and its noun, as the tools' messages say it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trovian {

// "1 item" or "2 items".
inline std::string Counted(std::size_t count, std::string_view noun) {
    std::string text = std::to_string(count) + " " + std::string(noun);
    return count == 1 ? text : text + "s";
}

}  // namespace trovian
