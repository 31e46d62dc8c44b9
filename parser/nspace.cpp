// Namespaces and using.
//
// Only the member table of a namespace, its scope level and the merging of
// overload sets exist yet; namespace definitions and using-declarations are
// not parsed.
#include "parser/nspace.h"

#include "include/symbol.h"
#include "include/type.h"
#include "parser/exp2.h"
#include "repr/scope.h"
#include "repr/symbol.h"

Symbol *nspace_lookup_member(const char *name, void *ns)
{
    Symbol *s = sym_tree_find(name, ((Symbol *)ns)->ns_members);
    if (s && s->sclass == sc_alias)
        s = s->alias_target;
    return s;
}

void nspace_insert(Symbol *ns, Symbol *s)
{
    sym_tree_insert(&ns->ns_members, s);
    s->scope = ns;
}

void nspace_enter(Symbol *ns)
{
    scopestack_push(ns, nspace_lookup_member, SCOPE_namespace);
}

// The function that a member of an overload chain stands for.
static Symbol *nspace_function_of(Symbol *s)
{
    if (s->sclass == sc_funcalias && s->finfo && s->finfo->alias_of)
        return s->finfo->alias_of;
    return s;
}

void nspace_add_overloads(Symbol **chain, Symbol *f)
{
    for (Symbol *g = f; g; g = g->finfo ? g->finfo->next_overload : nullptr) {
        Symbol *target = nspace_function_of(g);
        Symbol **last = chain;
        bool held = false;
        for (Symbol *c = *chain; c; c = c->finfo ? c->finfo->next_overload : nullptr) {
            if (nspace_function_of(c) == target) {
                held = true;
                break;
            }
            last = c->finfo ? &c->finfo->next_overload : nullptr;
            if (!last)
                break;
        }
        if (held || !last)
            continue;
        Symbol *a = sym_new_overload_alias(target);
        if (*chain)
            a->finfo->fflags |= FF_overload_later;
        *last = a;
    }
}

#include "foundation/util.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    NSPACE_IE_nspace_qualified_member = 73,
    NSPACE_IE_nspace_definition = 79,
    NSPACE_IE_nspace_using = 84,
    NSPACE_IE_nspace_qualified_name = 89,
    NSPACE_IE_nspace_using_member = 94,
};

[[noreturn]] static void nspace_assert(int line)
{
    fatal_internal_error("nspace", line);
}

// Qualified names of namespace members come with namespace definitions.
Symbol *nspace_qualified_member(Symbol *)
{
    nspace_assert(NSPACE_IE_nspace_qualified_member);
}

// Namespace definitions and using-declarations are not parsed yet.
void nspace_definition()
{
    nspace_assert(NSPACE_IE_nspace_definition);
}

void nspace_using()
{
    nspace_assert(NSPACE_IE_nspace_using);
}

Symbol *nspace_qualified_name(int)
{
    nspace_assert(NSPACE_IE_nspace_qualified_name);
}

Symbol *nspace_using_member(Symbol *)
{
    nspace_assert(NSPACE_IE_nspace_using_member);
}

// Aliases stand for their targets.
static Symbol *nspace_entity_of(Symbol *s)
{
    for (int hops = 0; s && hops < 64; hops++) {
        if (s->sclass == sc_funcalias && s->finfo && s->finfo->alias_of)
            s = s->finfo->alias_of;
        else if (s->sclass == sc_alias && s->alias_target)
            s = s->alias_target;
        else
            break;
    }
    return s;
}

int nspace_same_entity(Symbol *a, Symbol *b)
{
    a = nspace_entity_of(a);
    b = nspace_entity_of(b);
    if (a == b)
        return 1;
    if (!a || !b || a->scope == b->scope || !a->type || !b->type)
        return 0;
    uint8_t kind = a->type->mangle;
    if (kind != b->type->mangle || (kind != mangle_c && kind != mangle_pascal && kind != mangle_fortran))
        return 0;
    return exp_type_match(a->type, b->type, TM_exact) != 0;
}
