// Handlers whose bodies are still to come: each reports an internal error
// of the module until its family lands.
#include "codegen/cgelem_internal.h"

