// Templates: instances of function templates, the function of a candidate
// set that has a given signature, explicit template argument lists and
// explicit instantiations.
#include "parser/template.h"
#include "parser/template_internal.h"

#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/cpp_overload.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// A member template of an instance whose body came from a definition
// outside its class: the body names the class's parameters and its own by
// the definition's names, which its instances bind as well.
struct OuterDef {
    // Lookup key: outer_def_of compares this pointer with the template being instantiated, so it
    // has to be the very symbol, not an equal one.
    Symbol *fn;            // the instance's member template
    // Bound pairwise with class_args, so template_push_args needs class_args to be at least as
    // long.
    Param *class_params;   // the definition's parameter list for the class
    Param *class_args;     // the instance's arguments
    // Bound to the deduced arguments of each instance, a second time beside the template's own
    // parameter names.
    Param *inner_params;   // the definition's own parameter list
};

// State that outlasts a single call; template_fn_reset puts it back to zero between runs.
struct TemplateFnState {
    // Raised only while a declaration is replayed, and checked against TEMPLATE_FN_DEPTH_MAX
    // before that starts.
    int depth;             // function-template instances being made inside one another
    ListCell *outer_defs;  // OuterDef records
};
static TemplateFnState fn_state;
static int &template_fn_depth = fn_state.depth;

void template_fn_reset()
{
    // Must come before the assignment below, which overwrites the only pointer to the list's head.
    list_release(&fn_state.outer_defs);
    fn_state = TemplateFnState{};
}

// Keeps the pointers as given, so the three lists must live as long as the record. The record goes
// to the front, so a later one for the same fn is found first.
void template_fn_outer_def(Symbol *fn, Param *class_params, Param *class_args, Param *inner_params)
{
    OuterDef *d = (OuterDef *)pool_calloc(sizeof(OuterDef));
    d->fn = fn;
    d->class_params = class_params;
    d->class_args = class_args;
    d->inner_params = inner_params;
    list_add_first(d, &fn_state.outer_defs);
}

static OuterDef *outer_def_of(Symbol *fn)
{
    for (ListCell *c = fn_state.outer_defs; c; c = c->next)
        if (((OuterDef *)c->data)->fn == fn)
            return (OuterDef *)c->data;
    return nullptr;
}

static bool is_function_type(TypeNode *t)
{
    // The TY_COUNT test keeps the table index in range. A null type counts as no function.
    return t && tybasic(t->ty) < TY_COUNT && (ty_attr_table[tybasic(t->ty)] & TYA_function);
}

// The innermost file level.
static ScopeLevel *file_level()
{
    // Walks from the innermost level outwards and stops at the first hit; null if the stack holds
    // no file level.
    ScopeLevel *found = nullptr;
    for (ScopeLevel *l = scope_stack; l; l = l->outer)
        if (l->kind & SCOPE_global) {
            found = l;
            break;
        }
    return found;
}

// The instance of the template with these arguments made already, or null.
static Symbol *existing_instance(Symbol *templ, Param *args)
{
    // Instances of a template are looked for on its own overload chain, starting at the template.
    // An instance matches when it was made from this very template and its argument list is equal
    // element by element.
    Symbol *first = templ;
    for (Symbol *g = first; g; g = g->finfo ? g->finfo->next_overload : nullptr) {
        FuncInfo *fi = g->finfo;
        if (!fi)
            break;
        if (g != templ && (fi->fflags & FF_template_inst) && fi->thunk_template == templ &&
            template_args_equal(fi->template_args, args))
            return g;
    }
    return nullptr;
}

// f must not be null. A symbol without a FuncInfo has no link and so ends the chain.
static Symbol *last_of_chain(Symbol *f)
{
    while (f->finfo && f->finfo->next_overload)
        f = f->finfo->next_overload;
    return f;
}

// The parser state that replaying a template's declaration changes.
struct ReplayState {
    int level;
    Symbol *decl_class;
    Symbol *decl_namespace;
    int decl_oper;
    uint32_t decl_flags;
    Symbol *struct_class;
    Symbol *sym_class;
    uint32_t seq_limit;
    unsigned char in_template_args;
    unsigned char in_sizeof;
    unsigned char in_const_expr;
    uint32_t linkage;
};

// The initializers go to the members by position, so a new member of ReplayState needs its value
// here at the same place, and a line in state_restore.
static ReplayState state_save()
{
    ReplayState s{nwc_level,        nwc_decl_class,      nwc_decl_namespace,  nwc_decl_oper,
                  nwc_decl_flags,   struct_current_class, sym_current_class,  sym_seq_limit,
                  exp_in_template_args, exp_in_sizeof,   exp_in_const_expr,   settings.cur_linkage};
    return s;
}

// Restores parser variables only. The scope stack, the pushed argument levels and the depth count
// are undone by the caller.
static void state_restore(const ReplayState &s)
{
    nwc_level = s.level;
    nwc_decl_class = s.decl_class;
    nwc_decl_namespace = s.decl_namespace;
    nwc_decl_oper = s.decl_oper;
    nwc_decl_flags = s.decl_flags;
    struct_current_class = s.struct_class;
    sym_current_class = s.sym_class;
    sym_seq_limit = s.seq_limit;
    exp_in_template_args = s.in_template_args;
    exp_in_sizeof = s.in_sizeof;
    exp_in_const_expr = s.in_const_expr;
    settings.cur_linkage = s.linkage;
}

// Finds or makes the instance of templ for a call or an argument list. Bits of mode: 8 takes
// explicit_args as they are without matching, 1 reports a parameter left without a value, 2
// without 1 only asks whether the template matches, 4 reads the declaration again for an instance
// that exists. Returns null when nothing matches or the replay gives no usable function.
Symbol *template_function_instance(Symbol *templ, Param *arg_types, int mode, int, Param *explicit_args,
                                   Symbol *befriending)
{
    if (!templ || templ->sclass != sc_functempl || !is_function_type(templ->type) || !templ->finfo)
        template_assert(TEMPLATE_IE_template_function_instance);
    FuncInfo *tfi = templ->finfo;
    Param *tparams = tfi->template_params;
    Param *deduced = nullptr;
    // The explicit arguments are laid over a fresh list position by position; arg_types is not
    // looked at.
    if (mode & 8) {
        deduced = template_deduced_list(tparams);
        Param *d = deduced;
        for (Param *e = explicit_args; e && d; e = e->next, d = d->next) {
            if (e->type) {
                d->type = e->type;
                // The type is shared by both lists, so the deduced list takes its own reference;
                // the expression below is copied instead.
                d->type->refcount++;
            }
            if (e->default_expr)
                d->default_expr = expr_copy_tree(e->default_expr);
            d->sym = e->sym;
        }
    } else {
        Match m{};
        template_match_function(&m, nullptr, templ, explicit_args, nullptr, 0, arg_types, &deduced);
        if (!m.level)
            return nullptr;
        // The call chose this template, but its arguments leave a parameter
        // without a value: reported, and no instance is made for it.
        if (mode & 1) {
            // Both pointers are non-null after the loop only if it stopped at a parameter without
            // a value.
            Param *p = tparams, *d = deduced;
            for (; p && d; p = p->next, d = d->next)
                if (!template_arg_has_value(d))
                    break;
            if (p && d) {
                err_error(MSG_template_arg_no_value, p->name ? p->name : "");
                paramlist_free(&deduced);
                return nullptr;
            }
        }
    }
    // For example, mode 2 gives 2 here and returns the template itself as the sign of a match,
    // while mode 3 gives 3 and goes on to make the instance.
    if ((mode & 3) == 2) {
        paramlist_free(&deduced);
        return templ;
    }
    Symbol *old = existing_instance(templ, deduced);
    if (old && !(mode & 4)) {
        paramlist_free(&deduced);
        return old;
    }
    // Tested before any scope or parser state is changed, so this return has nothing to undo but
    // the argument list.
    if (template_fn_depth >= TEMPLATE_FN_DEPTH_MAX) {
        err_error(MSG_template_nest_too_deep, cpp_pretty_name(templ));
        paramlist_free(&deduced);
        return nullptr;
    }

    // The scopes: the file level, the scopes that enclose the template, and
    // the arguments bound to the parameters.
    ScopeLevel *saved_top = scope_stack;
    // Cutting the stack back to file level hides the local names of the place that asked for the
    // instance. With bit 4 the current scopes stay.
    if (!(mode & 4)) {
        if (ScopeLevel *l = file_level())
            scopestack_set_top(l);
    }
    // The number of levels pushed is kept for the matching pop at the end. A class scope is pushed
    // in every mode, a namespace scope only without bit 4.
    int pushed = templ->scope && templ->scope->sclass != sc_namespace ? scopestack_push_enclosing(templ) : 0;
    if (templ->scope && templ->scope->sclass == sc_namespace && !(mode & 4))
        pushed = scopestack_push_enclosing(templ);
    Symbol *spec = nullptr;
    // Specializations are chained through their own FuncInfo. One with a saved body replaces the
    // template's tokens; one without leaves them in use.
    for (Symbol *e = tfi->specializations; e; e = e->finfo->specializations)
        if (template_args_equal(e->finfo->template_args, deduced)) {
            spec = e;
            break;
        }
    Token *tokens = spec && spec->finfo->body_tokens ? spec->finfo->body_tokens : tfi->body_tokens;
    // The tokens of a specialization are read without any parameter bound, so no argument level is
    // pushed for them.
    bool bound = !(spec && spec->finfo->body_tokens);
    OuterDef *outer = bound ? outer_def_of(templ) : nullptr;
    if (bound)
        template_push_args(tparams, deduced);
    // Pushed on top of the template's own binding, so the names used by the outside definition are
    // found first. The class level goes below the inner one, as the two parameter lists are
    // nested.
    if (outer) {
        template_push_args(outer->class_params, outer->class_args);
        template_push_args(outer->inner_params, deduced);
    }

    ReplayState saved = state_save();
    Symbol *cls = tfi->member_of;
    struct_current_class = nullptr;
    sym_current_class = nullptr;
    // A zero sequence number leaves the current limit as it is.
    if (tfi->template_seq)
        sym_seq_limit = tfi->template_seq;
    // The request may come from inside a sizeof or a template argument list, where ">" ends an
    // expression; the replayed declaration must not inherit that.
    exp_in_template_args = exp_in_sizeof = exp_in_const_expr = 0;
    template_fn_depth++;

    // From here the current token comes from the saved declaration, until template_fn_replay_end.
    template_fn_replay_begin(tokens);
    bool is_explicit = false;
    if (token_cur.code == tok_explicit) {
        is_explicit = true;
        token_next();
    }
    TypeNode *base = nullptr;
    char name[NWC_NAME_MAX + 1];
    name[0] = 0;
    bool ctor = false;
    // A constructor has no return type, and its class name would be read as one. The name followed
    // by "(" tells it apart; int serves as the base until the real return type is stored below.
    if (cls && token_cur.code == tok_ident && template_name_is(token_cur.ident, cls) && token_peek() == tok_lpar) {
        ctor = true;
        base = typenode_basic_types[ty_int];
        base->refcount++;
    } else {
        uint32_t set = 0;
        int sclass = sc_none;
        if (cls) {
            // The class is current only while the specifiers are read. template_current_instance
            // starts from struct_current_class, so a class template's bare name in the return type
            // can stand for this instance.
            struct_current_class = cls;
            sym_current_class = cls;
        }
        nwc_specifier_parse(&set, &sclass, &base);
        struct_current_class = nullptr;
        sym_current_class = nullptr;
        if (!base) {
            base = typenode_basic_types[ty_int];
            base->refcount++;
        }
    }
    if (is_explicit && !ctor)
        err_error(MSG_explicit_ctor_only);
    // The declarator leaves its results in these globals, so they are cleared to keep those of an
    // earlier declaration out.
    nwc_level = 0;
    nwc_decl_class = nullptr;
    nwc_decl_namespace = nullptr;
    nwc_decl_flags = 0;
    nwc_decl_oper = 0;
    TypeNode *type = nwc_declarator(name, base);
    typenode_release(base);
    // Taken now because parsing the body reads further declarators, which overwrite the global.
    int oper = nwc_decl_oper;
    Symbol *inst = nullptr;
    if (type && is_function_type(type)) {
        // A constructor's type returns a pointer to its class, in place of the int used above.
        if (ctor)
            typenode_store(&type->next, typenode_pointer_to(cls->type));
        if (!(type->tflags & TF_prototype))
            type->tflags |= TF_prototype | TF_fixed;
        if (old) {
            // Made again: the defaults go to the existing symbol, whose type
            // must be the same.
            if (exp_type_match(old->type, type, TM_exact)) {
                // If the types differ, inst stays null and so does the function's result.
                inst = old;
                nwc_merge_default_args(type->params, old->type->params);
            }
            paramlist_free(&deduced);
        } else {
            // A comdat function may appear in several object files and the linker keeps one; a
            // static one stays private to its object file.
            int sclass = (settings.flags2 & CFG2_comdat) ? sc_comdat : sc_static;
            inst = sym_create(templ->name, sclass, type);
            if (!inst->finfo)
                sym_attach_funcinfo(inst);
            FuncInfo *fi = inst->finfo;
            fi->fflags |= FF_template_inst | (tfi->fflags & (FF_explicit | FF_static_member | FF_ctor));
            // The template and the arguments together are what existing_instance looks for, so
            // both must be set for the instance to be found again.
            fi->thunk_template = templ;
            fi->template_args = deduced;
            // The instance owns the list now; the null keeps it from being freed here as well.
            deduced = nullptr;
            inst->flags = (inst->flags & ~SFL_access) | (templ->flags & SFL_access);
            if (cls) {
                struct_add_member_function(cls, inst, 1);
            } else {
                // Appended at the end, so the template stays ahead of its instances and a walk
                // that starts at the template reaches this one.
                Symbol *last = last_of_chain(templ);
                last->finfo->next_overload = inst;
                fi->fflags |= FF_overload_later;
                inst->scope = templ->scope;
            }
            // Friendship is recorded on both sides: the function lists the class, and the class,
            // if it has a StructInfo, lists the function.
            if (befriending) {
                list_add_last(befriending, &fi->friend_of);
                if (befriending->sinfo)
                    list_add_last(inst, &befriending->sinfo->friend_fns);
            }
        }
    } else {
        // The saved declaration, read with these arguments, is no function.
        err_error(MSG_function_expected);
        paramlist_free(&deduced);
    }
    typenode_release(type);

    if (inst) {
        // The token after the declarator tells a definition from a declaration: "{" opens a body,
        // ":" a constructor's initializers, "try" a function try block.
        int c = token_cur.code;
        bool body = c == tok_lbrace || c == tok_colon || c == tok_try;
        // With mode 0 the instance is only declared. A body is also left unread when it is defined
        // already or CFG4_opt_XN is set.
        int run = mode;
        if ((settings.flags4 & CFG4_opt_XN) || (inst->flags & SFL_defined))
            run = 0;
        if (body && run) {
            int flags = NWC_FD_allow | (sym_current_function ? NWC_FD_nested | NWC_FD_nested_ok : 0);
            // The body may itself call for instances and come back into
            // template_function_instance, which is why the depth is counted.
            nwc_function_definition(cls, oper, flags, inst->sclass, inst);
        } else if (!body && !(templ->flags & SFL_defined) && !spec && !(mode & 4)) {
            // The template has no definition so far, so the instance is put on its pending list.
            // One covered by a specialization is not queued.
            list_add_last(inst, &tfi->pending_instances);
        }
    }
    template_fn_replay_end();

    template_fn_depth--;
    state_restore(saved);
    // The levels come off in reverse order of their pushing. template_pop_args asserts that an
    // argument level is on top, so each push needs exactly its own pop.
    if (outer) {
        template_pop_args();
        template_pop_args();
    }
    if (bound)
        template_pop_args();
    if (pushed)
        scopestack_pop_n(pushed);
    // Has to follow the pops, which belong to the stack cut back to file level; this brings back
    // the levels of the place that asked.
    scopestack_set_top(saved_top);
    return inst;
}

// ---------------------------------------------------------------------------
// The function of a given signature

Symbol *template_find_same_signature(Symbol *cand, Param *targ_context, TypeNode *func_type, Symbol *befriending,
                                     int flags)
{
    if (!func_type || !is_function_type(func_type))
        return nullptr;
    // Dummy arguments of the parameter types.
    ExprNode *args = nullptr;
    // Each parameter becomes one argument of its type. For (int &, char) the list is *(int *)1,
    // *(char *)1.
    for (Param *p = func_type->params; p; p = p->next) {
        if (!p->type)
            continue;
        TypeNode *t = p->type;
        // An expression has the referred type, not the reference type, so the reference is taken
        // off first.
        if (tybasic(t->ty) < TY_COUNT && (ty_attr_table[tybasic(t->ty)] & TYA_reference) && t->next)
            t = t->next;
        // Dereferencing a constant address gives an lvalue, which a reference to non-const can
        // bind to as well. It serves for its type and is freed after the resolution.
        ExprNode *probe = expr_make_unary(op_ind, t, expr_make_int_const(typenode_pointer_to(t), 1));
        args = args ? expr_join_param(args, probe) : probe;
    }
    Match m{};
    Symbol *ambiguous = nullptr;
    int rflags = targ_context ? 8 : 0;
    Symbol *f = cpp_overload_resolve(cand, nullptr, args, &m, &ambiguous, 0, targ_context, rflags, nullptr, nullptr,
                                     befriending);
    if (args)
        expr_free_tree(args);
    // Flag 4 accepts whatever the resolution chose, without the comparison below.
    if (!f || (flags & 4))
        return f;
    // Overload resolution allows conversions, so f(long) could be chosen for the signature f(int);
    // only an exact match of the whole type counts.
    if (!f->type || !exp_type_match(f->type, func_type, TM_exact))
        return nullptr;
    return f;
}

// ---------------------------------------------------------------------------
// Explicit template arguments

Param *template_explicit_fn_args(Symbol *templ)
{
    // A name whose overloads hold no function template still gets its
    // list read, each argument as a type.
    Symbol *ft = nullptr;
    // The first function template on the chain, also one reached through an alias, decides how
    // each argument is read.
    for (Symbol *g = templ; g && !ft; g = g->finfo ? g->finfo->next_overload : nullptr) {
        Symbol *t = g->sclass == sc_funcalias && g->finfo && g->finfo->alias_of ? g->finfo->alias_of : g;
        if (t->sclass == sc_functempl && t->finfo)
            ft = t;
        if (!g->finfo)
            break;
    }
    const char *printable = templ ? cpp_pretty_name(templ) : "";
    Param *list = nullptr;
    // "<>" arrives as one token, "< >" as two; both give an empty list, which is null, as is the
    // result when "<" is missing.
    if (token_cur.code == tok_lg) {
        token_next();
        return nullptr;
    }
    if (token_cur.code != tok_lt) {
        err_error(MSG_lt_expected_following, printable);
        return nullptr;
    }
    token_next();
    if (token_cur.code == tok_gt) {
        token_next();
        return nullptr;
    }
    unsigned char saved = exp_in_template_args;
    // Makes ">" end an expression: in f<3>(x) the argument would otherwise be read as the
    // comparison 3 > (x).
    exp_in_template_args = 1;
    Param *tp = ft ? ft->finfo->template_params : nullptr;
    for (;;) {
        Param *a = paramlist_new_param();
        a->pflags = 1;
        if (tp && tp->type) {
            // A value: converted to the parameter's type and folded.
            ExprNode *e = exp_decay(exp_assign());
            // A type that still depends on other template parameters gives nothing to convert to
            // yet, so the value is kept with its own type.
            if (e && !template_type_depends(tp->type))
                e = exp_convert(e, tp->type);
            a->default_expr = e ? evalu8_fold(e) : nullptr;
        } else if (tp && ((tp->pflags & 1) || tp->tparams)) {
            Symbol *s = token_cur.code == tok_ident ? scopestack_lookup(token_cur.ident, SCOPE_mask_cpp) : nullptr;
            // A template can lie hidden behind another symbol of the same name; here the template
            // is the one wanted.
            if (s && s->sclass != sc_template && s->hidden && s->hidden->sclass == sc_template)
                s = s->hidden;
            if (!s || s->sclass != sc_template)
                err_error(MSG_template_template_arg, token_cur.code == tok_ident ? token_cur.ident : "");
            else
                a->sym = s;
            // A missing argument leaves the separator in place, so the loop goes on with the next
            // position.
            if (token_cur.code != tok_comma && token_cur.code != tok_gt)
                token_next();
        } else {
            TypeNode *t = nullptr;
            int spec = nwc_decl_specifiers(&t);
            if (!(spec & NWC_SPEC_type))
                t = nullptr;
            // The specifiers cover only the first part: for "int *" they give int, and the type-id
            // adds the pointer.
            t = t ? nwc_type_id(t) : nullptr;
            if (!t) {
                err_error(MSG_type_arg_expected, tp && tp->name ? tp->name : "", printable);
                t = typenode_basic_types[ty_int];
                int depth = 0;
                // After the error, int holds the position and the tokens up to the next separator
                // are skipped. Commas inside parentheses do not count: in "(a, b), int" the skip
                // stops at the second comma. An unmatched ")" ends it too.
                while (token_cur.code != tok_eof && token_cur.code != tok_semi &&
                       !(depth == 0 && (token_cur.code == tok_comma || token_cur.code == tok_gt))) {
                    if (token_cur.code == tok_lpar)
                        depth++;
                    else if (token_cur.code == tok_rpar && --depth < 0)
                        break;
                    token_next();
                }
            }
            t->refcount++;
            a->type = t;
        }
        Param **tail = &list;
        while (*tail)
            tail = &(*tail)->next;
        *tail = a;
        // Arguments beyond the last parameter, or without a function template, find tp null and
        // are read as types.
        if (tp)
            tp = tp->next;
        if (token_cur.code != tok_comma)
            break;
        token_next();
    }
    exp_in_template_args = saved;
    if (token_cur.code != tok_gt) {
        err_error(MSG_gt_expected);
        // Stops at ";" or the end of input as well, so a list that is never closed does not
        // swallow what follows.
        while (token_cur.code != tok_gt && token_cur.code != tok_eof && token_cur.code != tok_semi)
            token_next();
    }
    if (token_cur.code == tok_gt)
        token_next();
    return list;
}

