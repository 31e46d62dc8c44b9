// Run-time library symbols: the fixed table of functions and variables of
// the run-time library that generated code refers to without a declaration.
#include "parser/rtlsym.h"

#include <cstring>

#include "codegen/cgcod.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/type.h"


namespace {

enum Kind : uint8_t { RTL_func, RTL_cfunc, RTL_int_var, RTL_ptr_var };

// Preservation words: a mask, or the code generator's default set, or its
// tracing set.
enum : uint32_t { RTL_REGS_default = 0xFFFFFFFFu, RTL_REGS_trace = 0xFFFFFFFEu };

struct RtlEntry {
    const char *name;
    Kind kind;
    uint32_t regs;
};

const RtlEntry rtl_entries[RTLSYM_COUNT] = {
    {"_except_handler2", RTL_func, RTL_REGS_default},
    {"_except_handler3", RTL_func, RTL_REGS_default},
    {"_cpp_framehandler", RTL_func, 0xE8},
    {"_local_unwind2", RTL_func, 0xE8},
    {"_tls_index", RTL_int_var, 0},
    {"_tls_array", RTL_ptr_var, 0},
    {"_AHSHIFT", RTL_cfunc, 0},
    {"_aNahdiff", RTL_func, 0x10000EA},
    {"_aFahdiff", RTL_func, 0x10000EA},
    {"_intonly", RTL_func, 0xC0},
    {"_except_list", RTL_int_var, 0},
    {"_setjmp3", RTL_func, 0xE8},
    {"_seh_longjmp_unwind@4", RTL_func, 0xE8},
    {"__alloca", RTL_func, RTL_REGS_default},
    {"_cpp_longjmp_unwind@4", RTL_func, 0xE8},
    {"_ptrchk", RTL_func, RTL_REGS_default},
    {"_chkstk", RTL_func, RTL_REGS_default},
    {"_trace_pro_n", RTL_cfunc, RTL_REGS_trace},
    {"_trace_pro_f", RTL_cfunc, RTL_REGS_trace},
    {"_trace_epi_n", RTL_cfunc, RTL_REGS_trace},
    {"_trace_epi_f", RTL_cfunc, RTL_REGS_trace},
};

// Room for the longest name with its terminator.
constexpr size_t RTL_NAME_ROOM = 24;
// The module's state: the table, the entries' own storage (zero-filled
// until the table is built) and whether it was built.  The entries' types
// lie in the front-end heap, so a reset clears them with the rest.
struct RtlState {
    Symbol *table[RTLSYM_COUNT] = {};
    alignas(Symbol) unsigned char storage[RTLSYM_COUNT][sizeof(Symbol) + RTL_NAME_ROOM] = {};
    bool built = false;
};
RtlState rtl_state;

unsigned char (&rtl_storage)[RTLSYM_COUNT][sizeof(Symbol) + RTL_NAME_ROOM] = rtl_state.storage;
bool &rtl_built = rtl_state.built;

// Gives the entry a type, holding one reference.
void rtl_set_type(Symbol *s, TypeNode *t)
{
    if (!t)
        return;
    t->refcount++;
    s->type = t;
}

}  // namespace

Symbol *(&rtlsym_table)[RTLSYM_COUNT] = rtl_state.table;

void rtlsym_reset()
{
    rtl_state = RtlState{};
}

void rtlsym_build_table()
{
    if (rtl_built)
        return;
    rtl_built = true;

    // The default type: a Pascal-ordered function with C linkage.
    TypeNode *pascal = typenode_basic((settings.model & (MODEL_far_code | MODEL_vcm)) ? ty_far_pascal_func : ty_pascal_func);
    pascal->mangle = mangle_c;

    for (int i = 0; i < RTLSYM_COUNT; i++) {
        const RtlEntry &e = rtl_entries[i];
        static_assert(sizeof "_seh_longjmp_unwind@4" <= RTL_NAME_ROOM, "names fit their room");
        Symbol *s = reinterpret_cast<Symbol *>(rtl_storage[i]);   // zero-filled static storage
        memcpy(s->name, e.name, strlen(e.name) + 1);
        s->sclass = sc_extern;
        s->location = 3;
        s->table_index = -1;
        rtl_set_type(s, pascal);
        s->regsave = 0xE8;

        TypeNode *shared = nullptr;
        switch (e.kind) {
        case RTL_func:
            break;
        case RTL_cfunc:
            shared = typenode_default_func;
            break;
        case RTL_int_var:
            shared = typenode_basic_types[ty_int];
            s->location = 10;
            break;
        case RTL_ptr_var:
            shared = typenode_void_ptr;
            s->location = 10;
            break;
        }
        if (shared) {
            typenode_release(s->type);
            s->type = nullptr;
            rtl_set_type(s, shared);
        }
        if (e.regs == RTL_REGS_default) {
            if (cg_default_regsave != 0xE8)
                s->regsave = cg_default_regsave;
        } else if (e.regs == RTL_REGS_trace) {
            s->regsave = cg_trace_regs | 0x1000020;
        } else {
            s->regsave = e.regs;
        }
        rtlsym_table[i] = s;
    }
}
