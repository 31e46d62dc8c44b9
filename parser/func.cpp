// Function bodies: local destructors, jumps and member initializers.
//
// The local-object array of the function being compiled; the body driver
// and the statements are in func_body.cpp.
#include "parser/func.h"

LocalObjects func_local_objects = {0, 0, nullptr};
