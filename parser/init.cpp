// Initializers.
//
// Only the running offset exists yet; appending static data advances it.
#include "parser/init.h"

uint32_t init_running_offset = 0;
