// The pieces of a function's prolog and its epilog.
#pragma once
#include <cstdint>

struct BasicBlock;
struct CodeItem;
struct Symbol;

// Internal errors of the prolog and epilog (module cod3), by fixed number.
enum : int {
    COD3_prolog_seh_size = 50,     // a zero exception-registration size with try-level stores
    COD3_epilog_saved_high = 51,   // a saved register numbered 24 or more
    COD3_epilog_no_frame = 52,     // a frame release without the frame pointer set up
    COD3_epilog_fill16 = 53,       // the frame-fill option in the 16-bit model
    COD3_prolog_part_type = 54,    // a structure parameter in registers without its part types
    COD3_prolog_sp16 = 55,         // an SP-relative parameter load in the 16-bit model
    COD3_prolog_push_high = 56,    // a register numbered 24 or more among the registers to save
    COD3_prolog_rtl_missing = 57,  // a run-time library routine the table does not hold
    COD3_prolog_trace_name = 58,   // an object-file name longer than the trace call carries
    COD3_prolog_windows_ax = 59,   // saving AX's contents before the Windows prolog needs code
    COD3_prolog_windows_ds = 88,   // a combination of the Windows DS options that has no prolog
    COD3_prolog_arrival_overwritten = 87,   // a register parameter's arrival register written before it moved
};

// The trace setting; -Nc restricts it to global functions and, under
// CFG2_comdat, inline ones.
enum : uint32_t { CFG1_trace = 0x4 };
// The longest object-file name the trace call carries.
constexpr int TRACE_NAME_MAX = 917;

// The prolog of a 16-bit Windows callback: AX gets the segment the options
// name, BP is saved and set (marked by INC BP for far frames), DS pushed
// and loaded; `ds_pushed` is set when DS was pushed.
CodeItem *cod_prolog_windows_ds(uint32_t *type_word, int *ds_pushed);
// Saves BP and points it at the frame, or chooses ENTER (use_enter = 1,
// nothing appended). The exception-registration area leaves local_size.
CodeItem *cod_prolog_frame(int far_func, int32_t *local_size, int *use_enter);
// Reserves `size` bytes of frame for a function of type code `t`: probed
// page by page when large, by ENTER, by one PUSH (pushed = 1) or SUB SP.
CodeItem *cod_prolog_alloc_frame(unsigned t, int32_t size, int use_enter, int *pushed);
// Without a frame pointer: one or two words by PUSH (pushed set), else SUB SP.
CodeItem *cod_prolog_alloc_by_push(unsigned t, int32_t size, int *pushed);
// Stores the local size into the alloca slot.
CodeItem *cod_prolog_store_frame_imm();
// The interrupt entry sequence and frame; sets bit 0x8000 of the type word.
CodeItem *cod_prolog_interrupt(uint32_t *type_word);
// CALL of the prolog's trace routine (far functions have their own),
// followed by the function's object-file name as data; `preserved` gets
// the routine's preserved registers.
CodeItem *cod_prolog_trace_call(int far_func, uint32_t *preserved);
// Whether the trace setting traces the current function.
bool cod_traced_function();
// Pushes the registers of the mask, lowest number first.
CodeItem *cod_prolog_push_regs(CodeItem *list, uint32_t mask);
// Loads DS for a function that loads its data segment; CLD for an
// interrupt function.
CodeItem *cod_prolog_load_ds(uint32_t type_word, unsigned t, int ds_pushed);
// Moves the parameters to where the function keeps them: register
// parameters kept in memory are stored into their slots (a variadic
// function of the 8-byte-slot model stores every parameter register), stack
// parameters held in registers are loaded from theirs. `arrival` collects
// the arrival registers of register parameters.
CodeItem *cod_prolog_home_params(unsigned t, int pushed, uint32_t *arrival);
// The variadic register save of the 64-bit model: the integer and vector
// parameter registers outside `mask` (the named parameters' registers,
// which the count consumes) into the save area `area`, its counters and
// addresses set.
CodeItem *cod_prolog_save_reg_params(uint32_t *mask, Symbol *area);
CodeItem *cod_zero();

// The epilog and return of a returning block, appended to the block's code.
CodeItem *cod_gen_epilog(BasicBlock *b);
