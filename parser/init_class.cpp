// The C++ side of initialization: class objects built by constructor calls
// (copies of temporaries elided where the initializer already builds the
// object), arrays of class objects, local statics under a guard, the
// registration of static destructors, and the static data of virtual
// tables, virtual-base tables and type information.
#include <cstring>
#include <vector>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/block.h"
#include "include/bytebuf.h"
#include "include/dt.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "dwriter/out.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/func.h"
#include "parser/init.h"
#include "parser/msc.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/blockopt.h"
#include "repr/dt.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/newman.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/tytostr.h"
#include "repr/type.h"

namespace {

// Each number names one check of this module; init_class_assert passes it to fatal_internal_error
// under the name "init", so the values must stay distinct to tell the checks apart.
enum : int {
    INIT_IE_ctor_call_mode = 1801,
    INIT_IE_ctor_call_naming = 1802,
    INIT_IE_ctor_call_sclass = 1803,
    INIT_IE_static_guard_sclass = 1804,
    INIT_IE_class_array_left = 1805,
    INIT_IE_class_array_elem = 1806,
    INIT_IE_vtbl_entry = 1807,
    INIT_IE_vbtbl_missing = 1808,
    INIT_IE_rtti_vptr = 1809,
};

[[noreturn]] void init_class_assert(int line)
{
    fatal_internal_error("init", line);
}

// Behaviour bits of the construction modes.
enum : uint8_t {
    BH_emit = 0x1,       // emitted for a declared object; static destructor registered
    BH_return = 0x2,     // returned to the caller
    BH_variable = 0x4,   // the object named by a variable node
    BH_in_place = 0x8,   // the object built in place
    BH_far = 0x10,       // passed on as the in-place flag of the constructor call
};
// Indexed by the low five bits of the construction mode. Row 2 is 0x16 = return + variable + far,
// row 3 is 0xa = return + in place. No row combines variable with in place, which name_object
// refuses. Row 0 has no bits, yet its expression still goes back to the caller because BH_emit is
// missing.
const uint8_t behaviour_table[5] = {0, 0x1, 0x16, 0xa, 0x2};

TypeNode *int_type()
{
    return typenode_basic_types[ty_int];
}

TypeNode *char_type()
{
    return typenode_basic_types[ty_char];
}

bool far_data()
{
    return (settings.model & MODEL_far_data) != 0;
}

// A class without its sinfo counts as no class, so callers may read sinfo from a non-null result
// without a further test.
Symbol *class_tag(TypeNode *t)
{
    return t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo ? t->tag : nullptr;
}

bool is_template_instance(Symbol *cls)
{
    return cls && cls->sclass == sc_struct && cls->sinfo && cls->sinfo->template_sym;
}

// The enclosing class of an object, when it is a class-template instance.
Symbol *instance_scope(Symbol *s)
{
    // The walk starts at the scope of s, so s itself is not tested, and it goes on outwards: a
    // member of a class nested in a template instance is found too.
    for (Symbol *sc = s ? s->scope : nullptr; sc; sc = sc->scope)
        if (is_template_instance(sc))
            return sc;
    return nullptr;
}

bool inline_scope(Symbol *s)
{
    Symbol *f = s ? s->scope : nullptr;
    return f && (f->sclass == sc_inline || f->sclass == sc_sinline || f->sclass == sc_einline) && f->finfo;
}

// Splits an argument tree (a comma chain from a parenthesized list) into a
// list of arguments.
void split_args(ExprNode *e, ListCell **out)
{
    if (!e)
        return;
    // The chain leans to the left: "a, b, c" is ((a, b), c), so the recursion into the left side
    // yields a, then b, and c is added last. The right operand is taken whole, so a comma
    // expression inside it remains one argument.
    if (e->op == op_comma) {
        ExprNode *l = e->left, *r = e->right;
        // The operands are detached first, so that freeing the comma node leaves the arguments
        // alive for the list.
        e->left = e->right = nullptr;
        expr_free_tree(e);
        split_args(l, out);
        list_add_last(r, out);
        return;
    }
    list_add_last(e, out);
}

// The leaf stands for an address that is filled in later. bind_one in the inliner, for example,
// has exp_patch_result_slot put a parameter's copy in its place.
ExprNode *in_place_node(TypeNode *class_type)
{
    ExprNode *n = expr_new_node();
    n->op = op_leaf141;
    n->type = nullptr;
    typenode_store(&n->type, msc_pointer_to(class_type));
    return n;
}

// The object named by the behaviour bits.
ExprNode *name_object(Symbol *s, TypeNode *class_type, uint32_t offset, uint8_t b)
{
    if ((b & BH_variable) && (b & BH_in_place))
        init_class_assert(INIT_IE_ctor_call_naming);
    if ((b & BH_in_place) || !s)
        return in_place_node(class_type);
    // "&s" serves just for a whole class variable. At a nonzero offset, or when s is an array, the
    // address has to be computed and then retyped as a pointer to the class, since its own type
    // would be that of the enclosing object.
    if ((b & BH_variable) && !offset && tybasic(s->type->ty) == ty_struct)
        return exp_address_of(expr_make_var(s));
    ExprNode *a = expr_make_address_offset(s, offset);
    typenode_store(&a->type, msc_pointer_to(class_type));
    return a;
}

// Classes are compared by their tag symbol, so a temporary of a derived class does not match and
// is still copied by a constructor.
bool auto_temp_of(ExprNode *e, Symbol *cls)
{
    return e && e->op == op_var && e->sym && e->sym->sclass == sc_auto && (e->sym->flags & SFL_temp) &&
           class_tag(e->sym->type) == cls;
}

Symbol *address_temp(ExprNode *a, Symbol *cls)
{
    if (!a)
        return nullptr;
    if (a->op == op_addr && auto_temp_of(a->left, cls))
        return a->left->sym;
    if (a->op == op_relconst && a->sym && a->sym->sclass == sc_auto && (a->sym->flags & SFL_temp) &&
        class_tag(a->sym->type) == cls)
        return a->sym;
    return nullptr;
}

// The temporary no longer exists apart from the object.
void absorb_temp(Symbol *tmp)
{
    tmp->flags |= SFL_no_dtor;
    tmp->flags &= ~SFL_temp;
}

// Replaces the temporary's uses in the tree by the object.
void replace_temp(ExprNode *tree, Symbol *tmp, Symbol *s, uint32_t offset, TypeNode *class_type, uint8_t b)
{
    if (s && (b & BH_variable) && !offset) {
        expr_replace_symbol_fe(tree, tmp, s);
        return;
    }
    // The result placeholder takes the object (or the in-place node).
    exp_patch_result_slot(tree, msc_pointer_to(class_type), (b & BH_in_place) ? nullptr : s, offset);
    expr_replace_symbol_fe(tree, tmp, s ? s : tmp);
}

ExprNode *elide(Symbol *s, TypeNode *t, ExprNode *arg, uint32_t offset, int mode, uint8_t b, Symbol *guard);

// A call whose result temporary is the object.
ExprNode *elide_call(Symbol *s, ExprNode *arg, Symbol *cls, uint32_t offset, uint8_t b)
{
    // A class value returned by a call appears as "*call(...)". The result here is the bare call,
    // so the caller gets a pointer-valued expression that builds the object directly. The tree is
    // left unchanged on each path that returns null.
    if (arg->op != op_ind || !arg->left)
        return nullptr;
    ExprNode *call = arg->left;
    if (call->op != op_call)
        return nullptr;
    ExprNode *target = exp_init_target(call);
    Symbol *tmp = address_temp(target, cls);
    bool member_ctor = false;
    ExprNode *fn = call->left;
    while (fn && fn->op == op_ind)
        fn = fn->left;
    Symbol *f = fn && fn->op == op_addr && fn->left ? fn->left->sym : fn ? fn->sym : nullptr;
    if (f && f->finfo && f->finfo->member_of == cls && (f->finfo->fflags & FF_ctor))
        member_ctor = true;
    if (!tmp && !member_ctor)
        return nullptr;
    if (!tmp)
        return nullptr;
    if (!s && !(b & BH_in_place))
        return nullptr;
    absorb_temp(tmp);
    if (s && (b & BH_variable) && !offset) {
        expr_replace_symbol_fe(call, tmp, s);
    } else {
        ExprNode *obj = name_object(s, cls->type, offset, b);
        // The argument that received the temporary's address receives the
        // object's.
        ExprNode *slot = exp_init_target(call);
        ExprNode saved = *slot;
        expr_copy_node(slot, obj);
        (void)saved;
        // The operands now hang from the slot, so obj must let go of them before it is freed. In
        // the same way, arg drops the call below before its own node is released.
        obj->left = obj->right = nullptr;
        expr_free_tree(obj);
    }
    arg->left = nullptr;
    expr_free_tree(arg);
    return call;
}

// Tries to let the initializer build the object itself instead of copying a temporary. It needs a
// class type t. A null result must leave arg intact, because init_ctor_call then hands the same
// tree to the constructor as its argument.
ExprNode *elide(Symbol *s, TypeNode *t, ExprNode *arg, uint32_t offset, int mode, uint8_t b, Symbol *guard)
{
    Symbol *cls = class_tag(t);
    // Matches "(tmp = x, tmp)", a temporary filled by a struct assignment. With the object s in
    // place of tmp the tree becomes "(s = x, s)". In-place modes skip this and end at elide_call,
    // which rejects a comma node, so a constructor call is built.
    if (arg->op == op_comma && auto_temp_of(arg->right, cls) && arg->left && arg->left->op == op_streq &&
        arg->left->left && arg->left->left->op == op_var && arg->left->left->sym == arg->right->sym) {
        if (!(b & BH_in_place)) {
            if (!s)
                return nullptr;
            Symbol *tmp = arg->right->sym;
            absorb_temp(tmp);
            replace_temp(arg, tmp, s, offset, cls->type, b);
            return arg;
        }
    }
    // For "c ? a : b" each arm is constructed into the same object, and the whole becomes a
    // pointer-valued condition. Mode 1 is kept out because the nested init_ctor_call would append
    // both arms to the block, regardless of the condition, and return null.
    if (arg->op == op_cond && (b & 0x3) == 0x2 && arg->right && arg->right->op == op_colon) {
        ExprNode *colon = arg->right;
        ExprNode *l = colon->left, *r = colon->right;
        colon->left = colon->right = nullptr;
        ExprNode *cl = init_ctor_call(s, t, l, offset, mode, guard);
        ExprNode *cr = init_ctor_call(s, t, r, offset, mode, guard);
        TypeNode *pt = msc_pointer_to(cls->type);
        // An arm that yields no expression becomes a null pointer constant, so that both sides of
        // the colon have a value of the pointer type.
        if (!cl)
            cl = expr_make_int_const(pt, 0);
        if (!cr)
            cr = expr_make_int_const(pt, 0);
        cl = exp_implicit_cast(pt, cl);
        cr = exp_implicit_cast(pt, cr);
        colon->left = cl;
        colon->right = cr;
        typenode_store(&colon->type, pt);
        typenode_store(&arg->type, pt);
        return arg;
    }
    return elide_call(s, arg, cls, offset, b);
}

// Appends to the current block of the body being compiled.
void append(ExprNode *e)
{
    if (!e)
        return;
    if (bblock_cur)
        bblock_append_expr(bblock_cur, e);
    else
        expr_free_tree(e);
}

// Appends the initialization e of s to the current block, which then names s
// as the object it initializes; with no block, e is freed.
void append_init(ExprNode *e, Symbol *s)
{
    if (bblock_cur && e) {
        append(e);
        bblock_cur->init_sym = s;
    } else {
        expr_free_tree(e);
    }
}

// The first DataDef of the object becomes a run of zeros of its size.
void zero_first(Symbol *s)
{
    if (!s->dt)
        return;
    // The test looks at the first entry, but the replacement covers the whole list: its total size
    // is measured before the list is freed, and one run of zeros of that size takes its place.
    DataDef *d = s->dt;
    if (d->kind == DD_zeros)
        return;
    uint32_t n = datadef_size(s->dt);
    datadef_free_list(s->dt);
    s->dt = nullptr;
    datadef_append_zeros(&s->dt, (long)n);
}

// Builds "flag || (e, flag += 1)" or "flag && (e, flag -= 1)", depending on the operators passed.
// With flag 0 the first form runs e and leaves 1, so the next pass skips e; the second form then
// runs its e once and brings the flag back to 0.
ExprNode *flag_guarded(Symbol *flag, ExprNode *e, unsigned op_join, unsigned op_step)
{
    TypeNode *ct = char_type();
    ExprNode *step = expr_make_binary(op_step, ct, expr_make_var(flag), expr_make_int_const(ct, 1));
    ExprNode *body = expr_join_comma(e, step);
    return expr_make_binary(op_join, int_type(), expr_make_var(flag), body);
}

// Does nothing unless the class has a destructor and s is static or global. The caller must pass
// the guard used for the construction, if there was one, so that the destructor tests the same
// variable.
void register_static_dtor(Symbol *s, TypeNode *t, uint32_t offset, Symbol *guard)
{
    Symbol *cls = class_tag(msc_strip_arrays(t));
    if (!cls || !cls->sinfo->dtor || (s->sclass != sc_static && s->sclass != sc_global))
        return;
    Symbol *inst = instance_scope(s);
    Symbol *flag = nullptr;
    if (inst && !guard)
        flag = init_flag_symbol(s);
    if (s->sclass == sc_global && s->dt && s->dt->kind == DD_common)
        s->dt->kind = DD_zeros;
    // For an array the element count goes with the call, so one registered expression destroys all
    // the elements.
    ExprNode *count = tybasic(t->ty) == ty_array ? expr_array_count(t) : nullptr;
    ExprNode *addr = expr_make_address_offset(s, offset);
    typenode_store(&addr->type, msc_pointer_to(cls->type));
    ExprNode *call = cpp_dtor_call(cls->type, addr, count, 0);
    if (!call)
        return;
    ExprNode *e;
    // A guarded object of a template instance is destroyed while its flag is set, and the flag is
    // then counted down. An instance object without a guard uses a new flag the other way round:
    // the first pass destroys it and sets the flag, later ones skip it. Outside instances a guard
    // is tested but not changed.
    if (guard && inst)
        e = flag_guarded(guard, call, op_andand, op_minass);
    else if (flag)
        e = flag_guarded(flag, call, op_oror, op_addass);
    else if (guard)
        e = expr_make_binary(op_andand, int_type(), expr_make_var(guard), call);
    else
        e = call;
    // Added at the front, while constructions are added at the end of init_dynamic_list: objects
    // are thus listed for destruction in the reverse order of their registration.
    list_add_first(e, &init_static_dtor_list);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction of declared objects

ExprNode *init_ctor_call(Symbol *s, TypeNode *t, ExprNode *args, uint32_t offset, int mode, Symbol *guard)
{
    TypeNode *ct = msc_strip_arrays(t);
    Symbol *cls = class_tag(ct);
    if (!cls) {
        expr_free_tree(args);
        return nullptr;
    }
    int index = mode & 0x1f;
    if (index > 4)
        init_class_assert(INIT_IE_ctor_call_mode);
    uint8_t b = behaviour_table[index];
    ExprNode *e = nullptr;
    if (!(mode & 0x40)) {
        ExprNode *count = tybasic(t->ty) == ty_array ? expr_array_count(t) : nullptr;
        // A parenthesized list of a declaration arrives as a comma chain.
        ListCell *list = nullptr;
        if (index == 1 && !(mode & 0x20))
            split_args(args, &list);
        else if (args)
            list_add_last(args, &list);
        // Elision is tried for exactly one argument, for a single object and while no error has
        // been reported. The argument is folded first because elide recognizes trees by their
        // shape. On success just the list cells may go, since the argument lives on inside e.
        if (list && !list->next && !count && !err_count) {
            ExprNode *one = evalu8_fold((ExprNode *)list->data);
            list->data = one;
            e = elide(s, ct, one, offset, mode, b, guard);
            if (e)
                list_release(&list);
        }
        if (!e) {
            ExprNode *obj = name_object(s, ct, offset, b);
            int flags = (mode & 0x20) | ((b & BH_far) ? 8 : 0);
            e = cpp_ctor_call(obj, ct, list, count, nullptr, flags);
        } else {
            expr_free_tree(count);
        }
    } else {
        expr_free_tree(args);
    }
    if ((b & BH_return) || !(b & BH_emit) || !s)
        return e;
    if (!(mode & 0x40)) {
        s->flags |= SFL_defined;
        switch (s->sclass) {
        case sc_auto:
        case sc_register:
            func_add_local_object(s);
            if (e && bblock_cur) {
                append(func_line_of(e));
                bblock_cur->init_sym = s;
            } else {
                expr_free_tree(e);
            }
            break;
        case sc_static:
        case sc_global:
            // A static inside a function is initialized when control reaches its declaration, so
            // the expression goes to the current block under a guard rather than to
            // init_dynamic_list.
            if ((s->sclass == sc_static && sym_current_function) || inline_scope(s)) {
                zero_first(s);
                // A destructor alone is reason enough for a guard: init_static_guard then supplies
                // an assignment that records that the declaration was reached.
                if (e || cls->sinfo->dtor) {
                    guard = init_static_guard(&e, s);
                    append_init(e, s);
                }
            } else if (e) {
                // The flag made here is kept in guard and passed on to register_static_dtor, so
                // that construction and destruction of an instance's object share one flag.
                if (Symbol *inst = instance_scope(s)) {
                    (void)inst;
                    guard = init_flag_symbol(s);
                    e = flag_guarded(guard, e, op_oror, op_addass);
                } else {
                    zero_first(s);
                }
                list_add_last(e, &init_dynamic_list);
            }
            break;
        case sc_comdat:
            if (e) {
                err_error(MSG_dynamic_global_not_static, cpp_pretty_name(s));
                expr_free_tree(e);
            }
            break;
        default:
            init_class_assert(INIT_IE_ctor_call_sclass);
        }
    }
    register_static_dtor(s, t, offset, guard);
    return nullptr;
}

// On return the slot holds the guarded expression, which the caller still has to append. The
// storage class of s may change here, so any test that depends on it must allow for that.
Symbol *init_static_guard(ExprNode **slot, Symbol *s)
{
    if (s->sclass != sc_static && s->sclass != sc_global && s->sclass != sc_comdat)
        init_class_assert(INIT_IE_static_guard_sclass);
    Symbol *cls = class_tag(msc_strip_arrays(s->type));
    bool dtor = cls && cls->sinfo->dtor;
    if (!*slot && !dtor)
        return nullptr;
    Symbol *guard;
    Symbol *f = s->scope;
    // In an sc_inline function the object and its guard get names visible outside the module, so
    // that copies of the body can share them. The object becomes common if its data is all zeros
    // and comdat otherwise; zero runs are merged before that test. The guard's scope is set to the
    // object, which ties its mangled name to it.
    if (f && f->sclass == sc_inline) {
        datadef_merge_zero_runs(s->dt);
        if (datadef_is_all_zeros(s->dt)) {
            s->sclass = sc_global;
            datadef_mark_common(s->dt);
        } else {
            s->sclass = sc_comdat;
        }
        guard = sym_create("__g", sc_global, char_type());
        TypeNode *gt = nullptr;
        typenode_store(&gt, char_type());
        typenode_set_mangling(&gt, mangle_cpp);
        typenode_store(&guard->type, gt);
        typenode_release(gt);
        guard->scope = s;
        datadef_common_zeros(guard);
    } else {
        guard = sym_new_temp(sc_static, char_type());
        datadef_append_zeros(&guard->dt, 1);
    }
    out_symbol_hook(guard);
    TypeNode *ct = char_type();
    // With an expression the slot becomes "guard || (e, guard += 1)"; without one it becomes
    // "guard = 1", which leaves a mark for the destructor to test.
    if (*slot)
        *slot = flag_guarded(guard, *slot, op_oror, op_addass);
    else
        *slot = expr_make_binary(op_eq, ct, expr_make_var(guard), expr_make_int_const(ct, 1));
    return guard;
}

Symbol *init_flag_symbol(Symbol *s)
{
    const char *dec = mangle_symbol_name(s);
    // Room for the prefix, the mangled name and the terminating null. An object mangled as "x"
    // would get the flag "_flag_x".
    std::vector<char> name(strlen("_flag_") + strlen(dec) + 1);
    strcpy(name.data(), "_flag_");
    strcat(name.data(), dec);
    Symbol *flag = sym_create(name.data(), sc_global, char_type());
    datadef_common_zeros(flag);
    out_symbol_hook(flag);
    return flag;
}

// ---------------------------------------------------------------------------
// Arrays of class objects

// The remaining elements from the index on are default-constructed.
static ExprNode *default_rest(Symbol *s, TypeNode *array, uint32_t done, uint32_t offset)
{
    // Takes a copy of the array type because its dimension is changed. With dimension 5, 2
    // elements done and an element size of 8, it constructs an array of 3 at offset + 16. A zero
    // dimension or a filled array gives null.
    if (!array->dim || done >= array->dim)
        return nullptr;
    TypeNode *rest = typenode_copy(array);
    rest->dim = array->dim - done;
    uint32_t elem = typenode_size(array->next);
    ExprNode *e = init_ctor_call(s, rest, nullptr, offset + done * elem, 0x20, nullptr);
    typenode_release(rest);
    return e;
}

// Reads one element, with or without its own braces, and returns the construction expression
// without emitting it. Nested arrays recurse, and the comma joins keep the constructions in
// element order.
ExprNode *init_class_array_elem(Symbol *s, TypeNode *t, uint32_t offset)
{
    bool braced = token_cur.code == tok_lbrace;
    if (braced)
        token_next();
    ExprNode *e = nullptr;
    if (tybasic(t->ty) == ty_struct) {
        e = init_ctor_call(s, t, exp_assign(), offset, 0x20, nullptr);
    } else if (tybasic(t->ty) == ty_array) {
        uint32_t n = 0;
        // The element size is the array's size divided by its dimension, so 24 bytes for 3
        // elements gives 8. The test of dim avoids a division by zero.
        uint32_t elem = t->dim ? typenode_size(t) / t->dim : 0;
        if (t->dim) {
            while (n < t->dim) {
                e = expr_join_comma(e, init_class_array_elem(s, t->next, offset + n * elem));
                n++;
                // The count is tested before init_next_elem, so a filled inner array leaves the
                // following comma alone. In "X a[2][2] = {p, q, r, s}" the inner loop stops after
                // q, and the comma before r is read by the outer loop.
                if (n >= t->dim || init_next_elem())
                    break;
            }
            e = expr_join_comma(e, default_rest(s, t, n, offset));
        }
    } else {
        init_class_assert(INIT_IE_class_array_elem);
    }
    init_close_brace(braced);
    return e;
}

// Returns 0 before any token is read when the elements are not of a class with STR_user_ctor, so
// the caller can still read the initializer in another way.
int init_class_array(Symbol *s)
{
    TypeNode *t = s->type;
    Symbol *cls = class_tag(msc_strip_arrays(t));
    if (!cls || !(cls->sinfo->sflags & STR_user_ctor))
        return 0;
    bool file_static = s->sclass == sc_static && !sym_current_function;
    // Stays set while the initializer expressions of a file-level object are parsed, and is
    // cleared once they have been read.
    if (file_static || s->sclass == sc_global)
        sym_static_init = true;
    ExprNode *e = nullptr;
    // Without braces the single expression constructs element 0 and the others are
    // default-constructed. An array of open size gets dimension 1.
    if (token_cur.code != tok_lbrace) {
        e = init_ctor_call(s, t->next, exp_assign(), 0, 0x20, nullptr);
        e = expr_join_comma(e, default_rest(s, t, 1, 0));
        if (t->tflags & TF_size_open) {
            typenode_set_dim(&s->type, 1);
            t = s->type;
        }
    } else {
        token_next();
        uint32_t elem = typenode_size(t->next);
        uint32_t n = 0;
        bool open = (t->tflags & TF_size_open) != 0;
        while (token_cur.code != tok_rbrace && token_cur.code != tok_eof) {
            if (!open && n >= t->dim) {
                err_error(MSG_rbrace_expected);
                break;
            }
            e = expr_join_comma(e, init_class_array_elem(s, t->next, n * elem));
            n++;
            if (init_next_elem())
                break;
        }
        if (token_cur.code == tok_rbrace)
            token_next();
        else
            err_error(MSG_rbrace_expected);
        // The number of elements read becomes the dimension: "X a[] = {p, q, r}" gets 3. t is read
        // again because typenode_set_dim works on s->type itself. A fixed "X a[5] = {p, q}" has
        // its last 3 elements default-constructed instead.
        if (open) {
            typenode_set_dim(&s->type, n);
            s->type->tflags &= ~TF_size_open;
            t = s->type;
        } else {
            e = expr_join_comma(e, default_rest(s, t, n, 0));
        }
    }
    sym_static_init = false;
    bool local_static = s->sclass == sc_static && sym_current_function;
    Symbol *guard = nullptr;
    if (s->sclass == sc_auto || s->sclass == sc_register) {
        func_add_local_object(s);
        append_init(e, s);
    } else if (local_static) {
        guard = init_static_guard(&e, s);
        append_init(e, s);
    } else if (e) {
        list_add_last(e, &init_dynamic_list);
    }
    if (s->sclass == sc_static || s->sclass == sc_global) {
        // The size is taken here, after an open dimension has been settled above.
        if (!s->dt)
            datadef_append_zeros(&s->dt, (long)typenode_size(s->type));
        register_static_dtor(s, s->type, 0, guard);
    }
    s->flags |= SFL_defined;
    return 1;
}

// ---------------------------------------------------------------------------
// Virtual tables

void init_vtbl_data(Symbol *table, ListCell *entries, Symbol *cls)
{
    unsigned code = (settings.model & 5) ? ty_far_ptr : ty_ptr;
    uint32_t psize = ty_size_table[code];
    // The descriptor's address goes before the function entries. When init_rtti_symbol gives null,
    // zeros take its place so that the slot still exists.
    if (settings.flags3 & CFG3_rtti) {
        Symbol *r = init_rtti_symbol(cls->type);
        unsigned kind = cls->sinfo->this_kind ? cls->sinfo->this_kind : code;
        if (r)
            datadef_append_symbol_address(&table->dt, r, 0, kind);
        else
            datadef_append_zeros(&table->dt, psize);
    }
    for (ListCell *c = entries; c; c = c->next) {
        VtblEntry *v = (VtblEntry *)c->data;
        Symbol *f = v ? v->func : nullptr;
        // A destructor is entered as the deleting destructor of the class that declares it, or of
        // cls if no class is recorded. This comes before the thunk is made, so an adjusted entry
        // leads to the deleting form as well.
        if (f && f->finfo && (f->finfo->fflags & FF_dtor)) {
            Symbol *fc = f->finfo->member_of ? f->finfo->member_of : cls;
            f = struct_get_deleting_dtor(fc);
        }
        // Tested before f can be replaced by a thunk. A pure function gets neither a thunk nor an
        // address; its entry is zero-filled.
        bool pure = f && f->finfo && (f->finfo->fflags & FF_pure);
        if (f && v->adjust && !pure) {
            Symbol *thunk = nwc_thunk_symbol(0, -1, v->adjust, f);
            nwc_pending_add(thunk);
            f = thunk;
        }
        if (!f || !f->finfo)
            init_class_assert(INIT_IE_vtbl_entry);
        if (v->flags & VTE_covariant)
            err_error(MSG_covariant_multiple_inheritance, cpp_pretty_name(v->func));
        if (pure)
            datadef_append_zeros(&table->dt, psize);
        else
            datadef_append_symbol_address(&table->dt, f, 0, code);
    }
}

// Each entry is the distance from the "__vbptr" to a virtual base within cls. A base at offset 12
// with the pointer at 4 gives 8, stored low byte first. A base that lies before the pointer wraps
// to the two's complement form: 0 - 4 is stored as FC FF in two bytes.
void init_vbtbl_data(Symbol *table, BaseClass *vbases, Symbol *cls, uint32_t ptr_offset)
{
    uint32_t width = ty_size_table[ty_ptr] == 4 ? 4 : 2;
    uint32_t isize = ty_size_table[ty_int];
    uint32_t count = 0;
    for (BaseClass *v = vbases; v; v = v->next)
        count++;
    std::vector<unsigned char> buf((count + 1) * isize, 0);
    size_t high = 0;
    for (BaseClass *v = vbases; v; v = v->next) {
        // The offset is taken from the class's own list of virtual bases, found by the base's
        // symbol, and not from the entry v, which supplies just the table position.
        BaseClass *own = sym_find_base_class(cls->sinfo->vbases, v->base_sym);
        if (!own)
            init_class_assert(INIT_IE_vbtbl_missing);
        uint32_t value = own->offset - ptr_offset;
        size_t pos = v->vbtbl_index;
        if (pos + width > buf.size())
            buf.resize(pos + width, 0);
        for (uint32_t i = 0; i < width; i++)
            buf[pos + i] = (unsigned char)(value >> (8 * i));
        // The data ends with the highest entry written. Gaps below it stay zero, spare bytes of
        // the buffer are dropped, and a class without virtual bases adds no data.
        if (pos + width > high)
            high = pos + width;
    }
    if (high)
        datadef_append_bytes(&table->dt, (uint32_t)high, buf.data());
}

// ---------------------------------------------------------------------------
// Type information

static Symbol *global_lookup(const char *name)
{
    ScopeLevel *g = scopestack_find_level(SCOPE_global);
    if (g && g->root)
        return g->lookup(name, g->root);
    return nullptr;
}

static void global_add(Symbol *s)
{
    if (ScopeLevel *g = scopestack_find_level(SCOPE_global))
        scopestack_add_to_level(s, g);
}

static void append_type_text(DataDef **list, TypeNode *t)
{
    ByteBuffer text;
    const char *s = typetext_of_type(t, &text);
    size_t n = strlen(s);
    // Trailing blanks are cut before the terminating null is added, so a text "int " is written as
    // four bytes.
    while (n && s[n - 1] == ' ')
        n--;
    std::vector<unsigned char> bytes(s, s + n);
    bytes.push_back(0);
    datadef_append_bytes(list, (uint32_t)bytes.size(), bytes.data());
}

static unsigned data_pointer_code()
{
    return settings.ptr_type;
}

static bool base_private(BaseClass *b)
{
    return (b->bflags & BC_private) != 0;
}

// The row holds the byte 2, a two-byte count with the low byte first, an offset and a "__ti"
// address for each listed base, and then the type text. Three listed bases start it with 02 03 00.
void init_typeinfo_class_data(DataDef **list, Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    std::vector<BaseClass *> listed;
    for (BaseClass *v = si->vbases; v; v = v->next)
        if (!base_private(v))
            listed.push_back(v);
    // Virtual bases were collected from vbases above, so they are skipped here to avoid a second
    // entry. Private bases are left out of both passes.
    for (BaseClass *b = si->bases; b; b = b->next)
        if (!base_private(b) && !(b->bflags & BC_virtual))
            listed.push_back(b);
    unsigned char two = 2;
    datadef_append_bytes(list, 1, &two);
    uint16_t n = (uint16_t)listed.size();
    unsigned char cnt[2] = {(unsigned char)(n & 0xff), (unsigned char)(n >> 8)};
    datadef_append_bytes(list, 2, cnt);
    uint32_t isize = ty_size_table[ty_int];
    for (BaseClass *b : listed) {
        unsigned char off[8] = {0};
        for (uint32_t i = 0; i < isize && i < 8; i++)
            off[i] = (unsigned char)(b->offset >> (8 * i));
        datadef_append_bytes(list, isize, off);
        datadef_append_symbol_address(list, init_typeinfo_symbol(b->base_sym->type), 0, data_pointer_code());
    }
    append_type_text(list, cls->type);
}

// References and outer const or volatile are removed before the name is formed, so "const X &" and
// X share one symbol.
Symbol *init_typeinfo_symbol(TypeNode *t)
{
    if (t && (ty_attr_table[tybasic(t->ty)] & TYA_reference) && t->next)
        t = t->next;
    TypeNode *plain = nullptr;
    const char *name;
    if (t) {
        plain = typenode_copy(t);
        plain->ty &= ~(mTYconst | mTYvolatile);
        name = mangle_type_text("__ti", plain);
    } else {
        name = "__tiX";
    }
    if (Symbol *s = global_lookup(name)) {
        if (plain)
            typenode_release(plain);
        return s;
    }
    TypeNode *ct = typenode_copy(char_type());
    if (far_data())
        ct->ty |= 0x2000;
    Symbol *s = sym_create(name, sc_comdat, ct);
    s->seq = 0;
    s->location = far_data() ? 25 : 18;
    // Entered before its data is built, so a later request for the same type ends at the lookup
    // above and the data is written once.
    global_add(s);
    if (!t) {
        s->sclass = sc_extern;
        s->location = far_data() ? 25 : 10;
        return s;
    }
    uint32_t code = tybasic(plain->ty);
    // void, like the catch-all, is left as an external reference without data.
    if (code == ty_void) {
        s->sclass = sc_extern;
        s->location = far_data() ? 25 : 10;
    } else if (code == ty_struct && plain->tag && plain->tag->sinfo) {
        init_typeinfo_class_data(&s->dt, plain->tag);
    } else if ((ty_attr_table[code] & TYA_pointer) && plain->next) {
        // The first byte tells the kinds of row apart: 2 for a class, 1 for a pointer, 0 for the
        // rest. A pointer row refers to the row of the type it points to, so "char **" leads to
        // "char *" and that one to char.
        unsigned char head[2] = {1, (unsigned char)code};
        datadef_append_bytes(&s->dt, 2, head);
        datadef_append_symbol_address(&s->dt, init_typeinfo_symbol(plain->next), 0, data_pointer_code());
        append_type_text(&s->dt, plain);
    } else {
        unsigned char zero = 0;
        datadef_append_bytes(&s->dt, 1, &zero);
        append_type_text(&s->dt, plain);
    }
    typenode_release(plain);
    return s;
}

Symbol *init_rtti_symbol(TypeNode *class_type)
{
    // "Type_info" may be declared as a typedef name; the class behind it is then used. Otherwise
    // it must be a class with its sinfo present, or the result is null.
    Symbol *ti = global_lookup("Type_info");
    if (ti && ti->sclass == sc_typedef && ti->type)
        ti = class_tag(ti->type);
    if (!ti || ti->sclass != sc_struct || !ti->sinfo)
        return nullptr;
    TypeNode *plain = typenode_copy(class_type);
    plain->ty &= ~0xffffff00u;
    const char *name = mangle_type_text("__rtti", plain);
    typenode_release(plain);
    if (Symbol *s = global_lookup(name))
        return s;
    TypeNode *t = typenode_copy(ti->type);
    t->mangle = 1;
    if (far_data())
        t->ty |= 0x2000;
    Symbol *s = sym_create(name, sc_comdat, t);
    s->seq = 0;
    // The symbol is in scope before struct_gen_vtbls is called, so a request for the same
    // descriptor made on the way finds it instead of starting again.
    global_add(s);
    StructInfo *tsi = ti->sinfo;
    // The descriptor is laid out as a Type_info object whose first item is the table address, so
    // the class must have its virtual-table pointer at offset 0.
    if (!tsi->vptr_sym || tsi->vptr_sym->offset != 0)
        init_class_assert(INIT_IE_rtti_vptr);
    int mode = (settings.flags2 & CFG2_comdat) ? 8 : (tsi->sflags & STR_tables_chosen) ? 4 : 2;
    int sc = mode == 8 ? sc_comdat : mode == 4 ? sc_extern : sc_static;
    // An external table symbol is enough when the mode is extern; in the comdat and static modes
    // the table must be generated here.
    if (!tsi->vtbl_sym || (sc != sc_extern && tsi->vtbl_sym->sclass == sc_extern))
        struct_gen_vtbls(ti, sc, 0);
    unsigned kind = tsi->this_kind ? tsi->this_kind : settings.ptr_type;
    // Two pointers make up the descriptor: Type_info's table, then the "__ti" symbol of the class.
    // Zeros of the same width stand in for an absent table and keep the second pointer in its
    // place.
    if (tsi->vtbl_sym)
        datadef_append_symbol_address(&s->dt, tsi->vtbl_sym, 0, kind);
    else
        datadef_append_zeros(&s->dt, ty_size_table[kind & 0xff]);
    datadef_append_symbol_address(&s->dt, init_typeinfo_symbol(class_type), 0, kind);
    s->location = far_data() ? 25 : 18;
    return s;
}
