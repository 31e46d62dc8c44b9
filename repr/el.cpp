// Expression trees: node allocation with a free list, tree release and
// copies, the node constructors of both modes and the structural routines.
//
// Trees can be deep in both directions (a long chain of `+` nests to the
// left, the statements of a block are chained to the right), so the walks
// keep their pending subtrees on an explicit stack instead of recursing.
#include "repr/el.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cgelem.h"
#include "dwriter/hooks.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/msc.h"
#include "parser/rtlsym.h"
#include "parser/struct.h"
#include "repr/symbol.h"
#include "repr/type.h"

// The module's state: the front-end mode, the count of nodes in use and the
// free list of released nodes (front-end heap).
struct ElState {
    bool el_frontend_mode = false;
    uint8_t el_optimising = 0;
    long expr_nodes_in_use = 0;
    ExprNode *el_free_nodes = nullptr;           // released nodes, linked through left
    size_t el_copy_size = offsetof(ExprNode, pos);
};
static ElState el_state;

// These names are references into el_state, so the assignment in el_reset changes what they all
// show without rebinding them.
bool &el_frontend_mode = el_state.el_frontend_mode;
uint8_t &el_optimising = el_state.el_optimising;
long &expr_nodes_in_use = el_state.expr_nodes_in_use;
static ExprNode *&el_free_nodes = el_state.el_free_nodes;
static size_t &el_copy_size = el_state.el_copy_size;

// Forgets the free list and sets the node count to zero without visiting any tree, so nodes from
// before the reset must not be released afterwards, or the count would fall below zero.
void el_reset()
{
    el_state = ElState{};
}

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    EL_IE_expr_copy_node = 120,
    EL_IE_el_copy_one = 128,
    EL_IE_expr_make_binary_el_frontend_mode = 173,
    EL_IE_expr_make_binary_op = 174,
    EL_IE_expr_make_binary_left = 175,
    EL_IE_expr_make_unary_el_frontend_mode = 186,
    EL_IE_expr_make_unary_op = 187,
    EL_IE_expr_make_unary_operand = 188,
    EL_IE_expr_make_int_const = 210,
    EL_IE_el_make_thread_local = 239,
    EL_IE_expr_make_var = 261,
    EL_IE_expr_make_address_offset = 308,
    EL_IE_expr_array_to_tree = 411,
    EL_IE_expr_flatten_args_be = 422,
    EL_IE_expr_take_left_el_frontend_mode = 452,
    EL_IE_expr_take_left_op_is_unary = 453,
    EL_IE_expr_take_left = 455,
    EL_IE_expr_take_right_op_is_binary = 465,
    EL_IE_expr_take_right = 467,
    EL_IE_expr_replace_type_el_frontend_mode = 479,
    EL_IE_expr_replace_type = 480,
    EL_IE_expr_replace_symbol_fe = 511,
    EL_IE_expr_has_side_effect = 517,
    EL_IE_expr_has_side_effect_op = 522,
    EL_IE_expr_inline_const_var_el_frontend_mode = 549,
    EL_IE_expr_inline_const_var_op = 552,
    EL_IE_expr_sizeof_type_el_frontend_mode = 564,
    EL_IE_expr_sizeof_type_type = 565,
    EL_IE_expr_array_count = 584,
    EL_IE_expr_track_dtor = 620,
    EL_IE_const_be_front_end = 657,
    EL_IE_const_be_complex = 684,
    EL_IE_expr_make_binary_be_el_frontend_mode = 694,
    EL_IE_expr_make_binary_be_op = 695,
    EL_IE_expr_make_binary_be_left = 696,
    EL_IE_expr_make_unary_be_el_frontend_mode = 709,
    EL_IE_expr_make_unary_be_op = 710,
    EL_IE_expr_make_unary_be_operand = 711,
    EL_IE_expr_make_temp_var_be = 721,
    EL_IE_expr_op_attr_test_el_frontend_mode = 738,
    EL_IE_expr_op_attr_test_op = 739,
};

void el_assert(int line)
{
    fatal_internal_error("el", line);
}

#define EL_CHECK(cond, number) do { if (!(cond)) el_assert(number); } while (0)

void expr_module_init()
{
    // Node positions are not recorded, so a node copy ends before `pos`.
    el_copy_size = offsetof(ExprNode, pos);
}

// ---------------------------------------------------------------------------
// Allocation, release, copies

ExprNode *expr_new_node()
{
    ExprNode *e = el_free_nodes;
    if (e)
        el_free_nodes = e->left;
    else
        e = (ExprNode *)pool_alloc(sizeof(ExprNode));
    // Reused nodes carry old contents. The constructors rely on the zeroes for fields they leave
    // unset, such as count, offset and the unused tail of value.
    memset(e, 0, sizeof(ExprNode));
    expr_nodes_in_use++;
    return e;
}

// Overwrites op and left, the latter with the free-list link, so the caller must have read both
// before it releases the node.
static void el_put_free(ExprNode *e)
{
    e->op = op_none;
    e->left = el_free_nodes;
    el_free_nodes = e;
}

// Each front-end node owns one reference on its type, which expr_free_tree gives back. A null type
// is allowed and counts nothing.
static void el_take_type(ExprNode *e, TypeNode *type)
{
    e->type = type;
    if (type)
        type->refcount++;
}

// Releases a tree in either mode; null is accepted. In front-end mode each node gives back its
// type reference and count is ignored. In back-end mode count is the number of further uses: a
// node with count 2 survives two calls, which lower it to 1 and 0, and the third call releases it
// and goes on to its operands.
void expr_free_tree(ExprNode *e)
{
    std::vector<ExprNode *> pending;
    for (;;) {
        if (!e) {
            if (pending.empty())
                return;
            e = pending.back();
            pending.pop_back();
            continue;
        }
        if (el_frontend_mode) {
            if (e->type)
                typenode_release(e->type);
            e->type = nullptr;
        } else if (e->count) {
            // The operands are left alone as well, since the remaining users still reach them
            // through this node.
            e->count--;          // still used elsewhere
            e = nullptr;
            continue;
        }
        expr_nodes_in_use--;
        // The operator and the next operand are saved here because el_put_free destroys both
        // fields.
        unsigned op = e->op;
        ExprNode *next = nullptr;
        if (op == op_string || op == op_bytes) {
            mem_release(e->string);
        } else if (op_is_binary(op)) {
            if (e->right)
                pending.push_back(e->right);
            next = e->left;
        } else if (op_is_unary(op)) {
            next = e->left;
        }
        el_put_free(e);
        e = next;
    }
}

// A plain byte copy up to pos. It takes no reference on the type, and both nodes then name the
// same string block and operands, so the caller must settle who owns them before either node is
// released.
void expr_copy_node(ExprNode *dst, const ExprNode *src)
{
    EL_CHECK(dst && src, EL_IE_expr_copy_node);
    memcpy((void *)dst, (const void *)src, el_copy_size);
}

// One node of a copy: the source's bytes, a reference on the type and a
// fresh copy of string bytes; the operand links still name the source's.
static ExprNode *el_copy_one(ExprNode *src)
{
    // Only a node without further uses may be copied. A shared node stops with an internal error.
    EL_CHECK(src->count == 0, EL_IE_el_copy_one);
    ExprNode *n = expr_new_node();
    memcpy((void *)n, (const void *)src, el_copy_size);
    if (el_frontend_mode && n->type)
        n->type->refcount++;
    if (src->op == op_string || src->op == op_bytes) {
        // Each copy needs its own block because expr_free_tree releases the string of every such
        // node. An empty string still gets one byte, so there is a block to release.
        n->string = (unsigned char *)mem_alloc_bytes(src->length ? src->length : 1);
        if (src->length)
            memcpy(n->string, src->string, src->length);
    }
    return n;
}

// Copies a tree from the root down. For a + b the root is copied first and still names the
// source's a and b; when it is taken from the stack, each link is replaced by a copy of what it
// names, and those copies wait for the same treatment. The source is only read.
ExprNode *expr_copy_tree(ExprNode *e)
{
    if (!e)
        return nullptr;
    ExprNode *root = el_copy_one(e);
    // Each pending entry is a copied node whose operands still name the
    // source's operands.
    std::vector<ExprNode *> pending{root};
    while (!pending.empty()) {
        ExprNode *n = pending.back();
        pending.pop_back();
        if (op_is_binary(n->op)) {
            if (n->right) {
                n->right = el_copy_one(n->right);
                pending.push_back(n->right);
            }
        } else if (!op_is_unary(n->op)) {
            // A leaf has no operands, so its left field must not be followed.
            continue;
        }
        if (n->left) {
            n->left = el_copy_one(n->left);
            pending.push_back(n->left);
        }
    }
    return root;
}

// ---------------------------------------------------------------------------
// Front-end constructors

ExprNode *expr_make_binary(unsigned op, TypeNode *type, ExprNode *left, ExprNode *right)
{
    EL_CHECK(el_frontend_mode, EL_IE_expr_make_binary_el_frontend_mode);
    EL_CHECK(op < OP_COUNT && (op_attr1_table[op] & OPA1_binary), EL_IE_expr_make_binary_op);
    // Only the left operand is required here; right may be null in a front-end tree. The back-end
    // constructor insists on both.
    EL_CHECK(left, EL_IE_expr_make_binary_left);
    ExprNode *e = expr_new_node();
    e->op = (uint8_t)op;
    e->left = left;
    e->right = right;
    // The new node takes its own reference, so the caller keeps whatever reference it held on the
    // type.
    el_take_type(e, type);
    return e;
}

ExprNode *expr_make_unary(unsigned op, TypeNode *type, ExprNode *operand)
{
    EL_CHECK(el_frontend_mode, EL_IE_expr_make_unary_el_frontend_mode);
    EL_CHECK(op < OP_COUNT && (op_attr1_table[op] & OPA1_unary), EL_IE_expr_make_unary_op);
    EL_CHECK(operand, EL_IE_expr_make_unary_operand);
    ExprNode *e = expr_new_node();
    e->op = (uint8_t)op;
    e->left = operand;
    el_take_type(e, type);
    return e;
}

int64_t expr_value_int(const ExprNode *e)
{
    int64_t v;
    // The value lies in a byte array, and memcpy reads it without any demand on alignment or
    // aliasing.
    memcpy(&v, e->value, sizeof v);
    return v;
}

void expr_set_value_int(ExprNode *e, int64_t v)
{
    memcpy(e->value, &v, sizeof v);
}

ExprNode *expr_make_int_const(TypeNode *type, int64_t value)
{
    EL_CHECK(el_frontend_mode, EL_IE_expr_make_int_const);
    ExprNode *e = expr_new_node();
    e->op = op_const;
    el_take_type(e, type);
    expr_set_value_int(e, value);
    return e;
}

ExprNode *expr_make_typed_const(TypeNode *type)
{
    return expr_make_int_const(type, 0);
}

static TypeNode *el_int_type()
{
    return typenode_basic_types[ty_int];
}

static TypeNode *el_size_type()
{
    return typenode_size_type;
}

// The thread-local form of a variable node: *(&v + thread block), where the
// thread block is *(_tls_array + _tls_index * 4).
static void el_make_thread_local(ExprNode *e, Symbol *s)
{
    // Both run-time symbols must already be in the table before a thread-local variable can be
    // named in front-end mode.
    Symbol *tls_index = rtlsym_table[RTLSYM_tls_index];
    Symbol *tls_array = rtlsym_table[RTLSYM_tls_array];
    EL_CHECK(tls_index && tls_array, EL_IE_el_make_thread_local);

    TypeNode *addr_type = msc_pointer_to(s->type);
    // The address node is built by hand. Going through expr_make_var or expr_make_address for s
    // would enter this function again without end, since s is still thread-local.
    ExprNode *addr = expr_new_node();
    addr->op = op_relconst;
    addr->sym = s;
    el_take_type(addr, addr_type);

    // The index is scaled by the 4 bytes of a slot: an index of 3 gives 12 as the displacement
    // into the array.
    ExprNode *product = expr_make_binary(op_mul, el_int_type(), expr_make_var(tls_index),
                                         expr_make_int_const(el_int_type(), 4));
    ExprNode *slot = expr_make_binary(op_add, tls_array->type, expr_make_var(tls_array), product);
    ExprNode *block = expr_make_unary(op_ind, el_int_type(), slot);
    ExprNode *sum = expr_make_binary(op_add, addr_type, addr, block);

    // The variable node itself becomes the indirection; it keeps its type.
    e->op = op_ind;
    e->left = sum;
    e->right = nullptr;
}

// Makes a reference to a symbol. In back-end mode the node gets just the type word and stays
// op_var. In front-end mode it takes a type reference, and the storage attributes may reshape it:
// a thread-local variable comes back as op_ind, so callers must not assume op_var.
ExprNode *expr_make_var(Symbol *s)
{
    EL_CHECK(s, EL_IE_expr_make_var);
    ExprNode *e = expr_new_node();
    e->op = op_var;
    e->sym = s;
    if (!el_frontend_mode) {
        e->eflags = s->type ? s->type->ty : 0;
        return e;
    }
    el_take_type(e, s->type);
    uint32_t ty = s->type ? s->type->ty : 0;
    bool thread = (ty & mTYthread) != 0;
    bool import = (ty & mTYimport) != 0;
    // The two attributes exclude each other. The error is reported and the plain variable node is
    // still returned, so parsing can continue with a usable tree.
    if (thread && import)
        err_error(MSG_thread_and_dllimport, s->name);
    else if (import)
        writer_hooks.obj.expr(e);
    else if (thread)
        el_make_thread_local(e, s);
    return e;
}

// In back-end mode the variable node itself is turned into an address constant and passed through
// cgelem_optimize, whose result is returned. In front-end mode the variable is wrapped in op_addr,
// which for a thread-local variable encloses the indirection built by el_make_thread_local.
ExprNode *expr_make_address(Symbol *s)
{
    ExprNode *v = expr_make_var(s);
    if (!el_frontend_mode) {
        v->op = op_relconst;
        v->eflags = ty_ptr;
        return cgelem_optimize(v, 3);
    }
    TypeNode *type = msc_address_of_type(v->type, v);
    return expr_make_unary(op_addr, type, v);
}

// Sets the offset on the node that names s, which has to be found inside whatever
// expr_make_address returned. The offset replaces the one in the node and is not added to it.
ExprNode *expr_make_address_offset(Symbol *s, uint32_t offset)
{
    ExprNode *e = expr_make_address(s);
    ExprNode *n = nullptr;
    if (e->op == op_relconst) {
        n = e;
    } else if (e->op == op_addr) {
        ExprNode *v = e->left;
        if (v->op == op_var || v->op == op_relconst)
            n = v;
        else if (v->op == op_ind && v->left && v->left->op == op_add && v->left->left &&
                 v->left->left->op == op_relconst)
            n = v->left->left;
    }
    // Any other shape stops here, so the offset can never land on a node that names a different
    // symbol.
    EL_CHECK(n && n->sym == s, EL_IE_expr_make_address_offset);
    n->offset = offset;
    return e;
}

// ---------------------------------------------------------------------------
// Comma chains and argument lists

ExprNode *expr_join_comma(ExprNode *first, ExprNode *second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    if (!el_frontend_mode)
        return expr_make_binary_be(op_comma, second->eflags, first, second);
    return expr_make_binary(op_comma, second->type, first, second);
}

// Joins as expr_join_comma does, but the list node is void. Appending one argument at a time nests
// the list to the left, the shape expr_flatten_args_be is built for.
ExprNode *expr_join_param(ExprNode *first, ExprNode *second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    if (!el_frontend_mode)
        return expr_make_binary_be(op_param, ty_void, first, second);
    return expr_make_binary(op_param, typenode_basic_types[ty_void], first, second);
}

// The arguments must end with a null pointer of type ExprNode *. A null first ends the list at
// once: nothing after it is read and the result is null.
ExprNode *expr_build_arg_list(ExprNode *first, ...)
{
    va_list ap;
    va_start(ap, first);
    ExprNode *list = first;
    if (first)
        for (ExprNode *e; (e = va_arg(ap, ExprNode *)) != nullptr;)
            list = expr_join_param(list, e);
    va_end(ap);
    return list;
}

// Visits the leaves of the maximal subtree of `op` nodes from left to right.
template <typename Fn>
static void el_for_each_leaf(ExprNode *e, unsigned op, Fn fn)
{
    if (!e)
        return;
    std::vector<ExprNode *> pending{e};
    while (!pending.empty()) {
        ExprNode *n = pending.back();
        pending.pop_back();
        if (n->op == op && op_is_binary(op)) {
            // The right operand is pushed first so that the left one is taken first. For (a, b), c
            // the order of visits is a, b, c.
            if (n->right)
                pending.push_back(n->right);
            if (n->left)
                pending.push_back(n->left);
        } else if (n->op == op && op_is_unary(op)) {
            if (n->left)
                pending.push_back(n->left);
        } else {
            fn(n);
        }
    }
}

// A tree whose root is not op counts as one leaf, and null counts as none.
int expr_count_leaves(ExprNode *e, unsigned op)
{
    int count = 0;
    el_for_each_leaf(e, op, [&](ExprNode *) { count++; });
    return count;
}

int expr_count_args(ExprNode *e)
{
    return expr_count_leaves(e, op_param);
}

// Writes the leaves from left to right and leaves *cursor just past the last one. There is no
// bound, so the array needs room for as many entries as expr_count_leaves gives for the same tree
// and op. The tree itself is unchanged.
void expr_leaves_to_array(ExprNode ***cursor, ExprNode *e, unsigned op)
{
    el_for_each_leaf(e, op, [&](ExprNode *leaf) { *(*cursor)++ = leaf; });
}

// Releases only the joining nodes of the list; the leaves survive and belong to the caller, who
// must have collected them beforehand, for instance with expr_leaves_to_array.
void expr_free_list_nodes(ExprNode *e, unsigned op)
{
    if (!e || e->op != op)
        return;
    std::vector<ExprNode *> pending{e};
    while (!pending.empty()) {
        ExprNode *n = pending.back();
        pending.pop_back();
        if (op_is_binary(op) && n->right && n->right->op == op)
            pending.push_back(n->right);
        if ((op_is_binary(op) || op_is_unary(op)) && n->left && n->left->op == op)
            pending.push_back(n->left);
        // With both links cleared, expr_free_tree releases this one node and cannot go down into
        // the leaves.
        n->left = nullptr;
        n->right = nullptr;
        expr_free_tree(n);
    }
}

// Builds a tree nested to the left: a, b, c become op(op(a, b), c). A single element is returned
// as it is, without an op node, and a count of zero or less gives null.
ExprNode *expr_array_to_tree(ExprNode **array, int count, unsigned op, uint32_t type_word)
{
    EL_CHECK(!el_frontend_mode, EL_IE_expr_array_to_tree);
    if (count <= 0)
        return nullptr;
    ExprNode *tree = array[0];
    for (int i = 1; i < count; i++)
        tree = expr_make_binary_be(op, type_word, tree, array[i]);
    return tree;
}

// Writes the arguments in order and releases the op_param nodes on the way, so e must not be used
// afterwards. For param(param(a, b), c) the spine holds the outer and then the inner node; a is
// written first, then the walk back gives b and c. Only lists nested in right operands use
// recursion.
void expr_flatten_args_be(ExprNode ***cursor, ExprNode *e)
{
    EL_CHECK(!el_frontend_mode, EL_IE_expr_flatten_args_be);
    if (!e)
        return;
    if (e->op != op_param) {
        *(*cursor)++ = e;
        return;
    }
    // Argument lists nest to the left; walk down that spine, keeping the
    // right operands, so that the leaves come out in order.
    std::vector<ExprNode *> spine;
    while (e->op == op_param) {
        spine.push_back(e);
        e = e->left;
    }
    expr_flatten_args_be(cursor, e);
    for (size_t i = spine.size(); i-- > 0;) {
        ExprNode *node = spine[i];
        expr_flatten_args_be(cursor, node->right);
        cg_elem_used(node);
        // The operands are now in the caller's array, so they are unlinked before the list node is
        // released.
        node->left = nullptr;
        node->right = nullptr;
        expr_free_tree(node);
    }
}

// ---------------------------------------------------------------------------
// Taking operands, types and symbols

ExprNode *expr_take_left(ExprNode *e)
{
    // The operand takes over the type word and position of e, since it now stands in its place.
    // Whatever else hangs on e, such as the right operand of a binary node, is released with it.
    EL_CHECK(!el_frontend_mode, EL_IE_expr_take_left_el_frontend_mode);
    EL_CHECK(e && (op_is_unary(e->op) || op_is_binary(e->op)), EL_IE_expr_take_left_op_is_unary);
    ExprNode *l = e->left;
    EL_CHECK(l, EL_IE_expr_take_left);
    l->eflags = e->eflags;
    l->pos = e->pos;
    e->left = nullptr;
    expr_free_tree(e);
    return l;
}

ExprNode *expr_take_right(ExprNode *e)
{
    EL_CHECK(e && op_is_binary(e->op), EL_IE_expr_take_right_op_is_binary);
    ExprNode *r = e->right;
    EL_CHECK(r, EL_IE_expr_take_right);
    // The type has to pass to the operand before e is released, because releasing e gives up its
    // reference and could end the type.
    if (el_frontend_mode)
        expr_replace_type(r, e->type);
    else
        r->eflags = e->eflags;
    e->right = nullptr;
    expr_free_tree(e);
    return r;
}

void expr_replace_type(ExprNode *e, TypeNode *type)
{
    EL_CHECK(el_frontend_mode, EL_IE_expr_replace_type_el_frontend_mode);
    EL_CHECK(e, EL_IE_expr_replace_type);
    TypeNode *old = e->type;
    // The new reference is taken before the old one is given up. If type is the node's present
    // type with a count of 1, the count goes to 2 and back to 1 and never touches zero.
    el_take_type(e, type);
    if (old)
        typenode_release(old);
}

// Changes variable and address-constant leaves in place, keeping their type and offset. Symbols
// named by other nodes, such as op_sizeof or the destructor of op_dtor_mark, are not touched.
void expr_replace_symbol(ExprNode *e, Symbol *old_sym, Symbol *new_sym)
{
    if (!e)
        return;
    std::vector<ExprNode *> pending{e};
    while (!pending.empty()) {
        ExprNode *n = pending.back();
        pending.pop_back();
        if (op_is_binary(n->op)) {
            if (n->right)
                pending.push_back(n->right);
            if (n->left)
                pending.push_back(n->left);
        } else if (op_is_unary(n->op)) {
            if (n->left)
                pending.push_back(n->left);
        } else if ((n->op == op_var || n->op == op_relconst) && n->sym == old_sym) {
            n->sym = new_sym;
        }
    }
}

void expr_replace_symbol_fe(ExprNode *e, Symbol *old_sym, Symbol *new_sym)
{
    EL_CHECK(el_frontend_mode, EL_IE_expr_replace_symbol_fe);
    expr_replace_symbol(e, old_sym, new_sym);
}

// Returns 1 at the first node that is volatile or whose operator has the side-effect attribute,
// and 0 when the whole tree has neither. The type word comes from the type node in front-end mode
// and from eflags in back-end mode.
int expr_has_side_effect(ExprNode *e)
{
    EL_CHECK(e, EL_IE_expr_has_side_effect);
    std::vector<ExprNode *> pending{e};
    while (!pending.empty()) {
        ExprNode *n = pending.back();
        pending.pop_back();
        // Operands are pushed without a test, so a missing one is caught here as an internal
        // error.
        EL_CHECK(n && n->op < OP_COUNT, EL_IE_expr_has_side_effect_op);
        uint32_t ty = el_frontend_mode ? (n->type ? n->type->ty : 0) : n->eflags;
        if ((ty & mTYvolatile) || (op_attr1_table[n->op] & OPA1_side_effect))
            return 1;
        if (op_is_binary(n->op))
            pending.push_back(n->right);
        if (op_is_binary(n->op) || op_is_unary(n->op))
            pending.push_back(n->left);
    }
    return 0;
}

// Gives a second use of *slot without evaluating it twice. A tree without side effects is simply
// copied. Otherwise i++ in the slot becomes (tmp = i++, tmp) and the result is another reference
// to tmp, which holds the value only after *slot has been evaluated. That path needs front-end
// mode.
ExprNode *expr_copy_tree_via_temp(ExprNode **slot)
{
    ExprNode *e = *slot;
    if (!e || !expr_has_side_effect(e))
        return expr_copy_tree(e);
    TypeNode *type = e->type;
    Symbol *tmp = sym_new_auto_temp(type);
    bool aggregate = type && (ty_attr_table[tybasic(type->ty)] & TYA_aggregate);
    ExprNode *store = expr_make_binary(aggregate ? op_streq : op_eq, type, expr_make_var(tmp), e);
    *slot = expr_join_comma(store, expr_make_var(tmp));
    return expr_make_var(tmp);
}

// Rewrites the node in place, so links to it stay valid and it keeps its own type. The constant's
// bytes are copied, and the symbol's value node is left as it was. Null and other nodes are
// returned unchanged.
ExprNode *expr_inline_const_var(ExprNode *e)
{
    EL_CHECK(el_frontend_mode, EL_IE_expr_inline_const_var_el_frontend_mode);
    if (e && e->op == op_var && (e->sym->flags & SFL_has_value)) {
        ExprNode *v = e->sym->value;
        EL_CHECK(v && v->op == op_const, EL_IE_expr_inline_const_var_op);
        e->op = op_const;
        memcpy(e->value, v->value, sizeof e->value);
    }
    return e;
}

// ---------------------------------------------------------------------------
// sizeof and element counts

ExprNode *expr_sizeof_type(TypeNode *type)
{
    EL_CHECK(el_frontend_mode, EL_IE_expr_sizeof_type_el_frontend_mode);
    EL_CHECK(type, EL_IE_expr_sizeof_type_type);
    // The size of this struct is not known yet, so the node names its tag and leaves the size to
    // be settled later.
    if ((settings.flags3 & CFG3_cplusplus) && tybasic(type->ty) == ty_struct &&
        (type->tflags & TF_size_open)) {
        ExprNode *e = expr_new_node();
        e->op = op_sizeof;
        e->sym = type->tag;
        el_take_type(e, el_size_type());
        return e;
    }
    // The count covers all dimensions, so it is multiplied by the size of the innermost element:
    // for int a[n][3] with 4-byte elements the tree is ((1 * n) * 3) * 4.
    if (tybasic(type->ty) == ty_array && typenode_has_vla(type)) {
        ExprNode *count = expr_array_count(type);
        int64_t elem = typenode_size(msc_strip_arrays(type));
        return expr_make_binary(op_mul, el_size_type(), count, expr_make_int_const(el_size_type(), elem));
    }
    return expr_make_int_const(el_size_type(), typenode_size(type));
}

// Multiplies the dimensions of nested array levels, starting from a constant 1. Fixed levels are
// folded while the result is constant, so [2][3] goes 1, 2, 6 in a single node; after a
// variable-length level each further one adds a multiplication. A type that is not an array gives
// null.
ExprNode *expr_array_count(TypeNode *type)
{
    EL_CHECK(el_frontend_mode, EL_IE_expr_array_count);
    if (!type || tybasic(type->ty) != ty_array)
        return nullptr;
    TypeNode *size_t_type = el_size_type();
    ExprNode *e = expr_make_int_const(size_t_type, 1);
    for (TypeNode *t = type; t && tybasic(t->ty) == ty_array; t = t->next) {
        if (t->tflags & TF_vla) {
            if (t->vla_expr) {
                // The type keeps its own expression, so the tree gets a copy that can be released
                // separately.
                e = expr_make_binary(op_mul, size_t_type, e, expr_copy_tree(t->vla_expr));
                continue;
            }
        } else if (!(t->tflags & TF_size_open)) {
            if (e->op == op_const) {
                uint64_t product = (uint64_t)expr_value_int(e) * (uint64_t)t->dim;
                expr_set_value_int(e, (int64_t)product);
                // The product is capped before it is narrowed. Otherwise 0x100000004 would reach
                // the check as 4 and look small.
                msc_check_size_64k(product > UINT32_MAX ? UINT32_MAX : (uint32_t)product);
            } else {
                e = expr_make_binary(op_mul, size_t_type, e, expr_make_int_const(size_t_type, t->dim));
            }
            continue;
        }
        // A level whose size is still open, or a variable-length level
        // without an expression: reported once, and left out of the count.
        err_error(MSG_size_not_known, "array");
        t->tflags &= (uint16_t)~TF_size_open;
    }
    return e;
}

// ---------------------------------------------------------------------------
// Exception-handling lists

ExprNode *expr_track_dtor(ExprNode *address, ExprNode *list, Symbol *dtor)
{
    if (!address)
        return list;
    EL_CHECK(dtor && dtor->type, EL_IE_expr_track_dtor);
    FuncInfo *fi = dtor->finfo;
    // This happens before the decision on tracking, so the destructor's body is instantiated even
    // if the address is then dropped.
    if (fi && fi->body_tokens)
        struct_instantiate_member_body(dtor);
    bool tracked = address->op != op_call;
    // An address constant is tracked only if its symbol's storage class is a stack one.
    if (address->op == op_relconst && !(sclass_attributes[(uint8_t)address->sym->sclass] & SCA_stack))
        tracked = false;
    bool far_dtor = (ty_attr_table[tybasic(dtor->type->ty)] & TYA_far_func) != 0;
    bool far_code = (settings.model & (MODEL_far_code | MODEL_vcm)) != 0;
    if (far_dtor != far_code)
        tracked = false;
    if (!tracked) {
        expr_free_tree(address);
        return list;
    }
    ExprNode *mark = expr_make_unary(op_dtor_mark, address->type, address);
    mark->dtor = dtor;
    if (!list)
        return mark;
    return expr_make_binary(op_dtor_list, list->type, mark, list);
}

// The info node comes first in a comma expression typed as e, so the value of the whole is still
// that of e. Without info, e is returned untouched.
ExprNode *expr_append_info_node(ExprNode *info, ExprNode *e)
{
    if (!info)
        return e;
    ExprNode *node = expr_make_unary(op_info, info->type, info);
    if (!e)
        return node;
    return expr_make_binary(op_comma, e->type, node, e);
}

// ---------------------------------------------------------------------------
// Back-end constructors

ExprNode *expr_make_const_be(uint32_t type_word, int64_t value)
{
    // The integer is converted to the target type and not stored as raw bits: 1 with ty_float
    // becomes the bytes of 1.0f. Bytes of value that a narrower type does not fill stay zero from
    // expr_new_node.
    EL_CHECK(!el_frontend_mode, EL_IE_const_be_front_end);
    ExprNode *e = expr_new_node();
    e->op = op_const;
    e->eflags = type_word;
    switch (tybasic(type_word)) {
    case ty_float:
    case ty_ifloat: {
        float f = (float)value;
        memcpy(e->value, &f, sizeof f);
        break;
    }
    case ty_double:
    case ty_double_alias:
    case ty_idouble: {
        double d = (double)value;
        memcpy(e->value, &d, sizeof d);
        break;
    }
    case ty_ldouble:
    case ty_ildouble: {
        long double x = (long double)value;
        // An 80-bit extended value takes 10 bytes. Copying sizeof x could bring in padding with
        // indeterminate contents.
        memcpy(e->value, &x, 10);
        break;
    }
    case ty_cfloat:
    case ty_cdouble:
    case ty_cldouble:
        el_assert(EL_IE_const_be_complex);
    default:
        expr_set_value_int(e, value);
        break;
    }
    return e;
}

ExprNode *expr_make_binary_be(unsigned op, uint32_t type_word, ExprNode *left, ExprNode *right)
{
    EL_CHECK(!el_frontend_mode, EL_IE_expr_make_binary_be_el_frontend_mode);
    EL_CHECK(op < OP_COUNT && (op_attr1_table[op] & OPA1_binary), EL_IE_expr_make_binary_be_op);
    EL_CHECK(left && right, EL_IE_expr_make_binary_be_left);
    ExprNode *e = expr_new_node();
    e->op = (uint8_t)op;
    e->eflags = type_word;
    e->left = left;
    e->right = right;
    // An aggregate needs its full type node besides the type word, so the comma borrows that of
    // its right operand. No reference is taken, since expr_free_tree releases none in back-end
    // mode.
    if (op == op_comma && (ty_attr_table[tybasic(type_word)] & TYA_aggregate))
        e->type = right->type;
    return e;
}

ExprNode *expr_make_unary_be(unsigned op, uint32_t type_word, ExprNode *operand)
{
    EL_CHECK(!el_frontend_mode, EL_IE_expr_make_unary_be_el_frontend_mode);
    EL_CHECK(op < OP_COUNT && (op_attr1_table[op] & OPA1_unary), EL_IE_expr_make_unary_be_op);
    EL_CHECK(operand, EL_IE_expr_make_unary_be_operand);
    ExprNode *e = expr_new_node();
    e->op = (uint8_t)op;
    e->eflags = type_word;
    e->left = operand;
    return e;
}

ExprNode *expr_make_temp_var_be(uint32_t type_word)
{
    EL_CHECK(!el_frontend_mode, EL_IE_expr_make_temp_var_be);
    // Every call makes a new automatic symbol and enters it in the symbol table, so a caller that
    // needs the same temporary again must reuse the symbol of the returned node.
    Symbol *s = sym_new_temp(sc_auto, typenode_basic(type_word));
    sym_table_add(s);
    s->location = 7;
    s->flags |= 0x504;
    ExprNode *e = expr_new_node();
    e->op = op_var;
    e->sym = s;
    e->eflags = type_word;
    return e;
}

// ---------------------------------------------------------------------------
// Code-generator queries

int expr_op_attr_test(ExprNode *e)
{
    EL_CHECK(!el_frontend_mode, EL_IE_expr_op_attr_test_el_frontend_mode);
    EL_CHECK(e && e->op < OP_COUNT, EL_IE_expr_op_attr_test_op);
    if (!(op_attr2_table[e->op] & OPA2_order_fixed))
        return 0;
    // Compound assignments on floating types are exempt when 8087 code is not inline. The range
    // test depends on the order of the operator numbers from op_addass to op_ashrass.
    if (e->op >= op_addass && e->op <= op_ashrass && !settings.inline8087 &&
        (ty_attr_table[tybasic(e->eflags)] & (TYA_real | TYA_complex | TYA_imaginary)))
        return 0;
    return 1;
}

// Looks only at the last expression of a comma chain: for (f(), g()) it is g() that decides. A
// call counts if it names its function directly and that symbol has SFL_noreturn; a call through a
// pointer does not.
int expr_calls_flagged(ExprNode *e)
{
    while (e && e->op == op_comma)
        e = e->right;
    if (!e)
        return 0;
    if ((e->op == op_call || e->op == op_ucall) && e->left && e->left->op == op_var &&
        (e->left->sym->flags & SFL_noreturn))
        return 1;
    return e->op == op_leaf153;
}

// Compares the variables beneath any op_bit nodes, so two different bit fields of the same
// variable at the same offset compare equal. Types are not compared, and anything but a plain
// variable, such as an indirection, gives 0 even when both sides are identical.
int expr_same_lvalue(ExprNode *a, ExprNode *b)
{
    while (a && a->op == op_bit)
        a = a->left;
    while (b && b->op == op_bit)
        b = b->left;
    return a && b && a->op == op_var && b->op == op_var && a->sym == b->sym && a->offset == b->offset;
}
