#include "maintain/modify_item.h"

namespace trovian {

MaintainState Maintain;

ListRedraw ModifyItem(InventoryRecord&) {
    return ListRedraw::Status;  // not built yet
}

}  // namespace trovian
