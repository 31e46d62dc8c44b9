// Templates: class template declarations and definitions, and the routine
// that reads a whole template declaration.
#include "parser/template.h"
#include "parser/template_internal.h"

#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "include/msgnum.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/struct.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Routes by the tokens after the keyword. Without a parameter list it is an explicit
// instantiation. Otherwise one or two lists are read and handed, together with the flags, to the
// class or the function reader, which takes them over.
void template_parse_declaration(Symbol *cls, int access)
{
    // The member-list reader calls this at the keyword itself.
    if (token_cur.code == tok_template)
        token_next();
    // "<>" arrives as the single token tok_lg, so "template<>" goes on to the list reader, while
    // "template struct A<int>;" is an explicit instantiation.
    if (token_cur.code != tok_lt && token_cur.code != tok_lg) {
        template_explicit_instantiation();
        return;
    }
    Param *params = template_param_list();
    Param *inner = nullptr;
    int flags = 0;
    // Counts the parameter lists read, so that the loop at the end calls template_pop_params once
    // for each, on the error path too.
    int scopes = 1;
    if (token_cur.code == tok_template) {
        token_next();
        inner = template_param_list();
        scopes++;
        flags |= TEMPLATE_DF_inner_list;
    }
    if (token_cur.code == tok_typedef) {
        err_error(MSG_malformed_template);
        token_skip_to(tok_semi);
        // No declaration reader takes the lists on this path, so they are freed here.
        paramlist_free(&params);
        paramlist_free(&inner);
    } else {
        if (token_cur.code == tok_friend) {
            flags |= TEMPLATE_DF_friend;
            token_next();
        }
        int c = token_cur.code;
        if ((c == tok_struct || c == tok_union || c == tok_class) && template_is_class_decl(flags))
            template_class_decl(cls, params, inner, flags, access);
        else
            template_fn_decl(cls, params, inner, flags, access);
    }
    while (scopes--)
        template_pop_params();
}

// Looks past the class key: whether a class template declaration follows.
// The tokens read are put back.
int template_is_class_decl(int flags)
{
    // Duplicates of the tokens read, in order; tail points at the link to fill next, so appending
    // needs no search.
    Token *head = nullptr;
    Token **tail = &head;
    auto advance = [&]() {
        Token *t = token_duplicate();
        *tail = t;
        tail = &t->next;
        token_next();
    };
    advance();
    // The answer stays yes when no name follows the class key or the arguments run into end of
    // file; for a missing name, template_class_decl then reports the error.
    int answer = 1;
    bool args_then_scope = false;
    bool last_has_args = false;
    if (token_cur.code == tok_ident) {
        for (;;) {
            advance();
            last_has_args = false;
            if (token_cur.code == tok_lg) {
                last_has_args = true;
                advance();
            } else if (token_cur.code == tok_lt) {
                // Angle brackets and parentheses share one counter: "<B<int>, (3)>" runs 1, 2, 1,
                // 2, 1, 0 and ends at the last ">".
                int depth = 0;
                bool eof = false;
                do {
                    int c = token_cur.code;
                    if (c == tok_lt || c == tok_lpar)
                        depth++;
                    else if (c == tok_gt || c == tok_rpar)
                        depth--;
                    else if (c == tok_eof) {
                        eof = true;
                        break;
                    }
                    advance();
                } while (depth > 0);
                if (eof)
                    break;
                last_has_args = true;
            }
            int c = token_cur.code;
            if (c == tok_colcol) {
                if (last_has_args)
                    args_then_scope = true;
                advance();
                // A "::" without an identifier after it cannot continue a class name, so the
                // declaration is read as a function's.
                if (token_cur.code != tok_ident) {
                    answer = 0;
                    break;
                }
                continue;
            }
            // What follows the full name decides. "struct B {" and "struct A<T>::B<int> {" are
            // classes. "struct A<T>::B {" is one only with a second parameter list, because
            // arguments stand before "::" and none after the last name. Any other token, as the
            // "f" in "struct S f(", means the class key only begins a type.
            if (c == tok_colon || c == tok_semi)
                answer = 1;
            else if (c == tok_lbrace)
                answer = last_has_args || !args_then_scope || (flags & TEMPLATE_DF_inner_list);
            else
                answer = 0;
            break;
        }
    }
    // Put back the current token after the saved ones.
    *tail = token_duplicate();
    // The list now ends with the token that was current, so after the replay starts, token_next
    // makes the class key current again and the caller sees the input unchanged.
    token_replay_mark_free(head);
    token_replay_begin(head);
    token_next();
    return answer;
}

// Whether two parameter lists have the same kinds of parameter in order.
int template_params_match(Param *a, Param *b)
{
    // Only the kinds are compared: the flag bit of a parameter that has its own list, and whether
    // a type is present. Names and the types themselves may differ, so "<class T>" matches "<class
    // U>". Nested lists are compared recursively.
    for (; a && b; a = a->next, b = b->next) {
        bool ta = (a->pflags & 1) != 0, tb = (b->pflags & 1) != 0;
        if (ta != tb || (a->type == nullptr) != (b->type == nullptr))
            return 0;
        if (ta && !template_params_match(a->tparams, b->tparams))
            return 0;
    }
    // Both pointers are null here only if the lists have the same length.
    return a == b;
}

// The defaults of the earlier list go to the new one where it has none.
static void template_merge_defaults(Param *to, Param *from)
{
    for (; to && from; to = to->next, from = from->next) {
        // A parameter that already has a default of its own in any of the three forms keeps it.
        // Type and tokens are moved and cleared in the old list, because callers free that list
        // right afterwards.
        if (!to->default_type && !to->default_tokens && !to->sym) {
            to->default_type = from->default_type;
            from->default_type = nullptr;
            to->default_tokens = from->default_tokens;
            from->default_tokens = nullptr;
            to->sym = from->sym;
        }
    }
}

// Makes the symbol and takes over params. A null primary means the new symbol is itself the
// primary; otherwise it is a specialization, reached through the primary's next_spec chain and not
// entered in a scope under its name.
Symbol *template_class_symbol(Symbol *enclosing, Symbol *primary, int class_key, uint32_t decl_flags,
                              const char *name, Param *params)
{
    // A placeholder type: TF_forward on it marks a template declared but not yet defined, and
    // template_class_decl clears the flag once it has stored a body.
    TypeNode *t = typenode_new(ty_void);
    t->tflags |= TF_forward;
    t->refcount++;
    Symbol *s = sym_create(name, sc_template, t);
    TemplateInfo *ti = (TemplateInfo *)pool_calloc(sizeof(TemplateInfo));
    s->tinfo = ti;
    ti->tparams = params;
    ti->class_key = (uint8_t)class_key;
    ti->decl_flags = decl_flags;
    ti->primary = primary ? primary : s;
    if (primary) {
        // Specializations are appended at the end, which keeps the chain in order of declaration.
        Symbol **link = &primary->tinfo->next_spec;
        while (*link)
            link = &(*link)->tinfo->next_spec;
        *link = s;
        s->scope = primary->scope;
    } else if (enclosing) {
        s->scope = enclosing;
        struct_member_add(enclosing, s);
    } else {
        // Namespace-scope templates and befriended ones live in the
        // innermost namespace or file level.
        ScopeLevel *level = scope_stack;
        while (level && !(level->kind & (SCOPE_namespace | SCOPE_global)))
            level = level->outer;
        if (!level)
            template_assert(TEMPLATE_IE_template_pop_params);
        // If the name already belongs to something other than a struct or enum, the template goes
        // into that symbol's hidden slot. Lookups must therefore check hidden as well, as
        // template_class_decl does.
        Symbol *taken = level->lookup(name, level->root);
        if (taken && taken->sclass != sc_struct && taken->sclass != sc_enum && !taken->hidden)
            taken->hidden = s;
        else
            scopestack_add_to_level(s, level);
        s->scope = scopestack_namespace_root();
    }
    *template_state.all_templates_tail = s;
    template_state.all_templates_tail = &ti->next_template;
    return s;
}

// Skips a class body and the ";" after it.
static void template_skip_body()
{
    // A body may begin with a base clause, hence the colon.
    if (token_cur.code == tok_lbrace || token_cur.code == tok_colon) {
        token_free_list(token_collect_list(0));
        token_next();
    }
}

// Whether the argument list at "<" names the parameters in order, each by
// itself; the tokens read are put back.
static bool template_args_are_params(Param *params)
{
    Token *head = nullptr;
    Token **tail = &head;
    auto advance = [&]() {
        Token *t = token_duplicate();
        *tail = t;
        tail = &t->next;
        token_next();
    };
    // With no parameters or no "<" nothing is read, head stays null and the replay below is
    // skipped.
    bool same = params != nullptr && token_cur.code == tok_lt;
    if (same) {
        advance();
        // For parameters T and U only "<T, U>" passes: "<U, T>" fails at the first name, "<T*, U>"
        // at the missing comma, and "<T, U, int>" at the missing ">".
        for (Param *p = params; p && same; p = p->next) {
            same = p->name && token_cur.code == tok_ident && strcmp(token_cur.ident, p->name) == 0;
            if (!same)
                break;
            advance();
            if (p->next) {
                same = token_cur.code == tok_comma;
                if (same)
                    advance();
            } else {
                same = token_cur.code == tok_gt;
            }
        }
    }
    if (head) {
        *tail = token_duplicate();
        token_replay_mark_free(head);
        token_replay_begin(head);
        token_next();
    }
    return same;
}

// Reads from the class key to the end of the declaration and owns both lists: each path frees them
// or passes them to a symbol or to template_spec_decl. After the name, "<" means a specialization,
// then friends are handled, then ";" is a plain declaration, and the rest is a definition.
void template_class_decl(Symbol *cls, Param *params, Param *inner, int flags, int access)
{
    (void)access;
    int key = token_cur.code;
    uint32_t decl_flags = 0;
    if (key == tok_union)
        decl_flags = STR_union;
    else if (key == tok_class)
        decl_flags = STR_class;
    else if (key != tok_struct)
        template_assert(TEMPLATE_IE_template_class_key);
    token_next();
    Param *own = inner ? inner : params;
    // With two lists the inner one describes the template being declared, so the outer one is
    // dropped.
    if (inner)
        paramlist_free(&params);
    if (token_cur.code != tok_ident) {
        err_error(MSG_ident_expected);
        token_skip_to(tok_semi);
        paramlist_free(&own);
        return;
    }
    // Copied because token_cur moves on before the name is last used.
    char *name = mem_copy_string(token_cur.ident);
    for (Param *p = own; p; p = p->next)
        if (p->name && strcmp(p->name, name) == 0)
            err_error(MSG_template_param_redecl, name);
    // The parameter and argument levels lie on top of the scope where the template belongs and
    // must be skipped. A friend goes further out, to the namespace or file level, which is also
    // where template_class_symbol enters it.
    ScopeLevel *outer = scope_stack;
    while (outer && (outer->kind & (SCOPE_template_params | SCOPE_template_args)))
        outer = outer->outer;
    if (flags & TEMPLATE_DF_friend)
        while (outer && !(outer->kind & (SCOPE_namespace | SCOPE_global)))
            outer = outer->outer;
    Symbol *found = cls && !(flags & TEMPLATE_DF_friend) ? cpp_find_member(cls, name, 0)
                                                         : (outer ? outer->lookup(name, outer->root) : nullptr);
    // A variable or function of the same name may hold the template in its hidden slot.
    if (found && found->sclass != sc_template)
        found = found->hidden && found->hidden->sclass == sc_template ? found->hidden : nullptr;
    token_next();

    if (token_cur.code == tok_lt || token_cur.code == tok_lg) {
        // A specialization.
        if (!found) {
            err_error(MSG_primary_template_first, name);
        } else if (token_cur.code == tok_lt && template_args_are_params(own)) {
            err_error(MSG_spec_matches_primary, name);
        } else {
            // The parameter list passes to template_spec_decl and is not freed here; only the name
            // copy is.
            template_spec_decl(cls, found, name, key, decl_flags, own, flags);
            mem_release(name);
            return;
        }
        if (token_cur.code == tok_lt) {
            // After an error the argument list is skipped up to its closing ">", stopping early at
            // ";" or end of file, so that reading resumes behind the declaration.
            int depth = 0;
            do {
                if (token_cur.code == tok_lt || token_cur.code == tok_lpar)
                    depth++;
                else if (token_cur.code == tok_gt || token_cur.code == tok_rpar)
                    depth--;
                else if (token_cur.code == tok_eof || token_cur.code == tok_semi)
                    break;
                token_next();
            } while (depth > 0);
        } else {
            token_next();
        }
        template_skip_body();
        if (token_cur.code == tok_semi)
            token_next();
        paramlist_free(&own);
        mem_release(name);
        return;
    }

    if (flags & TEMPLATE_DF_friend) {
        if (!found) {
            found = template_class_symbol(nullptr, nullptr, key, decl_flags, name, own);
            // The new symbol holds the list now; clearing own keeps the free below from releasing
            // it. For a template already known, the friend's list is simply discarded.
            own = nullptr;
        }
        if (cls) {
            // Recording the class in friend_classes is not enough for instances that already
            // exist, so the loop befriends those directly, across the primary and its
            // specializations.
            list_add_last(cls, &found->tinfo->friend_classes);
            // The instances made so far are friends of the class too.
            for (Symbol *t = found->tinfo->primary; t; t = t->tinfo->next_spec)
                for (ListCell *c = t->tinfo->instances; c; c = c->next)
                    template_befriend(cls, (Symbol *)c->data);
        }
        paramlist_free(&own);
        mem_release(name);
        token_expect_arg(tok_semi, MSG_semi_after_class_template, found->name);
        return;
    }

    if (token_cur.code == tok_semi) {
        if (found) {
            if (!template_params_match(own, found->tinfo->tparams)) {
                err_error(MSG_template_params_mismatch, name);
                paramlist_free(&own);
            } else {
                // The defaults must move before the old list is freed. After "template<class T =
                // int> struct A;", a redeclaration with plain "class U" ends up with U defaulting
                // to int.
                template_merge_defaults(own, found->tinfo->tparams);
                paramlist_free(&found->tinfo->tparams);
                found->tinfo->tparams = own;
            }
        } else {
            template_class_symbol(cls, nullptr, key, decl_flags, name, own);
        }
        token_next();
        mem_release(name);
        return;
    }

    Symbol *s = nullptr;
    if (!found) {
        s = template_class_symbol(cls, nullptr, key, decl_flags, name, own);
    } else if ((found->type->tflags & TF_forward) && template_params_match(own, found->tinfo->tparams)) {
        // First definition of a template so far only declared: the new list replaces the old one,
        // so the parameter names agree with those used in the body stored below.
        s = found;
        template_merge_defaults(own, found->tinfo->tparams);
        paramlist_free(&found->tinfo->tparams);
        found->tinfo->tparams = own;
        found->tinfo->decl_flags = decl_flags;
    } else {
        // Reached for a second definition, and also when the parameter kinds differ from the
        // earlier declaration. s stays null, so the body is skipped and the earlier template is
        // left untouched.
        err_error(MSG_already_defined, name);
        paramlist_free(&own);
    }
    if (!s) {
        template_skip_body();
    } else if (token_cur.code == tok_lbrace || token_cur.code == tok_colon) {
        // The body is kept as tokens and not parsed here.
        s->tinfo->body_tokens = token_collect_list(0);
        token_next();
        s->type->tflags &= (uint16_t)~TF_forward;
        s->tinfo->seq = sym_next_seq++;
    } else {
        err_error(MSG_lbrace_expected);
    }
    token_expect_arg(tok_semi, MSG_semi_after_class_template, name);
    mem_release(name);
}
