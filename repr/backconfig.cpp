// The target's type sizes. The basic-type tables hold the 16-bit values;
// a 32-bit memory model (the default) has wider ints, enums and pointers.
#include "repr/backconfig.h"

#include "include/tycodes.h"

// The module's state: whether the tables were rewritten already.
struct BackconfigState {
    bool target32_done = false;
};
static BackconfigState backconfig_state;

static bool &target32_done = backconfig_state.target32_done;

void backconfig_reset()
{
    backconfig_state = BackconfigState{};
}

void backconfig_target32()
{
    if (target32_done)
        return;
    target32_done = true;

    static const uint8_t int_codes[] = {ty_enum, ty_int, ty_uint};
    static const uint8_t near_codes[] = {ty_near_ptr, ty_nullptr, ty_ptr,
                                         ty_ss_ptr,   ty_cs_ptr,  ty_near_ref};
    static const uint8_t far_codes[] = {ty_far_ptr, ty_handle_ptr, ty_far_ref};

    for (uint8_t c : int_codes) {
        ty_size_table[c] = 4;
        ty_align_table[c] = 4;
        ty_relaxed_table[c] = ty_long;
    }
    for (uint8_t c : near_codes) {
        ty_size_table[c] = 4;
        ty_align_table[c] = 4;
    }
    // A far pointer is a 32-bit offset and a 16-bit selector; its alignment
    // stays 4.
    for (uint8_t c : far_codes)
        ty_size_table[c] = 6;

    // The x87 extended format: 10 bytes (20 for the complex pair), aligned
    // to 2, as stored.
    ty_size_table[ty_ldouble] = 10;
    ty_size_table[ty_ildouble] = 10;
    ty_size_table[ty_cldouble] = 20;
    ty_align_table[ty_ldouble] = 2;
    ty_align_table[ty_ildouble] = 2;
    ty_align_table[ty_cldouble] = 2;

    // int and unsigned now compare with long and unsigned long by size.
    ty_samesize_table[ty_int] = ty_long;
    ty_samesize_table[ty_uint] = ty_ulong;
}

void backconfig_nop()
{
}
