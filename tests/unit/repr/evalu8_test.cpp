// The constant folder's walk and frame: the special cases of the walk, the
// entry points and their counters, cancelled and required floating folds,
// truth values, tree comparison and constant values read by type.
#include "tests/unit/support/fold.h"

#include <cmath>
#include <limits>

#include "foundation/err.h"
#include "include/el.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

using testsupport::output_of;
using testsupport::stdout_to_stderr;

// Builds small expression trees by hand, passes them to the folder's entry points and checks what
// comes back: operator, value, node identity and printed diagnostics. A fold takes over the tree
// it is given and may rewrite it in place or return another node, so the tests carry on with the
// returned pointer. Settings, comparison mode, error count and live node count are shared state,
// which is why some tests reset them midway or compare the node count with nodes_before.
class FoldTest : public testsupport::FoldFixture {};

// ---------------------------------------------------------------------------
// The walk

TEST_F(FoldTest, LogicalOperatorsDropTheRightOperandOnlyWhenTheLeftDecides)
{
    // 1 || f() and 0 && f(): the call is freed, the result is the constant.
    for (unsigned op : {op_oror, op_andand}) {
        ExprNode *e = evalu8_fold(bin(op, num(op == op_oror ? 1 : 0), call()));
        EXPECT_EQ(e->op, op_const);
        EXPECT_EQ(expr_const_int_value(e), op == op_oror ? 1 : 0);
        release(e);
    }
    // (g(), 1) || f(): op_bool of the comma expression keeps g's call.
    ExprNode *e = evalu8_fold(bin(op_oror, bin(op_comma, call(), num(1)), call()));
    // The left side is known to be true, yet its call must still run, so the tree cannot shrink to
    // a plain 1. op_bool turns the comma's value into the 0 or 1 that || yields, and as a unary
    // operator it leaves the right link null.
    EXPECT_EQ(e->op, op_bool);
    ASSERT_EQ(e->left->op, op_comma);
    EXPECT_EQ(e->left->left->op, op_ucall);
    EXPECT_EQ(e->right, nullptr);
    release(e);
    // 0 || f(), 1 && f() and x && 0 stay as they are.
    ExprNode *x = expr_make_var(var_sym("x"));
    // In the first two the result still depends on f; in the third the constant is on the right,
    // so it cannot decide before x is evaluated.
    std::vector<ExprNode *> kept{bin(op_oror, num(0), call()), bin(op_andand, num(1), call()),
                                 bin(op_andand, x, num(0))};
    for (ExprNode *t : kept) {
        unsigned op = t->op;
        // Saved before the fold, because it can rewrite nodes in place and a later read would have
        // nothing to be compared with.
        ExprNode *l = t->left, *r = t->right;
        ExprNode *f = evalu8_fold(t);
        EXPECT_EQ(f, t);
        EXPECT_EQ(f->op, op);
        EXPECT_EQ(f->left, l);
        EXPECT_EQ(f->right, r);
        expr_free_tree(f);
    }
    // The count is back at its start, so dropped operands were freed and not just unlinked.
    EXPECT_EQ(expr_nodes_in_use, nodes_before);
}

TEST_F(FoldTest, ConditionalKeepsTheChosenBranchInTheNodesPlace)
{
    for (int c : {0, 1}) {
        // The left side of op_colon is the value for a true condition, the right side for a false
        // one. The swap for c == 0 puts 2 + 3 on the false side, so both passes choose the sum and
        // drop the call.
        ExprNode *colon = bin(op_colon, bin(op_add, num(2), num(3)), call());
        if (!c)
            std::swap(colon->left, colon->right);
        ExprNode *e = bin(op_cond, num(c), colon);
        ExprNode *f = evalu8_fold(e);
        EXPECT_EQ(f, e);              // the node keeps its identity
        EXPECT_EQ(f->op, op_const);   // and is folded again: 2 + 3
        EXPECT_EQ(expr_const_int_value(f), 5);
        release(f);
    }
    // An address constant as condition is not simplified.
    ExprNode *e = bin(op_cond, expr_make_address(var_sym("x")), bin(op_colon, num(1), num(2)));
    EXPECT_EQ(evalu8_fold(e), e);
    EXPECT_EQ(e->op, op_cond);
    EXPECT_EQ(e->right->op, op_colon);
    release(e);
}

TEST_F(FoldTest, IndirectionAndAddressCollapse)
{
    Symbol *x = var_sym("x");
    TypeNode *ptr = typenode_pointer_to(basic(ty_int));
    // The test's own reference keeps ptr alive while trees that use it are freed; the
    // typenode_release at the end gives it back.
    ptr->refcount++;
    // *&x is x.
    ExprNode *e = evalu8_fold(expr_make_unary(op_ind, basic(ty_int), expr_make_address(x)));
    EXPECT_EQ(e->op, op_var);
    EXPECT_EQ(e->sym, x);
    EXPECT_EQ(e->type, basic(ty_int));
    // &x is an address constant of the node's type.
    ExprNode *a = evalu8_fold(expr_make_unary(op_addr, ptr, e));
    EXPECT_EQ(a->op, op_relconst);
    EXPECT_EQ(a->type, ptr);
    // &*p is p (the conversion to the node's type is the identity here).
    Symbol *p = var_sym("p");
    // p gets the same type as the op_addr node, so no conversion node is needed and the fold can
    // hand back pv itself.
    typenode_store(&p->type, ptr);
    ExprNode *pv = expr_make_var(p);
    ExprNode *b = evalu8_fold(expr_make_unary(op_addr, ptr, expr_make_unary(op_ind, basic(ty_int), pv)));
    EXPECT_EQ(b, pv);
    expr_free_tree(a);
    release(b);
    typenode_release(ptr);
}

TEST_F(FoldTest, AddressConstantsTakeConstantOffsets)
{
    ExprNode *str = expr_new_node();
    str->op = op_string;
    // The length counts the terminating zero: a, b and 0.
    str->length = 3;
    str->string = (unsigned char *)mem_alloc_bytes(3);
    memcpy(str->string, "ab", 3);
    str->type = basic(ty_char);
    // A node filled in by hand has to count its own reference to the shared type node.
    str->type->refcount++;
    ExprNode *e = evalu8_fold(bin(op_add, str, num(1), ty_uint));
    EXPECT_EQ(e, str);
    EXPECT_EQ(e->offset, 1u);
    EXPECT_EQ(e->type, basic(ty_uint));   // retyped to the node's type
    release(e);
    // 1 + &x is exchanged first; &x - 4 subtracts.
    ExprNode *a = evalu8_fold(bin(op_add, num(8), evalu8_fold(expr_make_address(var_sym("x"))), ty_ptr));
    EXPECT_EQ(a->op, op_relconst);
    EXPECT_EQ(a->offset, 8u);
    a = evalu8_fold(bin(op_sub, a, num(4), ty_ptr));
    EXPECT_EQ(a->op, op_relconst);
    EXPECT_EQ(a->offset, 4u);
    release(a);
}

TEST_F(FoldTest, DelayedSizeofIsResolvedOnlyWhenAllowed)
{
    Symbol *tag = symbols.make("S", sc_auto);
    typenode_store(&tag->type, basic(ty_llong));
    // Builds a new tree for each entry point, since a fold uses up the one it gets.
    auto make = [&] {
        ExprNode *e = expr_new_node();
        e->op = op_sizeof;
        e->sym = tag;
        e->type = basic(ty_uint);
        e->type->refcount++;
        return bin(op_mul, e, num(2, ty_uint), ty_uint);
    };
    ExprNode *e = evalu8_fold(make());
    // With the size still pending, the left operand is no constant, so the multiplication has to
    // stay as well.
    EXPECT_EQ(e->op, op_mul);
    EXPECT_EQ(e->left->op, op_sizeof);
    release(e);
    for (auto entry : {evalu8_fold_sizeof, evalu8_fold_constant_expr}) {
        e = entry(make());
        ASSERT_EQ(e->op, op_const);
        // The tag's type is an 8-byte long long, so the tree becomes 8 * 2 = 16.
        EXPECT_EQ(expr_const_int_value(e), 16);
        release(e);
    }
}

TEST_F(FoldTest, CxxConstantVariablesAreReplacedByTheirValue)
{
    Symbol *k = var_sym("k");
    k->flags |= SFL_has_value;
    k->value = num(41);
    for (bool cxx : {false, true}) {
        testsupport::set_cplusplus(cxx);
        ExprNode *e = evalu8_fold(bin(op_add, expr_make_var(k), num(1)));
        // In C, k stays a variable and the addition remains; in C++ it becomes 41 + 1 = 42.
        // k->value is freed separately at the end, so the folded tree must not share that node.
        EXPECT_EQ(e->op, cxx ? op_const : op_add);
        if (cxx) {
            EXPECT_EQ(expr_const_int_value(e), 42);
        }
        expr_free_tree(e);
    }
    expr_free_tree(k->value);
}

TEST_F(FoldTest, LongChainsInBothDirectionsFoldWithoutExhaustingTheStack)
{
    // Deep enough that plain recursion into the left or the right operand would run out of stack.
    const int n = 200000;
    ExprNode *left = num(0);
    for (int i = 0; i < n; i++)
        left = bin(op_add, left, num(1));
    ExprNode *right = num(0);
    for (int i = 0; i < n; i++)
        right = bin(op_comma, call(), right);
    left = evalu8_fold(left);
    ASSERT_EQ(left->op, op_const);
    EXPECT_EQ(expr_const_int_value(left), n);
    right = evalu8_fold(right);
    EXPECT_EQ(right->op, op_comma);
    expr_free_tree(left);
    release(right);
    // A deep nest of || is left unfolded below the recursion bound.
    ExprNode *ors = num(1);
    for (int i = 0; i < n; i++)
        ors = bin(op_oror, ors, call());
    ors = evalu8_fold(ors);
    // The innermost 1 would decide the whole nest, but the walk stops before reaching it, so the
    // top operator survives.
    EXPECT_EQ(ors->op, op_oror);
    release(ors);
}

TEST_F(FoldTest, NodesThatCannotBeFoldedAreLeftAsTheyAre)
{
    // Not constant, not a listed operator, or a SIMD operand.
    ExprNode *x = expr_make_var(var_sym("x"));
    ExprNode *v = num(0, ty_float4);
    // 1 == 2 and 8 >> 1 have constant operands and still stay, because constant operands alone are
    // not enough: the operator must be one the fold handles.
    ExprNode *trees[] = {bin(op_mul, x, num(2)), bin(op_eq, num(1), num(2)), bin(op_ashr, num(8), num(1)),
                         expr_make_unary(op_handle2far, basic(ty_far_ptr), num(0)),
                         bin(op_sub, v, num(1))};
    for (ExprNode *t : trees) {
        // A shallow copy: the comparison below covers the root node's own fields, including its
        // operand links, but not the operands' contents.
        ExprNode before = *t;
        EXPECT_EQ(evalu8_fold(t), t);
        EXPECT_EQ(memcmp(&before, t, sizeof before), 0);
        expr_free_tree(t);
    }
    EXPECT_EQ(expr_nodes_in_use, nodes_before);
}

// ---------------------------------------------------------------------------
// The frame: floating exceptions, required folds, -ff, divide by zero

TEST_F(FoldTest, InexactFloatingFoldIsCancelledUnlessRequired)
{
    ExprNode *e = bin(op_div, dbl(1.0), dbl(3.0), ty_double);
    // One third has no exact binary form, so the result is thrown away and the operands keep their
    // values. That lets the same tree go to evalu8_fold_required afterwards.
    EXPECT_EQ(evalu8_fold(e), e);
    EXPECT_EQ(e->op, op_div);
    EXPECT_EQ(as_double(e->left), 1.0);
    EXPECT_TRUE(evalu8_fp_exceptions() & 0x20);
    e = evalu8_fold_required(e);
    ASSERT_EQ(e->op, op_const);
    EXPECT_EQ(as_double(e), 1.0 / 3.0);
    release(e);
    // With this flag the plain entry point accepts the inexact quotient too.
    settings.flags4 |= CFG4_fast_float;
    e = evalu8_fold(bin(op_div, dbl(1.0), dbl(3.0), ty_double));
    EXPECT_EQ(e->op, op_const);
    release(e);
}

TEST_F(FoldTest, FloatingDivisionByZeroIsFoldedOnlyWhenRequiredWithWarning23)
{
    ExprNode *e = bin(op_div, dbl(1.0), dbl(0.0), ty_double);
    // The plain fold gives up silently; only the required one warns, and it then yields infinity
    // without raising err_count.
    EXPECT_EQ(output_of([&] { e = evalu8_fold(e); }), "");
    EXPECT_EQ(e->op, op_div);
    std::string out = output_of([&] { e = evalu8_fold_required(e); });
    EXPECT_EQ(out, "Warning 23: divide by 0\n");
    ASSERT_EQ(e->op, op_const);
    EXPECT_TRUE(std::isinf(as_double(e)));
    EXPECT_EQ(err_count, 0);
    release(e);
}

TEST_F(FoldTest, IntegerDivisionByZeroIsError51AndDoesNotTrap)
{
    for (unsigned op : {op_div, op_mod, op_divmod}) {
        // Reset for each operator, so that a count of 1 means exactly one error per fold.
        err_count = 0;
        ExprNode *e = nullptr;
        EXPECT_EQ(output_of([&] { e = evalu8_fold(bin(op, num(5), num(0))); }), "Error: divide by 0\n");
        EXPECT_EQ(e->op, op_const);
        EXPECT_EQ(err_count, 1);
        release(e);
    }
    // A floating remainder by zero is error 51 too.
    ExprNode *e = nullptr;
    EXPECT_EQ(output_of([&] { e = evalu8_fold(bin(op_mod, dbl(5.5), dbl(0.0), ty_double)); }),
              "Error: divide by 0\n");
    release(e);
}

// ---------------------------------------------------------------------------
// Truth values and the chain tests

TEST_F(FoldTest, TruthValuesOfConstants)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is true because it compares unequal to zero, while -0.0 is false despite its sign bit.
    // 0.25 would turn false if it were cut to an integer first, and 0x100000000 if only its low 32
    // bits were tested.
    EXPECT_EQ(evalu8_const_is_true(dbl(nan)), 1);
    EXPECT_EQ(evalu8_const_is_true(dbl(-0.0)), 0);
    EXPECT_EQ(evalu8_const_is_true(dbl(0.25)), 1);
    EXPECT_EQ(evalu8_const_is_true(num(0x100000000LL, ty_llong)), 1);
    EXPECT_EQ(evalu8_const_is_true(num(0, ty_void)), 0);
    struct { double re, im; int want; } complexes[] = {{0, 0, 0}, {-0.0, 0, 0}, {0, nan, 1}, {0, 1, 1}};
    for (auto c : complexes) {
        ExprNode *z = num(0, ty_cdouble);
        // The real part fills the first 8 bytes and the imaginary part the next 8; a nonzero or
        // NaN value in either makes the number true.
        memcpy(z->value, &c.re, 8);
        memcpy(z->value + 8, &c.im, 8);
        EXPECT_EQ(evalu8_const_is_true(z), c.want) << c.re << " " << c.im;
    }
    ExprNode *comma = bin(op_comma, call(), num(5));
    // The value of a comma expression is its right operand, so the call on the left does not stop
    // the test from seeing 5.
    EXPECT_EQ(evalu8_is_true_const(comma), 1);
    EXPECT_EQ(evalu8_is_zero_const(comma), 0);
    ExprNode *addr = evalu8_fold(expr_make_address(var_sym("x")));
    EXPECT_EQ(evalu8_is_true_const(addr), 1);
    EXPECT_EQ(evalu8_is_zero_const(addr), 0);
    EXPECT_EQ(evalu8_is_zero_const(bin(op_comma, call(), num(0))), 1);
    // EXPECT_EXIT matches only stderr of the child process, so stdout is redirected before the
    // failing call.
    EXPECT_EXIT((stdout_to_stderr(), evalu8_is_true_const(bin(op_comma, call(), nullptr))),
                ::testing::ExitedWithCode(1), "^Internal error: evalu8 296\n$");
    EXPECT_EXIT((stdout_to_stderr(), evalu8_const_is_true(call())), ::testing::ExitedWithCode(1),
                "^Internal error: evalu8 283\n$");
}

// ---------------------------------------------------------------------------
// Tree comparison and values

TEST_F(FoldTest, TreeComparisonByModes)
{
    EXPECT_EQ(expr_trees_equal(num(5), num(5)), 1);
    EXPECT_EQ(expr_trees_equal(num(5), num(6)), 0);
    // Mode bit 1 ignores the values of constants, so 5 matches 6. The mode is global and must be
    // cleared before the next comparisons.
    expr_compare_mode = 0x1;
    EXPECT_EQ(expr_trees_equal(num(5), num(6)), 1);
    expr_compare_mode = 0;
    // Only the bytes of the type's width count.
    EXPECT_EQ(expr_trees_equal(num(5), num(0x100000005LL)), 1);
    Symbol *x = var_sym("x");
    auto cvt = [&](uint32_t code) { return expr_make_unary(op_s2l, basic(code), expr_make_var(x)); };
    EXPECT_EQ(expr_trees_equal(cvt(ty_int), cvt(ty_uint)), 0);
    EXPECT_EQ(expr_trees_equal_unsigned(cvt(ty_int), cvt(ty_uint)), 1);
    // One difference in signedness only.
    EXPECT_EQ(expr_trees_equal_unsigned(bin(op_add, cvt(ty_int), cvt(ty_int)),
                                        bin(op_add, cvt(ty_uint), cvt(ty_uint))), 0);
    // Variables match by sequence number under mode 4 only.
    Symbol *copy = var_sym("x");
    // Two separate symbols share one number, so they differ by identity and agree only by
    // sequence.
    x->seq = copy->seq = 7;
    EXPECT_EQ(expr_trees_equal(expr_make_var(x), expr_make_var(copy)), 0);
    EXPECT_EQ(expr_trees_equal_mode6(expr_make_var(x), expr_make_var(copy)), 1);
    // The mode 6 comparison must put the global mode back when it is done.
    EXPECT_EQ(expr_compare_mode, 0u);
}

TEST_F(FoldTest, ConstantValuesAreReadByType)
{
    // Each stored value is cut to the type's width, then extended by its sign: 0xff as char gives
    // -1, 0x1ff as unsigned char gives 0xff, and a pointer keeps its low 32 bits without sign.
    struct { uint32_t code; int64_t stored; int64_t want; } cases[] = {
        {ty_char, 0xff, -1},         {ty_uchar, 0x1ff, 0xff},        {ty_short, 0x8000, -32768},
        {ty_ushort, -1, 0xffff},     {ty_int, 0x80000000, INT32_MIN}, {ty_uint, -1, 0xffffffff},
        {ty_llong, INT64_MIN, INT64_MIN}, {ty_ptr, 0x123456789, 0x23456789},
    };
    for (auto c : cases)
        EXPECT_EQ(expr_const_int_value(num(c.stored, c.code)), c.want) << c.code;
    settings.flags1 |= CFG1_char_unsigned;
    EXPECT_EQ(expr_const_int_value(num(0xff, ty_char)), 255);
    // Floating values are cut toward zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(expr_const_int_value(dbl(2.9)), 2);
    EXPECT_EQ(expr_const_int_value(dbl(-2.9)), -2);
    EXPECT_EQ(expr_const_is_small(num(-1), -1), 1);
    // The range is that of a signed 32-bit integer: 0x80000000 is one above its maximum, while -5
    // fits.
    EXPECT_EQ(expr_const_fits_32(num(0x80000000LL, ty_llong)), 0);
    EXPECT_EQ(expr_const_fits_32(num(-5, ty_llong)), 1);
}

}  // namespace
