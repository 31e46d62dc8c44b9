// Local common subexpressions: a walk over an expression tree that enters
// every value it may share in a table and replaces a later equal
// expression by the first one; stores, calls and conditionally evaluated
// operands take stale or path-dependent values out of the table.
#include "codegen/cgcs.h"

#include <cstring>

#include "codegen/cgelem.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/block.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/evalu8.h"

// Merges equal subexpressions of a tree, so that several parents point to one node whose count
// tells the extra uses. cgcs_walk visits operands before their operator, then enter looks for an
// equal entry, with a bit filter and a hash ahead of the full comparison. Stores and calls empty
// the entries they may make stale, and marks in the state remember where each kind of scan ended.
// Conditional operands are walked between a save and a restore of that state. cgcs_start_function
// has to run before a walk, since enter insists on the filter it allocates.
CgcsModule cgcs;

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    CGCS_IE_null_slot = 10,
    CGCS_IE_store_target = 11,
    CGCS_IE_not_binary = 12,
    CGCS_IE_removed_operator = 13,
    CGCS_IE_store_symbol = 14,
    CGCS_IE_storage_class = 15,
    CGCS_IE_capacity = 16,
    CGCS_IE_mark = 17,
    CGCS_IE_no_filter = 18,
    CGCS_IE_operator = 19,
};

[[noreturn]] static void cgcs_assert(int number)
{
    fatal_internal_error("cgcs", number);
}

#define CGCS_CHECK(cond, number) do { if (!(cond)) cgcs_assert(number); } while (0)

void cgcs_reset()
{
    heap_free(cgcs.table);
    cgcs = CgcsModule{};
}

// The table keeps its memory, but with the count back at 0 its old entries are out of reach. The
// filter is allocated on the first call and cleared on later ones.
void cgcs_start_function()
{
    cgcs.state = CseState{};
    if (cgcs.filter)
        bitvec_clear(cgcs.filter);
    else
        cgcs.filter = bitvec_alloc(CGCS_FILTER_BITS);
}

void cgcs_walk_blocks(BasicBlock *first)
{
    for (BasicBlock *b = first; b; b = b->next) {
        if (!b->expr)
            continue;
        // Starting afresh here means that no value is shared between blocks.
        cgcs_start_function();
        cgcs_walk(&b->expr);
    }
}

static unsigned tybasic_of(const ExprNode *e) { return e->eflags & 0xFF; }

static bool floating_type(unsigned t)
{
    return (ty_attr_table[t] & (TYA_real | TYA_complex | TYA_imaginary)) != 0;
}

// Operands enter the hash by address: they were walked first, so equal operands that could be
// shared are already the same node. Different expressions can have the same hash, which is why
// enter still compares the trees.
uint32_t cgcs_hash(ExprNode *e)
{
    uint32_t h = (uint32_t)e->op * 256 + (e->eflags & 0x3FF);
    if (op_is_unary(e->op) || op_is_binary(e->op)) {
        h += (uint32_t)(uintptr_t)e->left;
        if (op_is_binary(e->op))
            h += (uint32_t)(uintptr_t)e->right;
    } else {
        uint32_t first;
        memcpy(&first, e->value, sizeof first);
        h += first;
        if (e->op == op_var || e->op == op_relconst)
            h += (uint32_t)(uintptr_t)e->sym;
    }
    return h;
}

void cgcs_add(uint32_t hash, ExprNode *e)
{
    if (cgcs.state.count >= cgcs.capacity) {
        CGCS_CHECK(cgcs.state.count == cgcs.capacity, CGCS_IE_capacity);
        // The capacity grows from 0 to 128, 384, 896 and so on.
        cgcs.capacity += cgcs.capacity + 128;
        cgcs.table = (CseEntry *)heap_realloc_array(cgcs.table, cgcs.capacity, sizeof(CseEntry));
    }
    CGCS_CHECK(cgcs.state.count < cgcs.capacity, CGCS_IE_capacity);
    cgcs.table[cgcs.state.count++] = CseEntry{e, hash};
}

// The symbol word of an entry's node: the symbol of a variable or of a
// symbol address.
static void *symbol_word(const ExprNode *e) { return (void *)e->sym; }

void cgcs_kill_indirect()
{
    CseState &s = cgcs.state;
    CGCS_CHECK(s.mark_indirect <= s.count, CGCS_IE_mark);
    // Entries below the mark were dealt with by an earlier scan. The others are emptied in place,
    // since removing them would shift the indices that the marks refer to.
    for (uint32_t i = s.mark_indirect; i < s.count; i++) {
        ExprNode *n = cgcs.table[i].node;
        if (n && (n->op == op_ind || n->op == op_bt))
            cgcs.table[i].node = nullptr;
    }
    s.mark_indirect = s.count;
}

static bool type_is_const(const Symbol *s) { return s->type && (s->type->ty & mTYconst); }

// Whether a variable's value may change through a pointer or in a call.
static bool variable_killed(const ExprNode *n)
{
    const Symbol *s = n->sym;
    // A storage class in none of the lists is an internal error, so a new class needs a place both
    // here and in cgcs_kill_for_store.
    switch (s->sclass) {
    case 1: case 9: case 11: case 12: case 36:
        return !(s->flags & 0x400) && !type_is_const(s);
    case 2: case 4: case 6: case 7: case 8: case 23: case 24: case 25: case 29: case 35:
        return !type_is_const(s);
    case 5: case 10:
        return false;
    default:
        cgcs_assert(CGCS_IE_storage_class);
    }
}

void cgcs_kill_memory(int kind)
{
    CseState &s = cgcs.state;
    // Stores and calls have marks of their own because a call also kills two conversions that a
    // store spares. With a single mark, a conversion already passed over by a store would survive
    // a later call.
    uint32_t &mark = kind == 0 ? s.mark_store : s.mark_call;
    CGCS_CHECK(mark <= s.count, CGCS_IE_mark);
    for (uint32_t i = mark; i < s.count; i++) {
        ExprNode *n = cgcs.table[i].node;
        if (!n)
            continue;
        bool kill;
        switch (n->op) {
        case op_ind: case op_bt: case op_strcmp: case op_strlen: case op_memcmp:
            kill = true;
            break;
        case op_handle2far: case op_cvt123:
            kill = kind == 1;
            break;
        case op_var:
            kill = variable_killed(n);
            break;
        default:
            // Other operators stay in the table. Once an operand's entry is gone, a later read of
            // it resolves to another node, and as the hash contains operand addresses, the old
            // operator entry no longer fits.
            kill = false;
            break;
        }
        if (kill)
            cgcs.table[i].node = nullptr;
    }
    mark = s.count;
}

void cgcs_kill_for_store(ExprNode *target)
{
    if (target->op == op_ind) {
        cgcs_kill_memory(0);
        return;
    }
    for (uint32_t i = cgcs.state.count; i-- > 0;) {
        ExprNode *n = cgcs.table[i].node;
        // Matching on the symbol alone drops the variable's entries at any offset, so a store to
        // one part also ends what was known of the others.
        if (n && symbol_word(n) == (void *)target->sym)
            cgcs.table[i].node = nullptr;
    }
    CGCS_CHECK(target->op == op_var || target->op == op_relconst, CGCS_IE_store_symbol);
    const Symbol *s = target->sym;
    switch (s->sclass) {
    case 1: case 9: case 11: case 12: case 36:
        if (!(s->flags & 0x400))
            cgcs_kill_indirect();
        break;
    case 2: case 4: case 7: case 8: case 23: case 24: case 25: case 29: case 35:
        cgcs_kill_indirect();
        break;
    case 5: case 6: case 10:
        break;
    default:
        cgcs_assert(CGCS_IE_storage_class);
    }
}

// Runs before e itself is entered. Conversions of the same operand survive, so enter can still
// share e with an equal earlier one.
void cgcs_kill_seg_conv(ExprNode *e)
{
    for (uint32_t i = 0; i < cgcs.state.count; i++) {
        ExprNode *n = cgcs.table[i].node;
        if (n && (n->op == op_handle2far || n->op == op_cvt123) && n->left != e->left)
            cgcs.table[i].node = nullptr;
    }
}

// Shares the node in the slot with an equal earlier one, or enters it.
static void enter(ExprNode **slot)
{
    ExprNode *e = *slot;
    unsigned t = tybasic_of(e);
    if (t == ty_struct || t == ty_void || (e->eflags & mTYvolatile) || (t >= ty_float4 && t <= ty_ullong2) ||
        (floating_type(t) && settings.inline8087))
        return;
    CGCS_CHECK(cgcs.filter, CGCS_IE_no_filter);
    uint32_t h = cgcs_hash(e);
    uint32_t b = h % CGCS_FILTER_BITS;
    // A clear bit proves that no entry with this hash was made since the start. A set bit may stem
    // from an entry since killed or dropped, or from another hash, and only makes the search
    // worthwhile.
    if (bitvec_test(cgcs.filter, b)) {
        bool unary = op_is_unary(e->op), binary = op_is_binary(e->op);
        // An operator can match an entry only if the two have their operands in common, so an
        // operand with count 0 rules a match out and saves the search.
        if ((!unary && !binary) || (e->left->count && (!binary || e->right->count))) {
            for (uint32_t i = cgcs.state.count; i-- > 0;) {
                ExprNode *n = cgcs.table[i].node;
                // The count stops at 255: a full node is passed over and the next equal expression
                // is entered as a new one. Three equal expressions leave one node with count 2,
                // and the two later slots point to it.
                if (!n || cgcs.table[i].hash != h || n->count >= 255 || !expr_trees_equal(n, e))
                    continue;
                n->count++;
                *slot = n;
                expr_free_tree(e);
                return;
            }
        }
    }
    bitvec_set(cgcs.filter, b);
    cgcs_add(h, e);
}

// Enters a store's target: after the store its value is known.
static void enter_target(ExprNode *target)
{
    uint32_t h = cgcs_hash(target);
    CGCS_CHECK(cgcs.filter, CGCS_IE_no_filter);
    bitvec_set(cgcs.filter, h % CGCS_FILTER_BITS);
    cgcs_add(h, target);
}

static void walk_store(ExprNode *e)
{
    unsigned op = e->op;
    ExprNode *target = e->left;
    bool target_op = op_is_unary(target->op) || op_is_binary(target->op);
    if (op != op_eq && op != op_negass && tybasic_of(e) == ty_double && !settings.inline8087) {
        if (target_op)
            cgcs_walk(&target->left);
        cgcs_walk(&e->right);
    } else {
        // The constant 1 of a postfix step is not walked, so it does not get into the table.
        if (op != op_negass && !((op == op_postinc || op == op_postdec) && cgelem_is_const_one(e->right)))
            cgcs_walk(&e->right);
        if (target_op) {
            CGCS_CHECK(target->op == op_ind, CGCS_IE_store_target);
            cgcs_walk(&target->left);
        }
    }
    // The kill comes after the operands, which still read the old value, and before the target is
    // entered, because it would remove that new entry too.
    cgcs_kill_for_store(target);
    // A postfix step leaves its target out, so the next read of the variable is entered as a new
    // node.
    if (op != op_postinc && op != op_postdec)
        enter_target(target);
}

static void walk_binary(ExprNode **slot)
{
    ExprNode *e = *slot;
    CGCS_CHECK(op_is_binary(e->op), CGCS_IE_not_binary);
    cgcs_walk(&e->left);
    cgcs_walk(&e->right);
    enter(slot);
}

// The order in which operands are walked matters, because a kill affects only entries made before
// it: what is walked after a store can be shared again, what came earlier cannot.
void cgcs_walk(ExprNode **slot)
{
    CGCS_CHECK(slot && *slot, CGCS_IE_null_slot);
    ExprNode *e = *slot;
    unsigned op = e->op;
    switch (op) {
    case op_streq: case op_postinc: case op_postdec: case op_eq:
    case op_addass: case op_minass: case op_mulass: case op_divass: case op_modass:
    case op_shrass: case op_shlass: case op_andass: case op_xorass: case op_orass: case op_ashrass:
    case op_binary164:
    case op_negass:
        walk_store(e);
        return;
    case op_btc: case op_btr: case op_bts:
        cgcs_walk(&e->left);
        cgcs_walk(&e->right);
        cgcs_kill_memory(0);
        return;
    case op_oror: case op_andand: {
        cgcs_walk(&e->left);
        // The right operand may not run, so its values must not serve later code. With 5 entries
        // after the left operand and 3 more from the right, the count returns from 8 to 5. Entries
        // among the first 5 that the right operand killed stay empty, which is needed because it
        // may have run.
        CseState saved = cgcs.state;
        cgcs_walk(&e->right);
        cgcs.state = saved;
        return;
    }
    case op_cond: {
        cgcs_walk(&e->left);
        CseState saved = cgcs.state;
        // The node that pairs the two arms is stepped over, not entered. Each arm starts from the
        // entries left by the condition and sees none of the other's values, but what the first
        // arm killed is also gone for the second.
        cgcs_walk(&e->right->left);
        cgcs.state = saved;
        cgcs_walk(&e->right->right);
        cgcs.state = saved;
        return;
    }
    case op_call: case op_call_pure:
        // The call node itself is not entered, so two equal calls remain two calls; only their
        // operands can be shared.
        cgcs_walk(&e->right);
        cgcs_walk(&e->left);
        cgcs_kill_memory(1);
        return;
    case op_ucall: case op_ucall_pure:
        cgcs_walk(&e->left);
        cgcs_kill_memory(1);
        return;
    case op_unary142: case op_inp:
        cgcs_walk(&e->left);
        return;
    case op_param: case op_outp:
        cgcs_walk(&e->left);
        cgcs_walk(&e->right);
        return;
    case op_dtor_list:
        cgcs_walk(&e->right);
        return;
    case op_handle2far: case op_cvt123:
        cgcs_walk(&e->left);
        cgcs_kill_seg_conv(e);
        enter(slot);
        return;
    case op_ind:
        cgcs_walk(&e->left);
        // Floating-point loads through a pointer are left out of the table.
        if (!floating_type(tybasic_of(e)))
            enter(slot);
        return;
    case op_strcpy: case op_str36: case op_memcpy: case op_memset:
        cgcs_walk(&e->right);
        cgcs_walk(&e->left);
        cgcs_kill_memory(0);
        return;
    case op_setjmp:
        cgcs_walk(&e->left);
        cgcs_kill_memory(0);
        return;
    case op_add: case op_sub: case op_mul: case op_div:
    case op_and: case op_xor: case op_or: case op_comma:
    case op_scale: case op_yl2x: case op_yl2xp1: case op_divmod:
    case op_eqeq: case op_ne:
        cgcs_walk(&e->left);
        cgcs_walk(&e->right);
        enter(slot);
        return;
    case op_bit: case op_addr: case op_string:
        cgcs_assert(CGCS_IE_removed_operator);
    case op_const: case op_relconst: case op_var:
        enter(slot);
        return;
    case op_leaf141: case op_bytes: case op_leaf153: case op_dtor_mark: case op_info:
    case op_leaf156: case op_leaf157: case op_unary158: case op_leaf161: case op_leaf162:
        return;
    default:
        break;
    }
    if ((op >= op_not && op <= op_com) || (op >= op_neg && op <= op_cos) || op == op_strlen ||
        op == op_bsf || op == op_bsr || op == op_unary49 || (op >= op_d2l && op <= op_cent2ll) ||
        (op >= op_far2near && op <= op_cvt133) || op == op_unary140 || op == op_unary163 ||
        op == op_unary174 || op == op_arrow || op == op_preinc || op == op_predec) {
        cgcs_walk(&e->left);
        enter(slot);
        return;
    }
    if (op == op_mod || op == op_shr || op == op_shl || op == op_ashr || op == op_strcmp ||
        op == op_memcmp || op == op_bt || (op >= op_rol && op <= op_btst) || (op >= op_le && op <= op_ge) ||
        (op >= op_unord && op <= op_not_ue) || op == op_colon || op == op_colon2 ||
        op == op_binary159 || op == op_binary160 || op == op_none || op == op_cvt95 || op == op_sizeof ||
        op == op_leaf146 || op == op_nullptr || (op >= op_binary165 && op <= op_leaf173) ||
        (op >= op_new && op <= op_index) || op == op_arrow_star) {
        walk_binary(slot);
        return;
    }
    // An operator in none of the lists ends here, so adding one requires deciding whether its node
    // may be shared and what it kills.
    cgcs_assert(CGCS_IE_operator);
}
