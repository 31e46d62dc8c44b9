// Templates: argument lists, class template instances, their completion by
// replaying the template's saved body, binding arguments to parameter names
// and substituting arguments into types.
#include "parser/template.h"
#include "parser/template_internal.h"

#include <cstring>
#include <initializer_list>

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
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/newman.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

TemplateInstanceState template_instance_state;

void template_instance_reset()
{
    // The binding cells come from the list pool, which the run reset
    // releases whole; a run that ended inside a binding may leave cells
    // already handed back, so the list is dropped without a walk.
    template_instance_state = TemplateInstanceState{};
}

// ---------------------------------------------------------------------------
// Binding arguments to parameter names

// The symbols of one binding level: a typedef of a copy of a type
// argument, an alias of a template template argument, a constant with the
// folded value of a value argument. A parameter whose argument has no value
// (one that deduction left open) is reported and bound to the error type.
// Only the first `count` parameters are bound.
static Symbol *template_bind(Param *params, Param *args, int count)
{
    Symbol *tree = nullptr;
    for (Param *p = params; p && count > 0; p = p->next, count--) {
        Param *a = args;
        if (args)
            args = args->next;
        if (!p->name)
            continue;
        if (sym_tree_find(p->name, tree))
            continue;   // a name used twice was reported with the parameters
        Symbol *s = sym_create_in_tree(p->name, &tree);
        if ((p->tparams || (p->pflags & 1)) && a && a->sym) {
            s->sclass = sc_alias;
            s->alias_target = a->sym;
            if (p->tparams) {
                TemplateTTBinding *b = (TemplateTTBinding *)pool_calloc(sizeof(TemplateTTBinding));
                b->alias = s;
                b->tparams = p->tparams;
                list_add_first(b, &template_instance_state.tt_bindings);
            }
        } else if (p->type && !p->tparams && !(p->pflags & 1) && a && a->default_expr) {
            s->sclass = sc_const;
            typenode_store(&s->type, a->default_expr->type ? a->default_expr->type : p->type);
            s->value = expr_copy_tree(a->default_expr);
            s->flags |= SFL_has_value;
        } else if (!p->type && !p->tparams && !(p->pflags & 1) && a && a->type) {
            s->sclass = sc_typedef;
            typenode_store(&s->type, typenode_copy(a->type));
        } else {
            err_error(MSG_template_arg_no_value, p->name);
            s->sclass = sc_typedef;
            typenode_store(&s->type, typenode_basic(ty_int));
        }
    }
    return tree;
}

// Binds the parameters and pushes the level; the template template
// bindings made for it learn their level's tree.
static void push_bound_level(Param *params, Param *args, int count)
{
    ListCell *before = template_instance_state.tt_bindings;
    Symbol *tree = template_bind(params, args, count);
    for (ListCell *c = template_instance_state.tt_bindings; c != before; c = c->next)
        ((TemplateTTBinding *)c->data)->tree = tree;
    scopestack_push(tree, sym_tree_find, SCOPE_template_args);
}

void template_push_args(Param *params, Param *args)
{
    int n = paramlist_length(params);
    if (paramlist_length(args) < n)
        template_assert(TEMPLATE_IE_template_push_args);
    push_bound_level(params, args, n);
}

void template_pop_args()
{
    if (!scope_stack || !(scope_stack->kind & SCOPE_template_args))
        template_assert(TEMPLATE_IE_template_pop_args);
    Symbol *tree = (Symbol *)scopestack_pop();
    // The bindings of the level go with it; they are the newest ones.
    ListCell **link = &template_instance_state.tt_bindings;
    while (*link) {
        ListCell *c = *link;
        if (((TemplateTTBinding *)c->data)->tree == tree) {
            *link = c->next;
            c->next = nullptr;
            list_release(&c);
        } else {
            link = &c->next;
        }
    }
    sym_free_tree(tree);
}

// The parameter list of the visible template template parameter bound to
// the template whose parameters these are, or null: an argument list read
// for the template takes its defaults from there.
static Param *template_tt_defaults(Param *params)
{
    for (ListCell *c = template_instance_state.tt_bindings; c; c = c->next) {
        TemplateTTBinding *b = (TemplateTTBinding *)c->data;
        Symbol *t = b->alias->alias_target;
        if (!t || t->sclass != sc_template || !t->tinfo || t->tinfo->tparams != params)
            continue;
        // The name still means the binding (lookup gives the alias or what
        // it stands for), not something declared inside its level.
        Symbol *seen = scopestack_lookup(b->alias->name, SCOPE_mask_cpp | SCOPE_template_args);
        if (seen == b->alias || seen == t)
            return b->tparams;
    }
    return nullptr;
}

bool template_is_bound_arg(const Symbol *s)
{
    for (ScopeLevel *l = scope_stack; l; l = l->outer)
        if ((l->kind & SCOPE_template_args) && s->name[0] && sym_tree_find(s->name, l->root) == s)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Substitution

// The argument bound to the parameter of that name.
static Param *template_bound_arg(const char *name, Param *args, Param *params)
{
    for (; params && args; params = params->next, args = args->next)
        if (params->name && strcmp(params->name, name) == 0)
            return args;
    return nullptr;
}

// Whether an expression uses a value parameter that has no value yet (one
// of a template definition's own parameters).
static bool template_expr_names_param(ExprNode *e)
{
    while (e) {
        if (e->op == op_var)
            return e->sym && e->sym->sclass == sc_const && !(e->sym->flags & SFL_has_value);
        if (op_is_binary(e->op)) {
            if (template_expr_names_param(e->right))
                return true;
            e = e->left;
        } else if (op_is_unary(e->op)) {
            e = e->left;
        } else {
            return false;
        }
    }
    return false;
}

// Whether an argument list still names template parameters.
bool template_args_dependent(Param *args)
{
    for (Param *p = args; p; p = p->next) {
        if (p->type && (tybasic(p->type->ty) == ty_ident || typenode_is_dependent(p->type)))
            return true;
        if (p->default_expr &&
            (expr_is_template_dependent(p->default_expr) || template_expr_names_param(p->default_expr)))
            return true;
        if (p->sym && p->sym->sclass == sc_template && p->sym->tinfo && p->sym->tinfo->is_template_param)
            return true;
    }
    return false;
}

// A copy of an argument list with the arguments substituted.
static Param *template_subst_args(Param *list, Param *args, Param *params, int report)
{
    Param *copy = nullptr;
    Param **tail = &copy;
    for (Param *p = list; p; p = p->next) {
        Param *n = paramlist_new_param();
        n->pflags = p->pflags;
        n->sym = p->sym;
        if (p->name)
            n->name = mem_copy_string(p->name);
        if (p->type)
            typenode_store(&n->type, template_subst_type(p->type, args, params, report));
        if (p->default_expr) {
            ExprNode *e = template_expr_subst(expr_copy_tree(p->default_expr), args);
            n->default_expr = evalu8_fold(e);
        }
        if (p->sym && p->sym->sclass == sc_template && p->sym->tinfo && p->sym->tinfo->is_template_param) {
            Param *a = template_bound_arg(p->sym->name, args, params);
            if (a && a->sym)
                n->sym = a->sym;
        }
        *tail = n;
        tail = &n->next;
    }
    return copy;
}

// A qualified identifier type: the name looked up in its substituted
// qualifier.
static TypeNode *template_subst_qualified(TypeNode *type, Param *args, Param *params, int report)
{
    TypeNode *qual = nullptr;
    typenode_store(&qual, template_subst_type(type->next, args, params, report));
    TypeNode *result = nullptr;
    if (qual && tybasic(qual->ty) == ty_struct && qual->tag) {
        Symbol *cls = qual->tag;
        template_complete_class(cls);
        Symbol *m = cpp_find_member(cls, type->ident, 0);
        if (m && (m->sclass == sc_typedef || m->sclass == sc_struct || m->sclass == sc_enum) && m->type) {
            result = m->type;
        } else if (report) {
            err_error(MSG_not_typename_member, type->ident, cpp_pretty_name(cls));
        }
    }
    if (!result) {
        result = typenode_copy(type);
        typenode_store(&result->next, qual);
    }
    result->refcount++;
    typenode_release(qual);
    result->refcount--;
    return result;
}

TypeNode *template_subst_type(TypeNode *type, Param *args, Param *params, int report)
{
    if (!type)
        return type;
    uint32_t code = tybasic(type->ty);
    if (code == ty_ident && type->ident) {
        if (type->next)
            return template_subst_qualified(type, args, params, report);
        Param *a = template_bound_arg(type->ident, args, params);
        if (!a || !a->type)
            return type;
        if (!(type->ty & ~TY_MASK_CODE))
            return a->type;
        // cv-qualifiers written on the parameter go to the argument.
        TypeNode *t = typenode_copy(a->type);
        t->ty |= type->ty & ~TY_MASK_CODE;
        return t;
    }
    if (code == ty_template) {
        Param *list = template_subst_args(type->params, args, params, report);
        if (scopestack_find_level(SCOPE_template_params) || template_args_dependent(list)) {
            TypeNode *t = typenode_new_template_inst(type->template_sym);
            t->ty |= type->ty & ~TY_MASK_CODE;
            t->params = list;
            return t;
        }
        Symbol *inst = template_find_instance(type->template_sym, list);
        if (!(type->ty & ~TY_MASK_CODE))
            return inst->type;
        TypeNode *t = typenode_copy(inst->type);
        t->ty |= type->ty & ~TY_MASK_CODE;
        return t;
    }
    TypeNode *next = template_subst_type(type->next, args, params, report);
    bool has_list = code < TY_COUNT && (ty_attr_table[code] & TYA_function) && type->params;
    if (next == type->next && !has_list)
        return type;
    TypeNode *copy = typenode_copy(type);
    if (next != type->next)
        typenode_store(&copy->next, next);
    if (has_list) {
        for (Param *p = copy->params; p; p = p->next)
            if (p->type)
                typenode_store(&p->type, template_subst_type(p->type, args, params, report));
    }
    return copy;
}

// ---------------------------------------------------------------------------
// Argument lists

// Skips to the ">" that closes the list (parentheses and brackets
// counted) and past it.
static void template_skip_to_gt()
{
    int depth = 0;
    for (;;) {
        int c = token_cur.code;
        if (c == tok_eof || (c == tok_semi && depth == 0))
            return;
        if (c == tok_lpar || c == tok_lbracket)
            depth++;
        else if ((c == tok_rpar || c == tok_rbracket) && depth > 0)
            depth--;
        else if (c == tok_gt && depth == 0) {
            token_next();
            return;
        }
        token_next();
    }
}

// A value that names an instance: a constant, a string, or the address of
// a symbol.
static bool template_value_is_constant(ExprNode *e)
{
    switch (e->op) {
    case op_const:
    case op_string:
        return true;
    case op_relconst:
        return e->sym != nullptr;
    case op_addr:
        return e->left && e->left->op == op_var;
    case op_var:
        return e->sym && (e->sym->flags & SFL_has_value);
    default:
        return false;
    }
}

// One value argument: an assignment expression in which ">" ends the
// expression, decayed, converted to the target type and folded.
static ExprNode *template_value_expr(TypeNode *target)
{
    unsigned char saved = exp_in_template_args;
    exp_in_template_args = 1;
    ExprNode *e = exp_assign();
    exp_in_template_args = saved;
    e = exp_decay(e);
    // A target that names template parameters has no values to convert to.
    bool dependent = !target || tybasic(target->ty) == ty_ident || typenode_is_dependent(target);
    if (!dependent && e)
        e = exp_convert(e, target);
    if (!e)
        return e;
    e = evalu8_fold_sizeof(e);
    if (e->type && tybasic(e->type->ty) == ty_struct) {
        // A parameter of class type was reported with the parameters; its
        // arguments stand as int 0.
        expr_free_tree(e);
        return expr_make_int_const(typenode_basic_types[ty_int], 0);
    }
    if (!dependent && !template_value_is_constant(e) && !template_expr_names_param(e)) {
        // An instance is named by its values: one that is none stands as 0.
        err_error(MSG_const_init_expected);
        expr_free_tree(e);
        e = expr_make_int_const(target, 0);
    }
    return e;
}

// A value parameter's default, read from its saved tokens with the
// arguments so far bound to the earlier parameters.
static ExprNode *template_default_value(Param *params, Param *args, int count, Param *p, TypeNode *target)
{
    push_bound_level(params, args, count);
    Token *end = token_duplicate();
    end->code = tok_none;
    end->tflags |= TKF_free_after_replay;
    token_push_back();
    token_replay_begin(end);
    token_replay_begin(p->default_tokens);
    token_next();
    ExprNode *e = template_value_expr(target);
    while (token_cur.code != tok_none && token_cur.code != tok_eof)
        token_next();
    if (token_cur.code == tok_none)
        token_next();
    template_pop_args();
    return e;
}

// An address of an array element or of a member with an offset cannot be
// a template argument.
static void template_check_address(ExprNode *e, Param *p)
{
    if (e && e->op == op_relconst && e->offset != 0)
        err_error(MSG_bad_template_arg_address, p->name ? p->name : "");
}

Param *template_read_args(Param *params, const char *printable, int flags)
{
    Param *args = nullptr;
    Param **tail = &args;
    bool closed = false;
    if (token_cur.code == tok_lg) {
        closed = true;
        token_next();
    } else if (token_cur.code != tok_lt) {
        err_error(MSG_lt_expected_following, printable);
        closed = true;
    } else {
        token_next();
        if (token_cur.code == tok_gt) {
            closed = true;
            token_next();
        }
    }
    int given = 0, wanted = paramlist_length(params);
    bool count_reported = false;
    int position = 0;
    // Named through a template template parameter: the defaults are that
    // parameter's own, where it has them.
    Param *tt_params = template_tt_defaults(params);
    Param *defaults_from = params;
    for (Param *p = params; p; p = p->next, position++) {
        Param *own = p;
        Param *q = tt_params;
        for (int i = 0; q && i < position; i++)
            q = q->next;
        defaults_from = params;
        if (closed && q && (q->default_type || q->default_tokens || q->sym) && !(flags & TEMPLATE_ARGS_explicit)) {
            p = q;
            defaults_from = tt_params;
        }
        if (closed && (flags & TEMPLATE_ARGS_explicit))
            break;   // a function template may take fewer explicit arguments
        Param *a = paramlist_new_param();
        a->pflags |= 1;
        *tail = a;
        tail = &a->next;
        bool missing = false;
        if (p->tparams || (p->pflags & 1)) {
            Symbol *s = nullptr;
            const char *text = "";
            if (!closed && token_cur.code == tok_ident) {
                text = token_cur.ident;
                s = scopestack_lookup(token_cur.ident, SCOPE_mask_cpp | SCOPE_template_args);
                if (s && s->sclass == sc_alias)
                    s = s->alias_target;
                if (s && s->sclass != sc_template && s->hidden && s->hidden->sclass == sc_template)
                    s = s->hidden;
                if (!s || s->sclass != sc_template)
                    err_error(MSG_template_template_arg, text);
                token_next();
            } else if (!closed) {
                err_error(MSG_template_template_arg, p->name ? p->name : "");
            } else if (p->sym) {
                s = p->sym;
            } else {
                missing = true;
            }
            if (s && s->sclass == sc_template)
                a->sym = s;
        } else if (p->type) {
            TypeNode *target = nullptr;
            typenode_store(&target, template_subst_type(p->type, args, defaults_from, 0));
            if (!closed) {
                a->default_expr = template_value_expr(target);
                if (flags & TEMPLATE_ARGS_spec)
                    template_check_spec_value(a->default_expr, target, printable);
            } else if (p->default_tokens)
                a->default_expr = template_default_value(defaults_from, args, position, p, target);
            else
                missing = true;
            template_check_address(a->default_expr, p);
            typenode_release(target);
        } else {
            TypeNode *t = nullptr;
            if (!closed) {
                if (!nwc_decl_specifiers(&t) || !t) {
                    err_error(MSG_type_arg_expected, p->name ? p->name : "", printable);
                    typenode_release(t);
                    t = nullptr;
                } else {
                    TypeNode *base = t;
                    t = nwc_type_id(base);
                    typenode_release(base);
                    if (t)
                        nwc_type_check(t);
                }
            } else if (p->default_type) {
                t = template_subst_type(p->default_type, args, defaults_from, 0);
                if (t)
                    t->refcount++;
            } else {
                missing = true;
            }
            if (!t) {
                t = typenode_basic(ty_int);
                t->refcount++;
            }
            a->type = t;
        }
        if (missing && !count_reported) {
            err_error(MSG_arg_count, wanted, printable, given);
            count_reported = true;
        }
        if (!closed) {
            given++;
            if (token_cur.code == tok_comma && p->next) {
                token_next();
            } else {
                closed = true;
                if (token_cur.code != tok_gt) {
                    err_error(MSG_gt_expected);
                    template_skip_to_gt();
                } else {
                    token_next();
                }
            }
        }
        p = own;
    }
    if (!closed) {
        if (token_cur.code != tok_gt)
            err_error(MSG_gt_expected);
        template_skip_to_gt();
    }
    return args;
}

Param *template_arg_list(Symbol *templ)
{
    return template_read_args(templ->tinfo->tparams, templ->name, 0);
}

// ---------------------------------------------------------------------------
// Comparing argument lists

// Equal lengths and, element by element, the same kind of argument:
// types that match exactly with the same const and volatile qualifiers,
// equal values, the same template.
int template_args_equal(Param *a, Param *b)
{
    const uint32_t cv = mTYconst | mTYvolatile;
    for (; a && b; a = a->next, b = b->next) {
        if ((a->type != nullptr) != (b->type != nullptr) ||
            (a->default_expr != nullptr) != (b->default_expr != nullptr) || a->sym != b->sym)
            return 0;
        if (a->type && (!exp_type_match(a->type, b->type, TM_exact) || (a->type->ty & cv) != (b->type->ty & cv)))
            return 0;
        if (a->default_expr && !template_values_equal(a->default_expr, b->default_expr))
            return 0;
    }
    return a == b;
}

// ---------------------------------------------------------------------------
// Instances

static Symbol *template_search_instances(Symbol *templ, const char *name)
{
    for (ListCell *c = templ->tinfo->instances; c; c = c->next) {
        Symbol *s = (Symbol *)c->data;
        if (s && strcmp(s->name, name) == 0)
            return s;
    }
    return nullptr;
}

Symbol *template_find_instance(Symbol *templ, Param *args)
{
    if (!templ || !templ->tinfo)
        template_assert(TEMPLATE_IE_template_no_primary);
    Symbol *primary = templ->tinfo->primary;
    if (!primary || !primary->tinfo)
        template_assert(TEMPLATE_IE_template_no_primary);
    char *name = mem_copy_string(mangle_template_instance_name(args, primary));
    Symbol *found = template_search_instances(primary, name);
    for (Symbol *s = primary->tinfo->next_spec; s && !found; s = s->tinfo->next_spec)
        found = template_search_instances(s, name);
    if (found) {
        mem_release(name);
        paramlist_free(&args);
        return found;
    }
    if (Symbol *given = template_member_spec_body(primary, args)) {
        mem_release(name);
        return given;
    }
    Param *chosen_args = nullptr;
    Symbol *chosen = template_select_spec(primary, args, &chosen_args);
    Symbol *s = struct_new_tag(name, primary->tinfo->decl_flags, 0, chosen, chosen_args ? chosen_args : args, 0);
    if (chosen_args)
        s->sinfo->written_args = args;
    mem_release(name);
    return s;
}

// The instance that an explicit specialization defines: the primary's own
// instance for the arguments as written, whatever partial specialization
// they would choose.
Symbol *template_explicit_instance(Symbol *primary, Param *args)
{
    char *name = mem_copy_string(mangle_template_instance_name(args, primary));
    Symbol *found = template_search_instances(primary, name);
    for (Symbol *s = primary->tinfo->next_spec; s && !found; s = s->tinfo->next_spec)
        found = template_search_instances(s, name);
    if (found) {
        mem_release(name);
        StructInfo *si = found->sinfo;
        if (si->template_sym != primary && (found->type->tflags & TF_forward)) {
            list_remove_data(found, &si->template_sym->tinfo->instances);
            list_add_last(found, &primary->tinfo->instances);
            si->template_sym = primary;
            paramlist_free(&si->template_args);
            si->template_args = si->written_args;
            si->written_args = nullptr;
        }
        paramlist_free(&args);
        return found;
    }
    Symbol *s = struct_new_tag(name, primary->tinfo->decl_flags, 0, primary, args, 0);
    mem_release(name);
    return s;
}

Symbol *template_current_instance(Symbol *templ)
{
    if (!templ || !templ->tinfo)
        return nullptr;
    Symbol *primary = templ->tinfo->primary;
    for (Symbol *c = struct_current_class; c; c = c->scope) {
        if (c->sclass != sc_struct || !c->sinfo)
            break;
        Symbol *t = c->sinfo->template_sym;
        if (t && t->sclass == sc_template && t->tinfo && (t == templ || t->tinfo->primary == primary))
            return c;
    }
    return nullptr;
}

// The first base, depth first in declaration order, of the class that is
// an instance of a template whose primary is given.
static Symbol *template_instance_among_bases(Symbol *cls, Symbol *primary, int depth)
{
    if (!cls || cls->sclass != sc_struct || !cls->sinfo || depth > TEMPLATE_NEST_MAX)
        return nullptr;
    for (BaseClass *b = cls->sinfo->bases; b; b = b->next) {
        Symbol *base = b->base_sym;
        Symbol *t = base && base->sinfo ? base->sinfo->template_sym : nullptr;
        if (t && t->tinfo && (t == primary || t->tinfo->primary == primary))
            return base;
        if (Symbol *found = template_instance_among_bases(base, primary, depth + 1))
            return found;
    }
    return nullptr;
}

// The template's name without arguments inside a class derived from one
// of its instances (also inside a member function of such a class, or of
// a class nested in one): the name the base brings in stands for that
// instance.
static Symbol *template_base_instance(Symbol *templ)
{
    Symbol *primary = templ->tinfo->primary ? templ->tinfo->primary : templ;
    Symbol *fn_class = sym_current_function && sym_current_function->finfo ? sym_current_function->finfo->member_of
                                                                           : nullptr;
    for (Symbol *start : {struct_current_class, sym_current_class, fn_class}) {
        int hops = 0;
        for (Symbol *c = start; c && c->sclass == sc_struct && hops < TEMPLATE_NEST_MAX; c = c->scope, hops++)
            if (Symbol *found = template_instance_among_bases(c, primary, 0))
                return found;
    }
    return nullptr;
}

Symbol *template_class_instance(Symbol *templ, int flags)
{
    if (!templ || templ->sclass != sc_template || !templ->tinfo)
        template_assert(TEMPLATE_IE_template_class_instance);
    if (!(flags & 2))
        token_next();
    if (token_cur.code != tok_lt && token_cur.code != tok_lg) {
        if (Symbol *cur = template_current_instance(templ))
            return cur;
        if (Symbol *base = template_base_instance(templ))
            return base;
    }
    return template_find_instance(templ, template_arg_list(templ));
}

TypeNode *template_class_type(Symbol *templ)
{
    if (!templ || templ->sclass != sc_template || !templ->tinfo)
        template_assert(TEMPLATE_IE_template_class_type);
    if (token_cur.code != tok_lt && token_cur.code != tok_lg) {
        Symbol *cur = template_current_instance(templ);
        if (!cur)
            cur = template_base_instance(templ);
        return cur ? cur->type : nullptr;
    }
    Param *args = template_arg_list(templ);
    // Inside a template definition, or with arguments that still name
    // template parameters, the type stays a template-instance type; else it
    // is the instance's class.
    if (scopestack_find_level(SCOPE_template_params) || template_args_dependent(args)) {
        TypeNode *t = typenode_new_template_inst(templ);
        t->params = args;
        return t;
    }
    return template_find_instance(templ, args)->type;
}

// ---------------------------------------------------------------------------
// Completing an instance

void template_befriend(Symbol *cls, Symbol *inst)
{
    if (!cls || cls->sclass != sc_struct || !cls->sinfo || list_find_item(inst, cls->sinfo->friend_classes))
        return;
    list_add_last(inst, &cls->sinfo->friend_classes);
    // The instance's member functions become friends of the class when its
    // member list ends.
    if (inst->type && (inst->type->tflags & TF_forward))
        list_add_last(cls, &inst->sinfo->friend_pending);
}

// A name token for the instance, freed once it has been read.
static Token *template_name_token(Symbol *tag)
{
    Token *t = token_duplicate();
    t->code = tok_ident;
    size_t n = strlen(tag->name);
    if (n <= TOKEN_INLINE_IDENT_MAX) {
        memcpy(t->inline_ident, tag->name, n + 1);
        t->ident = t->inline_ident;
    } else {
        t->ident = (char *)mem_alloc_bytes(n + 1);
        memcpy(t->ident, tag->name, n + 1);
    }
    t->tflags |= TKF_free_after_replay;
    t->next = nullptr;
    return t;
}

// The parser state that parsing an instance's body changes: the class and
// function being read, the declaration level, the results of the last
// declarator and the expression parser's context flags.
struct TemplateSavedState {
    Symbol *current_class;
    Symbol *sym_class;
    Symbol *function;
    int level;
    int assign_depth;
    uint32_t seq_limit;
    ScopeLevel *scopes;
    Symbol *decl_class;
    Symbol *decl_namespace;
    int decl_oper;
    uint32_t decl_flags;
    uint32_t decl_modifiers;
    ExprNode *decl_vla_dim;
    int prototype_depth;
    int in_base_list;
    StructNesting nesting;
    unsigned char in_const_expr, in_template_args, address_operand, in_sizeof;
};

static void template_save_state(TemplateSavedState *s)
{
    s->current_class = struct_current_class;
    s->sym_class = sym_current_class;
    s->function = sym_current_function;
    s->level = nwc_level;
    s->assign_depth = exp_assign_depth;
    s->seq_limit = sym_seq_limit;
    s->scopes = scope_stack;
    s->decl_class = nwc_decl_class;
    s->decl_namespace = nwc_decl_namespace;
    s->decl_oper = nwc_decl_oper;
    s->decl_flags = nwc_decl_flags;
    s->decl_modifiers = nwc_decl_modifiers;
    s->decl_vla_dim = nwc_decl_vla_dim;
    s->prototype_depth = nwc_prototype_depth;
    s->in_base_list = struct_in_base_list;
    s->nesting = struct_nesting;
    s->in_const_expr = exp_in_const_expr;
    s->in_template_args = exp_in_template_args;
    s->address_operand = exp_address_operand;
    s->in_sizeof = exp_in_sizeof;
    // A body is read as at file scope.
    struct_current_class = nullptr;
    sym_current_class = nullptr;
    nwc_level = 0;
    exp_assign_depth = 0;
    nwc_decl_vla_dim = nullptr;
    nwc_prototype_depth = 0;
    struct_in_base_list = 0;
    struct_nesting = StructNesting{};
    exp_in_const_expr = exp_in_template_args = exp_address_operand = exp_in_sizeof = 0;
}

static void template_restore_state(const TemplateSavedState *s)
{
    struct_current_class = s->current_class;
    sym_current_class = s->sym_class;
    sym_current_function = s->function;
    nwc_level = s->level;
    exp_assign_depth = s->assign_depth;
    sym_seq_limit = s->seq_limit;
    scopestack_set_top(s->scopes);
    nwc_decl_class = s->decl_class;
    nwc_decl_namespace = s->decl_namespace;
    nwc_decl_oper = s->decl_oper;
    nwc_decl_flags = s->decl_flags;
    nwc_decl_modifiers = s->decl_modifiers;
    nwc_decl_vla_dim = s->decl_vla_dim;
    nwc_prototype_depth = s->prototype_depth;
    struct_in_base_list = s->in_base_list;
    struct_nesting = s->nesting;
    exp_in_const_expr = s->in_const_expr;
    exp_in_template_args = s->in_template_args;
    exp_address_operand = s->address_operand;
    exp_in_sizeof = s->in_sizeof;
}

// Parses a class body for an instance: the tokens of the body follow a name
// token with the instance's name, and the token after them is the current
// one.
static void template_parse_body(Symbol *tag, Symbol *templ, Token *body)
{
    StructInfo *si = tag->sinfo;
    token_push_back();
    token_replay_begin(body);
    token_replay_begin(template_name_token(tag));
    token_next();
    int key = templ->tinfo->class_key ? (int)templ->tinfo->class_key : (int)tok_struct;
    si->sflags |= STR_instantiating;
    TypeNode *t = struct_specifier(key, tag, templ, si->template_args);
    si->sflags &= ~STR_instantiating;
    if (t && tybasic(t->ty) == ty_struct)
        si->sflags |= STR_instantiated;
}

void template_complete_class(Symbol *tag)
{
    if (!tag || tag->sclass != sc_struct || !tag->sinfo || !tag->type)
        return;
    StructInfo *si = tag->sinfo;
    Symbol *templ = si->template_sym;
    if (!templ || templ->sclass != sc_template || !templ->tinfo || !(tag->type->tflags & TF_forward))
        return;
    TemplateInfo *ti = templ->tinfo;
    if (!ti->body_tokens || (si->sflags & (STR_instantiating | STR_explicit_spec)))
        return;
    if (template_instance_state.depth >= TEMPLATE_NEST_MAX) {
        // Reported once for the whole chain; the instance stays incomplete.
        if (!template_instance_state.depth_reported)
            err_error(MSG_template_nest_too_deep, cpp_pretty_name(tag));
        template_instance_state.depth_reported = 1;
        return;
    }
    template_instance_state.depth++;
    TemplateSavedState saved;
    template_save_state(&saved);

    // A class that declared the template its friend has each instance as
    // a friend.
    for (ListCell *c = ti->primary ? ti->primary->tinfo->friend_classes : nullptr; c; c = c->next)
        template_befriend((Symbol *)c->data, tag);

    // File-scope state, then the scopes that enclose the template.
    sym_current_function = nullptr;
    ScopeLevel *file = scopestack_find_level(SCOPE_global);
    if (!file)
        template_assert(TEMPLATE_IE_template_no_file_level);
    scopestack_set_top(file);
    int pushed = scopestack_push_enclosing(ti->primary ? ti->primary : templ);

    template_push_args(ti->tparams, si->template_args);
    sym_seq_limit = ti->seq;
    template_parse_body(tag, templ, ti->body_tokens);
    template_pop_args();

    scopestack_pop_n(pushed);
    template_replay_member_defs(tag);
    template_restore_state(&saved);
    if (--template_instance_state.depth == 0)
        template_instance_state.depth_reported = 0;
}

Symbol *template_member_spec_body(Symbol *member, Param *args)
{
    Symbol *enclosing = member->scope;
    if (!enclosing || enclosing->sclass != sc_struct || !enclosing->sinfo || !enclosing->sinfo->template_sym ||
        !enclosing->sinfo->template_sym->tinfo)
        return nullptr;
    Symbol *outer = enclosing->sinfo->template_sym;
    if (outer->tinfo->primary)
        outer = outer->tinfo->primary;
    StructInfo *esi = enclosing->sinfo;
    Param *written = esi->written_args ? esi->written_args : esi->template_args;
    for (ListCell *c = outer->tinfo->spec_member_bodies; c; c = c->next) {
        SpecMemberBody *r = (SpecMemberBody *)c->data;
        if (strcmp(r->name, member->name) != 0 || !template_args_equal(r->args, written))
            continue;
        template_fn_replay_begin(r->arg_tokens);
        Param *own = template_read_args(member->tinfo->tparams, member->name, 0);
        template_fn_replay_end();
        bool same = template_args_equal(own, args);
        paramlist_free(&own);
        if (!same)
            continue;
        list_remove_data(r, &outer->tinfo->spec_member_bodies);
        Symbol *inst = template_explicit_instance(member, args);
        inst->sinfo->sflags |= STR_explicit_spec;
        // Read as the member's own body would be: at file level inside the
        // scopes that enclose the member.
        ScopeLevel *saved_top = scope_stack;
        ScopeLevel *file = scopestack_find_level(SCOPE_global);
        if (!file)
            template_assert(TEMPLATE_IE_template_no_file_level);
        scopestack_set_top(file);
        int pushed = scopestack_push_enclosing(member);
        template_fn_replay_begin(r->body);
        template_parse_spec_body(inst, member);
        template_fn_replay_end();
        scopestack_pop_n(pushed);
        scopestack_set_top(saved_top);
        template_spec_member_body_release(r);
        return inst;
    }
    return nullptr;
}

// The body of an explicit specialization of the instance, read now from the
// current token ("{" or ":").
void template_parse_spec_body(Symbol *tag, Symbol *templ)
{
    TemplateSavedState saved;
    template_save_state(&saved);
    // The body is read from the input: put a name token in front of it.
    token_push_back();
    token_replay_begin(template_name_token(tag));
    token_next();
    int key = templ->tinfo->class_key ? (int)templ->tinfo->class_key : (int)tok_struct;
    StructInfo *si = tag->sinfo;
    si->sflags |= STR_instantiating;
    TypeNode *t = struct_specifier(key, tag, templ, si->template_args);
    si->sflags &= ~STR_instantiating;
    if (t && tybasic(t->ty) == ty_struct)
        si->sflags |= STR_instantiated;
    template_restore_state(&saved);
}
