/*
 * Defines the one shared browse list and empties it by assignment.
 */
#include "data/browse_list.h"

namespace trovian {

BrowseList Listing;

void ResetBrowseList() {
    Listing = BrowseList{};
}

}  // namespace trovian
