// Templates: what follows the keyword "template", template parameter lists
// and their scope, and the look-ahead that tells a class template from a
// function template.
#include "parser/template.h"
#include "parser/template_internal.h"

#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/msgnum.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/nwc.h"
#include "repr/el.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

TemplateState template_state = {nullptr, &template_state.all_templates, nullptr};

void template_assert(int number)
{
    fatal_internal_error("template", number);
}

void template_reset()
{
    template_fn_reset();
    list_release(&template_state.option_instances);
    template_state.all_templates = nullptr;
    template_state.all_templates_tail = &template_state.all_templates;
    template_instance_reset();
}

// The text after "-X": one that begins with "I" names an instance to
// generate; the name is kept.
void template_option_instances(const char *text)
{
    if (text[0] == 'I')
        list_add_last(mem_copy_string(text + 1), &template_state.option_instances);
}

int template_name_is(const char *name, Symbol *cls)
{
    if (!name || !cls)
        return 0;
    if (!strcmp(name, cls->name))
        return 1;
    Symbol *t = cls->sclass == sc_struct && cls->sinfo ? cls->sinfo->template_sym : nullptr;
    return t && !strcmp(name, t->name);
}

// ---------------------------------------------------------------------------
// The parameter scope

void template_push_params(Param *params)
{
    scopestack_push(nullptr, sym_tree_find, SCOPE_template_params);
    int position = 1;
    for (Param *p = params; p; p = p->next, position++)
        if (p->name)
            template_param_symbol(p->name, p, position);
}

void template_pop_params()
{
    if (!scope_stack || !(scope_stack->kind & SCOPE_template_params))
        template_assert(TEMPLATE_IE_template_pop_params);
    sym_free_tree((Symbol *)scopestack_pop());
}

// A copy of a template template parameter's own parameter list, for the
// parameter's symbol to read arguments against: names, kinds, value types
// and defaults, so that an argument the parameter's own list defaults may
// be left out.
static Param *template_copy_kinds(Param *list)
{
    Param *copy = nullptr;
    Param **tail = &copy;
    for (Param *p = list; p; p = p->next) {
        Param *n = paramlist_new_param();
        if (p->name)
            n->name = mem_copy_string(p->name);
        if (p->type) {
            n->type = p->type;
            n->type->refcount++;
        }
        n->pflags = p->pflags & 1;
        n->tparams = template_copy_kinds(p->tparams);
        if (p->default_type) {
            n->default_type = p->default_type;
            n->default_type->refcount++;
        }
        if (p->default_expr)
            n->default_expr = expr_copy_tree(p->default_expr);
        if (p->default_tokens)
            n->default_tokens = token_copy_list(p->default_tokens);
        if (p->pflags & 1)
            n->sym = p->sym;   // the default template
        *tail = n;
        tail = &n->next;
    }
    return copy;
}

// Declares one parameter in the innermost parameter scope: a type
// parameter is a typedef of the identifier type carrying its name, a value
// parameter a constant of its type, a template template parameter a class
// template marked as a parameter.
Symbol *template_param_symbol(const char *name, Param *p, int position)
{
    if (!scope_stack || !(scope_stack->kind & SCOPE_template_params))
        template_assert(TEMPLATE_IE_template_pop_params);
    if (sym_tree_find(name, scope_stack->root)) {
        err_error(MSG_already_defined, name);
        return nullptr;
    }
    Symbol *s;
    if (p->type) {
        p->type->refcount++;
        s = sym_create(name, sc_const, p->type);
    } else if (p->tparams || (p->pflags & 1)) {
        TypeNode *t = typenode_new(ty_void);
        t->refcount++;
        s = sym_create(name, sc_template, t);
        s->tinfo = (TemplateInfo *)pool_calloc(sizeof(TemplateInfo));
        s->tinfo->is_template_param = 1;
        s->tinfo->primary = s;
        s->tinfo->tparams = template_copy_kinds(p->tparams);
    } else {
        TypeNode *t = typenode_new(ty_ident);
        t->ident = mem_copy_string(name);
        t->refcount++;
        s = sym_create(name, sc_typedef, t);
    }
    s->seq = (uint32_t)position;
    scopestack_add_to_level(s, scope_stack);
    return s;
}

// ---------------------------------------------------------------------------
// Parameter lists

// Saves the tokens of a default value up to "," or ">" outside brackets.
static Token *template_save_default()
{
    Token *head = nullptr;
    Token **tail = &head;
    int depth = 0;
    for (;;) {
        int c = token_cur.code;
        if (c == tok_eof || c == tok_semi)
            break;
        if (depth == 0 && (c == tok_comma || c == tok_gt))
            break;
        if (c == tok_lpar || c == tok_lbracket)
            depth++;
        else if ((c == tok_rpar || c == tok_rbracket) && depth > 0)
            depth--;
        Token *t = token_duplicate();
        *tail = t;
        tail = &t->next;
        token_next();
    }
    return head;
}

// A value parameter: declaration specifiers and a declarator.
static void template_value_param(Param *p)
{
    TypeNode *base = nullptr;
    nwc_decl_specifiers(&base);
    char name[NWC_NAME_MAX + 1];
    name[0] = 0;
    TypeNode *t = nwc_declarator(name, base);
    if (t)
        nwc_type_check(t);
    uint32_t b = t ? tybasic(t->ty) : ty_void;
    if (b == ty_void || b == ty_struct || (ty_attr_table[b] & (TYA_real | TYA_complex | TYA_imaginary))) {
        // Reported; the parameter goes on as an int, so that no argument
        // of the refused type reaches the comparisons of values.
        err_error(MSG_bad_nontype_param_type, name);
        t = typenode_basic_types[ty_int];
    } else if (b == ty_array)
        t = typenode_pointer_to(t->next);
    else if (ty_attr_table[b] & TYA_function)
        t = typenode_pointer_to(t);
    if (t)
        t->refcount++;
    p->type = t;
    if (name[0])
        p->name = mem_copy_string(name);
    if (token_cur.code == tok_assign) {
        token_next();
        p->default_tokens = template_save_default();
    }
}

// True when the keyword "class" or "typename" just read begins a type
// parameter: the parameter is then read; else the keyword is put back.
static bool template_type_param(Param *p)
{
    Token *keyword = token_duplicate();
    token_next();
    bool is_type = token_cur.code != tok_colcol;
    if (is_type && token_cur.code == tok_ident) {
        int next = token_peek();
        is_type = next == tok_comma || next == tok_gt || next == tok_assign;
    } else if (is_type) {
        is_type = token_cur.code == tok_comma || token_cur.code == tok_gt || token_cur.code == tok_assign;
    }
    if (!is_type) {
        keyword->next = token_duplicate();
        token_replay_mark_free(keyword);
        token_replay_begin(keyword);
        token_next();
        return false;
    }
    token_free_list(keyword);
    if (token_cur.code == tok_ident) {
        p->name = mem_copy_string(token_cur.ident);
        token_next();
    }
    if (token_cur.code == tok_assign) {
        token_next();
        TypeNode *t = nullptr;
        nwc_decl_specifiers(&t);
        t = nwc_type_id(t);
        if (t)
            nwc_type_check(t);
        if (t)
            t->refcount++;
        p->default_type = t;
    }
    return true;
}

static void template_template_param(Param *p)
{
    token_next();
    p->tparams = template_param_list();
    template_pop_params();
    p->pflags |= 1;
    if (token_cur.code != tok_class)
        err_error(MSG_class_expected_after_template);
    else
        token_next();
    if (token_cur.code == tok_ident) {
        p->name = mem_copy_string(token_cur.ident);
        token_next();
    }
    if (token_cur.code == tok_assign) {
        token_next();
        Symbol *d = token_cur.code == tok_ident ? scopestack_lookup(token_cur.ident, SCOPE_mask_cpp) : nullptr;
        if (d && d->sclass != sc_template && d->hidden && d->hidden->sclass == sc_template)
            d = d->hidden;
        if (!d || d->sclass != sc_template)
            err_error(MSG_template_template_arg, token_cur.code == tok_ident ? token_cur.ident : "");
        else
            p->sym = d;
        if (token_cur.code != tok_comma && token_cur.code != tok_gt)
            token_next();
    }
}

// Reads "<" parameters ">"; pushes the parameter scope with the
// parameters declared in it (popped by the caller).
Param *template_param_list()
{
    Param *list = nullptr;
    template_push_params(nullptr);
    if (token_cur.code == tok_lg) {
        token_next();
        return nullptr;
    }
    if (token_cur.code != tok_lt) {
        err_error(MSG_lt_expected_following, "template");
        return nullptr;
    }
    token_next();
    if (token_cur.code == tok_gt) {
        token_next();
        return nullptr;
    }
    Param **tail = &list;
    for (int position = 1;; position++) {
        Param *p = paramlist_new_param();
        *tail = p;
        tail = &p->next;
        int c = token_cur.code;
        if (c == tok_template) {
            template_template_param(p);
        } else if (c == tok_class || c == tok_typename) {
            if (!template_type_param(p)) {
                // The keyword is back: a value parameter whose type
                // begins with it.
                template_value_param(p);
            }
        } else {
            template_value_param(p);
        }
        if (p->name)
            template_param_symbol(p->name, p, position);
        if (token_cur.code != tok_comma)
            break;
        token_next();
    }
    if (token_cur.code != tok_gt) {
        err_error(MSG_gt_expected);
        while (token_cur.code != tok_gt && token_cur.code != tok_eof && token_cur.code != tok_semi)
            token_next();
    }
    if (token_cur.code == tok_gt)
        token_next();
    return list;
}
