// The scope stack and name lookup.
//
// Each level names the routine that searches its root, so one loop serves
// every kind of scope. In C++ a level may also carry a chain of
// using-directive links, each a level record of its own that names a
// namespace; the directive's level keeps (target, link) pairs so that
// leaving it undoes what it added elsewhere.
#include "repr/scope.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <cstdint>

#include "foundation/err.h"
#include "foundation/ph.h"
#include "foundation/spell.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/nspace.h"
#include "parser/template.h"
#include "repr/symbol.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    SCOPE_IE_pop_empty = 76,
    SCOPE_IE_pop_undo_pair = 80,
    SCOPE_IE_pop_link_missing = 86,
    SCOPE_IE_scopestack_push_symbol = 156,
    SCOPE_IE_scope_filter = 201,
    SCOPE_IE_scopestack_lookup_full = 296,
    SCOPE_IE_scopestack_add = 367,
    SCOPE_IE_scopestack_add_to_level = 378,
    SCOPE_IE_scopestack_add_using = 409,
};

[[noreturn]] static void scope_assert(int line)
{
    fatal_internal_error("scope", line);
}

#define SCOPE_CHECK(cond, number) do { if (!(cond)) scope_assert(number); } while (0)

// The module's state: the stack of levels and the free list of released
// level records, both linked through `outer`.  The records are the standard
// library's; the symbol tables they point at lie in the front-end heap.
struct ScopeState {
    ScopeLevel *stack = nullptr;          // the innermost level
    ScopeLevel *free_records = nullptr;
};
static ScopeState scope_state;

ScopeLevel *&scope_stack = scope_state.stack;
static ScopeLevel *&scope_free_records = scope_state.free_records;

void scope_reset()
{
    for (ScopeLevel *list : {scope_stack, scope_free_records}) {
        while (list) {
            ScopeLevel *outer = list->outer;
            heap_free(list);
            list = outer;
        }
    }
    scope_state = ScopeState{};
}

static bool scope_cplusplus()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

static ScopeLevel *scope_record_new()
{
    ScopeLevel *r = scope_free_records;
    if (r) {
        scope_free_records = r->outer;
        *r = ScopeLevel{};
        return r;
    }
    return (ScopeLevel *)heap_calloc_array(1, sizeof(ScopeLevel));
}

static void scope_record_free(ScopeLevel *r)
{
    r->outer = scope_free_records;
    scope_free_records = r;
}

// ---------------------------------------------------------------------------
// Push and pop

void scopestack_push(void *root, ScopeLookup lookup, uint32_t kind)
{
    ScopeLevel *l = scope_record_new();
    l->root = root;
    l->lookup = lookup;
    l->kind = kind;
    l->outer = scope_stack;
    scope_stack = l;
}

void *scopestack_pop()
{
    ScopeLevel *l = scope_stack;
    SCOPE_CHECK(l, SCOPE_IE_pop_empty);
    if (scope_cplusplus()) {
        // Undo this level's using-directives: each pair is (target, link).
        for (ListCell *c = l->undo_list; c; c = c->next ? c->next->next : nullptr) {
            SCOPE_CHECK(c->next, SCOPE_IE_pop_undo_pair);
            ScopeLevel *target = (ScopeLevel *)c->data;
            ScopeLevel *link = (ScopeLevel *)c->next->data;
            ScopeLevel **p = &target->using_next;
            while (*p && *p != link)
                p = &(*p)->using_next;
            SCOPE_CHECK(*p, SCOPE_IE_pop_link_missing);
            *p = link->using_next;
            scope_record_free(link);
        }
        list_release(&l->undo_list);
    }
    scope_stack = l->outer;
    void *root = l->root;
    for (ScopeLevel *link = l->using_next; link;) {
        ScopeLevel *next = link->using_next;
        scope_record_free(link);
        link = next;
    }
    scope_record_free(l);
    return root;
}

void scopestack_pop_n(int n)
{
    for (int i = 0; i < n; i++) {
        if (scope_stack && (scope_stack->kind & SCOPE_template_args))
            template_pop_args();
        else
            scopestack_pop();
    }
}

void scopestack_set_top(ScopeLevel *level)
{
    scope_stack = level;
}

ScopeLevel *scopestack_find_level(uint32_t mask)
{
    for (ScopeLevel *l = scope_stack; l; l = l->outer)
        if (l->kind & mask)
            return l;
    return nullptr;
}

bool scopestack_in_template()
{
    return scopestack_find_level(SCOPE_template_args | SCOPE_template_params) != nullptr;
}

Symbol *scopestack_namespace_root()
{
    ScopeLevel *l = scopestack_find_level(SCOPE_namespace);
    return l ? (Symbol *)l->root : nullptr;
}

// Class scopes are searched with the class member lookup (members and
// bases, no report of a missing name).
static Symbol *scope_class_lookup(const char *name, void *root)
{
    return cpp_find_member((Symbol *)root, name, 0);
}

void scopestack_push_class(Symbol *cls)
{
    scopestack_push(cls, scope_class_lookup, SCOPE_class);
}

void scopestack_push_symbol(Symbol *s)
{
    if (s && s->sclass == sc_namespace)
        nspace_enter(s);
    else if (s && s->sclass == sc_struct)
        scopestack_push_class(s);
    else
        scope_assert(SCOPE_IE_scopestack_push_symbol);
}

ListCell *scopestack_enclosing_list(Symbol *s)
{
    ListCell *list = nullptr;
    for (Symbol *p = s->scope; p; p = p->scope)
        if (p->sclass == sc_struct || p->sclass == sc_namespace)
            list_add_first(p, &list);
    return list;
}

int scopestack_push_enclosing(Symbol *s)
{
    ListCell *list = scopestack_enclosing_list(s);
    int n = 0;
    for (ListCell *c = list; c; c = c->next) {
        Symbol *e = (Symbol *)c->data;
        if (e->sclass == sc_struct && e->sinfo && e->sinfo->template_sym) {
            Symbol *t = e->sinfo->template_sym;
            template_push_args(t->tinfo ? t->tinfo->tparams : nullptr, e->sinfo->template_args);
            n++;
        }
        scopestack_push_symbol(e);
        n++;
    }
    list_release(&list);
    return n;
}

// ---------------------------------------------------------------------------
// Lookup

static bool scope_is_function(Symbol *s)
{
    return s && s->type && (ty_attr_table[tybasic(s->type->ty)] & TYA_function);
}

// The C++ filter applied to every symbol a level's routine returns; `kind`
// is the kind of the level being searched.
static Symbol *scope_filter(Symbol *s, uint32_t kind, uint32_t mask)
{
    if (!s)
        return nullptr;
    if ((mask & SCOPE_want_tag) && s->hidden) {
        SCOPE_CHECK(s->hidden->sclass != sc_alias, SCOPE_IE_scope_filter);
        return s->hidden;
    }
    if ((kind & (SCOPE_global | SCOPE_namespace)) && s->seq > sym_seq_limit && !scope_is_function(s)
        && (settings.flags4 & CFG4_opt_Ad))
        return nullptr;
    if (s->sclass == sc_alias)
        s = s->alias_target;
    return s;
}

// Under SCOPE_types_only: the symbol as a type name, or null.
static Symbol *scope_type_name(Symbol *s)
{
    for (int hops = 0; s && hops < 64; hops++) {
        switch (s->sclass) {
        case sc_template: case sc_struct: case sc_namespace:
            return s;
        case sc_typedef:
            return s->type && tybasic(s->type->ty) == ty_struct ? s : nullptr;
        case sc_alias:
            s = s->alias_target;
            break;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

// Whether a link record was added by a directive of the given level.
static bool scope_level_added(ScopeLevel *level, ScopeLevel *link)
{
    for (ListCell *c = level->undo_list; c && c->next; c = c->next->next)
        if (c->next->data == link)
            return true;
    return false;
}

// The level that receives the alias merging overloads found through the
// links of `level`: the innermost level (from the top of the stack down to
// `level`) whose directives added one of the two links, so the alias lives
// no longer than those directives; `level` itself when none did.
static ScopeLevel *scope_alias_level(ScopeLevel *level, ScopeLevel *link1, ScopeLevel *link2)
{
    for (ScopeLevel *l = scope_stack; l && l != level; l = l->outer)
        if ((link1 && scope_level_added(l, link1)) || (link2 && scope_level_added(l, link2)))
            return l;
    return level;
}

// Searches one C++ level and its using-directive links.
static Symbol *scope_search_cpp_level(const char *name, uint32_t mask, ScopeLevel *level)
{
    Symbol *found = nullptr;
    ScopeLevel *found_link = nullptr;   // the link the remembered symbol came through
    bool direct = false;                // the remembered symbol is in this level itself
    bool merged = false;
    if (level->root) {
        found = scope_filter(level->lookup(name, level->root), level->kind, mask);
        direct = found != nullptr;
    }
    if (!(mask & SCOPE_namespace))
        return found;
    for (ScopeLevel *link = level->using_next; link; link = link->using_next) {
        if (!link->root)
            continue;
        Symbol *s = scope_filter(link->lookup(name, link->root), level->kind, mask);
        if (!s || s == found)
            continue;
        if (!found) {
            found = s;
            found_link = link;
            continue;
        }
        if (!scope_is_function(found) || !scope_is_function(s)) {
            err_ambiguous_symbol(found, s);
            break;
        }
        if (!merged && !direct) {
            Symbol *alias = sym_new_overload_alias(found);
            scopestack_add_to_level(alias, scope_alias_level(level, found_link, link));
            nspace_add_overloads(&alias, found);
            found = alias;
        }
        merged = true;
        nspace_add_overloads(&found, s);
    }
    return found;
}

Symbol *scopestack_lookup_full(const char *name, uint32_t mask, ScopeLevel **level_out)
{
    bool cpp = scope_cplusplus();
    for (ScopeLevel *l = scope_stack; l; l = l->outer) {
        SCOPE_CHECK(l->outer != l, SCOPE_IE_scopestack_lookup_full);
        if (!(l->kind & mask))
            continue;
        Symbol *s = nullptr;
        if (!cpp) {
            if (l->root)
                s = l->lookup(name, l->root);
        } else {
            s = scope_search_cpp_level(name, mask, l);
            if (s && (mask & SCOPE_types_only))
                s = scope_type_name(s);
        }
        if (s) {
            if (level_out)
                *level_out = l;
            return s;
        }
    }
    if (level_out)
        *level_out = nullptr;
    return nullptr;
}

Symbol *scopestack_lookup(const char *name, uint32_t mask)
{
    return scopestack_lookup_full(name, mask, nullptr);
}

Symbol *scopestack_lookup_first(const char *name, uint32_t mask)
{
    ScopeLevel *l = scopestack_find_level(mask);
    if (!l || !l->root)
        return nullptr;
    Symbol *s = l->lookup(name, l->root);
    if (scope_cplusplus() && !(mask & SCOPE_no_filter))
        s = scope_filter(s, l->kind, mask);
    return s;
}

Symbol *scopestack_lookup_next(const char *name, uint32_t mask, ScopeLevel **level)
{
    bool cpp = scope_cplusplus();
    for (ScopeLevel *l = *level ? (*level)->outer : scope_stack; l; l = l->outer) {
        if (!(l->kind & mask) || !l->root)
            continue;
        Symbol *s = l->lookup(name, l->root);
        if (cpp)
            s = scope_filter(s, l->kind, mask);
        if (s) {
            *level = l;
            return s;
        }
    }
    *level = nullptr;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Definition

Symbol *scopestack_define(const char *name, uint32_t mask, int sclass)
{
    Symbol *s = sym_alloc(name);
    s->sclass = (int8_t)sclass;
    scopestack_add(s, mask);
    return s;
}

void scopestack_add(Symbol *s, uint32_t mask)
{
    ScopeLevel *l = scopestack_find_level(mask);
    SCOPE_CHECK(l, SCOPE_IE_scopestack_add);
    scopestack_add_to_level(s, l);
}

void scopestack_add_to_level(Symbol *s, ScopeLevel *level)
{
    bool cpp = scope_cplusplus();
    if (cpp && (level->kind & SCOPE_namespace)) {
        nspace_insert((Symbol *)level->root, s);
    } else {
        // The roots of class and prototype levels are no symbol trees.
        SCOPE_CHECK(!(level->kind & (SCOPE_class | SCOPE_member_body | SCOPE_prototype)), SCOPE_IE_scopestack_add_to_level);
        Symbol *root = (Symbol *)level->root;
        sym_tree_insert(&root, s);
        level->root = root;
        if (level->kind & SCOPE_check_outer) {
            ScopeLevel *o = level->outer;
            if (o && o->root && o->lookup(s->name, o->root))
                err_error(MSG_already_defined, s->name);
        }
        if (cpp && s->sclass == sc_extern && (level->kind & SCOPE_function)) {
            ScopeLevel *ns = level->outer;
            while (ns && !(ns->kind & SCOPE_namespace))
                ns = ns->outer;
            s->scope = ns ? (Symbol *)ns->root : nullptr;
        }
    }
    if (level->kind & (SCOPE_global | SCOPE_c_file_tags))
        pch_link_symbol(level->kind, s);
}

// Whether `outer` is the namespace `ns` or one that encloses it.
static bool scope_encloses(Symbol *outer, Symbol *ns)
{
    for (Symbol *p = ns; p; p = p->scope)
        if (p == outer)
            return true;
    return false;
}

void scopestack_add_using(Symbol *ns, ScopeLookup lookup, uint32_t kind, ScopeLevel *level)
{
    SCOPE_CHECK(level, SCOPE_IE_scopestack_add_using);
    ScopeLevel *target = level;
    while (target->outer && !(target->kind & SCOPE_global)
           && !((target->kind & SCOPE_namespace) && scope_encloses((Symbol *)target->root, ns)))
        target = target->outer;
    ScopeLevel *link = scope_record_new();
    link->kind = kind;
    link->lookup = lookup;
    link->root = ns;
    link->using_next = target->using_next;
    target->using_next = link;
    list_add_last(target, &level->undo_list);
    list_add_last(link, &level->undo_list);
}

// ---------------------------------------------------------------------------
// Spelling suggestions

static void *scope_spell_try(const char *candidate, void *context)
{
    return scopestack_lookup_full(candidate, *(uint32_t *)context, nullptr);
}

// In C a level finds a name only through its own symbol tree, so the search
// of the many candidates asks just the levels of the mask that hold one, in
// stack order: the same first symbol as a full lookup, without walking the
// empty levels (a deep nest of blocks) for every candidate.
struct ScopeSpellLevels {
    std::vector<ScopeLevel *> levels;
};

static void *scope_spell_try_c(const char *candidate, void *context)
{
    for (ScopeLevel *l : ((ScopeSpellLevels *)context)->levels)
        if (Symbol *s = l->lookup(candidate, l->root))
            return s;
    return nullptr;
}

// Whether b is within two edits of a (deletions, insertions, replacements
// and transpositions of neighbours, in any order and on any characters):
// the Damerau-Levenshtein distance, from the full table over both names.
// Only words of up to SPELL_NEAR_WORD characters are asked about, the
// longest ones that get the two-edit search.
enum : size_t { SPELL_NEAR_WORD = 20, SPELL_NEAR_EDITS = 2 };

static bool scope_spell_within_two(const char *a, size_t na, const char *b)
{
    size_t nb = strlen(b);
    if ((na > nb ? na - nb : nb - na) > SPELL_NEAR_EDITS)
        return false;
    const size_t far = na + nb;
    // h[i + 1][j + 1] is the distance of the first i characters of a and
    // the first j of b; row and column 0 hold the "far" border.
    size_t h[SPELL_NEAR_WORD + 2][SPELL_NEAR_WORD + SPELL_NEAR_EDITS + 2];
    size_t last_row[256] = {};
    h[0][0] = far;
    for (size_t i = 0; i <= na; i++) {
        h[i + 1][0] = far;
        h[i + 1][1] = i;
    }
    for (size_t j = 0; j <= nb; j++) {
        h[0][j + 1] = far;
        h[1][j + 1] = j;
    }
    for (size_t i = 1; i <= na; i++) {
        size_t last_col = 0;
        for (size_t j = 1; j <= nb; j++) {
            size_t k = last_row[(unsigned char)b[j - 1]];
            size_t l = last_col;
            size_t cost = 1;
            if (a[i - 1] == b[j - 1]) {
                cost = 0;
                last_col = j;
            }
            size_t d = h[i][j] + cost;
            d = std::min(d, h[i + 1][j] + 1);
            d = std::min(d, h[i][j + 1] + 1);
            d = std::min(d, h[k][l] + (i - k - 1) + 1 + (j - l - 1));
            h[i + 1][j + 1] = d;
        }
        last_row[(unsigned char)a[i - 1]] = i;
    }
    return h[na + 1][nb + 1] <= SPELL_NEAR_EDITS;
}

// Whether any name of the levels lies within two edits of the word.  Only
// symbol trees are walked; a level with a lookup of another kind (a class,
// a namespace, a prototype) counts as holding a near name.
static bool scope_spell_near(const ScopeSpellLevels &c, const char *word, size_t length)
{
    if (length > SPELL_NEAR_WORD)
        return true;
    std::vector<Symbol *> pending;
    for (ScopeLevel *l : c.levels) {
        if (l->lookup != sym_tree_find)
            return true;
        pending.push_back((Symbol *)l->root);
        while (!pending.empty()) {
            Symbol *s = pending.back();
            pending.pop_back();
            if (!s)
                continue;
            if (scope_spell_within_two(word, length, s->name))
                return true;
            pending.push_back(s->left);
            pending.push_back(s->right);
        }
    }
    return false;
}

Symbol *scopestack_spelling_search(const char *name, uint32_t mask)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    if (scope_cplusplus()) {
        // A full lookup asks the levels of the mask and the namespaces
        // their using directives name; the same pruning of the two-edit
        // search holds over those.
        ScopeSpellLevels asked;
        for (ScopeLevel *l = scope_stack; l; l = l->outer) {
            if (!(l->kind & mask))
                continue;
            asked.levels.push_back(l);
            for (ScopeLevel *link = l->using_next; link; link = link->using_next)
                asked.levels.push_back(link);
        }
        size_t length = strlen(name);
        void *found = spell_search(0, alphabet, &mask, scope_spell_try, length, name);
        if (!found && scope_spell_near(asked, name, length))
            found = spell_search(1, alphabet, &mask, scope_spell_try, length, name);
        return (Symbol *)found;
    }
    ScopeSpellLevels c;
    for (ScopeLevel *l = scope_stack; l; l = l->outer)
        if ((l->kind & mask) && l->root)
            c.levels.push_back(l);
    if (c.levels.empty())
        return nullptr;
    // The one-edit candidates first, then the two-edit ones, as
    // spell_suggest tries them.  When no name of the levels lies within two
    // edits of the word, the two-edit search, which tries some (128 n)^2
    // candidates for a word of n characters, would find nothing and is left
    // out.
    size_t length = strlen(name);
    void *found = spell_search(0, alphabet, &c, scope_spell_try_c, length, name);
    if (!found && scope_spell_near(c, name, length))
        found = spell_search(1, alphabet, &c, scope_spell_try_c, length, name);
    return (Symbol *)found;
}
