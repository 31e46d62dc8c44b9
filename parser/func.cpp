// Function bodies: local destructors, jumps and member initializers.
//
// Only the local-object array exists yet; the blocks record its count.
#include "parser/func.h"

LocalObjects func_local_objects = {0, 0, nullptr};
