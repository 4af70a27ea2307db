// The folder of thumbnails the report's program leaves for the workbook's:
// N.png for each record N (from 1) whose first photo it made small, and a
// list of them, a line "N WIDTH HEIGHT" each.
#pragma once

#include <string_view>

namespace trovian {

inline constexpr std::string_view kThumbnailList = "thumbnails.txt";
// The longest side of a thumbnail, in pixels.
inline constexpr int kThumbnailSide = 64;

}  // namespace trovian
