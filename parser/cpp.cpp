// C++ names and helpers.
#include "parser/cpp.h"

#include "include/symbol.h"
#include "repr/symbol.h"

int cpp_default_sclass = 0;

void cpp_startup()
{
}

// The qualified printable names of the C++ name machinery are not built
// yet: the printable name is the symbol's own name.
const char *cpp_pretty_name(Symbol *s)
{
    return s->name;
}

// Member lookup without the ambiguity and dominance rules and without the
// report: the class's own member table, then its bases depth first in
// declaration order.
Symbol *cpp_find_member(Symbol *cls, const char *name, int flags)
{
    if (!cls || cls->sclass != sc_struct || !cls->sinfo)
        return nullptr;
    if (Symbol *m = sym_tree_find(name, cls->sinfo->member_table))
        return m;
    for (BaseClass *b = cls->sinfo->bases; b; b = b->next)
        if (Symbol *m = cpp_find_member(b->base_sym, name, flags))
            return m;
    return nullptr;
}

// Overload resolution comes with the C++ front end; until then no candidate
// is chosen, and callers keep what they had.
Symbol *cpp_overload_resolve(Symbol *, TypeNode *, ExprNode *, Match *, Symbol **, int, Param *, int,
                             Symbol *, TypeNode *, Symbol *)
{
    return nullptr;
}
