// The stack frame of the function being compiled: its four areas and the
// values that the prolog and the epilogs share.
#pragma once
#include <cstdint>

#include "codegen/cod3.h"

struct CodeItem;

struct FrameArea {
    int32_t size;
    int32_t offset;
    int32_t alignment;
};

// The frame values beyond those of CgFrame (codegen/cgcod.h); what the
// passes over the function found (alloca, exception usage, calls, the
// scratch area, the stack parameters) the prolog reads from cgcod.
struct CgFrameLayout {
    FrameArea params;          // stack parameters; positive offsets above the frame base
    FrameArea stack;           // the debugger-expression stack
    FrameArea autos;           // automatic and register variables kept in memory
    FrameArea home;            // register parameters kept in memory
    int32_t pushed_bytes;      // bytes of the registers the prolog pushes
    int needs_frame_pointer;   // the function must address its frame through BP
    int32_t frame_adjust;      // frame offset adjustment: the PUSH-reserved bytes, or minus
                               // one word after the Windows prolog pushed DS
    uint32_t epilog_size;      // byte size of the last epilog produced
    unsigned x87_temps;        // x87 temporaries saved in the frame
    uint32_t frame_setup_size; // 8-byte-slot model: bytes of the prolog before the register saves
    RegSaveArea regsave;       // register-save slots handed out in the current pass
};
extern CgFrameLayout cg_layout;
void cg_layout_reset();

// Internal errors of the frame layout (module cgcod), by fixed number.
enum : int {
    CGCOD_align_positive = 20,    // an offset above the frame base
    CGCOD_align_distance = 21,    // an offset above the bias
    CGCOD_layout_size = 22,       // a local of negative size
    CGCOD_layout_class = 23,      // a local of a storage class that has no frame slot
    CGCOD_layout_slot8 = 24,      // an 8-byte parameter slot at an offset not a multiple of 8
    CGCOD_prolog_alloca1 = 25,    // an alloca state of 1
    CGCOD_prolog_bp = 26,         // a frame pointer is needed but BP was written
    CGCOD_prolog_alloca = 27,     // alloca without a frame
    CGCOD_prolog_push16 = 28,     // a frame reserved by PUSH outside the 32-bit model
};

// Lays out the frame areas from the frame base, decides on the frame
// pointer and returns the prolog.
CodeItem *cg_gen_prolog();

// Assigns the frame offsets of the function's locals within their areas;
// with `share` while optimising, automatic variables whose live ranges do
// not meet share a slot.
void cg_layout_locals(int share);
// The order of sharing: larger alignment first, then smaller use weight.
// A qsort comparator over Symbol pointers.
int cg_local_slot_order(const void *a, const void *b);

// The offset moved down so that bias - offset is a multiple of the
// alignment (capped at the stack alignment).
int32_t cg_align_frame_offset(int32_t offset, int32_t alignment, int32_t bias);
