// Templates: function and member function templates, their explicit
// specializations, friend function templates and the out-of-class
// definitions of members of class templates.
//
// A function template keeps its whole declaration (declarator and body) as
// saved tokens in its function record. The declaration is parsed once, in
// the parameter scope, to give the template its function type; the body is
// read only for each instance.
#include "parser/template.h"
#include "parser/template_internal.h"

#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/cpp_overload.h"
#include "parser/exp2.h"
#include "parser/nspace.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// ---------------------------------------------------------------------------
// Saved declarations

void template_fn_replay_begin(Token *tokens)
{
    token_replay_saved(token_copy_list(tokens));
}

void template_fn_replay_end()
{
    token_replay_saved_end();
}

static bool is_function_type(TypeNode *t)
{
    return t && tybasic(t->ty) < TY_COUNT && (ty_attr_table[tybasic(t->ty)] & TYA_function);
}

// The class template that a name found in scope stands for, or null.
static Symbol *class_template_named(const char *name)
{
    Symbol *s = scopestack_lookup(name, SCOPE_mask_cpp | SCOPE_template_params);
    if (s && s->sclass != sc_template && s->hidden && s->hidden->sclass == sc_template)
        s = s->hidden;
    return s && s->sclass == sc_template ? s : nullptr;
}

// What a scan of the saved declaration finds before the declarator's
// parameter list.
struct DeclShape {
    Token *qual_name;     // a class template's name followed by "<" ... ">" "::"
    Token *qual_last;     // the last "::" of that qualifier
    Token *args_before;   // an explicit argument list after the function's name: the token before its "<"
};

// Skips a "<" ... ">" list that starts at t; returns its ">" (or the last
// token when the list does not close).
static Token *skip_angles(Token *t)
{
    int depth = 0;
    for (; t; t = t->next) {
        int c = t->code;
        if (c == tok_lt || c == tok_lpar || c == tok_lbracket)
            depth++;
        else if (c == tok_gt || c == tok_rpar || c == tok_rbracket)
            depth--;
        else if (c == tok_shr)
            depth -= 2;
        if (depth <= 0 || !t->next)
            return t;
    }
    return t;
}

// Whether the name after a class template's qualifier names a type in the
// declaration's specifiers rather than the declarator: a name followed by
// another name or by "*", "&" or "&&".
static bool qualifier_names_type(Token *prev, Token *colcol)
{
    if (prev && prev->code == tok_typename)
        return true;
    Token *name = colcol->next;
    if (!name || name->code != tok_ident || !name->next)
        return false;
    int c = name->next->code;
    return c == tok_ident || c == tok_star || c == tok_and || c == tok_andand;
}

static DeclShape scan_declaration(Token *tokens)
{
    DeclShape shape{};
    Token *prev = nullptr;
    for (Token *t = tokens; t; prev = t, t = t->next) {
        int c = t->code;
        if (c == tok_lpar || c == tok_lbrace || c == tok_semi || c == tok_assign || c == tok_colon)
            break;
        if (c != tok_ident || !t->next || t->next->code != tok_lt)
            continue;
        Token *gt = skip_angles(t->next);
        Token *after = gt ? gt->next : nullptr;
        if (after && after->code == tok_colcol && class_template_named(t->ident) &&
            qualifier_names_type(prev, after)) {
            t = after;
            continue;
        }
        if (after && after->code == tok_colcol && class_template_named(t->ident)) {
            shape.qual_name = t;
            shape.qual_last = after;
            t = after;
            continue;
        }
        if (after && after->code == tok_lpar && !class_template_named(t->ident)) {
            shape.args_before = t;
            break;
        }
        t = gt;
    }
    return shape;
}

// Cuts the "<" ... ">" after the token `before` out of the list and
// returns it.
static Token *cut_angles(Token *before)
{
    Token *first = before->next;
    Token *last = skip_angles(first);
    before->next = last->next;
    last->next = nullptr;
    return first;
}

// Parses a cut-out explicit argument list for the template.
static Param *parse_cut_args(Token *list, Symbol *templ)
{
    template_fn_replay_begin(list);
    Param *args = template_explicit_fn_args(templ);
    template_fn_replay_end();
    return args;
}

// ---------------------------------------------------------------------------
// Out-of-class member definitions

// The partial specialization whose pattern the qualifier's arguments
// repeat; the arguments are kept with the definition.  Null when none does.
static Symbol *member_def_spec(Symbol *templ, Param *params, const DeclShape &shape, MemberDef *d)
{
    Symbol *primary = templ->tinfo->primary ? templ->tinfo->primary : templ;
    Token *first = shape.qual_name->next;
    if (!first || (first->code != tok_lt && first->code != tok_lg))
        return nullptr;
    Token *last = skip_angles(first);
    if (!last)
        return nullptr;
    Token *rest = last->next;
    last->next = nullptr;
    template_fn_replay_begin(first);
    last->next = rest;
    Param *args = template_read_args(primary->tinfo->tparams, primary->name, TEMPLATE_ARGS_spec);
    template_fn_replay_end();
    Symbol *spec = template_spec_of_pattern(primary, params, args);
    if (spec)
        d->qual_args = args;
    else
        paramlist_free(&args);
    return spec;
}

static void member_def_save(Symbol *cls, Param *params, Param *inner, int flags, int access, Token *tokens,
                            const DeclShape &shape)
{
    Symbol *templ = class_template_named(shape.qual_name->ident);
    MemberDef *d = (MemberDef *)pool_calloc(sizeof(MemberDef));
    d->owner = cls;
    d->tokens = tokens;
    d->name_tok = shape.qual_last;
    d->params = params;
    d->inner_params = inner;
    d->flags = flags;
    d->access = access;
    Token *name = shape.qual_last->next;
    if (name && name->code == tok_ident) {
        d->name = mem_copy_string(name->ident);
    } else if (name && name->code == tok_tilde && name->next && name->next->code == tok_ident) {
        d->name = mem_copy_string("?1");
    } else if (name && name->code == tok_operator) {
        d->oper = name->next ? name->next->code : 0;
        d->name = mem_copy_string("operator");
    } else {
        d->name = mem_copy_string("");
    }
    for (Token *t = shape.qual_last->next; t; t = t->next)
        if (t->code == tok_lbrace || t->code == tok_colon || t->code == tok_try) {
            d->has_body = 1;
            break;
        }
    Symbol *spec = nullptr;
    if (params) {
        // The qualifier must name the template's parameters in order, each
        // by its own name, unless it is a partial specialization's pattern.
        Token *t = shape.qual_name->next->next;
        bool in_order = true;
        for (Param *p = params; p; p = p->next) {
            if (!t || t->code != tok_ident || !p->name || strcmp(t->ident, p->name) != 0) {
                in_order = false;
                break;
            }
            t = t->next;
            if (p->next) {
                if (!t || t->code != tok_comma) {
                    in_order = false;
                    break;
                }
                t = t->next;
            }
        }
        if (in_order && (!t || t->code != tok_gt))
            in_order = false;
        if (!in_order && templ->tinfo->next_spec)
            spec = member_def_spec(templ, params, shape, d);
        if (!in_order && !spec) {
            // Reported; the definition belongs to no instance.
            err_error(MSG_template_arg_order);
            d->has_body = 0;
        }
    }
    // A qualifier with arguments of its own goes first, so that it is
    // replayed before the general definitions.
    Symbol *primary = templ->tinfo->primary ? templ->tinfo->primary : templ;
    Symbol *holder = spec ? spec : primary;
    if (!params)
        list_add_first(d, &holder->tinfo->member_defs);
    else
        list_add_last(d, &holder->tinfo->member_defs);
    // Instances completed already get the definition now.
    if (d->has_body && d->params)
        for (ListCell *c = holder->tinfo->instances; c; c = c->next)
            template_replay_member_def((Symbol *)c->data, d);
}

void template_member_def_release(void *record)
{
    MemberDef *d = (MemberDef *)record;
    if (!d)
        return;
    token_free_list(d->tokens);
    d->tokens = nullptr;
    d->name_tok = nullptr;
    paramlist_free(&d->params);
    paramlist_free(&d->inner_params);
    paramlist_free(&d->qual_args);
    mem_release(d->name);
    d->name = nullptr;
}

static bool list_contains(ListCell *list, const void *data)
{
    for (ListCell *c = list; c; c = c->next)
        if (c->data == data)
            return true;
    return false;
}

void template_replay_member_def(Symbol *tag, MemberDef *d)
{
    if (!tag || tag->sclass != sc_struct || !tag->sinfo || !(tag->sinfo->sflags & STR_instantiated) ||
        !d->has_body || !d->params)
        return;
    StructInfo *si = tag->sinfo;
    Symbol *templ = si->template_sym;
    if (!templ || !templ->tinfo || paramlist_length(d->params) > paramlist_length(si->template_args))
        return;
    // The records kept with the primary name the primary's parameters, an
    // instance made from a partial specialization has its specialization's
    // arguments: each definition reaches only the instances of the template
    // that holds it.
    Symbol *primary_templ = templ->tinfo->primary ? templ->tinfo->primary : templ;
    if ((d->qual_args != nullptr) != (templ != primary_templ) || (si->sflags & STR_explicit_spec) ||
        paramlist_length(si->template_args) < paramlist_length(d->params) ||
        paramlist_length(si->template_args) < paramlist_length(templ->tinfo->tparams))
        return;
    if (d->qual_args && !list_contains(templ->tinfo->member_defs, d))
        return;
    if (d->inner_params) {
        // A member template's definition: its tokens become the body of the
        // instance's member template, which its own instances replay with
        // the class's arguments bound by the enclosing scopes.
        for (Symbol *f = cpp_find_member(tag, d->name, 0); f; f = f->finfo ? f->finfo->next_overload : nullptr) {
            if (f->sclass == sc_functempl && f->finfo && !(f->flags & SFL_defined) &&
                paramlist_length(f->finfo->template_params) == paramlist_length(d->inner_params)) {
                token_free_list(f->finfo->body_tokens);
                f->finfo->body_tokens = token_copy_list(d->tokens);
                f->flags |= SFL_defined;
                template_fn_outer_def(f, d->params, si->template_args, d->inner_params);
                break;
            }
            if (!f->finfo)
                break;
        }
        return;
    }
    Symbol *saved_class = struct_current_class, *saved_sym_class = sym_current_class;
    Symbol *saved_function = sym_current_function;
    int saved_level = nwc_level;
    uint32_t saved_limit = sym_seq_limit;
    ScopeLevel *saved_top = scope_stack;
    struct_current_class = nullptr;
    sym_current_class = nullptr;
    sym_current_function = nullptr;
    nwc_level = 0;
    sym_seq_limit = templ->tinfo->seq;
    ScopeLevel *file = scopestack_find_level(SCOPE_global);
    if (file)
        scopestack_set_top(file);
    // The scopes that enclose the instance and the instance's own, so that
    // the body sees the members; then the definition's parameters bound to
    // the instance's arguments.
    int pushed = scopestack_push_enclosing(tag);
    template_push_args(templ->tinfo->tparams, si->template_args);
    scopestack_push_class(tag);
    template_push_args(d->params, si->template_args);
    template_fn_replay_begin(d->tokens);
    nwc_declaration(0);
    template_fn_replay_end();
    template_pop_args();
    scopestack_pop();
    template_pop_args();
    if (pushed)
        scopestack_pop_n(pushed);
    scopestack_set_top(saved_top);
    sym_seq_limit = saved_limit;
    nwc_level = saved_level;
    sym_current_function = saved_function;
    struct_current_class = saved_class;
    sym_current_class = saved_sym_class;
}

void template_replay_member_defs(Symbol *tag)
{
    if (!tag || tag->sclass != sc_struct || !tag->sinfo || !tag->sinfo->template_sym)
        return;
    Symbol *templ = tag->sinfo->template_sym;
    Symbol *primary = templ->tinfo && templ->tinfo->primary ? templ->tinfo->primary : templ;
    for (ListCell *c = primary->tinfo ? primary->tinfo->member_defs : nullptr; c; c = c->next)
        template_replay_member_def(tag, (MemberDef *)c->data);
    if (templ != primary)
        for (ListCell *c = templ->tinfo ? templ->tinfo->member_defs : nullptr; c; c = c->next)
            template_replay_member_def(tag, (MemberDef *)c->data);
}

// ---------------------------------------------------------------------------
// Function templates

// A member or namespace-scope function template of the given name and type:
// an existing one of the same signature, or a new one.
static Symbol *declare_template(Symbol *cls, Param *params, TypeNode *type, char *name, int flags, int access,
                                uint32_t keywords)
{
    Symbol *s;
    if (cls && !(flags & TEMPLATE_DF_friend)) {
        Symbol *old = cpp_find_member(cls, name, 0);
        for (Symbol *f = old; f && sym_is_function(f); f = f->finfo ? f->finfo->next_overload : nullptr)
            if (f->sclass == sc_functempl && cpp_same_signature(type, params, f))
                return f;
        type->refcount++;
        s = sym_create(name, sc_functempl, type);
        typenode_release(type);
        if (!s->finfo)
            sym_attach_funcinfo(s);
        s->flags = (s->flags & ~SFL_access) | (uint32_t)access;
        if (keywords & SKW_static)
            s->finfo->fflags |= FF_static_member;
        if (!strcmp(name, "?0")) {
            s->finfo->fflags |= FF_ctor;
            cls->sinfo->sflags |= STR_user_ctor;
        }
        if (name[0] == '?' && name[1] == 'B') {
            // A conversion function template: found with the class's
            // conversion functions, and instantiated for a target type.
            s->finfo->fflags |= FF_conversion;
            list_add_last(s, &cls->sinfo->conversion_fns);
        }
        s->scope = cls;
        struct_add_member_function(cls, s, 1);
        return s;
    }
    // Namespace scope, also for a friend template of a class.
    ScopeLevel *saved = scope_stack;
    if (flags & TEMPLATE_DF_friend) {
        ScopeLevel *l = scope_stack;
        while (l && !(l->kind & (SCOPE_namespace | SCOPE_global)))
            l = l->outer;
        if (l)
            scopestack_set_top(l);
    }
    Symbol *saved_class = nwc_decl_class;
    s = nwc_declare(params, sc_functempl, type, name);
    nwc_decl_class = saved_class;
    scopestack_set_top(saved);
    if (!s)
        return nullptr;
    if (s->sclass != sc_functempl)
        return nullptr;
    if (!s->finfo)
        sym_attach_funcinfo(s);
    if (!s->scope)
        s->scope = scopestack_namespace_root();
    if ((flags & TEMPLATE_DF_friend) && cls)
        list_add_last(cls, &s->finfo->friend_of);
    return s;
}

// The argument types of a function type's parameters, for deduction.
static Param *param_types_of(TypeNode *type)
{
    Param *list = nullptr;
    for (Param *p = type->params; p; p = p->next)
        paramlist_append(&list, p->type);
    return list;
}

// An explicit specialization: the template of the same signature (the
// one whose deduction from the specialization's parameter types matches
// exactly and gives every parameter a value), its arguments, and a symbol
// linked into the template's chain of specializations.
static void explicit_specialization(TypeNode *type, const char *name, Token *tokens, Param *explicit_args,
                                    bool has_body)
{
    Symbol *set = scopestack_lookup(name, SCOPE_mask_cpp);
    Symbol *templ = nullptr;
    Param *deduced = nullptr;
    Param *arg_types = param_types_of(type);
    bool any = false;
    for (Symbol *f = set; f; f = f->finfo ? f->finfo->next_overload : nullptr) {
        Symbol *t = f->sclass == sc_funcalias && f->finfo ? f->finfo->alias_of : f;
        if (t && t->sclass == sc_functempl && t->finfo) {
            any = true;
            Match m{};
            Param *d = nullptr;
            template_match_function(&m, nullptr, t, explicit_args, nullptr, TEMPLATE_DM_types_only, arg_types, &d);
            bool complete = m.level == MATCH_exact;
            for (Param *p = d; p && complete; p = p->next)
                complete = template_arg_has_value(p) != 0;
            if (complete && (!templ || template_more_specialized(t, templ, 0))) {
                templ = t;
                paramlist_free(&deduced);
                deduced = d;
                d = nullptr;
            }
            paramlist_free(&d);
        }
        if (!f->finfo)
            break;
    }
    paramlist_free(&arg_types);
    paramlist_free(&explicit_args);
    if (!templ) {
        if (!any)
            err_error(set ? MSG_not_class_template : MSG_undefined_ident, name);
        else
            err_error(MSG_no_function_match, name, "");
        token_free_list(tokens);
        return;
    }
    // An instance made earlier with these arguments was a use.
    for (Symbol *g = templ->finfo->next_overload; g; g = g->finfo ? g->finfo->next_overload : nullptr)
        if (g->finfo && (g->finfo->fflags & FF_template_inst) && g->finfo->thunk_template == templ &&
            template_args_equal(g->finfo->template_args, deduced)) {
            err_error(MSG_spec_before_use, cpp_pretty_name(templ));
            break;
        }
    Symbol *spec = nullptr;
    for (Symbol *e = templ->finfo->specializations; e; e = e->finfo->specializations)
        if (template_args_equal(e->finfo->template_args, deduced)) {
            spec = e;
            break;
        }
    if (spec) {
        paramlist_free(&deduced);
        if (has_body && (spec->flags & SFL_defined)) {
            err_error(MSG_already_defined, cpp_pretty_name(templ));
            token_free_list(tokens);
            return;
        }
        token_free_list(spec->finfo->body_tokens);
        spec->finfo->body_tokens = tokens;
    } else {
        type->refcount++;
        spec = sym_create(name, sc_ftexpspec, type);
        typenode_release(type);
        if (!spec->finfo)
            sym_attach_funcinfo(spec);
        spec->finfo->fflags |= FF_template_inst;
        spec->finfo->template_args = deduced;
        spec->finfo->thunk_template = templ;
        spec->finfo->body_tokens = tokens;
        spec->scope = templ->scope;
        spec->finfo->specializations = templ->finfo->specializations;
        templ->finfo->specializations = spec;
    }
    if (has_body)
        spec->flags |= SFL_defined;
}

static void fn_decl(Symbol *cls, Param *params, Param *inner, int flags, int access, Token *tokens);

void template_fn_decl(Symbol *cls, Param *params, Param *inner, int flags, int access)
{
    // The whole declaration, kept for every instance. Its last token stays
    // current while it is read, so that what is reported points into it.
    Token *tokens = token_collect_list(0);
    fn_decl(cls, params, inner, flags, access, tokens);
    token_next();
}

static void fn_decl(Symbol *cls, Param *params, Param *inner, int flags, int access, Token *tokens)
{
    bool empty_list = params == nullptr && !(flags & TEMPLATE_DF_inner_list);
    DeclShape shape = scan_declaration(tokens);
    if (shape.qual_name && empty_list && !cls) {
        // "template<>" and a member of an instance: an ordinary definition
        // of that instance's member, read now.
        // The empty parameter level is set aside, so that the body sees
        // the scopes of the class as any member defined outside it does.
        ScopeLevel *saved_top = scope_stack;
        ScopeLevel *l = scope_stack;
        while (l && (l->kind & SCOPE_template_params))
            l = l->outer;
        scopestack_set_top(l);
        template_fn_replay_begin(tokens);
        nwc_declaration(0);
        template_fn_replay_end();
        scopestack_set_top(saved_top);
        token_free_list(tokens);
        paramlist_free(&inner);
        return;
    }
    if (shape.qual_name) {
        member_def_save(cls, params, inner, flags, access, tokens, shape);
        return;
    }
    Token *explicit_tokens = nullptr;
    if (shape.args_before)
        explicit_tokens = cut_angles(shape.args_before);

    // The declaration, parsed once in the parameter scope for its type.
    template_fn_replay_begin(tokens);
    Symbol *saved_class = struct_current_class, *saved_sym_class = sym_current_class;
    int saved_level = nwc_level;
    uint32_t keywords = 0;
    if (cls)
        keywords = struct_storage_keywords();
    TypeNode *base = nullptr;
    char name[NWC_NAME_MAX + 1];
    name[0] = 0;
    nwc_decl_class = nullptr;
    nwc_decl_namespace = nullptr;
    nwc_decl_flags = 0;
    nwc_decl_oper = 0;
    bool ctor = false;
    if (cls && token_cur.code == tok_ident && template_name_is(token_cur.ident, cls) && token_peek() == tok_lpar) {
        ctor = true;
        base = typenode_basic_types[ty_int];
        base->refcount++;
    } else {
        uint32_t set = 0;
        int sclass = sc_none;
        if (token_cur.code == tok_explicit) {
            keywords |= SKW_explicit;
            token_next();
        }
        nwc_specifier_parse(&set, &sclass, &base);
        if (set & NWC_SC_static)
            keywords |= SKW_static;
        if (set & NWC_SC_virtual)
            keywords |= SKW_virtual;
        if (!base) {
            base = typenode_basic_types[ty_int];
            base->refcount++;
        }
    }
    nwc_level = 0;
    TypeNode *type = nwc_declarator(name, base);
    typenode_release(base);
    if (ctor && type && is_function_type(type)) {
        typenode_store(&type->next, typenode_pointer_to(cls->type));
        strcpy(name, "?0");
    }
    nwc_level = saved_level;
    struct_current_class = saved_class;
    sym_current_class = saved_sym_class;
    int after = token_cur.code;
    bool has_body = after == tok_lbrace || after == tok_colon || after == tok_try;
    if (keywords & SKW_virtual)
        err_error(MSG_bad_sclass, "virtual");
    if ((keywords & SKW_static) && (flags & TEMPLATE_DF_friend))
        err_error(MSG_bad_sclass, "static");
    template_fn_replay_end();

    if (!type || !is_function_type(type) || !name[0]) {
        if (!name[0])
            err_error(MSG_ident_expected);
        else
            err_error(MSG_function_expected);
        typenode_release(type);
        token_free_list(tokens);
        token_free_list(explicit_tokens);
        paramlist_free(&params);
        paramlist_free(&inner);
        return;
    }
    if (!(type->tflags & TF_prototype))
        type->tflags |= TF_prototype | TF_fixed;

    if (empty_list) {
        Symbol *t = nullptr;
        Param *eargs = nullptr;
        if (explicit_tokens) {
            Symbol *set = scopestack_lookup(name, SCOPE_mask_cpp);
            for (Symbol *f = set; f && !t; f = f->finfo ? f->finfo->next_overload : nullptr) {
                Symbol *g = f->sclass == sc_funcalias && f->finfo ? f->finfo->alias_of : f;
                if (g && g->sclass == sc_functempl)
                    t = g;
                if (!f->finfo)
                    break;
            }
            if (t)
                eargs = parse_cut_args(explicit_tokens, t);
        }
        token_free_list(explicit_tokens);
        explicit_specialization(type, name, tokens, eargs, has_body);
        typenode_release(type);
        paramlist_free(&inner);
        return;
    }
    token_free_list(explicit_tokens);

    Param *own = inner ? inner : params;
    if (inner)
        paramlist_free(&params);
    Symbol *s = declare_template(cls, own, type, name, flags, access, keywords);
    typenode_release(type);
    if (!s) {
        token_free_list(tokens);
        paramlist_free(&own);
        return;
    }
    FuncInfo *fi = s->finfo;
    if (has_body && (s->flags & SFL_defined)) {
        err_error(MSG_already_defined, cpp_pretty_name(s));
        token_free_list(tokens);
        paramlist_free(&own);
        return;
    }
    if (!fi->body_tokens || has_body) {
        // A definition, or the first declaration: its tokens and
        // parameters are the template's.
        token_free_list(fi->body_tokens);
        fi->body_tokens = tokens;
        if (fi->template_params && own != fi->template_params)
            paramlist_free(&fi->template_params);
        fi->template_params = own;
    } else {
        token_free_list(tokens);
        paramlist_free(&own);
    }
    if (keywords & SKW_explicit)
        fi->fflags |= FF_explicit;
    if (!fi->template_seq)
        fi->template_seq = sym_next_seq++;
    if (has_body) {
        s->flags |= SFL_defined;
        // Instances declared before the body existed are made again.
        while (ListCell *c = fi->pending_instances) {
            fi->pending_instances = c->next;
            Symbol *inst = (Symbol *)c->data;
            c->next = nullptr;
            list_release(&c);
            if (inst && inst->finfo && inst->finfo->template_args) {
                Param *args = paramlist_copy(fi->template_params, inst->finfo->template_args);
                template_function_instance(s, nullptr, 5 | 8, 0, args, nullptr);
                paramlist_free(&args);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Explicit instantiation

// The function templates of a candidate set, or null when it has none.
static bool has_function_template(Symbol *set)
{
    for (Symbol *f = set; f; f = f->finfo ? f->finfo->next_overload : nullptr) {
        Symbol *t = f->sclass == sc_funcalias && f->finfo ? f->finfo->alias_of : f;
        if (t && t->sclass == sc_functempl)
            return true;
        if (!f->finfo)
            break;
    }
    return false;
}

static void explicit_instantiation(Token *tokens);

void template_explicit_instantiation()
{
    Token *tokens = token_collect_list(0);
    explicit_instantiation(tokens);
    token_next();
}

static void explicit_instantiation(Token *tokens)
{
    DeclShape shape = scan_declaration(tokens);
    Token *explicit_tokens = shape.args_before ? cut_angles(shape.args_before) : nullptr;
    template_fn_replay_begin(tokens);
    uint32_t set = 0;
    int sclass = sc_none;
    TypeNode *base = nullptr;
    nwc_specifier_parse(&set, &sclass, &base);
    char name[NWC_NAME_MAX + 1];
    name[0] = 0;
    nwc_decl_class = nullptr;
    nwc_decl_namespace = nullptr;
    nwc_decl_flags = 0;
    nwc_decl_oper = 0;
    TypeNode *type = nullptr;
    if (base && token_cur.code != tok_semi)
        type = nwc_declarator(name, base);
    Symbol *cls = nwc_decl_class;
    Symbol *ns = nwc_decl_namespace;
    bool ends = token_cur.code == tok_semi;
    template_fn_replay_end();
    token_free_list(tokens);

    if (name[0] && type && is_function_type(type)) {
        Symbol *candidates = cls ? cpp_find_member(cls, name, 0)
                             : ns ? nspace_lookup_member(name, ns)
                                  : scopestack_lookup(name, SCOPE_mask_cpp);
        if (!candidates) {
            err_error(MSG_undefined_ident, name);
        } else if (!has_function_template(candidates)) {
            // A conversion function of the class that matches exactly
            // needs nothing more; anything else cannot be instantiated.
            if (!(cls && candidates->type && exp_type_match(candidates->type, type, TM_exact)))
                err_error(MSG_bad_explicit_instantiation);
        } else {
            Symbol *templ = nullptr;
            for (Symbol *f = candidates; f && !templ; f = f->finfo ? f->finfo->next_overload : nullptr) {
                Symbol *t = f->sclass == sc_funcalias && f->finfo ? f->finfo->alias_of : f;
                if (t && t->sclass == sc_functempl)
                    templ = t;
                if (!f->finfo)
                    break;
            }
            Param *eargs = explicit_tokens ? parse_cut_args(explicit_tokens, templ) : nullptr;
            if (!template_find_same_signature(candidates, eargs, type, nullptr, 0))
                err_error(MSG_bad_explicit_instantiation);
            paramlist_free(&eargs);
        }
    } else if (!name[0] && base && tybasic(base->ty) == ty_struct && base->tag && base->tag->sinfo) {
        base->tag->sinfo->sflags |= STR_explicit_inst;
        template_complete_class(base->tag);
    } else {
        err_error(MSG_bad_explicit_instantiation);
    }
    if (!ends)
        err_error(MSG_eq_semi_comma_expected);
    token_free_list(explicit_tokens);
    typenode_release(type);
    typenode_release(base);
}

// ---------------------------------------------------------------------------
// Friend declarations naming a function template's specialization

// The token before a "<" ... ">" or "<>" that follows a function
// template's name and precedes "(", or null.
static Token *friend_args_before(Token *tokens)
{
    for (Token *t = tokens; t && t->next; t = t->next) {
        int c = t->code;
        if (c == tok_lpar || c == tok_lbrace || c == tok_semi || c == tok_assign)
            break;
        if (c != tok_ident || (t->next->code != tok_lt && t->next->code != tok_lg))
            continue;
        Token *gt = t->next->code == tok_lg ? t->next : skip_angles(t->next);
        if (!gt || !gt->next || gt->next->code != tok_lpar)
            continue;
        Symbol *s = scopestack_lookup(t->ident, SCOPE_mask_cpp);
        return s && has_function_template(s) ? t : nullptr;
    }
    return nullptr;
}

bool template_friend_function(Symbol *cls, Token *tokens)
{
    Token *before = friend_args_before(tokens);
    if (!before)
        return false;
    Token *explicit_tokens;
    if (before->next->code == tok_lg) {
        explicit_tokens = before->next;
        before->next = explicit_tokens->next;
        explicit_tokens->next = nullptr;
    } else {
        explicit_tokens = cut_angles(before);
    }
    Symbol *saved_class = struct_current_class, *saved_sym_class = sym_current_class;
    struct_current_class = nullptr;
    sym_current_class = nullptr;
    template_fn_replay_begin(tokens);
    uint32_t set = 0;
    int sclass = sc_none;
    TypeNode *base = nullptr;
    nwc_specifier_parse(&set, &sclass, &base);
    char name[NWC_NAME_MAX + 1];
    name[0] = 0;
    nwc_decl_class = nullptr;
    nwc_decl_namespace = nullptr;
    nwc_decl_flags = 0;
    nwc_decl_oper = 0;
    TypeNode *type = base ? nwc_declarator(name, base) : nullptr;
    Symbol *ns = nwc_decl_namespace;
    template_fn_replay_end();
    token_free_list(tokens);
    struct_current_class = saved_class;
    sym_current_class = saved_sym_class;

    Symbol *candidates = nullptr;
    if (name[0] && type && is_function_type(type))
        candidates = ns ? nspace_lookup_member(name, ns) : scopestack_lookup(name, SCOPE_mask_cpp);
    Symbol *templ = nullptr;
    for (Symbol *f = candidates; f && !templ; f = f->finfo ? f->finfo->next_overload : nullptr) {
        Symbol *t = f->sclass == sc_funcalias && f->finfo ? f->finfo->alias_of : f;
        if (t && t->sclass == sc_functempl)
            templ = t;
        if (!f->finfo)
            break;
    }
    if (templ) {
        // The instance of that signature is made now, with the class
        // recorded as befriending it.
        Param *eargs = parse_cut_args(explicit_tokens, templ);
        explicit_tokens = nullptr;
        if (!template_find_same_signature(candidates, eargs, type, cls, 0))
            err_error(MSG_friend_kind);
        paramlist_free(&eargs);
    } else {
        err_error(MSG_friend_kind);
    }
    token_free_list(explicit_tokens);
    typenode_release(type);
    typenode_release(base);
    return true;
}
