// Initializers.
#pragma once
#include <cstdint>

// The offset within the object being initialized, advanced as static data
// is appended.
extern uint32_t init_running_offset;
