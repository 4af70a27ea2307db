/*
 * Ties opening and closing the inventory to one object's lifetime, and keeps the open's error for
 * Failed to report later.
 */
#include "data/opened_inventory.h"

#include <ostream>

#include "data/data_file.h"

namespace trovian {

OpenedInventory::OpenedInventory() : error_(OpenInventory()) {}

OpenedInventory::~OpenedInventory() {
    // Runs after a failed open too.
    CloseInventory();
}

bool OpenedInventory::Failed(std::ostream& err) const {
    if (error_ == std::errc::resource_unavailable_try_again)
        err << "trovian: " << kDataFileName << " is in use by another trovian\n";
    else if (error_)
        err << "trovian: cannot read " << kDataFileName << ": " << Reason(error_) << '\n';
    return static_cast<bool>(error_);
}

}  // namespace trovian
