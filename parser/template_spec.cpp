// Templates: partial and explicit specializations of class templates, their
// declarations, and the choice of the specialization that an instance uses.
#include "parser/template.h"
#include "parser/template_internal.h"

#include <cstring>
#include <vector>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/exp2.h"
#include "parser/struct.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// ---------------------------------------------------------------------------
// Deduction of a specialization's parameters from its argument pattern

namespace {

// The parameters being deduced and what each is bound to so far.
struct SpecDeduction {
    Param *params;
    std::vector<Param *> bound;

    explicit SpecDeduction(Param *list) : params(list), bound((size_t)paramlist_length(list), nullptr) {}
    ~SpecDeduction()
    {
        for (Param *p : bound)
            paramlist_free(&p);
    }
    SpecDeduction(const SpecDeduction &) = delete;
    SpecDeduction &operator=(const SpecDeduction &) = delete;

    // The position of the type parameter of that name, or -1.
    int type_param(const char *name) const
    {
        int k = 0;
        for (Param *p = params; p; p = p->next, k++)
            if (p->name && !p->type && !p->tparams && !(p->pflags & 1) && strcmp(p->name, name) == 0)
                return k;
        return -1;
    }
    // The position of the value parameter that the symbol stands for, or -1.
    int value_param(const Symbol *s) const
    {
        int k = 0;
        for (Param *p = params; p; p = p->next, k++)
            if (p->type && p->sym && p->sym == s)
                return k;
        return -1;
    }
    Param *slot(int k)
    {
        if (!bound[(size_t)k]) {
            bound[(size_t)k] = paramlist_new_param();
            bound[(size_t)k]->pflags |= 1;
        }
        return bound[(size_t)k];
    }
};

const uint32_t CV_BITS = mTYconst | mTYvolatile;

bool deduce_args(Param *pattern, Param *actual, SpecDeduction *d);

// The arguments that an instance was made from, as written.
Param *instance_args(Symbol *tag)
{
    StructInfo *si = tag->sinfo;
    return si->written_args ? si->written_args : si->template_args;
}

Symbol *primary_of(Symbol *templ)
{
    return templ && templ->tinfo && templ->tinfo->primary ? templ->tinfo->primary : templ;
}

bool deduce_type(TypeNode *p, TypeNode *a, SpecDeduction *d)
{
    for (;;) {
        if (!p || !a)
            return p == a;
        uint32_t code = tybasic(p->ty);
        if (code == ty_ident && p->ident && !p->next) {
            int k = d->type_param(p->ident);
            if (k < 0) {
                // A parameter of another pattern: the same name only.
                return tybasic(a->ty) == ty_ident && a->ident && !a->next && strcmp(a->ident, p->ident) == 0 &&
                       (a->ty & CV_BITS) == (p->ty & CV_BITS);
            }
            uint32_t cv = p->ty & CV_BITS;
            if ((a->ty & cv) != cv)
                return false;
            TypeNode *value = a;
            if (cv) {
                value = typenode_copy(a);
                value->ty &= ~cv;
            }
            Param *b = d->slot(k);
            if (b->type) {
                value->refcount++;
                bool same = exp_type_match(b->type, value, TM_exact) != 0;
                typenode_release(value);
                return same;
            }
            typenode_store(&b->type, value);
            return true;
        }
        if (code == ty_template) {
            if ((p->ty & CV_BITS) != (a->ty & CV_BITS))
                return false;
            uint32_t acode = tybasic(a->ty);
            if (acode == ty_struct && a->tag && a->tag->sinfo && a->tag->sinfo->template_sym &&
                primary_of(a->tag->sinfo->template_sym) == primary_of(p->template_sym))
                return deduce_args(p->params, instance_args(a->tag), d);
            if (acode == ty_template && primary_of(a->template_sym) == primary_of(p->template_sym))
                return deduce_args(p->params, a->params, d);
            return false;
        }
        if (code == ty_ident)
            return exp_type_match(p, a, TM_exact) != 0;   // a qualified name deduces nothing
        if (p->ty != a->ty)
            return false;
        if ((code == ty_struct || code == ty_enum || code == ty_memptr) && p->tag != a->tag)
            return false;
        if (code == ty_array && p->dim != a->dim && !((p->tflags | a->tflags) & (TF_size_open | TF_vla)))
            return false;
        if (code < TY_COUNT && (ty_attr_table[code] & TYA_function)) {
            if ((p->tflags & TF_fixed) != (a->tflags & TF_fixed))
                return false;
            Param *x = p->params, *y = a->params;
            for (; x && y; x = x->next, y = y->next)
                if (!deduce_type(x->type, y->type, d))
                    return false;
            if (x || y)
                return false;
        }
        p = p->next;
        a = a->next;
    }
}

// The value parameter that a pattern's value argument is, or null: a
// variable node, under conversions.
ExprNode *peel(ExprNode *e)
{
    while (e && e->op != op_var && op_is_unary(e->op) && e->left)
        e = e->left;
    return e;
}

bool deduce_args(Param *pattern, Param *actual, SpecDeduction *d)
{
    for (; pattern && actual; pattern = pattern->next, actual = actual->next) {
        if (pattern->type) {
            if (!actual->type || !deduce_type(pattern->type, actual->type, d))
                return false;
        } else if (pattern->default_expr) {
            if (!actual->default_expr)
                return false;
            ExprNode *v = peel(pattern->default_expr);
            int k = v && v->op == op_var ? d->value_param(v->sym) : -1;
            if (k < 0) {
                if (!expr_trees_equal(pattern->default_expr, actual->default_expr))
                    return false;
                continue;
            }
            Param *b = d->slot(k);
            if (b->default_expr) {
                if (!expr_trees_equal(b->default_expr, actual->default_expr))
                    return false;
            } else {
                b->default_expr = expr_copy_tree(actual->default_expr);
            }
        } else if (pattern->sym != actual->sym) {
            return false;
        }
    }
    return !pattern && !actual;
}

// Deduces the parameters from the pattern against the arguments; on
// success hands back one argument per parameter.
bool deduce_spec(Param *params, Param *pattern, Param *args, Param **out)
{
    SpecDeduction d(params);
    if (!deduce_args(pattern, args, &d))
        return false;
    for (Param *b : d.bound)
        if (!b || (!b->type && !b->default_expr && !b->sym))
            return false;
    Param *list = nullptr;
    Param **tail = &list;
    for (Param *&b : d.bound) {
        *tail = b;
        tail = &b->next;
        b = nullptr;
    }
    if (out)
        *out = list;
    else
        paramlist_free(&list);
    return true;
}

}  // namespace

int template_match_spec(Symbol *spec, Param *args, Param **out_args)
{
    TemplateInfo *ti = spec->tinfo;
    return deduce_spec(ti->tparams, ti->spec_args, args, out_args);
}

int template_spec_more_specialized(Symbol *x, Symbol *y)
{
    return deduce_spec(y->tinfo->tparams, y->tinfo->spec_args, x->tinfo->spec_args, nullptr);
}

// A member template of an instance that a definition outside the class
// provides: a body given for every instance is adopted by the member (its
// parameters named as the definition names them) and null is returned; the
// member template given for this instance alone is returned, and kept in
// the member's chain so that its instances are found again.
static Symbol *member_given_outside(Symbol *member)
{
    Symbol *enclosing = member->scope;
    if (!enclosing || enclosing->sclass != sc_struct || !enclosing->sinfo || !enclosing->sinfo->template_sym ||
        !enclosing->sinfo->template_sym->tinfo)
        return nullptr;
    Symbol *outer = primary_of(enclosing->sinfo->template_sym);
    StructInfo *si = enclosing->sinfo;
    Param *written = si->written_args ? si->written_args : si->template_args;
    // The one for this instance first, then the one for every instance.
    for (ListCell *c = outer->tinfo->spec_members; c; c = c->next) {
        SpecMember *r = (SpecMember *)c->data;
        if (r->every || strcmp(r->templ->name, member->name) != 0 || (r->templ->type->tflags & TF_forward) ||
            !template_args_equal(r->args, written))
            continue;
        r->templ->scope = enclosing;
        Symbol **link = &member->tinfo->next_spec;
        while (*link && *link != r->templ)
            link = &(*link)->tinfo->next_spec;
        if (!*link)
            *link = r->templ;
        return r->templ;
    }
    for (ListCell *c = outer->tinfo->spec_members; c; c = c->next) {
        SpecMember *r = (SpecMember *)c->data;
        if (strcmp(r->templ->name, member->name) != 0 || (r->templ->type->tflags & TF_forward))
            continue;
        if (r->every) {
            TemplateInfo *mi = member->tinfo;
            if (mi->body_tokens || !template_params_match(mi->tparams, r->templ->tinfo->tparams))
                continue;
            mi->body_tokens = token_copy_list(r->templ->tinfo->body_tokens);
            mi->seq = r->templ->tinfo->seq;
            member->type->tflags &= (uint16_t)~TF_forward;
            for (Param *p = mi->tparams, *q = r->templ->tinfo->tparams; p && q; p = p->next, q = q->next) {
                mem_release(p->name);
                p->name = q->name ? mem_copy_string(q->name) : nullptr;
            }
            return nullptr;
        }
    }
    return nullptr;
}

Symbol *template_select_spec(Symbol *templ, Param *args, Param **out_args)
{
    Symbol *primary = primary_of(templ);
    if (Symbol *given = member_given_outside(primary)) {
        *out_args = nullptr;
        return given;
    }
    Symbol *best = nullptr;
    Param *best_args = nullptr;
    bool ambiguous = false;
    for (Symbol *s = primary->tinfo->next_spec; s; s = s->tinfo->next_spec) {
        if (!s->tinfo->spec_args)
            continue;
        Param *deduced = nullptr;
        if (!template_match_spec(s, args, &deduced))
            continue;
        bool replace = false;
        if (!best) {
            replace = true;
        } else {
            bool s_more = template_spec_more_specialized(s, best);
            bool best_more = template_spec_more_specialized(best, s);
            if (s_more && !best_more) {
                replace = true;
                ambiguous = false;
            } else if (!best_more) {
                ambiguous = true;
            }
        }
        if (replace) {
            paramlist_free(&best_args);
            best = s;
            best_args = deduced;
        } else {
            paramlist_free(&deduced);
        }
    }
    if (ambiguous)
        err_error(MSG_ambiguous_partial_spec, primary->name);
    if (!best) {
        *out_args = nullptr;
        return primary;
    }
    *out_args = best_args;
    return best;
}

// ---------------------------------------------------------------------------
// Declarations of specializations

namespace {

// The parameter symbol of the innermost parameter scope that a variable
// node names, or null.
Symbol *scope_param(ExprNode *e)
{
    if (!e || e->op != op_var || !e->sym)
        return nullptr;
    ScopeLevel *level = scopestack_find_level(SCOPE_template_params);
    if (!level)
        return nullptr;
    Symbol *s = level->lookup(e->sym->name, level->root);
    return s == e->sym ? s : nullptr;
}

// The first parameter of the innermost parameter scope named in a tree.
Symbol *find_scope_param(ExprNode *e)
{
    while (e) {
        if (Symbol *s = scope_param(e))
            return s;
        if (op_is_binary(e->op)) {
            if (Symbol *s = find_scope_param(e->right))
                return s;
            e = e->left;
        } else if (op_is_unary(e->op)) {
            e = e->left;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

// The persistent symbol that stands for a value parameter in a pattern:
// the parameter scope's own symbols are freed with the scope.
Symbol *pattern_symbol(Param *params, const char *name)
{
    for (Param *p = params; p; p = p->next) {
        if (p->type && p->name && strcmp(p->name, name) == 0) {
            if (!p->sym) {
                p->type->refcount++;
                p->sym = sym_create(p->name, sc_const, p->type);
            }
            return p->sym;
        }
    }
    return nullptr;
}

void repoint_params(ExprNode *e, Param *params)
{
    while (e) {
        if (Symbol *s = scope_param(e)) {
            if (Symbol *keep = pattern_symbol(params, s->name))
                e->sym = keep;
            return;
        }
        if (op_is_binary(e->op)) {
            repoint_params(e->right, params);
            e = e->left;
        } else if (op_is_unary(e->op)) {
            e = e->left;
        } else {
            return;
        }
    }
}

bool has_defaults(Param *params)
{
    for (Param *p = params; p; p = p->next)
        if (p->default_type || p->default_tokens || p->default_expr || (p->sym && (p->pflags & 1)))
            return true;
    return false;
}

void skip_body()
{
    if (token_cur.code == tok_lbrace || token_cur.code == tok_colon) {
        token_free_list(token_collect_list(0));
        token_next();
    }
}

// Two patterns are the same specialization when each deduces exactly
// from the other.
Symbol *find_same_spec(Symbol *primary, Param *params, Param *pattern)
{
    for (Symbol *s = primary->tinfo->next_spec; s; s = s->tinfo->next_spec)
        if (s->tinfo->spec_args && deduce_spec(params, pattern, s->tinfo->spec_args, nullptr) &&
            deduce_spec(s->tinfo->tparams, s->tinfo->spec_args, pattern, nullptr))
            return s;
    return nullptr;
}

// A friend declaration that names a specialization of the primary: kept
// with the primary, with its parameters (none for explicit arguments),
// its arguments and the befriending class. The instances made so far whose
// arguments it matches are the class's friends now, later ones when their
// member lists end.
void friend_decl_record(Symbol *primary, Symbol *cls, Param *params, Param *args)
{
    if (!cls || cls->sclass != sc_struct || !cls->sinfo) {
        paramlist_free(&params);
        paramlist_free(&args);
        return;
    }
    TemplateFriendDecl *f = (TemplateFriendDecl *)pool_calloc(sizeof(TemplateFriendDecl));
    f->params = params;
    f->args = args;
    f->cls = cls;
    list_add_last(f, &primary->tinfo->friend_decls);
    for (Symbol *t = primary; t; t = t->tinfo->next_spec)
        for (ListCell *c = t->tinfo->instances; c; c = c->next) {
            Symbol *inst = (Symbol *)c->data;
            if (inst->type && !(inst->type->tflags & TF_forward) && template_friend_decl_matches(f, inst))
                struct_befriend_instance(cls, inst);
        }
}

bool spec_member_body_decl(Symbol *primary, int key, Param **args);

void explicit_spec(Symbol *cls, Symbol *primary, const char *name, int key, int flags)
{
    Param *args = template_arg_list(primary);
    if (flags & TEMPLATE_DF_friend) {
        err_error(MSG_friend_partial_spec, name);
        friend_decl_record(primary, cls, nullptr, args);
        token_skip_to(tok_semi);
        token_skip_if(tok_semi);
        return;
    }
    if (spec_member_body_decl(primary, key, &args)) {
        token_expect_arg(tok_semi, MSG_semi_after_class_template, name);
        return;
    }
    Symbol *inst = template_explicit_instance(primary, args);
    StructInfo *si = inst->sinfo;
    if (token_cur.code == tok_lbrace || token_cur.code == tok_colon) {
        if (!(inst->type->tflags & TF_forward)) {
            err_error((si->sflags & STR_instantiated) ? MSG_spec_before_use : MSG_already_defined, cpp_pretty_name(inst));
            skip_body();
        } else {
            si->sflags |= STR_explicit_spec;
            template_parse_spec_body(inst, primary);
        }
    } else if (token_cur.code == tok_semi) {
        // Declared as specialized: the primary's body is never replayed for it.
        if (!(inst->type->tflags & TF_forward) && (si->sflags & STR_instantiated) && !(si->sflags & STR_explicit_spec))
            err_error(MSG_spec_before_use, cpp_pretty_name(inst));
        si->sflags |= STR_explicit_spec;
    } else if (token_cur.code == tok_colcol) {
        // A member of an explicit specialization: not kept.
        token_skip_to(tok_semi);
        skip_body();
    }
    token_expect_arg(tok_semi, MSG_semi_after_class_template, name);
}

// The tokens from "<" to the matching ">", copied as they are read.
Token *collect_angles()
{
    Token *head = nullptr;
    Token **tail = &head;
    int depth = 0;
    do {
        int c = token_cur.code;
        if (c == tok_eof || c == tok_semi || c == tok_lbrace)
            break;
        if (c == tok_lt || c == tok_lpar)
            depth++;
        else if (c == tok_gt || c == tok_rpar)
            depth--;
        Token *t = token_duplicate();
        t->next = nullptr;
        *tail = t;
        tail = &t->next;
        token_next();
    } while (depth > 0);
    return head;
}

// After "::" following an explicit specialization's arguments: a member
// class template explicitly specialized for arguments of its own, kept
// until the member is used with them; any other member is skipped. False
// when no "::" follows.
bool spec_member_body_decl(Symbol *primary, int key, Param **args)
{
    if (token_cur.code != tok_colcol || token_peek() != tok_ident)
        return false;
    token_next();
    int after = token_peek();
    if (after != tok_lt && after != tok_lg) {
        // Any other member of an explicit specialization: not kept.
        paramlist_free(args);
        token_skip_to(tok_semi);
        skip_body();
        return true;
    }
    SpecMemberBody *r = (SpecMemberBody *)pool_calloc(sizeof(SpecMemberBody));
    r->key = key;
    r->name = mem_copy_string(token_cur.ident);
    r->args = *args;
    *args = nullptr;
    token_next();
    r->arg_tokens = collect_angles();
    if (token_cur.code == tok_lbrace || token_cur.code == tok_colon) {
        r->body = token_collect_list(0);
        token_next();
        list_add_last(r, &primary->tinfo->spec_member_bodies);
    } else {
        // A declaration only: nothing to keep.
        if (token_cur.code != tok_semi)
            err_error(MSG_lbrace_expected);
        template_spec_member_body_release(r);
    }
    return true;
}

// A class template symbol of its own for a member template defined outside
// its class: in no scope, found through its record.
Symbol *member_template_symbol(const char *name, int key, uint32_t decl_flags, Param *params)
{
    TypeNode *t = typenode_new(ty_void);
    t->tflags |= TF_forward;
    t->refcount++;
    Symbol *s = sym_create(name, sc_template, t);
    TemplateInfo *ti = (TemplateInfo *)pool_calloc(sizeof(TemplateInfo));
    s->tinfo = ti;
    ti->tparams = params;
    ti->class_key = (uint8_t)key;
    ti->decl_flags = decl_flags;
    ti->primary = s;
    return s;
}

// After "::" following a class template's arguments: a member class
// template defined outside its class, for the instance of those arguments
// or, when they name the template's parameters, for every instance.
void spec_member_decl(Symbol *primary, int key, uint32_t decl_flags, Param *params, Param *args)
{
    token_next();   // past "::"
    if (token_cur.code != tok_ident) {
        err_error(MSG_ident_expected);
        paramlist_free(&params);
        paramlist_free(&args);
        token_skip_to(tok_semi);
        token_skip_if(tok_semi);
        return;
    }
    char *name = mem_copy_string(token_cur.ident);
    token_next();
    bool every = template_args_dependent(args);
    SpecMember *rec = nullptr;
    for (ListCell *c = primary->tinfo->spec_members; c && !rec; c = c->next) {
        SpecMember *r = (SpecMember *)c->data;
        if (r->every == every && strcmp(r->templ->name, name) == 0 && (every || template_args_equal(r->args, args)))
            rec = r;
    }
    if (!rec) {
        rec = (SpecMember *)pool_calloc(sizeof(SpecMember));
        rec->args = args;
        rec->every = every;
        rec->templ = member_template_symbol(name, key, decl_flags, params);
        list_add_last(rec, &primary->tinfo->spec_members);
    } else {
        paramlist_free(&args);
        if (template_params_match(params, rec->templ->tinfo->tparams)) {
            paramlist_free(&rec->templ->tinfo->tparams);
            rec->templ->tinfo->tparams = params;
        } else {
            err_error(MSG_template_params_mismatch, name);
            paramlist_free(&params);
        }
    }
    Symbol *m = rec->templ;
    if (token_cur.code == tok_lbrace || token_cur.code == tok_colon) {
        if (!(m->type->tflags & TF_forward)) {
            err_error(MSG_already_defined, name);
            skip_body();
        } else {
            m->tinfo->body_tokens = token_collect_list(0);
            token_next();
            m->type->tflags &= (uint16_t)~TF_forward;
            m->tinfo->seq = sym_next_seq++;
        }
    } else if (token_cur.code != tok_semi) {
        err_error(MSG_lbrace_expected);
    }
    token_expect_arg(tok_semi, MSG_semi_after_class_template, name);
    mem_release(name);
}

}  // namespace

void template_spec_member_body_release(void *record)
{
    SpecMemberBody *r = (SpecMemberBody *)record;
    if (!r)
        return;
    mem_release(r->name);
    r->name = nullptr;
    paramlist_free(&r->args);
    token_free_list(r->arg_tokens);
    r->arg_tokens = nullptr;
    token_free_list(r->body);
    r->body = nullptr;
}

void template_spec_member_release(void *record)
{
    SpecMember *r = (SpecMember *)record;
    if (!r)
        return;
    paramlist_free(&r->args);
    if (r->templ) {
        r->templ->scope = nullptr;
        sym_free_tree(r->templ);
        r->templ = nullptr;
    }
}

// The partial specialization of the primary whose pattern is equivalent to
// the given one read with the given parameters, or null.
Symbol *template_spec_of_pattern(Symbol *primary, Param *params, Param *pattern)
{
    for (Param *a = pattern; a; a = a->next)
        repoint_params(a->default_expr, params);
    return find_same_spec(primary, params, pattern);
}

void template_spec_decl(Symbol *cls, Symbol *found, const char *name, int key, uint32_t decl_flags, Param *params,
                        int flags)
{
    Symbol *primary = primary_of(found);
    if (!params) {
        explicit_spec(cls, primary, name, key, flags);
        return;
    }
    Param *pattern = template_read_args(primary->tinfo->tparams, primary->name, TEMPLATE_ARGS_spec);
    if (flags & TEMPLATE_DF_friend) {
        err_error(MSG_friend_partial_spec, name);
        for (Param *a = pattern; a; a = a->next)
            repoint_params(a->default_expr, params);
        friend_decl_record(primary, cls, params, pattern);
        token_skip_to(tok_semi);
        token_skip_if(tok_semi);
        return;
    }
    if (token_cur.code == tok_colcol && !(flags & TEMPLATE_DF_friend)) {
        // Not a specialization: the parameters are the member template's.
        spec_member_decl(primary, key, decl_flags, params, pattern);
        return;
    }
    if (has_defaults(params))
        err_error(MSG_partial_spec_defaults);
    for (Param *a = pattern; a; a = a->next)
        repoint_params(a->default_expr, params);

    Symbol *spec = find_same_spec(primary, params, pattern);
    bool body = token_cur.code == tok_lbrace || token_cur.code == tok_colon;
    if (!spec) {
        spec = template_class_symbol(nullptr, primary, key, decl_flags, name, params);
        spec->tinfo->spec_args = pattern;
    } else if (body && !(spec->type->tflags & TF_forward)) {
        err_error(MSG_already_defined, name);
        paramlist_free(&params);
        paramlist_free(&pattern);
        skip_body();
        token_expect_arg(tok_semi, MSG_semi_after_class_template, name);
        return;
    } else {
        // The latest parameter names are the ones the body uses.
        paramlist_free(&spec->tinfo->tparams);
        paramlist_free(&spec->tinfo->spec_args);
        spec->tinfo->tparams = params;
        spec->tinfo->spec_args = pattern;
    }
    if (body) {
        spec->tinfo->body_tokens = token_collect_list(0);
        token_next();
        spec->type->tflags &= (uint16_t)~TF_forward;
        spec->tinfo->seq = sym_next_seq++;
    } else if (token_cur.code != tok_semi) {
        err_error(MSG_lbrace_expected);
    }
    token_expect_arg(tok_semi, MSG_semi_after_class_template, name);
}

// The 362 and 390 checks of a specialization's value argument, made while
// its argument list is read in the specialization's parameter scope.
void template_check_spec_value(ExprNode *e, TypeNode *target, const char *printable)
{
    if (scope_param(peel(e)))
        return;
    if (Symbol *s = find_scope_param(e))
        err_error(MSG_nontype_arg_not_ident, s->name);
    else if (target && (tybasic(target->ty) == ty_ident || typenode_is_dependent(target)))
        err_error(MSG_dependent_spec_arg, printable);
}

// Whether the instance's arguments, as written, are an instance of the
// friend declaration's arguments.
bool template_friend_decl_matches(TemplateFriendDecl *f, Symbol *inst)
{
    StructInfo *si = inst->sinfo;
    if (!si)
        return false;
    Param *args = si->written_args ? si->written_args : si->template_args;
    return deduce_spec(f->params, f->args, args, nullptr);
}

void template_friend_decl_release(void *record)
{
    TemplateFriendDecl *f = (TemplateFriendDecl *)record;
    if (!f)
        return;
    paramlist_free(&f->params);
    paramlist_free(&f->args);
    f->cls = nullptr;
}
