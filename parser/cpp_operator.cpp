// Operator overloading: a unary or binary node with an operand of class
// type (or of enum type under -Av) looks for an operator function among the
// members of the left operand's class and the non-member operator
// functions; the chosen one replaces the node by its call unless the
// built-in operator is at least as good.
#include "foundation/err.h"
#include "foundation/tk.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/adl.h"
#include "parser/cpp.h"
#include "parser/cpp_overload.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/template.h"
#include "repr/el.h"
#include "repr/newman.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

static inline uint32_t attr(TypeNode *t)
{
    return t ? ty_attr_table[tybasic(t->ty)] : 0;
}

static TypeNode *unref(TypeNode *t)
{
    // Only one reference level is removed, and a reference without a target type comes back
    // unchanged, so the result is null only for a null argument.
    return (attr(t) & TYA_reference) && t->next ? t->next : t;
}

static Symbol *class_of(TypeNode *t)
{
    t = unref(t);
    // A class counts only when both its tag and its class information are present, so callers may
    // use sinfo of a non-null result without testing it.
    return t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo ? t->tag : nullptr;
}

// ---------------------------------------------------------------------------
// The operator tables

static Symbol *chain_next(Symbol *f)
{
    return f->finfo ? f->finfo->next_overload : nullptr;
}

// Files a function under its operator code in one of two ways: a namespace function only sets a
// bit, any other function joins the chain of that code. cpp_operator_overload reads both when it
// gathers the non-member candidates.
void cpp_operator_register(Symbol *func)
{
    if (!func || !func->finfo)
        return;
    unsigned op = func->finfo->oper;
    if (op >= OP_COUNT)
        return;
    if (func->scope && func->scope->sclass == sc_namespace) {
        // One bit per operator code: code 19 sets bit 3 of byte 2. The bit makes
        // cpp_operator_overload collect candidates by scope and argument lookup instead of taking
        // the chain alone.
        cpp_overload.ns_operators[op / 8] |= (uint8_t)(1u << (op % 8));
        return;
    }
    Symbol *&head = cpp_overload.operator_chain[op];
    if (!head) {
        head = func;
        return;
    }
    Symbol *last = head;
    // The walk serves two purposes: it stops if the function is already registered, which would
    // otherwise close the chain into a loop, and it leaves the tail in last.
    for (Symbol *f = head; f; f = chain_next(f)) {
        if (f == func)
            return;
        last = f;
    }
    // A function of another chain of the same operator code (another name
    // of the same code cannot occur at file scope) joins at the end.
    if (last->finfo && !func->finfo->next_overload) {
        last->finfo->next_overload = func;
        func->finfo->fflags |= FF_overload_later;
    }
}

// ---------------------------------------------------------------------------
// The built-in candidate

void cpp_builtin_operator_match(Match *m, ExprNode *node)
{
    *m = Match{};
    // Only == and != get a built-in rating here. For other operators the record keeps its empty
    // value, against which the chosen function is then compared.
    if (!node || (node->op != op_eqeq && node->op != op_ne) || !node->left || !node->right)
        return;
    uint8_t l = cpp_best_builtin_level(node->left), r = cpp_best_builtin_level(node->right);
    // The weaker operand decides, and a 0 on either side means no built-in match. Levels 5 and 3
    // give lo 3 and so sublevel 2, which cpp_match_compare uses when the function also rates
    // MATCH_user.
    uint8_t lo = l < r ? l : r;
    if (lo) {
        m->level = MATCH_user;
        m->sublevel = (uint8_t)(lo - 1);
    }
}

// ---------------------------------------------------------------------------
// Choosing and calling the operator function

// How an operand asks for operator functions: 2 class type, 1 enum type
// under -Av, 0 not at all.
static int operand_kind(ExprNode *e)
{
    TypeNode *t = e ? unref(e->type) : nullptr;
    if (!t)
        return 0;
    uint32_t c = tybasic(t->ty);
    if (c == ty_struct)
        return 2;
    if (c == ty_enum && (settings.flags4 & CFG4_opt_Av))
        return 1;
    return 0;
}

// The object's address converted to a pointer to the function's class, the
// const/volatile check, and the member call expression.
static ExprNode *member_callee(ExprNode *object, Symbol *f, ExprNode **ptr_out)
{
    Symbol *cls = class_of(object->type);
    Symbol *fc = f->finfo && f->finfo->member_of ? f->finfo->member_of : cls;
    TypeNode *ot = unref(object->type);
    // Keeps the qualifiers that the object has and the function lacks: a const object with a plain
    // member function leaves const and is reported, while a plain object with a const function
    // leaves nothing.
    if ((ot->ty & (mTYconst | mTYvolatile)) & ~(f->type->ty & (mTYconst | mTYvolatile)))
        err_type_mismatch(MSG_const_object, ot, f->type);
    ExprNode *ptr = exp_address_of(object);
    // An inherited operator expects a pointer to the class that declares it, so the address is
    // converted from the operand's class to that class before the call is built.
    if (cls && fc && cls != fc)
        exp_derived_from(cls, fc, &ptr);
    uint32_t kind = (attr(ptr->type) & TYA_pointer) ? tybasic(ptr->type->ty) : settings.ptr_type;
    ptr = exp_implicit_cast(typenode_new_with_next(kind, fc->type), ptr);
    ExprNode *callee = cpp_member_call(fc->type, f, &ptr);
    *ptr_out = ptr;
    return expr_make_unary(op_ind, f->type, callee);
}

static bool is_member_function(Symbol *f)
{
    return f->finfo && f->finfo->member_of && !(f->finfo->fflags & FF_static_member);
}

// A null result tells the caller to keep the built-in operator, and e is then still valid, though
// its operands may have been decayed. A non-null result replaces e, which has been freed and must
// not be used again.
ExprNode *cpp_operator_overload(ExprNode *e)
{
    if (!e || !(op_is_unary(e->op) || op_is_binary(e->op)))
        cpp_assert(CPP_IE_operator_overload_shape);
    bool binary = op_is_binary(e->op);
    int kind = operand_kind(e->left);
    if (!kind && binary)
        kind = operand_kind(e->right);
    if (!kind)
        return nullptr;
    const char *name = mangle_operator_code(e->op);
    if (!name)
        return nullptr;
    if (kind == 2) {
        if (Symbol *c = class_of(e->left ? e->left->type : nullptr))
            template_complete_class(c);
        if (binary)
            if (Symbol *c = class_of(e->right ? e->right->type : nullptr))
                template_complete_class(c);
    }

    // The address operator applies to the operand itself, so its operand must not decay first.
    if (e->op != op_addr)
        e->left = exp_decay(e->left);
    if (attr(e->left->type) & TYA_reference)
        cpp_assert(CPP_IE_operator_reference_operand);
    if (binary) {
        e->right = exp_decay(e->right);
        // A comma expression has the type of its right operand, which the decay may just have
        // changed.
        if (e->op == op_comma)
            expr_replace_type(e, e->right->type);
    }
    ExprNode *args = binary ? expr_join_param(e->left, e->right) : e->left;

    Symbol *left_class = class_of(e->left->type);
    Symbol *members = left_class ? cpp_find_member(left_class, name, 0) : nullptr;
    Symbol *non_members;
    Symbol *adl_set = nullptr;
    unsigned op = e->op;
    if (op < OP_COUNT && (cpp_overload.ns_operators[op / 8] & (1u << (op % 8)))) {
        ListCell *list = nullptr;
        list_add_last(e->left, &list);
        if (binary)
            list_add_last(e->right, &list);
        non_members = adl_set = adl_lookup(name, scopestack_lookup(name, SCOPE_mask_cpp), list);
        list_release(&list);
    } else {
        non_members = op < OP_COUNT ? cpp_overload.operator_chain[op] : nullptr;
    }

    Match m{};
    Symbol *ambiguous = nullptr;
    Symbol *f = nullptr;
    // Non-members are rated on all operands, members on the right operand with the left one as
    // object. For an enum operand, flag 2 restricts the non-members to functions with an enum
    // parameter.
    if (non_members || members)
        f = cpp_overload_resolve(non_members, nullptr, args, &m, &ambiguous, 0, nullptr, kind == 1 ? 2 : 0,
                                 members, members ? e->left->type : nullptr, nullptr);
    if (binary) {
        // The joining node only borrowed the operands. Cutting them off first lets the node be
        // freed while e keeps them; a unary node has no joining node to free.
        args->left = args->right = nullptr;
        expr_free_tree(args);
    }
    if (adl_set && adl_set->sclass == sc_adl)
        list_release(&adl_set->symlist);
    if (!f)
        return nullptr;
    if (ambiguous) {
        err_ambiguous_symbol(f, ambiguous);
        return nullptr;
    }
    Match builtin{};
    cpp_builtin_operator_match(&builtin, e);
    int c = cpp_match_compare(&m, &builtin);
    if (c == 0) {
        // On a tie the built-in operator stays. A template instance gives way silently, while an
        // ordinary function is reported as ambiguous.
        if (!(f->finfo && (f->finfo->fflags & FF_template_inst)))
            err_ambiguous_symbol(f, nullptr);
        return nullptr;
    }
    if (c < 0)
        return nullptr;

    ExprNode *left = e->left, *right = binary ? e->right : nullptr;
    // The operands move into the call, so they are detached before the old node is freed.
    e->left = e->right = nullptr;
    expr_free_tree(e);
    ListCell *call_args = nullptr;
    ExprNode *call;
    if (is_member_function(f)) {
        cpp_check_access(f, sym_current_function, left_class);
        if (right)
            list_add_last(right, &call_args);
        ExprNode *ptr = nullptr;
        ExprNode *callee = member_callee(left, f, &ptr);
        call = exp_function_call(callee, ptr, nullptr, call_args);
    } else {
        // Follows aliases to the real function; the limit of 64 hops ends the loop even if the
        // aliases form a cycle.
        for (int hops = 0; f->sclass == sc_funcalias && f->finfo && f->finfo->alias_of && hops < 64; hops++)
            f = f->finfo->alias_of;
        list_add_last(left, &call_args);
        if (right)
            list_add_last(right, &call_args);
        call = exp_function_call(expr_make_var(f), nullptr, nullptr, call_args);
    }
    // Since e is already freed, null would wrongly tell the caller to go on using it; a constant 0
    // of type int stands in for the failed call.
    if (!call)
        return expr_make_int_const(typenode_basic_types[ty_int], 0);
    return exp_intrinsic(call);
}

// ---------------------------------------------------------------------------
// Class operands of unary "*" and "->"

ExprNode *cpp_class_to_pointer(ExprNode *e)
{
    Symbol *cls = e ? class_of(e->type) : nullptr;
    if (!cls)
        return e;
    Symbol *first = nullptr, *second = nullptr;
    // The search ends at the second usable conversion, since two are enough to establish an
    // ambiguity.
    for (ListCell *c = cls->sinfo->conversion_fns; c && !second; c = c->next) {
        Symbol *f = (Symbol *)c->data;
        TypeNode *r = f && f->type ? unref(f->type->next) : nullptr;
        // A conversion to void pointer is passed over, as its result could not be dereferenced.
        if (!r || !(attr(r) & TYA_pointer) || !r->next || tybasic(r->next->ty) == ty_void)
            continue;
        if (!first)
            first = f;
        else
            second = f;
    }
    // After the report the first conversion is still applied, so the caller gets a pointer
    // expression to go on with.
    if (second)
        err_ambiguous_symbol(first, second);
    if (!first)
        return e;
    return cpp_conversion_call(e, first);
}
