// Structured exception handling, the front end's half: the hidden locals
// "__context" (the frame's registration record seen as a struct
// __nt_context) and "__ecode" (the exception code a filter saw), declared
// once per function at its first __try, and their lookup.
#include "parser/nteh.h"

#include <cstring>

#include "foundation/util.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

NtehState nteh_state;

void nteh_reset()
{
    nteh_state = NtehState{};
}

[[noreturn]] void nteh_assert(int number)
{
    fatal_internal_error("nteh", number);
}

namespace {

// The context lies below the frame pointer: its last member, the saved
// frame pointer, at offset 0, so the try index (member "sindex") at -4.
constexpr int32_t CONTEXT_frame_offset = -24;
constexpr int CONTEXT_index_offset = 20;

// The struct __nt_context that the driver declares for Win32 targets.
Symbol *context_tag()
{
    if (!nteh_state.context_tag) {
        bool cpp = settings.flags3 & CFG3_cplusplus;
        uint32_t mask = cpp ? (SCOPE_global | SCOPE_cpp_file_tags | SCOPE_want_tag)
                            : SCOPE_c_file_tags;
        Symbol *s = scopestack_lookup("__nt_context", mask);
        if (!s || s->sclass != sc_struct || !s->type)
            nteh_assert(NTEH_IE_no_context_type);
        nteh_state.context_tag = s;
    }
    return nteh_state.context_tag;
}

// A local of the function owned by its table: flag SFL_temp makes the
// table release it with the body.
Symbol *declare_local(const char *name, int sclass, TypeNode *type)
{
    TypeNode *t = nullptr;
    typenode_store(&t, type);
    typenode_set_modifiers(&t, mTYvolatile);
    Symbol *s = sym_create(name, sclass, t);
    typenode_release(t);
    s->flags |= SFL_temp;
    sym_table_add(s);
    return s;
}

Symbol *find_local(const char *name, int missing)
{
    SymbolTable &t = *sym_cur_table;
    for (uint32_t i = 0; i < t.count; i++) {
        Symbol *s = t.items[i];
        if (s && !strcmp(s->name, name))
            return s;
    }
    nteh_assert(missing);
}

}  // namespace

void seh_declare_context()
{
    Symbol *f = sym_current_function;
    if (!f || !f->finfo || (f->finfo->fflags2 & FF2_seh))
        return;
    f->finfo->fflags2 |= FF2_seh;
    Symbol *ctx = declare_local("__context", sc_bprel, context_tag()->type);
    ctx->frame_offset = CONTEXT_frame_offset;
    declare_local("__ecode", sc_auto, typenode_basic_types[ty_int]);
}

int seh_context_size()
{
    return CONTEXT_index_offset;
}

Symbol *seh_context_sym()
{
    return find_local("__context", NTEH_IE_no_context);
}

Symbol *seh_ecode_sym()
{
    return find_local("__ecode", NTEH_IE_no_ecode);
}
