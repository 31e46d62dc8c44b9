// One recorded reference to a symbol whose address was not yet known.
#pragma once
#include <cstdint>

struct Fixup {
    int32_t segment;   // segment holding the reference
    uint32_t flags;    // CodeItem flag bits, notably ci_self_rel
    uint32_t offset;   // where in the segment the reference is written
    int32_t value;     // the addend
    Fixup *next;
};
