#include "browse_list.h"
