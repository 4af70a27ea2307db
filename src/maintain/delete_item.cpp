#include "maintain/delete_item.h"

namespace trovian {

ListRedraw DeleteItem(const InventoryRecord&) {
    return ListRedraw::Status;  // not built yet
}

}  // namespace trovian
