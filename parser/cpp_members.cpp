// Implicit member bodies: what the language adds to constructors (bases,
// members, table pointers, the returned this), destructors (table-pointer
// reset, members and bases destroyed at every exit) and invariants, and
// the assignment of class objects.
#include <cstring>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "include/block.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/template.h"
#include "parser/ee.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/func.h"
#include "parser/msc.h"
#include "parser/struct.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

TypeNode *int_type()
{
    return typenode_basic_types[ty_int];
}

bool is_ref(TypeNode *t)
{
    return t && (ty_attr_table[tybasic(t->ty)] & TYA_reference);
}

// Looks through one reference but not through arrays, so callers strip arrays first with
// msc_strip_arrays. A result other than null has its sinfo set, which lets callers read it without
// a further test.
Symbol *class_tag(TypeNode *t)
{
    if (is_ref(t))
        t = t->next;
    return t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo ? t->tag : nullptr;
}

// The table pointers are recognised by name. Leaving them out of data_member keeps the member
// loops below from initializing or destroying them; cpp_set_vptrs and cpp_set_vbptrs deal with
// them instead.
bool hidden_member(Symbol *m)
{
    return !strcmp(m->name, "__vptr") || !strcmp(m->name, "__vbptr");
}

bool data_member(Symbol *m)
{
    return (m->sclass == sc_member || m->sclass == sc_field) && m->type && !hidden_member(m);
}

// True also when no constructor symbol is recorded yet but the flags say that one is needed or was
// declared by the user.
bool has_ctors(Symbol *cls)
{
    StructInfo *si = cls->sinfo;
    return si->ctor || (si->sflags & (STR_user_ctor | STR_needs_ctor));
}

// The pointer self plus a byte offset, typed as a pointer to t.
ExprNode *pointer_at(ExprNode *self, uint32_t offset, TypeNode *t)
{
    TypeNode *pt = msc_pointer_to(t);
    // At offset 0 no addition is built: the node passed in is retyped and returned. Self must
    // therefore be a tree the caller owns, either fresh or copied, since a shared node would
    // change type for its other users.
    if (!offset) {
        typenode_store(&self->type, pt);
        return self;
    }
    return expr_make_binary(op_add, pt, self, expr_make_int_const(int_type(), offset));
}

// The member of the object at self as an lvalue (a bit-field node for a
// bit field; a reference member at its referenced type).
ExprNode *member_lvalue(ExprNode *self, Symbol *m)
{
    TypeNode *mt = m->type;
    ExprNode *e = expr_make_unary(op_ind, mt, pointer_at(self, m->offset, mt));
    if (m->sclass == sc_field) {
        // Width and position travel in one constant, the width in the part above the low eight
        // bits: a field 3 bits wide at bit 5 gives 3 * 256 + 5 = 773.
        ExprNode *width = expr_make_int_const(typenode_basic_types[ty_uint], (int64_t)m->bit_width * 256 + m->bit_pos);
        e = expr_make_binary(op_bit, mt, e, width);
        e->eflags |= EF_bitfield;
        e->bit_sym = m;
    }
    return e;
}

// For bodies that cannot do without this: a missing or untyped one is an internal error.
// cpp_invariant_on_return calls cpp_find_this directly because there a missing this just means no
// check.
Symbol *this_of(Symbol *f)
{
    Symbol *self = cpp_find_this(f);
    if (!self || !self->type)
        cpp_assert(CPP_IE_cpp_this_assigned);
    return self;
}

bool is_return(BasicBlock *b)
{
    return b->kind == BK_ret || b->kind == BK_retexp;
}

BasicBlock *last_block(BasicBlock *b)
{
    while (b && b->next)
        b = b->next;
    return b;
}

// True when exception handling is switched off or ee_pending is set; cpp_dtor_members then builds
// no registrations.
bool debugger_or_off()
{
    return !(settings.flags3 & CFG3_eh) || ee_pending;
}

// The value of the tree ends in a constructor call whose object is this.
bool ends_in_ctor_call(ExprNode *e, Symbol *self)
{
    // The value of a comma is its right operand, so the walk follows the right side down to the
    // node that yields the result. A destructor list is followed the same way.
    while (e && e->op == op_comma)
        e = e->right;
    while (e && e->op == op_dtor_list)
        e = e->right;
    if (!e || (e->op != op_call && e->op != op_ucall))
        return false;
    ExprNode *fn = e->left;
    // The callee may be an indirection over the address of the function; both layers are peeled to
    // reach the symbol and test it for FF_ctor.
    while (fn && fn->op == op_ind)
        fn = fn->left;
    Symbol *f = fn && (fn->op == op_addr) && fn->left ? fn->left->sym : fn ? fn->sym : nullptr;
    if (!f || !f->finfo || !(f->finfo->fflags & FF_ctor))
        return false;
    // The object is the first argument, which is the leftmost leaf of the op_param chain.
    ExprNode *a = e->right;
    while (a && a->op == op_param)
        a = a->left;
    return a && a->op == op_var && a->sym == self;
}

// A scope for the work on a function body: the function is current.
struct CurrentFunction {
    Symbol *saved;
    explicit CurrentFunction(Symbol *f) : saved(sym_current_function)
    {
        // The destructor below puts the old function back on every way out of the scope, early
        // returns included.
        sym_current_function = f;
    }
    ~CurrentFunction()
    {
        sym_current_function = saved;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Mem-initializer lists

ListCell *cpp_member_init_args(ListCell *inits, Symbol *member)
{
    // The first entry that names the member is used up: its arguments pass to the caller, who must
    // free them, and the cleared target keeps it from matching again. Null means either no entry
    // or an entry with empty parentheses for a class or base.
    for (ListCell *c = inits; c; c = c->next) {
        CppMemberInit *mi = (CppMemberInit *)c->data;
        if (!mi || mi->target != member)
            continue;
        ListCell *args = mi->args;
        mi->args = nullptr;
        mi->target = nullptr;
        // Empty parentheses on a member that is not of class type mean zero, so m() yields a list
        // holding the constant 0. Classes and bases keep the empty list, which leads to default
        // construction.
        if (!args && member->type && !class_tag(member->type) && member->sclass != sc_struct)
            list_add_last(expr_make_int_const(member->type, 0), &args);
        return args;
    }
    return nullptr;
}

// Looks without using up the entry, so the prologue can tell an unmentioned scalar, which stays
// uninitialized, from one written with an initializer.
static bool init_named(ListCell *inits, Symbol *member)
{
    for (ListCell *c = inits; c; c = c->next) {
        CppMemberInit *mi = (CppMemberInit *)c->data;
        if (mi && mi->target == member)
            return true;
    }
    return false;
}

static void release_inits(ListCell **inits)
{
    for (ListCell *c = *inits; c; c = c->next) {
        CppMemberInit *mi = (CppMemberInit *)c->data;
        if (!mi)
            continue;
        // Entries already taken have a null argument list, so what is freed here is just the trees
        // nobody claimed.
        for (ListCell *a = mi->args; a; a = a->next)
            expr_free_tree((ExprNode *)a->data);
        list_release(&mi->args);
        mem_release(mi);
    }
    list_release(inits);
}

// ---------------------------------------------------------------------------
// Constructors

void cpp_ctor_prologue(Symbol *ctor, ListCell *inits)
{
    if (!ctor || !ctor->type || !(ty_attr_table[tybasic(ctor->type->ty)] & TYA_function) || !ctor->finfo)
        cpp_assert(CPP_IE_cpp_ctor_prologue);
    FuncInfo *fi = ctor->finfo;
    Symbol *cls = fi->member_of;
    if (!cls || !cls->sinfo)
        cpp_assert(CPP_IE_cpp_ctor_prologue);
    CurrentFunction cur(ctor);
    StructInfo *si = cls->sinfo;
    // Bit 8 is set when the class has its own kind of this pointer and it differs from the default
    // pointer type. Base constructor calls get both bits, member calls further down get just bit
    // 8.
    int flags = 4 | ((si->this_kind && si->this_kind != (uint32_t)settings.ptr_type) ? 8 : 0);
    Symbol *self = this_of(ctor);
    ExprNode *pro = nullptr;
    // A constructor marked FF_gen_copy_ctor gets no base or member construction here; the
    // initializer list is still released at the end. For the others the order is virtual bases,
    // direct bases, then members as declared, whatever order the initializers were written in.
    if (!(fi->fflags & FF_gen_copy_ctor)) {
        ExprNode *vb = nullptr;
        for (BaseClass *v = si->vbases; v; v = v->next) {
            Symbol *b = v->base_sym;
            ListCell *args = cpp_member_init_args(inits, b);
            // Without arguments the base will be default constructed, so its pending members are
            // generated before has_ctors looks for a constructor.
            if (!args)
                cpp_gen_pending_members(b);
            if (!has_ctors(b)) {
                continue;
            }
            ExprNode *addr = pointer_at(expr_make_var(self), v->offset, b->type);
            vb = expr_join_comma(vb, cpp_ctor_call(addr, b->type, args, nullptr, cpp_vbase_flag_args(0, b), flags));
        }
        if (si->vbases) {
            // The virtual-base pointers are stored ahead of the virtual-base constructor calls.
            // Where the constructor has a $initVBases local, the whole group becomes the right
            // side of an && and runs only if that flag is nonzero, so a constructor run for a base
            // part can leave the virtual bases alone.
            vb = expr_join_comma(cpp_set_vbptrs(expr_make_var(self)), vb);
            Symbol *guard = cpp_find_local(ctor, "$initVBases");
            if (vb && guard)
                vb = expr_make_binary(op_andand, int_type(), expr_make_var(guard), vb);
        }
        pro = vb;
        for (BaseClass *bc = si->bases; bc; bc = bc->next) {
            // Virtual bases were handled in the loop above; constructing them here as well would
            // run their constructors twice.
            if (bc->bflags & BC_virtual)
                continue;
            Symbol *b = bc->base_sym;
            ListCell *args = cpp_member_init_args(inits, b);
            if (!args)
                cpp_gen_pending_members(b);
            if (!has_ctors(b))
                continue;
            ExprNode *addr = pointer_at(expr_make_var(self), bc->offset, b->type);
            pro = expr_join_comma(pro, cpp_ctor_call(addr, b->type, args, nullptr, cpp_vbase_flag_args(0, b), flags));
        }
        for (ListCell *c = si->members; c; c = c->next) {
            Symbol *m = (Symbol *)c->data;
            if (!data_member(m))
                continue;
            TypeNode *et = msc_strip_arrays(m->type);
            Symbol *mc = class_tag(et);
            if (mc && !is_ref(m->type)) {
                ListCell *args = cpp_member_init_args(inits, m);
                if (!args)
                    cpp_gen_pending_members(mc);
                // A class member without constructors is skipped only when it has no initializer
                // either; with arguments the call is still built, so that the value given is not
                // lost.
                if (!has_ctors(mc) && !args)
                    continue;
                // For an array the call is built on the element type with an element count; a
                // single object passes a null count.
                ExprNode *count = tybasic(m->type->ty) == ty_array ? expr_array_count(m->type) : nullptr;
                ExprNode *addr = pointer_at(expr_make_var(self), m->offset, et);
                pro = expr_join_comma(pro, cpp_ctor_call(addr, et, args, count, nullptr, flags & 8));
                continue;
            }
            if (!init_named(inits, m))
                continue;
            ListCell *args = cpp_member_init_args(inits, m);
            int n = 0;
            for (ListCell *a = args; a; a = a->next)
                n++;
            // What remains are scalars and references, which take exactly one value. A scalar
            // written with empty parentheses already counts as one, because cpp_member_init_args
            // supplied the 0.
            if (n != 1) {
                if (n > 1)
                    err_error(MSG_member_init_one_arg, cpp_pretty_name(m));
                for (ListCell *a = args; a; a = a->next)
                    expr_free_tree((ExprNode *)a->data);
                list_release(&args);
                continue;
            }
            ExprNode *arg = (ExprNode *)args->data;
            // Releasing the list frees its cells, not the expression, which now belongs to the
            // store being built.
            list_release(&args);
            ExprNode *store;
            if (is_ref(m->type)) {
                // A reference member is kept as a pointer. Its slot is addressed at pointer type
                // so that the store binds the reference instead of writing to the object it refers
                // to, and the converted value is retyped to match.
                TypeNode *pt = msc_pointer_to(m->type->next);
                ExprNode *lv = expr_make_unary(op_ind, pt, pointer_at(expr_make_var(self), m->offset, pt));
                ExprNode *v = exp_implicit_cast(m->type, arg);
                store = expr_make_binary(op_eq, pt, lv, v);
                typenode_store(&v->type, pt);
            } else {
                ExprNode *lv = member_lvalue(expr_make_var(self), m);
                store = expr_make_binary(op_eq, m->type, lv, exp_implicit_cast(m->type, exp_decay(arg)));
            }
            pro = expr_join_comma(pro, store);
        }
    }
    release_inits(&inits);
    // The result is appended to a prologue that may already hold code. It waits there until
    // cpp_ctor_body_finish moves it into the first block.
    fi->prologue = expr_join_comma(fi->prologue, pro);
}

// Rewrites each assignment to the symbol inside the tree to be followed by
// a copy of the replacement; true when there is one.
static int this_assigned(ExprNode **slot, ExprNode *replacement, Symbol *self, int depth)
{
    ExprNode *e = *slot;
    if (!e || depth > 100000)
        return 0;
    int found = 0;
    // Operands are visited before the node itself, so assignments nested in operands are found
    // too, and the replacement copy inserted afterwards is not scanned again.
    if (op_is_binary(e->op)) {
        found |= this_assigned(&e->left, replacement, self, depth + 1);
        found |= this_assigned(&e->right, replacement, self, depth + 1);
    } else if (op_is_unary(e->op)) {
        found |= this_assigned(&e->left, replacement, self, depth + 1);
    }
    // The compound assignments are tested as a range, which relies on op_addass through op_ashrass
    // staying contiguous in the operator enumeration.
    bool assign = e->op == op_eq || (e->op >= op_addass && e->op <= op_ashrass);
    if (assign && e->left && e->left->op == op_var && e->left->sym == self) {
        found = 1;
        // With a null replacement the walk only searches and leaves the tree untouched. Otherwise
        // the comma takes the type of the replacement, whose value becomes the value of the whole
        // expression.
        if (replacement)
            *slot = expr_make_binary(op_comma, replacement->type, e, expr_copy_tree(replacement));
    }
    return found;
}

int cpp_this_assigned(ExprNode *tree, ExprNode *replacement, Symbol *self)
{
    if (!tree)
        return 0;
    // The root cannot be replaced through the argument; a root assignment is
    // rewritten in place by moving it one level down.
    if (replacement && (tree->op == op_eq) && tree->left && tree->left->op == op_var && tree->left->sym == self) {
        // The copy takes over the assignment while the original node turns into the comma, so
        // whoever points at the root sees the rewritten tree. Only the right side is scanned
        // afterwards, as the left is known to be the symbol itself.
        ExprNode *copy = expr_new_node();
        expr_copy_node(copy, tree);
        tree->op = op_comma;
        tree->left = copy;
        tree->right = expr_copy_tree(replacement);
        typenode_store(&tree->type, replacement->type);
        this_assigned(&copy->right, replacement, self, 0);
        return 1;
    }
    ExprNode *root = tree;
    return this_assigned(&root, replacement, self, 0);
}

static bool any_this_assignment(BasicBlock *first, Symbol *self)
{
    for (BasicBlock *b = first; b; b = b->next)
        if (cpp_this_assigned(b->expr, nullptr, self))
            return true;
    return false;
}

static bool defined_body(Symbol *f)
{
    return (f->flags & SFL_defined) || (f->finfo->fflags & FF_generated);
}

void cpp_ctor_body_finish(Symbol *ctor)
{
    if (!ctor || !ctor->finfo)
        cpp_assert(CPP_IE_cpp_ctor_body_finish);
    FuncInfo *fi = ctor->finfo;
    // The flag makes a second call do nothing. It is not set while the body is undefined or has no
    // blocks, so a later call can still finish the constructor.
    if ((fi->fflags & FF_body_finished) || !defined_body(ctor) || !fi->first_block)
        return;
    fi->fflags |= FF_body_finished;
    CurrentFunction cur(ctor);
    Symbol *self = this_of(ctor);
    // The prologue is detached from the function, because from here its tree is either linked into
    // the first block or freed.
    ExprNode *pro = fi->prologue;
    fi->prologue = nullptr;
    // The table pointers are stored after the base constructors, since those set the pointers for
    // their own class, and before the user's statements, so virtual calls in the body see this
    // class.
    if (!err_count)
        pro = expr_join_comma(pro, cpp_set_vptrs(expr_make_var(self), 1));
    BasicBlock *first = fi->first_block;
    if (any_this_assignment(first, self)) {
        err_error(MSG_assign_to_this);
        // When the body assigns to this, the prologue has no single place at the start: a copy
        // goes behind each assignment found. The copy ends in this, so "this = p" becomes "this =
        // p, prologue, this" and keeps its value. The template and the original prologue are then
        // freed.
        ExprNode *rep = expr_join_comma(pro ? expr_copy_tree(pro) : nullptr, expr_make_var(self));
        for (BasicBlock *b = first; b; b = b->next)
            cpp_this_assigned(b->expr, rep, self);
        expr_free_tree(rep);
        expr_free_tree(pro);
    } else if (pro) {
        // The comma keeps the type of the old expression, because the first block may itself be a
        // return with a value.
        first->expr = first->expr ? expr_make_binary(op_comma, first->expr->type, pro, first->expr) : pro;
    }
    for (BasicBlock *b = first; b; b = b->next) {
        if (!is_return(b))
            continue;
        // Every return of a constructor yields this. A return whose value is already a constructor
        // call on this object is left alone, since that constructor returns the same pointer.
        if (b->kind == BK_retexp && ends_in_ctor_call(b->expr, self))
            continue;
        b->kind = BK_retexp;
        b->expr = expr_join_comma(b->expr, expr_make_var(self));
    }
}

// ---------------------------------------------------------------------------
// Destructors

ExprNode *cpp_dtor_members(Symbol *cls, ExprNode *self, ExprNode **registrations)
{
    StructInfo *si = cls->sinfo;
    // Registrations for exception cleanup are built only with exception handling on and with the
    // default kind of this pointer.
    bool marking = !debugger_or_off() && (!si->this_kind || si->this_kind == (uint32_t)settings.ptr_type);
    if (marking && si->dtor) {
        bool far_fn = si->dtor->type && (ty_attr_table[tybasic(si->dtor->type->ty)] & TYA_far_func);
        bool far_code = (settings.model & (MODEL_far_code | MODEL_vcm)) != 0;
        // The far attribute of the destructor must also agree with the code model: a far
        // destructor under a model with neither MODEL_far_code nor MODEL_vcm turns the
        // registrations off.
        marking = far_fn == far_code;
    }
    ExprNode *destroy = nullptr;
    ExprNode *regs = nullptr;
    // Registrations run in construction order, bases first and then members in the loop below, the
    // reverse of the destruction order.
    for (BaseClass *b = si->bases; b && marking; b = b->next) {
        Symbol *bs = b->base_sym;
        if (!(b->bflags & BC_virtual) && bs->sinfo->dtor)
            regs = expr_track_dtor(pointer_at(expr_copy_tree(self), b->offset, bs->type), regs, bs->sinfo->dtor);
    }
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (!data_member(m) || is_ref(m->type))
            continue;
        TypeNode *et = msc_strip_arrays(m->type);
        Symbol *mc = class_tag(et);
        if (!mc || !mc->sinfo->dtor)
            continue;
        ExprNode *count = tybasic(m->type->ty) == ty_array ? expr_array_count(m->type) : nullptr;
        ExprNode *call = cpp_dtor_call(et, pointer_at(expr_copy_tree(self), m->offset, et), count, 4 | 0x20);
        // Newest first: each member's destruction goes in front.
        if (call)
            destroy = destroy ? expr_make_binary(op_comma, destroy->type, call, destroy) : call;
        if (marking)
            regs = expr_track_dtor(pointer_at(expr_copy_tree(self), m->offset, et), regs, mc->sinfo->dtor);
    }
    // Bases are collected in reverse too and follow the members. With bases A, B and members x, y
    // the calls come out as y, x, B, A. Virtual bases are left out of this sequence.
    ExprNode *bases = nullptr;
    for (BaseClass *b = si->bases; b; b = b->next) {
        Symbol *bs = b->base_sym;
        if ((b->bflags & BC_virtual) || !bs->sinfo->dtor)
            continue;
        ExprNode *call = cpp_dtor_call(bs->type, pointer_at(expr_copy_tree(self), b->offset, bs->type), nullptr, 0x20);
        if (call)
            bases = bases ? expr_make_binary(op_comma, bases->type, call, bases) : call;
    }
    destroy = expr_join_comma(destroy, bases);
    // Self is consumed: the calls above worked on copies, so the caller must not use the tree
    // again.
    expr_free_tree(self);
    if (registrations)
        *registrations = regs;
    else
        expr_free_tree(regs);
    return destroy;
}

void cpp_dtor_body_finish(Symbol *dtor)
{
    if (!dtor || !dtor->finfo)
        cpp_assert(CPP_IE_cpp_dtor_body_finish);
    FuncInfo *fi = dtor->finfo;
    if ((fi->fflags & FF_body_finished) || !defined_body(dtor) || !fi->first_block)
        return;
    // Set before the error test, so a destructor met after an error is left as it is and not tried
    // again later.
    fi->fflags |= FF_body_finished;
    if (err_count)
        return;
    Symbol *cls = fi->member_of;
    if (!cls || !cls->sinfo)
        cpp_assert(CPP_IE_cpp_dtor_body_finish);
    CurrentFunction cur(dtor);
    Symbol *self = this_of(dtor);
    ExprNode *regs = nullptr;
    ExprNode *destroy = cpp_dtor_members(cls, expr_make_var(self), &regs);
    BasicBlock *first = fi->first_block;
    if (any_this_assignment(first, self))
        err_error(MSG_assign_to_this);
    BasicBlock *last = last_block(first);
    // The last block counts as an exit even if it is not a return, because control can run off the
    // end of the body. Each exit gets its own copy of the destruction, placed after the block's
    // expression, and the original is freed.
    if (destroy) {
        for (BasicBlock *b = first; b; b = b->next)
            if (is_return(b) || b == last)
                b->expr = expr_join_comma(b->expr, expr_copy_tree(destroy));
        expr_free_tree(destroy);
    }
    // The head goes in front of whatever the first block now holds. If that block is also an exit,
    // the order is registrations, table pointers, body expression, destruction. Resetting the
    // table pointers first makes virtual calls in the body resolve to this class and not to a
    // derived one.
    ExprNode *head = expr_join_comma(regs, cpp_set_vptrs(expr_make_var(self), 0));
    if (head)
        first->expr = first->expr ? expr_make_binary(op_comma, first->expr->type, head, first->expr) : head;
}

// ---------------------------------------------------------------------------
// Needs

static bool member_class_has(Symbol *cls, bool (*has)(Symbol *))
{
    for (ListCell *c = cls->sinfo->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (m->sclass != sc_member || !m->type)
            continue;
        Symbol *mc = class_tag(msc_strip_arrays(m->type));
        if (mc && has(mc))
            return true;
    }
    return false;
}

// Answers 0 when a destructor already exists or errors were reported. Only destructors already
// recorded for bases and member classes count, so those classes must have theirs before this one
// is asked about.
int cpp_needs_dtor(Symbol *cls)
{
    if (!cls || !cls->sinfo)
        cpp_assert(CPP_IE_cpp_needs_ctor);
    StructInfo *si = cls->sinfo;
    if (err_count || si->dtor)
        return 0;
    for (BaseClass *b = si->bases; b; b = b->next)
        if (b->base_sym->sinfo && b->base_sym->sinfo->dtor)
            return 1;
    return member_class_has(cls, [](Symbol *c) { return c->sinfo->dtor != nullptr; }) ? 1 : 0;
}

// Follows the same pattern as cpp_needs_dtor: an invariant is needed when none exists and a base
// or member class has one.
int cpp_needs_invariant(Symbol *cls)
{
    if (!cls || !cls->sinfo)
        cpp_assert(CPP_IE_cpp_needs_ctor);
    StructInfo *si = cls->sinfo;
    if (err_count || si->invariant)
        return 0;
    for (BaseClass *b = si->bases; b; b = b->next)
        if (b->base_sym->sinfo && b->base_sym->sinfo->invariant)
            return 1;
    return member_class_has(cls, [](Symbol *c) { return c->sinfo->invariant != nullptr; }) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Class assignment

// The class's assignment is generated and copies every byte: no table
// pointers, and the bases and class members assign bitwise too.
static bool assign_bitwise(Symbol *cls, int depth)
{
    StructInfo *si = cls->sinfo;
    Symbol *a = si->assign;
    // Past 64 levels the answer is false, the cautious side, as the caller then goes through
    // operator= instead of copying bytes. A class without any recorded assignment passes this
    // test.
    if (depth > 64 || (a && !(a->finfo && (a->finfo->fflags & FF_gen_copy_ctor))))
        return false;
    if (si->vptr_sym || si->vbases)
        return false;
    for (BaseClass *b = si->bases; b; b = b->next)
        if (!assign_bitwise(b->base_sym, depth + 1))
            return false;
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (!data_member(m))
            continue;
        Symbol *mc = class_tag(msc_strip_arrays(m->type));
        if (mc && !assign_bitwise(mc, depth + 1))
            return false;
    }
    return true;
}

ExprNode *cpp_class_assign(ExprNode *e)
{
    if (!e || !e->left || !e->right)
        cpp_assert(CPP_IE_cpp_class_assign);
    Symbol *cls = class_tag(e->left->type);
    if (!cls)
        return e;
    // A class-template instance named so far only through pointers gets its
    // members before an assignment looks for its operator=.
    template_complete_class(cls);
    StructInfo *si = cls->sinfo;
    bool same = class_tag(e->right->type) == cls;
    // The implicit assignment is generated on demand: when none is recorded, or when the recorded
    // one is generated and both sides have the same class. si->assign is read again afterwards
    // because this call may set it.
    if (!si->assign || ((si->assign->finfo && (si->assign->finfo->fflags & FF_generated)) && same))
        struct_gen_assign(cls, 0);
    Symbol *a = si->assign;
    bool generated = !a || (a->finfo && (a->finfo->fflags & FF_generated));
    TypeNode *lt = is_ref(e->left->type) ? e->left->type->next : e->left->type;
    // The const test looks at the type behind a reference and must come before the bitwise
    // shortcut, which would otherwise copy over a const object unreported. A user-written
    // operator= is left to overload resolution.
    if ((lt->ty & mTYconst) && generated) {
        const char *name = e->left->op == op_var && e->left->sym ? cpp_pretty_name(e->left->sym) : "";
        err_error(MSG_assign_to_const, name);
        // Reported once: the node stays a plain copy.
        e->op = op_streq;
        return e;
    }
    // With both sides of one class and no part needing code, the node becomes a plain structure
    // copy and no function is called.
    if (same && assign_bitwise(cls, 0)) {
        e->op = op_streq;
        return e;
    }
    if (ExprNode *call = cpp_operator_overload(e))
        return call;
    // No operator= accepted the operands; the mismatch is reported and the node goes back
    // unchanged.
    err_type_mismatch(MSG_explicit_cast, e->right->type, e->left->type);
    return e;
}

// ---------------------------------------------------------------------------
// Invariants

static bool invariants_on()
{
    return (settings.debug_checks & 8) && !err_count;
}

ExprNode *cpp_invariant_call(TypeNode *class_type, ExprNode *object, ExprNode *count, int flags)
{
    Symbol *cls = class_tag(class_type);
    if (!cls)
        cpp_assert(CPP_IE_cpp_invariant_call);
    Symbol *inv = cls->sinfo->invariant;
    // Object and count belong to this function, so they are freed on the paths that build no call.
    // Callers must accept null as "nothing to check".
    if (!inv) {
        expr_free_tree(object);
        expr_free_tree(count);
        return nullptr;
    }
    object = cpp_cast_to_member_class(object, cls->type);
    // Flag 0x40 skips the access check. cpp_invariant_body_finish passes it, because the calls it
    // adds are implicit and a member's invariant may be private.
    if (!(flags & 0x40))
        cpp_check_access(inv, sym_current_function, cls);
    if (count) {
        cpp_init_rtl_symbols();
        Symbol *vi = cpp_names.rtl.vec_invariant;
        if (!vi) {
            expr_free_tree(object);
            expr_free_tree(count);
            return nullptr;
        }
        TypeNode *ut = typenode_basic_types[ty_uint];
        // An array goes to the runtime helper, with the object, the element size, the count and
        // the address of the function to run per element, in that order. The function from
        // struct_get_vbase_invariant is preferred where the class has one.
        ExprNode *args = expr_join_param(object, expr_make_int_const(ut, cls->sinfo->size));
        args = expr_join_param(args, count);
        Symbol *per = struct_get_vbase_invariant(cls);
        args = expr_join_param(args, expr_make_address(per ? per : inv));
        TypeNode *rt = vi->type && vi->type->next ? vi->type->next : typenode_basic_types[ty_void];
        return expr_make_binary(op_call, rt, expr_make_var(vi), args);
    }
    ExprNode *callee;
    // Flag 0x10 asks for virtual dispatch. Without it the call is direct, which calls on base
    // parts need: a virtual call there would reach the most derived invariant, which calls its
    // bases again, and never end.
    if ((flags & 0x10) && inv->finfo && (inv->finfo->fflags & FF_virtual))
        callee = cpp_member_call(cls->type, inv, &object);
    else
        callee = expr_make_address(inv);
    return exp_function_call(expr_make_unary(op_ind, inv->type, callee), object, nullptr, nullptr);
}

void cpp_invariant_body_finish(Symbol *f)
{
    if (!f || !f->finfo)
        cpp_assert(CPP_IE_cpp_invariant_call);
    FuncInfo *fi = f->finfo;
    // With checks off or errors present the function returns before the finished flag is set, so
    // the body is not marked as done.
    if ((fi->fflags & FF_body_finished) || !invariants_on() || !fi->first_block)
        return;
    fi->fflags |= FF_body_finished;
    Symbol *cls = fi->member_of;
    if (!cls || !cls->sinfo)
        cpp_assert(CPP_IE_cpp_invariant_call);
    CurrentFunction cur(f);
    Symbol *self = this_of(f);
    ExprNode *calls = nullptr;
    // Members are checked first, then the bases that are not virtual, both in declaration order,
    // and all of it ahead of the user's own statements.
    for (ListCell *c = cls->sinfo->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (!data_member(m) || is_ref(m->type))
            continue;
        TypeNode *et = msc_strip_arrays(m->type);
        Symbol *mc = class_tag(et);
        if (!mc || !mc->sinfo->invariant)
            continue;
        ExprNode *count = tybasic(m->type->ty) == ty_array ? expr_array_count(m->type) : nullptr;
        calls = expr_join_comma(calls, cpp_invariant_call(et, pointer_at(expr_make_var(self), m->offset, et), count, 0x40));
    }
    for (BaseClass *b = cls->sinfo->bases; b; b = b->next) {
        if ((b->bflags & BC_virtual) || !b->base_sym->sinfo->invariant)
            continue;
        calls = expr_join_comma(
            calls, cpp_invariant_call(b->base_sym->type, pointer_at(expr_make_var(self), b->offset, b->base_sym->type),
                                      nullptr, 0x40));
    }
    BasicBlock *first = fi->first_block;
    if (calls)
        first->expr = first->expr ? expr_make_binary(op_comma, first->expr->type, calls, first->expr) : calls;
}

ExprNode *cpp_invariant_on_return(Symbol *f, uint32_t excluded)
{
    if (!f || !f->finfo || !invariants_on())
        return nullptr;
    FuncInfo *fi = f->finfo;
    Symbol *cls = fi->member_of;
    if (!cls || !cls->sinfo || !cls->sinfo->invariant)
        return nullptr;
    // Only public member functions are checked on return, since private and protected ones may run
    // while the object is in an intermediate state. Static functions have no object, and an
    // invariant checking itself would recurse. The caller can rule out further kinds through the
    // excluded flags.
    if ((f->flags & SFL_access) != SFL_public || (fi->fflags & (FF_static_member | FF_invariant | excluded)))
        return nullptr;
    Symbol *self = cpp_find_this(f);
    if (!self)
        return nullptr;
    return cpp_invariant_call(cls->type, expr_make_var(self), nullptr, 0x10);
}
