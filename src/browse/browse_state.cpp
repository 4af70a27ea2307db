#include "browse/browse.h"

#include <algorithm>
#include <string>

#include "ui/screen.h"

namespace trovian {

BrowseState Browse;

void ResetBrowseState() {
    Browse = BrowseState{};
}

namespace {

// The longest title, "See current inventory": a later one covers it.
constexpr std::size_t kTitleWidth = 21;

}  // namespace

void DrawBrowseMenuFrame(std::string_view title, int bottom) {
    PrintAt(8, 30, title, Brown, Black);
    Print(std::string(kTitleWidth - std::min(title.size(), kTitleWidth), ' '));
    DrawBox(9, 30, bottom, 50, Green, Black);
}

}  // namespace trovian
