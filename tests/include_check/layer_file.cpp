// A file of the ui layer as the include check sees it.
#include "data/program_names.h"
#include "platform/machine.h"
#include "ui/screen.h"
