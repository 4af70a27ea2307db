#include "data/browse_list.h"

namespace trovian {

BrowseList Listing;

}  // namespace trovian
