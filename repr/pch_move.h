// Moving a pointer of a loaded precompiled-header image: a pointer that lies
// inside the range the image was written for is moved by the load offset,
// any other is left as it is. Only the image loader sets the range, and no
// switch of this tool enables it.
#pragma once
#include <cstdint>

#include "input/pragma.h"

inline bool pch_in_image(const void *p)
{
    return p && (uintptr_t)p - pragma_ph_range.base < pragma_ph_range.size;
}

template <typename T>
inline void pch_move(T **slot)
{
    if (pch_in_image((const void *)*slot))
        *slot = (T *)((uintptr_t)*slot - (uintptr_t)pragma_ph_range.offset);
}
