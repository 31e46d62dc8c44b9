// The optimizer's conversion handlers: each rewritten tree has the expected
// shape and computes what the original computed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "codegen/cgelem.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/tree_eval.h"

using namespace testsupport;

namespace {

// Runs conversion trees through the optimizer, checks the operator, type and offset at or near the
// new root, and in most tests evaluates the old and new trees to compare their meaning. The
// optimized helper leaves its argument usable, so both trees exist side by side and each has to be
// freed. The narrowing test calls cgelem_optimize itself, on a copy, because it also watches
// cgelem_changed.
class CgelemConvTest : public TreeTest {};

}  // namespace

TEST_F(CgelemConvTest, ConversionsThatCancelOrReadMemoryAreDropped)
{
    Symbol *s = variable("s", ty_short), *i = variable("i", ty_int), *ll = variable("ll", ty_llong);
    Symbol *p = variable("p", ty_ptr), *z = variable("z", ty_cdouble);
    Symbol *x = variable("x", ty_int), *y = variable("y", ty_int);
    std::vector<Var> vars = {{s, ty_short}, {i, ty_int}, {ll, ty_llong}, {p, ty_ptr, 16}, {z, ty_cdouble},
                             {x, ty_int}, {y, ty_int}};
    // Where a conversion only selects part of a value in memory, the root becomes a plain read at
    // the right offset: (int)ll reads ll at 0, (int)(ll >> 32) at 4, and the imaginary part of z
    // lies one double further, at 8. A comparison yields 0 or 1, which is the same in any integer
    // type, so the widening of x < y disappears into op_lt.
    struct Row {
        const char *what;
        std::function<ExprNode *()> tree;
        unsigned op;            // the root after optimization
        uint32_t offset = 0;    // of a variable root
        bool optimising = true;
    } rows[] = {
        {"(short)(int)s", [&] { return un(op_l2s, ty_short, un(op_s2l, ty_int, var(s, ty_short))); }, op_var},
        {"(char)*p", [&] { return un(op_s2c, ty_char, un(op_ind, ty_short, var(p, ty_ptr))); }, op_ind},
        {"(short)i", [&] { return un(op_l2s, ty_short, var(i, ty_int)); }, op_var},
        {"(int)(long long)i", [&] { return un(op_ll2l, ty_int, un(op_l2ll, ty_llong, var(i, ty_int))); }, op_var},
        {"(int)ll", [&] { return un(op_ll2l, ty_int, var(ll, ty_llong)); }, op_var},
        {"(int)(ll >> 32)",
         [&] { return un(op_ll2l, ty_int, bin(op_shr, ty_llong, var(ll, ty_llong), cst(ty_int, 32))); }, op_var, 4},
        {"high half of ll, not optimising", [&] { return un(op_cvt133, ty_uint, var(ll, ty_llong)); }, op_cvt133, 0,
         false},
        {"high half of *(long long *)p",
         [&] { return un(op_cvt133, ty_uint, un(op_ind, ty_llong, var(p, ty_ptr))); }, op_ind},
        {"real part of z", [&] { return un(op_creal, ty_double, var(z, ty_cdouble)); }, op_var, 0},
        {"imaginary part of z", [&] { return un(op_cimag, ty_double, var(z, ty_cdouble)); }, op_var, 8},
        {"imaginary part of *p", [&] { return un(op_cimag, ty_float, un(op_ind, ty_cfloat, var(p, ty_ptr))); },
         op_ind},
        {"(short)(x < y)", [&] { return un(op_sc2s, ty_short, bin(op_lt, ty_schar, var(x, ty_int), var(y, ty_int))); },
         op_lt},
        {"(short)(uchar)x", [&] { return un(op_uc2s, ty_short, un(op_s2c, ty_uchar, var(x, ty_int))); }, op_uc2s},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ExprNode *before = r.tree();
        ExprNode *after = optimized(before, CGELEM_goal_value, r.optimising);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->op, r.op);
        // Whatever node replaces the conversion must take over its type, since a parent node would
        // still expect a value of that type.
        EXPECT_EQ(after->eflags, before->eflags);
        // Only a variable root has its offset checked here. For op_ind the address lies in the
        // operand, and a wrong one would show up in the comparison of meaning below.
        if (r.op == op_var) {
            EXPECT_EQ(after->offset, r.offset);
        }
        EXPECT_GT(expect_same_meaning(before, after, vars), 50);
        expr_free_tree(before);
        expr_free_tree(after);
    }
    // Reading the low byte of a variable marks its symbol.
    ExprNode *low = un(op_s2c, ty_char, var(s, ty_short));
    ExprNode *after = optimized(low, CGELEM_goal_value);
    EXPECT_EQ(after->op, op_var);
    EXPECT_TRUE(s->flags & 0x8000);
    expr_free_tree(low);
    expr_free_tree(after);
}

// The low bits of a sum, difference, product, & or ^ depend only on the same low bits of the
// operands. Take a = 0x12345 and b = 0x1FFFF: the int sum 0x32344 narrows to 0x2344, and the
// narrowed operands 0x2345 + 0xFFFF give 0x2344 too. Division lacks this property: 0x10000 / 2 is
// 0x8000, but the low half of 0x10000 is 0.
TEST_F(CgelemConvTest, NarrowingMovesIntoOperandsWhoseLowBitsDecide)
{
    Symbol *a = variable("a", ty_int), *b = variable("b", ty_uint);
    std::vector<Var> vars = {{a, ty_int}, {b, ty_uint}};
    // to is the type of the whole result, inner_to that of the narrowed left operand. They can
    // differ: an operand keeps its own signedness, so the signed a becomes a short even where the
    // result is an unsigned short.
    struct Row {
        unsigned conv, op;
        uint32_t to, inner_to;
    } rows[] = {
        {op_l2s, op_add, ty_short, ty_short},
        {op_l2s, op_mul, ty_ushort, ty_short},
        {op_l2s, op_xor, ty_short, ty_short},
        {op_s2c, op_sub, ty_schar, ty_schar},
        {op_s2c, op_and, ty_uchar, ty_schar},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.op);
        ExprNode *before = un(r.conv, r.to, bin(r.op, ty_int, var(a, ty_int), var(b, ty_uint)));
        // Cleared first, so that the 1 expected below can only come from this call.
        cgelem_changed = 0;
        el_optimising = 1;
        // The optimizer consumes the tree it is given, and before is still needed for the
        // comparison, so it gets a copy.
        ExprNode *after = cgelem_optimize(expr_copy_tree(before), CGELEM_goal_value);
        el_optimising = 0;
        EXPECT_EQ(cgelem_changed, 1);
        ASSERT_EQ(after->op, r.op);
        EXPECT_EQ(after->eflags, r.to);
        ASSERT_EQ(after->left->op, r.conv);
        EXPECT_EQ(after->left->eflags, r.inner_to);
        ASSERT_EQ(after->right->op, r.conv);
        // The unsigned operand is narrowed to the unsigned type.
        EXPECT_EQ(after->right->eflags, r.conv == op_l2s ? ty_ushort : ty_uchar);
        expect_same_meaning(before, after, vars);
        expr_free_tree(before);
        expr_free_tree(after);
    }
}

TEST_F(CgelemConvTest, UnsignedLongLongToDoubleGoesThroughTheSignedConversion)
{
    Symbol *u = variable("u", ty_ullong);
    std::vector<Var> vars = {{u, ty_ullong}};
    auto tree = [&] { return un(op_ull2d, ty_double, var(u, ty_ullong)); };

    // Without inline floating point the conversion stays.
    settings.inline8087 = 0;
    ExprNode *before = tree();
    ExprNode *kept = optimized(before, CGELEM_goal_value);
    EXPECT_EQ(kept->op, op_ull2d);
    expr_free_tree(kept);

    // With it, a test of the sign picks the signed conversion or the
    // conversion of the value without its top bit.
    settings.inline8087 = 1;
    for (int sse : {0, 1}) {
        SCOPED_TRACE(sse);
        settings.sse = (uint8_t)sse;
        ExprNode *after = optimized(before, CGELEM_goal_value);
        ASSERT_EQ(after->op, op_cond);
        EXPECT_EQ(after->left->op, op_ge);
        EXPECT_EQ(after->right->left->op, op_ll2d);
        if (sse) {
            // Evaluated one operation at a time in double, as SSE code does,
            // every value rounds once: 2^63 + 2^62 + 2561 rounds to the
            // nearer 2^63 + 2^62 + 2048, not up to 2^63 + 2^62 + 4096.
            expect_same_meaning(before, after, vars);
            TreeEval ev;
            // The low bits 0xA01 are 2561. Converting the value without its top bit to double
            // first would round to a multiple of 1024, giving 2^62 + 3072; adding 2^63 then falls
            // halfway between 2048 and 4096 and goes to the even neighbour, 4096. The expected
            // 0x800 is 2048, the result of rounding once.
            ev.set_int(u, ty_ullong, (int64_t)0xC000000000000A01ull);
            EXPECT_EQ(value_of(ev, after).re, (long double)0xC000000000000800ull);
        }
        expr_free_tree(after);
    }
    // An operand with effects is evaluated once, through a temporary.
    ExprNode *inc = un(op_ull2d, ty_double, bin(op_addass, ty_ullong, var(u, ty_ullong), cst(ty_ullong, 1)));
    // The rewrite needs the operand both for the sign test and for the conversion. Running the +=
    // in both places would add 2 to u instead of 1. The settings are those left by the last pass
    // of the loop, with sse at 1.
    ExprNode *after = optimized(inc, CGELEM_goal_value);
    expect_same_meaning(inc, after, vars);
    for (ExprNode *e : {before, inc, after})
        expr_free_tree(e);
}

TEST_F(CgelemConvTest, PointerConversionsOfAddressesAndSumsAreFolded)
{
    Symbol *v = variable("v", ty_int), *h = variable("h", ty_handle_ptr);
    ExprNode *e = un(op_near2far, ty_far_ptr, addr(v, ty_ptr, 4));
    ExprNode *after = optimized(e, CGELEM_goal_value);
    // No conversion is left to run: the address of v plus 4 stays a constant and only its type
    // becomes far. This test checks shapes alone and evaluates neither tree.
    EXPECT_EQ(after->op, op_relconst);
    EXPECT_EQ(after->eflags, ty_far_ptr);
    EXPECT_EQ(after->offset, 4u);
    expr_free_tree(after);
    expr_free_tree(e);

    // (far *)(h + 8) becomes ((far *)h) + 8.
    e = un(op_handle2far, ty_far_ptr, bin(op_add, ty_handle_ptr, var(h, ty_handle_ptr), cst(ty_int, 8)));
    after = optimized(e, CGELEM_goal_value);
    // The sum is now the root and has to carry the far type itself, with the conversion moved down
    // until it sits directly on h.
    ASSERT_EQ(after->op, op_add);
    EXPECT_EQ(after->eflags, ty_far_ptr);
    EXPECT_EQ(after->left->op, op_handle2far);
    EXPECT_EQ(after->left->left->op, op_var);
    expr_free_tree(after);
    expr_free_tree(e);
}
