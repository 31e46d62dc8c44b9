// The run-time helpers that generated code calls: their symbols, the
// registers each preserves and returns, and what each does to the stack
// and the x87 stack.
#pragma once
#include <cstddef>
#include <cstdint>

#include "include/symbol.h"

enum : unsigned { HELPER_COUNT = 58 };

// Which registers a helper preserves, before the target's masks are known.
enum HelperSaved : uint8_t {
    HS_all,            // every allocatable register, BP and ES
    HS_but_ax_dx_cx_bx,
    HS_but_ax_cx_dx,
    HS_but_ax_dx,
    HS_but_ax,
    HS_es_bp,
    HS_mask_e7,        // AX CX DX BP SI DI
};

struct HelperRow {
    const char *name;
    HelperSaved saved;
    uint32_t result16;   // result registers in the 16-bit model
    uint32_t result;     // in the other models
    uint8_t pops;        // bytes of arguments it pops (16-bit model)
    uint8_t flags;       // HF_ bits
    uint8_t x87_push, x87_pop;
};
enum : uint8_t {
    HF_not16 = 0x1,      // with 0x8: not available in the 16-bit model
    HF_float = 0x2,
    HF_fp_referenced = 0x4,
    HF_not16b = 0x8,
};
extern const HelperRow helper_rows[HELPER_COUNT];

// The helpers' symbols and their saved-register masks, set on the first
// call, in storage of their own (zero-filled until then).
constexpr size_t HELPER_NAME_ROOM = 16;
struct HelperState {
    alignas(Symbol) unsigned char storage[HELPER_COUNT][sizeof(Symbol) + HELPER_NAME_ROOM];
    Symbol *syms[HELPER_COUNT];
    uint8_t flags[HELPER_COUNT];
    bool ready;
};
extern HelperState helper_state;
void cod1_helper_reset();
