#include "data/browse_list.h"
