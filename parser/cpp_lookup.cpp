// Class member lookup and access: finding a name among the members of a
// class and its bases (ambiguity, dominance, virtual bases), looking a name
// up through the enclosing classes of a scope, the access a class grants to
// a member through its bases, friendship, and the access check on use.
#include <cstring>
#include <string>
#include <vector>

#include "foundation/err.h"
#include "foundation/spell.h"
#include "foundation/tk.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/exp2.h"
#include "parser/template.h"
#include "repr/symbol.h"

// Bound of the base-class recursion: a derivation chain deeper than this is
// not searched further.
enum : int { LOOKUP_DEPTH_MAX = 512 };

static bool is_class(Symbol *s)
{
    return s && s->sclass == sc_struct && s->sinfo;
}

Symbol *cpp_member_class(Symbol *m)
{
    if (!m)
        return nullptr;
    if (sym_is_function(m) && m->finfo && m->finfo->member_of)
        return m->finfo->member_of;
    return is_class(m->scope) ? m->scope : nullptr;
}

// An instance member: a data member or a non-static member function; types,
// enumerators, static data and static member functions are not.
static bool instance_member(Symbol *s)
{
    if (s->sclass == sc_member || s->sclass == sc_field)
        return true;
    return sym_is_function(s) && s->finfo && (s->finfo->fflags & FF_member) &&
           !(s->finfo->fflags & FF_static_member);
}

static bool derives(Symbol *derived, Symbol *base)
{
    return derived && base && exp_derived_from(derived, base, nullptr) != 0;
}

namespace {
// What one lookup found in a class, kept so that a class reached along
// many paths (repeated diamonds) is searched once.
struct LookupMemo {
    Symbol *cls;
    Symbol *result;
    Symbol *vbase;
};
struct PathMemo {
    Symbol *cls;
    bool through;
};
}

// True when every path from `from` down to `target` passes through `via`.
static bool all_paths_through(Symbol *from, Symbol *target, Symbol *via, int depth, std::vector<PathMemo> &memo)
{
    if (from == via)
        return true;
    if (from == target || depth > LOOKUP_DEPTH_MAX)
        return false;
    for (const PathMemo &m : memo)
        if (m.cls == from)
            return m.through;
    bool any = false, all = true;
    for (BaseClass *b = from->sinfo->bases; b && all; b = b->next) {
        Symbol *bs = b->base_sym;
        if (bs != target && !derives(bs, target))
            continue;
        if (!all_paths_through(bs, target, via, depth + 1, memo))
            all = false;
        any = true;
    }
    memo.push_back(PathMemo{from, any && all});
    return any && all;
}

static bool all_paths_through(Symbol *from, Symbol *target, Symbol *via)
{
    std::vector<PathMemo> memo;
    return all_paths_through(from, target, via, 0, memo);
}

static Symbol *find_in_bases(Symbol *cls, const char *name, int flags, Symbol **vbase, int depth,
                             std::vector<LookupMemo> &memo)
{
    *vbase = nullptr;
    if (!is_class(cls))
        return nullptr;
    if (cls->sinfo->template_sym)
        template_complete_class(cls);
    if (Symbol *m = sym_tree_find(name, cls->sinfo->member_table))
        return m;
    if (depth > LOOKUP_DEPTH_MAX || !cls->sinfo->bases)
        return nullptr;
    for (const LookupMemo &m : memo)
        if (m.cls == cls) {
            *vbase = m.vbase;
            return m.result;
        }
    bool skip_dependent = (flags & 2) && (settings.flags4 & CFG4_opt_Ad);
    Symbol *r = nullptr, *rv = nullptr;
    for (BaseClass *b = cls->sinfo->bases; b; b = b->next) {
        if (skip_dependent && (b->bflags & BC_dependent))
            continue;
        Symbol *fv = nullptr;
        Symbol *f = find_in_bases(b->base_sym, name, flags & 2, &fv, depth + 1, memo);
        if (!f)
            continue;
        if (!fv && (b->bflags & BC_virtual))
            fv = b->base_sym;
        if (f == r) {
            if (!instance_member(f) || (fv && fv == rv))
                continue;
            err_ambiguous_symbol(r, f);
            continue;
        }
        if (!r) {
            r = f;
            rv = fv;
            continue;
        }
        Symbol *fc = cpp_member_class(f), *rc = cpp_member_class(r);
        int winner = 0;   // 1 the result so far, 2 the new one
        if (fv && !rv) {
            if (derives(rc, fv))
                winner = 1;
        } else if (rv && !fv) {
            if (derives(fc, rv))
                winner = 2;
        } else if (fv && rv) {
            if (fc && rc && fc != rc && derives(fc, rc))
                winner = 2;
            else if (fc && rc && fc != rc && derives(rc, fc))
                winner = 1;
        }
        if (!winner && fc && rc) {
            if (all_paths_through(cls, rc, fc))
                winner = 2;
            else if (all_paths_through(cls, fc, rc))
                winner = 1;
        }
        if (winner == 2) {
            r = f;
            rv = fv;
        } else if (!winner) {
            err_ambiguous_symbol(r, f);
        }
    }
    if (!r && (flags & 1))
        err_not_member(nullptr, cls, name);
    memo.push_back(LookupMemo{cls, r, rv});
    *vbase = rv;
    return r;
}

Symbol *cpp_find_member_in_bases(Symbol *cls, const char *name, int flags, Symbol **vbase)
{
    Symbol *v = nullptr;
    std::vector<LookupMemo> memo;
    Symbol *m = find_in_bases(cls, name, flags, &v, 0, memo);
    if (vbase)
        *vbase = v;
    return m;
}

Symbol *cpp_find_member(Symbol *cls, const char *name, int flags)
{
    return cpp_find_member_in_bases(cls, name, flags, nullptr);
}

// The scope that encloses a class: the class it is nested in, or null.
static Symbol *enclosing_class(Symbol *cls)
{
    Symbol *s = cls->scope;
    return is_class(s) && s != cls ? s : nullptr;
}

namespace {
struct SpellContext {
    Symbol *start;
    int flags;
};
}

static Symbol *scoped_lookup(Symbol **scope, const char *name, int flags)
{
    int depth = 0;
    for (Symbol *s = *scope; is_class(s) && depth <= LOOKUP_DEPTH_MAX; s = enclosing_class(s), depth++) {
        if (Symbol *m = cpp_find_member_in_bases(s, name, flags & 2, nullptr)) {
            *scope = s;
            return m;
        }
    }
    return nullptr;
}

static void *spell_candidate(const char *candidate, void *context)
{
    SpellContext *c = (SpellContext *)context;
    Symbol *scope = c->start;
    return scoped_lookup(&scope, candidate, c->flags & 2);
}

Symbol *cpp_lookup_member_scoped(Symbol **scope, const char *name, int flags)
{
    if (!scope || !is_class(*scope))
        return nullptr;
    Symbol *start = *scope;
    if (Symbol *m = scoped_lookup(scope, name, flags))
        return m;
    if (flags & 1) {
        SpellContext c{start, flags};
        Symbol *suggestion = (Symbol *)spell_suggest(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_", &c, spell_candidate, name);
        err_not_member(suggestion, start, name);
    }
    return nullptr;
}

// The access of a base as its entry gives it; an entry without access bits
// takes the default of the class key.
static uint32_t base_access(Symbol *cls, BaseClass *b)
{
    uint32_t a = b->bflags & (BC_public | BC_protected | BC_private);
    if (!a)
        a = (cls->sinfo->sflags & STR_class) ? BC_private : BC_public;
    return a;
}

static uint32_t member_access(Symbol *m, Symbol *mc, Symbol *c, int depth)
{
    if (c == mc)
        return m->flags & SFL_access;
    if (!is_class(c) || depth > LOOKUP_DEPTH_MAX)
        return 0;
    uint32_t best = 0;
    for (BaseClass *b = c->sinfo->bases; b; b = b->next) {
        uint32_t a = member_access(m, mc, b->base_sym, depth + 1);
        if (a == SFL_private)
            a = 0;
        if (a && !list_find_item(m, b->access_decls)) {
            uint32_t ba = base_access(c, b);
            if (ba & BC_private)
                a = SFL_private;
            else if ((ba & BC_protected) && a < SFL_protected)
                a = SFL_protected;
        }
        if (a && (!best || a < best))
            best = a;
    }
    return best;
}

int cpp_member_access(Symbol *member, Symbol *cls)
{
    if (!member)
        return 0;
    return (int)member_access(member, cpp_member_class(member), cls, 0);
}

int cpp_is_friend_class(Symbol *other, Symbol *cls)
{
    if (!other || !cls)
        return 0;
    if (other == cls)
        return 1;
    if (!is_class(cls))
        return 0;
    if (list_find_item(other, cls->sinfo->friend_classes))
        return 1;
    Symbol *t = cls->sinfo->template_sym;
    return is_class(other) && t && other->sinfo->template_sym == t;
}

int cpp_is_friend_fn(Symbol *func, Symbol *cls)
{
    for (int hops = 0; func && func->finfo && hops < LOOKUP_DEPTH_MAX; hops++) {
        FuncInfo *fi = func->finfo;
        if (fi->member_of == cls || list_find_item(cls, fi->friend_of))
            return 1;
        // An instance of a function template is a friend where its template is.
        if (!(fi->fflags & FF_template_inst))
            break;
        func = fi->thunk_template;
    }
    return 0;
}

// F is a member or friend of C, or the current class is C or a friend
// class of C.
static bool related(Symbol *f, Symbol *c)
{
    if (f && cpp_is_friend_fn(f, c))
        return true;
    return sym_current_class && cpp_is_friend_class(sym_current_class, c);
}

// Some base of C through which M is seen as public or protected.
static bool seen_from_bases(Symbol *m, Symbol *mc, Symbol *c, int depth)
{
    if (depth > LOOKUP_DEPTH_MAX)
        return false;
    for (BaseClass *b = c->sinfo->bases; b; b = b->next) {
        Symbol *bs = b->base_sym;
        if (bs != mc && !derives(bs, mc))
            continue;
        uint32_t a = member_access(m, mc, bs, 0);
        if (a == SFL_public || a == SFL_protected)
            return true;
        if (bs != mc && seen_from_bases(m, mc, bs, depth + 1))
            return true;
    }
    return false;
}

// A base of C (searched recursively) to which F or the current class is
// related and through which M is accessible.
static bool related_base_grants(Symbol *m, Symbol *mc, Symbol *f, Symbol *c, int depth)
{
    if (depth > LOOKUP_DEPTH_MAX)
        return false;
    for (BaseClass *b = c->sinfo->bases; b; b = b->next) {
        Symbol *bs = b->base_sym;
        if (bs == mc || !derives(bs, mc))
            continue;
        if (related(f, bs) && seen_from_bases(m, mc, bs, 0))
            return true;
        if (related_base_grants(m, mc, f, bs, depth + 1))
            return true;
    }
    return false;
}

static bool access_ok(Symbol *m, Symbol *f, Symbol *c, int depth)
{
    Symbol *mc = cpp_member_class(m);
    if (!mc)
        return true;
    // A member found in a class enclosing the naming class (the scoped
    // lookup), or named without a class, is checked as named in its own
    // class.
    if (!is_class(c) || (c != mc && !derives(c, mc)))
        c = mc;
    if (c == mc) {
        if ((m->flags & SFL_access) == SFL_public || !(m->flags & SFL_access))
            return true;
        if (related(f, c))
            return true;
        if (f && f->finfo && !instance_member(m) && depth < LOOKUP_DEPTH_MAX) {
            for (ListCell *g = f->finfo->friend_of; g; g = g->next) {
                Symbol *gc = (Symbol *)g->data;
                if (gc != c && is_class(gc) && derives(gc, mc) && access_ok(m, f, gc, depth + 1))
                    return true;
            }
        }
        return false;
    }
    if (member_access(m, mc, c, 0) == SFL_public)
        return true;
    if (related(f, c))
        return seen_from_bases(m, mc, c, 0);
    return related_base_grants(m, mc, f, c, 0);
}

int cpp_access_ok(Symbol *member, Symbol *func, Symbol *naming_class)
{
    if (!member || !cpp_member_class(member))
        return 1;
    return access_ok(member, func, naming_class, 0) ? 1 : 0;
}

void cpp_check_access(Symbol *member, Symbol *func, Symbol *naming_class)
{
    if (cpp_access_ok(member, func, naming_class))
        return;
    // Both names use the shared name buffer: the member's is copied first.
    std::string member_name = cpp_pretty_name(member);
    err_error(MSG_member_not_accessible, member_name.c_str(), cpp_pretty_name(naming_class));
}
