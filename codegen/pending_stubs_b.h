// Routines that the frame code calls and that other parts of the back end
// provide; until they are built each ends the run as an internal error.
#pragma once
#include <cstdint>

struct CodeItem;

// Structured exception handling: the frame's exception registration.
CodeItem *seh_gen_prolog();
CodeItem *seh_gen_epilog();
int32_t seh_frame_size();
