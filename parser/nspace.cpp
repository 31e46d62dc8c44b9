// Namespaces and using: the member tables, the search through
// using-directives, the linking of directives into the scope stack, and
// the test whether two symbols are one entity.
//
// A namespace symbol keeps its members in a name tree (ns_members) and the
// namespaces that directives inside it nominate in its symlist. Walks over
// those lists detach the list of the namespace being walked, so that a
// cycle of directives ends.
#include "parser/nspace.h"

#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/msgnum.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/exp2.h"
#include "parser/nspace_internal.h"
#include "repr/scope.h"
#include "repr/symbol.h"

NspaceState nspace_state;

void nspace_reset()
{
    list_release(&nspace_state.path);
    nspace_state = NspaceState{};
}

[[noreturn]] void nspace_assert(int number)
{
    fatal_internal_error("nspace", number);
}

static void nspace_check_namespace(Symbol *ns, int number)
{
    if (!ns || ns->sclass != sc_namespace)
        nspace_assert(number);
}

Symbol *nspace_lookup_member(const char *name, void *ns)
{
    nspace_check_namespace((Symbol *)ns, NSPACE_IE_lookup_not_namespace);
    Symbol *s = sym_tree_find(name, ((Symbol *)ns)->ns_members);
    if (s && s->sclass == sc_alias)
        s = s->alias_target;
    return s;
}

static bool nspace_is_function(Symbol *s)
{
    return s && sym_is_function(s);
}

// Enters one level of a walk through directive lists; false (reported
// once per outermost walk) past the bound.
static bool nspace_walk_enter()
{
    if (nspace_state.walk_depth == 0)
        nspace_state.walk_reported = false;
    if (nspace_state.walk_depth >= NSPACE_WALK_DEPTH_MAX) {
        if (!nspace_state.walk_reported)
            err_error(MSG_illegal_combination);
        nspace_state.walk_reported = true;
        return false;
    }
    nspace_state.walk_depth++;
    return true;
}

Symbol *nspace_search(const char *name, Symbol *ns)
{
    nspace_check_namespace(ns, NSPACE_IE_search_not_namespace);
    Symbol *p = nspace_lookup_member(name, ns);
    // A member of the namespace itself hides what its directives bring in:
    // the directives are searched only for a name that it does not have.
    if (p || !nspace_walk_enter())
        return p;
    ListCell *list = ns->symlist;
    ns->symlist = nullptr;
    for (ListCell *c = list; c; c = c->next) {
        Symbol *r = nspace_search(name, (Symbol *)c->data);
        if (!r)
            continue;
        if (!p || p == r || nspace_same_entity(p, r)) {
            p = r;
            continue;
        }
        if (!(nspace_is_function(p) && nspace_is_function(r)))
            err_ambiguous_symbol(p, r);
    }
    if (ns->symlist)
        nspace_assert(NSPACE_IE_search_list_changed);
    ns->symlist = list;
    nspace_state.walk_depth--;
    return p;
}

void nspace_insert(Symbol *ns, Symbol *s)
{
    nspace_check_namespace(ns, NSPACE_IE_insert_not_namespace);
    sym_tree_insert(&ns->ns_members, s);
    s->scope = ns;
}

void nspace_enter(Symbol *ns)
{
    nspace_check_namespace(ns, NSPACE_IE_enter_not_namespace);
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

// An alias or function alias replaced by what it stands for; the bound
// keeps a cycle of aliases from looping.
static Symbol *nspace_entity(Symbol *s)
{
    for (int hops = 0; s && hops < 64; hops++) {
        if (s->sclass == sc_alias)
            s = s->alias_target;
        else if (s->sclass == sc_funcalias && s->finfo && s->finfo->alias_of)
            s = s->finfo->alias_of;
        else
            break;
    }
    return s;
}

// Linkage kinds in type nodes are the linkage index plus one.
enum : uint8_t {
    NSPACE_LINK_C = 1,
    NSPACE_LINK_pascal = 3,
    NSPACE_LINK_fortran = 4,
};

bool nspace_same_entity(Symbol *a, Symbol *b)
{
    a = nspace_entity(a);
    b = nspace_entity(b);
    if (a == b)
        return true;
    if (!a || !b || a->scope == b->scope)
        return false;
    if (!a->type || !b->type)
        return false;
    uint8_t kind = a->type->mangle;
    if (kind != b->type->mangle)
        return false;
    if (kind != NSPACE_LINK_C && kind != NSPACE_LINK_pascal && kind != NSPACE_LINK_fortran)
        return false;
    return exp_type_match(a->type, b->type, TM_exact) != 0;
}

void nspace_check_enclosing(Symbol *s)
{
    Symbol *cur = nspace_state.defining;
    if (!s || !cur)
        return;
    Symbol *member_ns = nullptr;
    for (Symbol *p = s->scope; p; p = p->scope) {
        if (p == cur)
            return;
        // Symbols local to a function are its business, not the namespace's.
        if (p->sclass != sc_namespace && p->sclass != sc_struct)
            return;
        if (p->sclass == sc_namespace && !member_ns)
            member_ns = p;
    }
    if (!member_ns)
        return;
    char *cur_name = mem_copy_string(cpp_pretty_name(cur));
    char *member = mem_copy_string(cpp_pretty_name(s));
    err_error(MSG_namespace_not_enclosing, cur_name, member, cpp_pretty_name(member_ns));
    mem_release(member);
    mem_release(cur_name);
}

// ---------------------------------------------------------------------------
// Using-directives

// The innermost namespace or file level from the level outward.
static ScopeLevel *nspace_declaration_level(ScopeLevel *level)
{
    for (ScopeLevel *l = level; l; l = l->outer)
        if (l->kind & (SCOPE_global | SCOPE_namespace))
            return l;
    return nullptr;
}

void nspace_apply_using(Symbol *ns, ScopeLevel *level)
{
    nspace_check_namespace(ns, NSPACE_IE_apply_not_namespace);
    if (!level)
        nspace_assert(NSPACE_IE_apply_no_level);
    ScopeLevel *decl = nspace_declaration_level(level);
    if (decl && (decl->kind & SCOPE_namespace) && decl->root == ns)
        return;
    scopestack_add_using(ns, nspace_lookup_member, SCOPE_namespace, level);
    if (!nspace_walk_enter())
        return;
    ListCell *list = ns->symlist;
    ns->symlist = nullptr;
    for (ListCell *c = list; c; c = c->next)
        nspace_apply_using((Symbol *)c->data, level);
    if (ns->symlist)
        nspace_assert(NSPACE_IE_apply_list_changed);
    ns->symlist = list;
    nspace_state.walk_depth--;
}

// Whether the level's using chain links the namespace.
static bool nspace_level_links(ScopeLevel *level, Symbol *ns)
{
    for (ScopeLevel *link = level->using_next; link; link = link->using_next)
        if (link->root == ns)
            return true;
    return false;
}

void nspace_add_using_directive(Symbol *ns)
{
    ScopeLevel *top = scope_stack;
    nspace_apply_using(ns, top);
    if (!(top->kind & SCOPE_namespace))
        return;
    // A directive inside namespace M: M nominates N from now on, and every
    // level that already sees M's members through a directive sees N's.
    Symbol *m = (Symbol *)top->root;
    if (m == ns)
        return;
    if (!list_find_item(ns, m->symlist))
        list_add_first(ns, &m->symlist);
    for (ScopeLevel *l = top->outer; l; l = l->outer)
        if (nspace_level_links(l, m))
            nspace_apply_using(ns, l);
}
