// Namespaces and using: the parsers of namespace definitions and aliases,
// qualified names, using-directives and using-declarations.
#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/type.h"
#include "input/file.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/exp2.h"
#include "parser/nspace.h"
#include "parser/nspace_internal.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "parser/template.h"
#include "repr/newman.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// The levels that declarations at namespace, file and block scope go to.
static const uint32_t nspace_decl_mask = SCOPE_global | SCOPE_namespace | SCOPE_function | SCOPE_block;

// Skips to ";" and past it.
static void nspace_skip_declaration()
{
    token_skip_to(tok_semi);
    token_next();
}

// Passes over a brace-enclosed body at "{" and its closing brace.
static void nspace_skip_body()
{
    token_free_list(token_collect_list(0));
    token_next();
}

// ---------------------------------------------------------------------------
// Definitions and aliases

// A new namespace symbol in the innermost declaration scope.
static Symbol *nspace_define(const char *name)
{
    Symbol *ns = scopestack_define(name, SCOPE_global | SCOPE_namespace, sc_namespace);
    ns->type = typenode_basic(ty_void);
    ns->type->refcount++;
    return ns;
}

// The namespace body at "{": read by the declaration loop in its nested
// mode, inside the namespace's scope level.
static void nspace_body(Symbol *ns)
{
    if (nspace_state.depth >= NSPACE_DEPTH_MAX) {
        // Bodies nested past the bound are reported once and dropped.
        err_error(MSG_illegal_combination);
        nspace_skip_body();
        return;
    }
    token_next();
    nspace_enter(ns);
    // A reopened namespace sees again what its directives nominate.
    for (ListCell *c = ns->symlist; c; c = c->next)
        nspace_apply_using((Symbol *)c->data, scope_stack);
    Symbol *outer = nspace_state.defining;
    int level = nwc_level;
    nspace_state.defining = ns;
    nspace_state.depth++;
    nwc_extdecl_loop(1);
    nspace_state.depth--;
    nspace_state.defining = outer;
    nwc_level = level;
    scopestack_pop();
    token_expect(tok_rbrace, MSG_rbrace_expected);
}

void nspace_definition()
{
    char name[TOKEN_IDENT_BUF];
    bool unnamed = false;
    if (token_cur.code == tok_ident) {
        snprintf(name, sizeof name, "%s", token_cur.ident);
        token_next();
    } else if (token_cur.code == tok_lbrace) {
        snprintf(name, sizeof name, "%s", file_temp_name());
        unnamed = true;
    } else {
        err_error(MSG_ident_expected);
        nspace_skip_declaration();
        return;
    }
    if (token_cur.code == tok_lbrace) {
        Symbol *s = scopestack_lookup_first(name, SCOPE_global | SCOPE_namespace);
        if (s && s->sclass != sc_namespace) {
            err_error(MSG_already_defined, name);
            nspace_skip_body();
            return;
        }
        if (!s)
            s = nspace_define(name);
        nspace_body(s);
        if (unnamed)
            nspace_add_using_directive(s);
        return;
    }
    if (token_cur.code == tok_assign) {
        token_next();
        Symbol *target = nspace_qualified_name(NSQ_namespace);
        if (target) {
            Symbol *old = scopestack_lookup_first(name, SCOPE_global | SCOPE_namespace);
            if (old != target) {
                Symbol *alias = scopestack_define(name, SCOPE_global | SCOPE_namespace, sc_alias);
                alias->alias_target = target;
                alias->type = target->type;
                if (alias->type)
                    alias->type->refcount++;
            }
        }
        if (token_cur.code != tok_semi) {
            err_error(MSG_semi_after_namespace_alias);
            nspace_skip_declaration();
            return;
        }
        token_next();
        return;
    }
    err_error(MSG_lbrace_expected);
    nspace_skip_declaration();
}

// ---------------------------------------------------------------------------
// Qualified names

Symbol *nspace_qualified_member(Symbol *ns)
{
    if (token_cur.code != tok_colcol) {
        err_error(MSG_colcol_expected);
        return nullptr;
    }
    token_next();
    char name[TOKEN_IDENT_BUF];
    if (token_cur.code == tok_operator) {
        token_next();
        int oper = 0;
        TypeNode *conversion = nullptr;
        const char *encoded = mangle_operator_after_keyword(&oper, &conversion);
        typenode_release(conversion);
        snprintf(name, sizeof name, "%s", encoded ? encoded : "operator");
        // The operator's name stands as one identifier token.
        token_push_back();
        token_set_ident(name);
    } else if (token_cur.code == tok_ident) {
        snprintf(name, sizeof name, "%s", token_cur.ident);
    } else {
        err_error(MSG_ident_expected);
        return nullptr;
    }
    nspace_state.last_qualifier = ns;
    Symbol *s = nspace_search(name, ns);
    if (!s)
        err_error(MSG_not_namespace_member, name, cpp_pretty_name(ns));
    return s;
}

// The enumerator of the enum tag named `name`, or null.
static Symbol *nspace_enumerator(Symbol *tag, const char *name)
{
    for (ListCell *c = tag->einfo ? tag->einfo->enumerators : nullptr; c; c = c->next) {
        Symbol *e = (Symbol *)c->data;
        if (!strcmp(e->name, name))
            return e;
    }
    return nullptr;
}

// Whether the symbol is a typedef of a class type.
static bool nspace_class_typedef(Symbol *s)
{
    return s->sclass == sc_typedef && s->type && tybasic(s->type->ty) == ty_struct && s->type->tag;
}

// After "::" following a class or enum name: the identifier of the member,
// or null (reported).
static const char *nspace_member_ident()
{
    token_next();   // "::"
    if (token_cur.code == tok_template)
        token_next();
    if (token_cur.code != tok_ident) {
        err_error(MSG_ident_expected);
        return nullptr;
    }
    return token_cur.ident;
}

// Steps onto the "::" after the class or enum `s`, reads the member's name
// and finds it through `find`, which gives null for an unknown name: that
// is reported and passed over. On success `s` becomes the last qualifier.
template <class Find>
static Symbol *nspace_scope_member(Symbol *s, Find find)
{
    token_next();
    const char *name = nspace_member_ident();
    if (!name)
        return nullptr;
    Symbol *m = find(s, name);
    if (!m) {
        err_error(MSG_undefined_ident, name);
        token_next();
        return nullptr;
    }
    nspace_state.last_qualifier = s;
    return m;
}

// After a name that a namespace does not have (reported): the name is
// passed over.
static Symbol *nspace_member_missing()
{
    if (token_cur.code == tok_ident)
        token_next();
    return nullptr;
}

// The walk over the qualifying names. Each step starts with the current
// token on the name of s; the walk ends with that name consumed.
static Symbol *nspace_walk(Symbol *s, int flags)
{
    for (int hops = 0; s; hops++) {
        if (hops > 1000)
            return nullptr;   // a cycle of aliases
        if (s->sclass == sc_alias) {
            s = s->alias_target;
            continue;
        }
        bool more = token_peek() == tok_colcol;
        if (flags & NSQ_namespace) {
            // Namespaces alone: the step below is the namespace case.
            if (s->sclass != sc_namespace) {
                err_error(MSG_not_namespace, cpp_pretty_name(s));
                token_next();
                return nullptr;
            }
        } else if (!(flags & NSQ_members)) {
            token_next();
            return s;
        }
        switch (s->sclass) {
        case sc_namespace:
            token_next();
            if (!more)
                return s;
            s = nspace_qualified_member(s);
            if (!s)
                return nspace_member_missing();
            continue;
        case sc_template:
            if (token_peek() == tok_lt) {
                token_next();
                Symbol *inst = template_class_instance(s, 2);
                if (!inst)
                    return nullptr;
                // The instance stands as one symbol token.
                token_push_back();
                token_set_symbol(&token_cur, inst);
                s = inst;
                continue;
            }
            break;
        case sc_typedef:
            if (nspace_class_typedef(s) && (more || !(flags & NSQ_keep_typedef))) {
                s = s->type->tag;
                continue;
            }
            break;
        case sc_enum:
            if (more) {
                Symbol *e = nspace_scope_member(s, nspace_enumerator);
                if (!e)
                    return nullptr;
                s = e;
                continue;
            }
            break;
        case sc_struct:
            if (more) {
                Symbol *m = nspace_scope_member(s, [](Symbol *cls, const char *name) {
                    Symbol *scope = cls;
                    return cpp_lookup_member_scoped(&scope, name, 0);
                });
                if (!m)
                    return nullptr;
                if (nspace_state.collect_path)
                    list_add_last(s, &nspace_state.path);
                s = m;
                continue;
            }
            break;
        default:
            if (more && s->hidden) {
                s = s->hidden;
                continue;
            }
            break;
        }
        token_next();
        return s;
    }
    return s;
}

Symbol *nspace_qualified_name(int flags)
{
    nspace_state.last_qualifier = nullptr;
    uint32_t mask = SCOPE_mask_cpp | SCOPE_class;
    if (token_cur.code == tok_colcol) {
        mask = SCOPE_global;
        token_next();
    }
    if (token_cur.code != tok_ident && token_cur.code != tok_symbol) {
        err_error(MSG_ident_expected);
        return nullptr;
    }
    Symbol *s;
    if (token_cur.code == tok_symbol) {
        s = token_cur.symbol;
    } else {
        // A qualifying name may be a tag that an ordinary name hides.
        if (token_peek() == tok_colcol)
            mask |= SCOPE_want_tag;
        s = scopestack_lookup(token_cur.ident, mask);
        if (!s) {
            err_error(MSG_undefined_ident, token_cur.ident);
            token_next();
            return nullptr;
        }
    }
    return nspace_walk(s, flags);
}

// ---------------------------------------------------------------------------
// Using-directives and using-declarations

void nspace_using_directive()
{
    Symbol *ns = nspace_qualified_name(NSQ_namespace);
    if (token_cur.code != tok_semi) {
        err_error(MSG_semi_after_using, "directive");
        token_skip_to(tok_semi);
    }
    if (ns)
        nspace_add_using_directive(ns);
}

static bool nspace_is_tag(Symbol *s)
{
    return s->sclass == sc_struct || s->sclass == sc_enum || s->sclass == sc_template;
}

// A using-declaration of a function: an alias for every overload, appended
// to a function of that name in the current scope or entered there. A
// function that the scope's chain already holds (the same declaration
// repeated) gets no second alias.
static void nspace_using_function(Symbol *f)
{
    Symbol *old = scopestack_lookup_first(f->name, nspace_decl_mask | SCOPE_no_filter);
    if (old && old->sclass != sc_alias && sym_is_function(old) && old->finfo) {
        nspace_add_overloads(&old, f);
        return;
    }
    Symbol *chain = nullptr;
    nspace_add_overloads(&chain, f);
    if (chain)
        scopestack_add(chain, nspace_decl_mask);
}

// A using-declaration of anything else: an alias of it, or its tag hidden
// behind the ordinary name of the same scope.
static void nspace_using_other(Symbol *s, bool in_body)
{
    // The symbol standing under the name in the scope itself, an alias kept
    // as it is (a namespace level's own routine would give its target).
    ScopeLevel *level = scopestack_find_level(nspace_decl_mask);
    Symbol *visible = nullptr;
    if (level && (level->kind & SCOPE_namespace))
        visible = sym_tree_find(s->name, ((Symbol *)level->root)->ns_members);
    else if (level && level->root)
        visible = level->lookup(s->name, level->root);
    Symbol *entity = visible && visible->sclass == sc_alias ? visible->alias_target : visible;
    if (!in_body && entity == s)
        return;
    if (!visible || !nspace_is_tag(s) || nspace_is_tag(entity)) {
        Symbol *alias = sym_alloc(s->name);
        alias->sclass = sc_alias;
        alias->alias_target = s;
        alias->type = s->type;
        if (alias->type)
            alias->type->refcount++;
        alias->hidden = s->hidden;
        scopestack_add(alias, nspace_decl_mask);
        return;
    }
    if (visible->hidden) {
        // The name already hides a tag: a second one cannot be attached.
        err_error(MSG_already_defined, s->name);
        return;
    }
    visible->hidden = s;
}

void nspace_using()
{
    if (token_cur.code == tok_namespace) {
        token_next();
        nspace_using_directive();
        return;
    }
    Symbol *s = nspace_qualified_name(NSQ_members | NSQ_keep_typedef);
    Symbol *qualifier = nspace_state.last_qualifier;
    bool member = s && ((qualifier && qualifier->sclass == sc_struct) ||
                        (s->scope && s->scope->sclass == sc_struct));
    if (member)
        err_error(MSG_member_not_member_decl, cpp_pretty_name(s));
    else if (s && sym_is_function(s) && s->finfo)
        nspace_using_function(s);
    else if (s)
        nspace_using_other(s, nwc_level != 0);
    if (token_cur.code != tok_semi) {
        err_error(MSG_semi_after_using, "declaration");
        token_skip_to(tok_semi);
    }
}

// ---------------------------------------------------------------------------
// Using-declarations in a class

// A copy of the list of classes on the qualifying path.
static ListCell *nspace_path_copy(ListCell *path)
{
    ListCell *copy = nullptr;
    for (ListCell *c = path; c; c = c->next)
        list_add_last(c->data, &copy);
    return copy;
}

// The aliases of the overloads of f that no later using-declaration hides,
// each checked for access from the current function.
static Symbol *nspace_member_functions(Symbol *f, Symbol *naming, ListCell *path)
{
    Symbol *head = nullptr;
    Symbol **tail = &head;
    for (Symbol *g = f; g; g = g->finfo ? g->finfo->next_overload : nullptr) {
        if (!g->finfo || (g->finfo->fflags2 & FF2_hidden_alias))
            continue;
        Symbol *target = g->sclass == sc_funcalias && g->finfo->alias_of ? g->finfo->alias_of : g;
        cpp_check_access(target, sym_current_function, naming);
        Symbol *a = sym_new_overload_alias(target);
        a->symlist = nspace_path_copy(path);
        if (head)
            a->finfo->fflags |= FF_overload_later;
        *tail = a;
        tail = &a->finfo->next_overload;
    }
    return head;
}

Symbol *nspace_using_member(Symbol *cls)
{
    if (token_cur.code == tok_using)
        token_next();
    list_release(&nspace_state.path);
    nspace_state.collect_path = true;
    Symbol *s = nspace_qualified_name(NSQ_members);
    nspace_state.collect_path = false;
    Symbol *result = nullptr;
    bool bases_ok = true;
    for (ListCell *c = nspace_state.path; c; c = c->next) {
        Symbol *base = (Symbol *)c->data;
        if (base == cls || !exp_derived_from(cls, base, nullptr)) {
            char *base_name = mem_copy_string(cpp_pretty_name(base));
            err_error(MSG_not_public_base, base_name, cpp_pretty_name(cls));
            mem_release(base_name);
            bases_ok = false;
            break;
        }
    }
    if (s && token_cur.code == tok_lt) {
        err_error(MSG_using_template_id, cpp_pretty_name(s));
        list_release(&nspace_state.path);
        nspace_skip_declaration();
        return nullptr;
    }
    if (s && bases_ok) {
        // The member is named through the class whose list is read, so
        // what that class may use of its bases decides.
        if (sym_is_function(s) && s->finfo) {
            result = nspace_member_functions(s, cls, nspace_state.path);
        } else {
            cpp_check_access(s, sym_current_function, cls);
            result = sym_alloc(s->name);
            result->sclass = sc_memalias;
            result->alias_target = s;
            result->type = s->type;
            if (result->type)
                result->type->refcount++;
            result->symlist = nspace_path_copy(nspace_state.path);
        }
    }
    list_release(&nspace_state.path);
    if (token_cur.code != tok_semi) {
        err_error(MSG_semi_after_using, "declaration");
        nspace_skip_declaration();
    } else {
        token_next();
    }
    return result;
}
