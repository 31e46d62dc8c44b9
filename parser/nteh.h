// Win32 structured exception handling: the hidden context locals of a
// function with __try, the scope table of its __try blocks, and the code
// pieces of the exception-registration frame that the code generator asks
// for.
#pragma once
#include <cstdint>

struct BasicBlock;
struct CodeItem;
struct ExprNode;
struct Symbol;

// The module's state.
struct NtehState {
    Symbol *context_tag;     // struct __nt_context, looked up once
    Symbol *function;        // the function the two symbols below belong to
    Symbol *scope_table;     // its scope table, until laid out
    Symbol *handler_stub;    // its C++ frame-handler stub
};
extern NtehState nteh_state;
void nteh_reset();

// Internal errors of this module, by fixed number.
enum : int {
    NTEH_IE_no_context = 9,        // "__context" is not among the locals
    NTEH_IE_no_ecode = 10,         // "__ecode" is not among the locals
    NTEH_IE_no_context_type = 11,  // struct __nt_context is not declared
    NTEH_IE_scope_kind = 12,       // a __try block's successor of the wrong kind
    NTEH_IE_scope_empty = 13,      // a scope table without __try blocks
    NTEH_IE_frame_kind = 14,       // a frame kind the target does not support
    NTEH_IE_alloca_state = 15,     // the alloca state 1 reaches the frame size
    NTEH_IE_no_eh_table = 16,      // a C++ frame whose function has no exception table
};
[[noreturn]] void nteh_assert(int number);

// Frame kinds of the code generator (cg_frame_kind), from its exception
// usage bits.
enum : int {
    NTEH_frame_none = 0,
    NTEH_frame_cpp = 1,      // C++ exception handling: a 20-byte registration
    NTEH_frame_seh = 2,      // structured exception handling: 24 bytes
    NTEH_frame_word = 3,     // a one-word area holding the try level
};
// Sets cg_frame_kind from the usage bits of the function being compiled
// and returns it.
int nteh_frame_kind();
// The run-time library symbol of the index, made known to the object
// writer as an external.
Symbol *nteh_runtime(int index);

// The front end's half.
// Declares "__context" and "__ecode" for the current function, once.
void seh_declare_context();
// The offset of the try index in the context: 20.
int seh_context_size();
Symbol *seh_context_sym();
Symbol *seh_ecode_sym();

// The code generator's half.
void seh_pin_context_locals();
int32_t seh_frame_size();
int seh_try_level_offset();
// Frame-pointer offsets of the registration's fields.
int seh_esp_offset();        // the saved stack pointer
int seh_info_offset();       // the exception pointers
int seh_link_offset();       // the link to the previous registration
Symbol *seh_scope_table_sym();
// The code symbol of the current function's C++ frame-handler stub.
Symbol *seh_framehandler_sym();
void seh_scope_table();
CodeItem *seh_gen_prolog();
CodeItem *seh_gen_epilog();
CodeItem *seh_gen_sindex(uint32_t opcode);
CodeItem *seh_gen_except_entry(BasicBlock *b);
// Encodes the stub at the current code offset: the table's address into
// EAX, then a jump to the run-time frame handler. Returns the stub symbol.
Symbol *seh_gen_framehandler(Symbol *table);
CodeItem *seh_gen_set_trylevel(intptr_t index);
CodeItem *seh_gen_local_unwind(BasicBlock *b, intptr_t index);
// The code generator's generator of operator 41 (setjmp).
CodeItem *nteh_gen_setjmp(ExprNode *e, uint32_t *wanted);
