// C++ names and helpers.
#include "parser/cpp.h"

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/exp2.h"
#include "repr/symbol.h"
#include "repr/type.h"

// The module's state: the storage class of a file-scope declaration
// without one.
struct CppState {
    int default_sclass = 0;
};
static CppState cpp_state;

int &cpp_default_sclass = cpp_state.default_sclass;

void cpp_reset()
{
    cpp_state = CppState{};
}

[[noreturn]] void cpp_assert(int line)
{
    fatal_internal_error("cpp", line);
}

void cpp_startup()
{
}

TypeNode *cpp_this_type(TypeNode *func_type, Symbol *cls)
{
    uint32_t kind = cls && cls->sinfo && cls->sinfo->this_kind ? cls->sinfo->this_kind : settings.ptr_type;
    if (!(ty_attr_table[tybasic(kind)] & TYA_pointer) || (ty_attr_table[tybasic(kind)] & TYA_reference))
        cpp_assert(CPP_IE_cpp_this_type);
    TypeNode *ct = typenode_new(ty_struct | (func_type->ty & (mTYconst | mTYvolatile)));
    ct->tag = cls;
    return typenode_new_with_next(kind, ct);
}

// Whether the class needs a generated constructor: 0 after errors or when
// it has constructors; 1 with virtual functions, virtual bases or a base
// with constructors; 2 when only a member's class (arrays looked through)
// has constructors.
int cpp_needs_ctor(Symbol *cls)
{
    if (!cls || !cls->sinfo)
        cpp_assert(CPP_IE_cpp_needs_ctor);
    StructInfo *si = cls->sinfo;
    if (err_count || si->ctor)
        return 0;
    if (si->vptr_sym || si->vbases || si->vbptr_sym)
        return 1;
    for (BaseClass *b = si->bases; b; b = b->next)
        if (b->base_sym->sinfo && (b->base_sym->sinfo->sflags & STR_user_ctor))
            return 1;
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (m->sclass != sc_member)
            continue;
        TypeNode *t = m->type;
        while (t && tybasic(t->ty) == ty_array)
            t = t->next;
        if (t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo && (t->tag->sinfo->sflags & STR_user_ctor))
            return 2;
    }
    return 0;
}

