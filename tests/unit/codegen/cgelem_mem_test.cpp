// The optimizer's memory, address, call, intrinsic and marker handlers:
// each rewritten tree has the expected shape and computes what the original
// computed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "codegen/cgelem.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "foundation/tk.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/codegen/support/tree_eval.h"

using namespace testsupport;

namespace {

// Optimizes trees that touch memory, addresses, calls and block operations, and checks the shape
// of the result against the form the handler should choose. The original tree stays usable, so the
// two are then evaluated with the same variables and compared. Rows that share a pattern run from
// tables; the rest are built one by one, because they need extra symbols, function bodies or a
// current function. Misuse that ends the program is tried in a child process.
class CgelemMemTest : public TreeTest {
protected:
    // The root of a tree past a mask of all ones that keeps every bit.
    static unsigned root_past_full_mask(ExprNode *e)
    {
        // The order of the tests matters: the value may be read only once the right operand is
        // known to be a constant. A 32-bit field in a 32-bit word has the mask -1, which changes
        // nothing, so it is skipped to reach the real root.
        while (e->op == op_and && e->right->op == op_const && expr_value_int(e->right) == -1)
            e = e->left;
        return e->op;
    }

    ExprNode *string(const char *s)
    {
        ExprNode *e = expr_new_node();
        e->op = op_string;
        e->eflags = ty_ptr;
        // The length includes the final zero, so "abc" counts 4. The block sizes expected below
        // depend on this.
        e->length = (uint32_t)strlen(s) + 1;
        e->string = (unsigned char *)mem_copy_string(s);
        return e;
    }
};

}  // namespace

TEST_F(CgelemMemTest, BitFieldReadsBecomeShiftsAndMasks)
{
    Symbol *u = variable("u", ty_uint), *s = variable("s", ty_int), *h = variable("h", ty_ushort),
           *sh = variable("sh", ty_short);
    std::vector<Var> vars = {{u, ty_uint}, {s, ty_int}, {h, ty_ushort}, {sh, ty_short}};
    // A field starts at bit pos and is width bits wide. At 29:3 it reaches the top of the word, so
    // the shift alone isolates it and no mask is needed. A signed field must extend its sign, so
    // bits 101 read as -3 and the root is a shift, not a mask. The whole word is just the
    // variable. The low byte of a 16-bit word becomes a byte conversion, zero-extending for h and
    // sign-extending for sh.
    struct Row {
        Symbol *w;
        uint32_t wty;
        unsigned pos, width;
        unsigned root;   // after optimization
    } rows[] = {
        {u, ty_uint, 4, 3, op_and},   {u, ty_uint, 0, 1, op_and},   {u, ty_uint, 29, 3, op_shr},
        {s, ty_int, 4, 3, op_shr},    {s, ty_int, 0, 32, op_var},   {s, ty_int, 31, 1, op_shr},
        {h, ty_ushort, 0, 8, op_uc2s}, {sh, ty_short, 0, 8, op_sc2s}, {h, ty_ushort, 8, 8, op_shr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.wty << " " << r.pos << ":" << r.width);
        ExprNode *before = bits(r.wty, var(r.w, r.wty), r.pos, r.width);
        ExprNode *after = optimized(before, CGELEM_goal_value);
        ASSERT_TRUE(after);
        EXPECT_EQ(root_past_full_mask(after), r.root);
        EXPECT_GT(expect_same_meaning(before, after, vars), 50);
        expr_free_tree(before);
        expr_free_tree(after);
    }
    // Without optimising the shape is (w >> 4) & 7, the shift by 0 kept out.
    ExprNode *before = bits(ty_uint, var(u, ty_uint), 4, 3);
    ExprNode *after = optimized(before, CGELEM_goal_value, false);
    ASSERT_EQ(after->op, op_and);
    // Three bits wide gives the mask (1 << 3) - 1 = 7.
    EXPECT_EQ(expr_value_int(after->right), 7);
    ASSERT_EQ(after->left->op, op_shr);
    EXPECT_EQ(expr_value_int(after->left->right), 4);
    expr_free_tree(after);
    // A field past its word is an internal error.
    ExprNode *bad = bits(ty_ushort, var(h, ty_ushort), 12, 8);
    // Bits 12 to 19 are asked of a 16-bit word. The error ends the child, so bad is still whole in
    // this process and can be freed below.
    EXPECT_EXIT((stdout_to_stderr(), optimized(bad, CGELEM_goal_value)), ::testing::ExitedWithCode(1),
                "cgelem 80");
    expr_free_tree(before);
    expr_free_tree(bad);
}

TEST_F(CgelemMemTest, AddressAndIndirectionPairsCancel)
{
    Symbol *s = variable("s", ty_int), *p = variable("p", ty_ptr), *q = variable("q", ty_ptr),
           *c = variable("c", ty_int), *y = variable("y", ty_int);
    std::vector<Var> vars = {{p, ty_ptr, 16}, {q, ty_ptr, 16}, {c, ty_int}, {y, ty_int}, {s, ty_int}};
    // An address and an indirection cancel whichever is outside, but the result must keep the type
    // asked for, so a near p taken as a far pointer gets a conversion. Taking the address of an
    // assignment still has to perform the store, hence a comma with the address on its right.
    struct Row {
        const char *what;
        std::function<ExprNode *()> tree;
        unsigned root;
    } rows[] = {
        {"*&s", [&] { return un(op_ind, ty_int, addr(s, ty_ptr)); }, op_var},
        {"&*p", [&] { return un(op_addr, ty_ptr, un(op_ind, ty_int, var(p, ty_ptr))); }, op_var},
        {"&*p as far", [&] { return un(op_addr, ty_far_ptr, un(op_ind, ty_int, var(p, ty_ptr))); }, op_near2far},
        {"&s", [&] { return un(op_addr, ty_ptr, var(s, ty_int)); }, op_relconst},
        {"*(c, p)", [&] { return un(op_ind, ty_int, bin(op_comma, ty_ptr, var(c, ty_int), var(p, ty_ptr))); },
         op_ind},
        {"&(s = y)", [&] { return un(op_addr, ty_ptr, bin(op_eq, ty_int, var(s, ty_int), var(y, ty_int))); },
         op_comma},
        {"&(c ? *p : *q)",
         [&] {
             // The address is taken inside each arm, where it cancels the indirection: c ? p : q.
             // Neither pointer is read through.
             return un(op_addr, ty_ptr,
                       cond(ty_int, var(c, ty_int), un(op_ind, ty_int, var(p, ty_ptr)), un(op_ind, ty_int, var(q, ty_ptr))));
         },
         op_cond},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ExprNode *before = r.tree();
        ExprNode *after = optimized(before, CGELEM_goal_value);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->op, r.root);
        EXPECT_GT(expect_same_meaning(before, after, vars), 50);
        expr_free_tree(before);
        expr_free_tree(after);
    }
    // &(*(p += 4) = y) evaluates p += 4 once: the address is kept in a
    // temporary.
    ExprNode *before = un(op_addr, ty_ptr,
                          bin(op_eq, ty_int, un(op_ind, ty_int, bin(op_addass, ty_ptr, var(p, ty_ptr), cst(ty_int, 4))),
                              var(y, ty_int)));
    ExprNode *after = optimized(before, CGELEM_goal_value);
    ASSERT_EQ(after->op, op_comma);
    // The value is a read of the temporary. Repeating p += 4 there would move p by 8 and return
    // the wrong address.
    EXPECT_EQ(after->right->op, op_var);
    std::vector<Var> wide = {{p, ty_ptr, 32}, {y, ty_int}};
    // This is what shows that p moved once: the shape checks do not look at the store on the left.
    EXPECT_GT(expect_same_meaning(before, after, wide), 50);
    expr_free_tree(before);
    expr_free_tree(after);
    // The address of a negate-in-place is an internal error.
    ExprNode *neg = un(op_addr, ty_ptr, un(op_negass, ty_int, var(s, ty_int)));
    // The operator has no address form, so the handler gives up. It happens in the child, and neg
    // is unchanged here.
    EXPECT_EXIT((stdout_to_stderr(), optimized(neg, CGELEM_goal_value)), ::testing::ExitedWithCode(1), "cgelem 81");
    expr_free_tree(neg);
}

TEST_F(CgelemMemTest, StringAndBlockOperationsOfKnownLengthBecomeBlockCopies)
{
    Symbol *d = variable("d", ty_ptr), *s = variable("s", ty_ptr);
    std::vector<Var> vars = {{d, ty_ptr, 16}, {s, ty_ptr, 16}};
    // strcpy(d, "abc") is a 4-byte copy (held in a long) followed by the
    // value d; a longer literal stays a structure copy.
    ExprNode *before = bin(op_strcpy, ty_ptr, var(d, ty_ptr), string("abc"));
    ExprNode *after = optimized(before, CGELEM_goal_value);
    ASSERT_EQ(after->op, op_comma);
    // op_eq is a store: 3 characters and the zero fill one 4-byte ty_long exactly.
    ASSERT_EQ(after->left->op, op_eq);
    EXPECT_EQ(after->left->eflags, ty_long);
    // strcpy returns its destination, so d must follow the copy as the value.
    EXPECT_EQ(after->right->op, op_var);
    EXPECT_GT(expect_same_meaning(before, after, vars), 50);
    expr_free_tree(before);
    expr_free_tree(after);
    before = bin(op_strcpy, ty_ptr, var(d, ty_ptr), string("abcdefghi"));
    after = optimized(before, CGELEM_goal_value);
    ASSERT_EQ(after->op, op_comma);
    ASSERT_EQ(after->left->op, op_streq);
    // Nine characters and the final zero make 10 bytes, too many for a single ty_long, so the size
    // is carried by the structure type.
    EXPECT_EQ(typenode_size(after->left->type), 10u);
    EXPECT_GT(expect_same_meaning(before, after, vars), 50);
    expr_free_tree(before);
    expr_free_tree(after);

    // strcmp(s, "abc") is a 4-byte block compare, with the sign of strcmp.
    before = bin(op_strcmp, ty_int, var(s, ty_ptr), string("abc"));
    after = optimized(before, CGELEM_goal_value);
    ASSERT_EQ(after->op, op_memcmp);
    // The final zero is part of the comparison. With 3 bytes, "abcd" would come out equal to
    // "abc".
    EXPECT_EQ(expr_value_int(after->right), 4);
    TreeEval ev;
    uint32_t blk = ev.alloc(8);
    ev.set_int(s, ty_ptr, blk);
    // The texts cover equal, greater, shorter, longer and empty strings. For a shorter one the
    // zero already differs from the literal, so whatever lies behind it cannot change the result.
    for (const char *text : {"abc", "abd", "ab", "abcd", "", "b"}) {
        // Each text starts from a fresh copy of the evaluator, so no bytes of a longer text remain
        // in the block.
        TreeEval run = ev;
        memcpy(run.bytes(blk, 8), text, strlen(text) + 1);
        EXPECT_EQ(value_of(run, before).as_int(), value_of(run, after).as_int()) << text;
    }
    expr_free_tree(before);
    expr_free_tree(after);

    // memcpy(d, s, 0) is (s, d); memcpy(d, s, 12) a 12-byte structure copy.
    for (int n : {0, 12}) {
        SCOPED_TRACE(n);
        before = bin(op_memcpy, ty_ptr, var(d, ty_ptr), bin(op_param, ty_ptr, var(s, ty_ptr), cst(ty_uint, n)));
        after = optimized(before, CGELEM_goal_value);
        if (n == 0) {
            // (s, d), and the read of s computes nothing.
            ASSERT_EQ(after->op, op_var);
            // Nothing is copied, but memcpy still returns its destination.
            EXPECT_EQ(after->sym, d);
        } else {
            ASSERT_EQ(after->op, op_comma);
            ASSERT_EQ(after->left->op, op_streq);
            EXPECT_EQ(typenode_size(after->left->type), 12u);
        }
        EXPECT_GT(expect_same_meaning(before, after, vars), 50);
        expr_free_tree(before);
        expr_free_tree(after);
    }
    // A destination with effects is evaluated once.
    before = bin(op_memcpy, ty_ptr, bin(op_addass, ty_ptr, var(d, ty_ptr), cst(ty_int, 2)),
                 bin(op_param, ty_ptr, var(s, ty_ptr), cst(ty_uint, 6)));
    after = optimized(before, CGELEM_goal_value);
    std::vector<Var> wide = {{d, ty_ptr, 32}, {s, ty_ptr, 16}};
    // No shape is demanded, only the meaning: evaluating the destination twice would move d by 4
    // instead of 2.
    EXPECT_GT(expect_same_meaning(before, after, wide), 50);
    expr_free_tree(before);
    expr_free_tree(after);
    // Without optimising a block copy stays.
    before = bin(op_memcpy, ty_ptr, var(d, ty_ptr), bin(op_param, ty_ptr, var(s, ty_ptr), cst(ty_uint, 12)));
    after = optimized(before, CGELEM_goal_value, false);
    EXPECT_EQ(after->op, op_memcpy);
    expr_free_tree(before);
    expr_free_tree(after);
}

TEST_F(CgelemMemTest, PairsMarkersAndCalls)
{
    Symbol *x = variable("x", ty_int), *f = variable("f", ty_cfunc), *g = variable("g", ty_cfunc);
    // A constant low half goes right: the pair turns into the reversed one.
    ExprNode *pair = bin(op_binary159, ty_llong, cst(ty_int, 7), var(x, ty_int));
    ExprNode *after = optimized(pair, CGELEM_goal_value);
    // The halves trade places, so the operator must change with them or the value would be
    // swapped. With x = 1 both forms give 1 * 2^32 + 7 = 4294967303.
    ASSERT_EQ(after->op, op_binary160);
    EXPECT_EQ(after->left->op, op_var);
    EXPECT_TRUE(after->right->op == op_const);
    EXPECT_GT(expect_same_meaning(pair, after, {{x, ty_int}}), 50);
    expr_free_tree(pair);
    expr_free_tree(after);

    // Without optimising, a register pair as an argument is split into two
    // arguments, low half first.
    ExprNode *args = bin(op_param, ty_int, bin(op_binary160, ty_llong, var(x, ty_int), cst(ty_int, 1)), var(x, ty_int));
    after = optimized(args, CGELEM_goal_value, false);
    ASSERT_EQ(after->op, op_param);
    // The pair stood in the left slot, so its two halves now form a nested parameter list there,
    // and x remains the last argument.
    EXPECT_EQ(after->left->op, op_param);
    expr_free_tree(args);
    expr_free_tree(after);

    // A call whose function comes after a comma: (g(), f)(x) is g(), f(x).
    TreeEval ev;
    // Returning the argument plus one makes the result depend on x, so a lost or wrong argument
    // shows up in the comparison.
    ev.define_function(f, [](TreeEval &, const std::vector<EvalValue> &a) {
        return TreeEval::make_int(ty_int, a.at(0).as_int() + 1);
    });
    ev.define_function(g, [](TreeEval &, const std::vector<EvalValue> &) { return TreeEval::make_int(ty_int, 0); });
    ExprNode *call = bin(op_call, ty_int, bin(op_comma, ty_cfunc, bin(op_call, ty_int, var(g, ty_cfunc), cst(ty_int, 0)),
                                             var(f, ty_cfunc)),
                         var(x, ty_int));
    after = optimized(call, CGELEM_goal_value);
    ASSERT_EQ(after->op, op_comma);
    // The call to g stays on the left of the comma, so it still runs before f. The call to f now
    // names its function directly.
    EXPECT_EQ(after->right->op, op_call);
    EXPECT_GT(expect_same_meaning(call, after, {{x, ty_int}}, 1, 100, ev), 50);
    expr_free_tree(call);
    expr_free_tree(after);

    // In a function with structured exception handling the C++ markers go.
    Symbol *fn = variable("fn", ty_cfunc);
    // The function information lives on the stack and is only lent to fn. It has to be detached
    // again before this test returns.
    FuncInfo fi{};
    fn->finfo = &fi;
    // The current function is global state that the marker handlers consult, so the old one is
    // saved here and put back once the trees are optimized.
    Symbol *saved = sym_current_function;
    sym_current_function = fn;
    ExprNode *list = bin(op_dtor_list, ty_int, expr_make_unary_be(op_dtor_mark, ty_int, addr(x, ty_ptr)), var(x, ty_int));
    ExprNode *kept = optimized(list, CGELEM_goal_value);
    EXPECT_EQ(kept->op, op_dtor_list);
    // Only this flag changes between the two runs on the same list, so the different results come
    // from it alone.
    fi.fflags2 = FF2_seh;
    ExprNode *dropped = optimized(list, CGELEM_goal_value);
    // Without its marker the list has nothing to hold together, and its value operand x is what
    // remains.
    EXPECT_EQ(dropped->op, op_var);
    ExprNode *mark = expr_make_unary_be(op_info, ty_int, addr(x, ty_ptr));
    ExprNode *zero = optimized(mark, CGELEM_goal_value);
    // A value was asked for, so the marker cannot simply vanish: a constant 0 takes its place.
    ASSERT_TRUE(zero->op == op_const);
    EXPECT_EQ(expr_value_int(zero), 0);
    sym_current_function = saved;
    fn->finfo = nullptr;
    for (ExprNode *e : {list, kept, dropped, mark, zero})
        expr_free_tree(e);
}
