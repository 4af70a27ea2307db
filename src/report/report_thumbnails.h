// The small pictures of the workbook's "Photos" column, made here with the
// report's image library so that the program and the workbook's own code
// load none.
#pragma once

#include <iosfwd>
#include <string>

#include "data/thumbnail_list.h"

namespace trovian {

// For every record with a picture among its attachments, the first as a
// PNG in folder (which must exist), turned as the camera was held, on
// white where it was transparent. What fails is told on err: 1; else 0.
int ThumbnailsCommand(const std::string& folder, std::ostream& err);

}  // namespace trovian
