// The node folder on integer and pointer constants: arithmetic of every
// width and signedness without host traps, shifts, rotates, the code
// generator's operators, comparisons and the far-pointer address arithmetic.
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

class FoldIntTest : public testsupport::FoldFixture {};


// One folded binary or unary node of the given operand and node types.
struct IntCase {
    unsigned op;
    uint32_t ltype;
    // Kept as a signed 64-bit number even for unsigned types: -7 with ty_uint means 4294967289.
    int64_t l;
    uint32_t rtype;   // ty_void: a unary node
    // Not read for a unary node.
    int64_t r;
    uint64_t want;    // the 64-bit value field
};

TEST_F(FoldIntTest, OperatorsOnIntegersOfEveryWidthAndSignedness)
{
    // Results wrap and do not trap: INT64_MIN / -1, which overflows, gives INT64_MIN again with
    // remainder 0. op_divmod packs the quotient low and the remainder above it, so 17 by 5 is 3
    // with 2 shifted up by 32 bits for int and by 16 for short. Shift counts beyond the width give
    // 0, or copies of the sign for a signed right shift (-8 by 100 is all ones). Rotate counts
    // wrap, so 9 on a byte acts as 1.
    const IntCase cases[] = {
        {op_add, ty_int, 0x7FFFFFFF, ty_int, 1, 0x80000000},
        {op_sub, ty_llong, INT64_MIN, ty_llong, 1, 0x7FFFFFFFFFFFFFFF},
        {op_mul, ty_llong, INT64_MAX, ty_llong, 2, 0xFFFFFFFFFFFFFFFE},
        {op_div, ty_int, -7, ty_int, 2, (uint64_t)-3},
        {op_mod, ty_int, -7, ty_int, 2, (uint64_t)-1},
        {op_div, ty_uint, -7, ty_uint, 2, 0x7FFFFFFC},
        {op_mod, ty_uint, -7, ty_uint, 2, 1},
        {op_div, ty_llong, INT64_MIN, ty_llong, -1, 0x8000000000000000},
        {op_mod, ty_llong, INT64_MIN, ty_llong, -1, 0},
        {op_div, ty_int, INT32_MIN, ty_int, -1, 0x80000000},
        {op_divmod, ty_int, 17, ty_int, 5, (2ull << 32) | 3},
        {op_divmod, ty_short, 17, ty_short, 5, (2ull << 16) | 3},
        {op_and, ty_llong, 0xF0F0, ty_llong, 0xFF00, 0xF000},
        {op_or, ty_int, 1, ty_int, 6, 7},
        {op_xor, ty_int, 5, ty_int, 6, 3},
        {op_com, ty_llong, 0, ty_void, 0, ~0ull},
        {op_neg, ty_llong, INT64_MIN, ty_void, 0, 0x8000000000000000},
        {op_not, ty_int, 0, ty_void, 0, 1},
        {op_bool, ty_llong, 0x100000000, ty_void, 0, 1},
        {op_oror, ty_int, 0, ty_int, 0, 0},
        {op_andand, ty_int, 2, ty_int, 3, 1},
        {op_comma, ty_int, 1, ty_llong, 0x123456789, 0x123456789},
        {op_shl, ty_int, 1, ty_int, 64, 0},
        {op_shl, ty_int, 1, ty_int, -1, 0},
        {op_shl, ty_llong, 1, ty_int, 63, 0x8000000000000000},
        {op_shr, ty_uint, 0x80000000, ty_int, 64, 0},
        {op_shr, ty_int, -8, ty_int, 100, ~0ull},
        {op_shr, ty_int, -8, ty_int, 1, (uint64_t)-4},
        {op_shr, ty_ullong, (int64_t)0xFFFFFFFFFFFFFFF8, ty_int, 1, 0x7FFFFFFFFFFFFFFC},
        {op_shr, ty_int, 16, ty_uint, 2, 4},     // the right operand's type does not matter
        {op_btst, ty_int, 4, ty_int, 2, 1},
        {op_btst, ty_llong, -1, ty_int, 64, 0},
        {op_rol, ty_uchar, 0x81, ty_int, 1, 0x03},
        {op_ror, ty_uchar, 0x81, ty_int, 1, 0xC0},
        {op_rol, ty_uchar, 0x81, ty_int, 9, 0x03},
        {op_rol, ty_ushort, 0x8001, ty_int, 0, 0x8001},
        {op_ror, ty_llong, 1, ty_int, 1, 0x8000000000000000},
        {op_unary49, ty_uint, 0x12345678, ty_void, 0, 0x78563412},
        {op_abs, ty_llong, 0x100000005, ty_void, 0, 5},
        {op_abs, ty_llong, 0x80000000, ty_void, 0, 0xFFFFFFFF80000000},
        {op_binary159, ty_int, 0x11112222, ty_int, 0x3333, 0x333311112222},
    };
    for (const IntCase &c : cases) {
        ExprNode *l = num(c.l, c.ltype);
        // The node takes the left operand's type in both forms. The op_comma row therefore has an
        // int node around a long long value, and the field still holds the full 0x123456789.
        ExprNode *e = c.rtype == ty_void ? expr_make_unary(c.op, basic(c.ltype), l)
                                         : bin(c.op, l, num(c.r, c.rtype), c.ltype);
        e = evalu8_fold_node(e, 1);
        ASSERT_EQ(e->op, op_const) << "op " << c.op;
        uint64_t got = (uint64_t)expr_value_int(e);
        // For rotates the bits above the operand's width are left out of the comparison. The
        // 8-byte case skips the mask, since shifting a 64-bit one by 64 is undefined in C++.
        if (c.op == op_rol || c.op == op_ror) {
            int bytes = ty_size_table[c.ltype];
            if (bytes < 8)
                got &= (1ull << (8 * bytes)) - 1;
        }
        EXPECT_EQ(got, c.want) << "op " << c.op << " l " << c.l << " r " << c.r;
        release(e);
    }
}

TEST_F(FoldIntTest, ResultsReadBackByTheNodesType)
{
    ExprNode *e = evalu8_fold(bin(op_add, num(0x7FFFFFFF), num(1)));
    // The field itself holds 0x80000000, as the first row of the table above shows. Reading it
    // through the node's int type makes it negative.
    EXPECT_EQ(expr_const_int_value(e), INT32_MIN);
    release(e);
    // Comparisons: signed unless either operand is unsigned or a pointer.
    struct { uint32_t lt, rt; int64_t l, r; int want; } lt_cases[] = {
        {ty_int, ty_int, -1, 1, 1}, {ty_uint, ty_int, -1, 1, 0}, {ty_int, ty_uint, -1, 1, 0},
        {ty_ptr, ty_ptr, 0xFFFFFFFF, 1, 0}, {ty_llong, ty_llong, INT64_MIN, 0, 1},
    };
    for (auto c : lt_cases) {
        // With one unsigned operand -1 becomes 4294967295, so "less than 1" is false whichever
        // side the unsigned type is on.
        ExprNode *t = evalu8_fold(bin(op_lt, num(c.l, c.lt), num(c.r, c.rt)));
        ASSERT_EQ(t->op, op_const);
        EXPECT_EQ(expr_value_int(t), c.want) << c.lt << " " << c.rt;
        release(t);
    }
    // Every relation on two integers, including the unordered-aware forms.
    struct { unsigned op; int want35, want55; } rel[] = {
        {op_le, 1, 1}, {op_gt, 0, 0}, {op_lt, 1, 0}, {op_ge, 0, 1}, {op_eqeq, 0, 1}, {op_ne, 1, 0},
        {op_unord, 0, 0}, {op_lg, 1, 0}, {op_leg, 1, 1}, {op_ul, 1, 0}, {op_not_lt, 0, 1}, {op_not_ue, 1, 0},
    };
    for (auto c : rel) {
        // The left operand stays 3. The want35 column is for 3 against 5, and want55 is for the
        // equal pair, which here is 3 against 3. Integers are never unordered, so op_unord gives 0
        // and op_ul agrees with op_lt.
        for (int r : {5, 3}) {
            ExprNode *t = evalu8_fold(bin(c.op, num(3), num(r)));
            EXPECT_EQ(expr_value_int(t), r == 5 ? c.want35 : c.want55) << c.op << " r " << r;
            release(t);
        }
    }
}

TEST_F(FoldIntTest, FarPointersKeepTheirSegmentInSixteenBitModels)
{
    // An int of two bytes is what puts the folder into a 16-bit model.
    ty_size_table[ty_int] = 2;
    // Just the 16-bit offset takes part: 0xFFF8 + 0x10 is 0x10008, the carry is dropped and
    // segment 0x1234 stays.
    ExprNode *e = evalu8_fold(bin(op_add, num(0x1234FFF8, ty_far_ptr), num(0x10, ty_short), ty_far_ptr));
    EXPECT_EQ(expr_value_int(e), 0x12340008);
    // The sum is used as the operand here, so the one release at the end covers both steps. The
    // borrow from 0x0008 - 0x10 does not reach the segment either.
    e = evalu8_fold(bin(op_sub, e, num(0x10, ty_short), ty_far_ptr));
    EXPECT_EQ(expr_value_int(e), 0x1234FFF8);
    release(e);
}

TEST_F(FoldIntTest, OperandTypesAnOperatorDoesNotAcceptAreInternalErrors)
{
    ExprNode *e = bin(op_add, num(1, ty_void), num(1), ty_void);
    // The patterns are anchored at both ends, so the error line must be the child's whole output.
    EXPECT_EXIT((stdout_to_stderr(), evalu8_fold_node(e, 1)), ::testing::ExitedWithCode(1),
                "^Internal error: evalu8 868\n$");
    ExprNode *r = bin(op_rol, num(1, ty_void), num(1), ty_void);
    EXPECT_EXIT((stdout_to_stderr(), evalu8_fold_node(r, 1)), ::testing::ExitedWithCode(1),
                "^Internal error: evalu8 2019\n$");
    // A bare constant is a leaf without an operator to fold, and the node folder refuses it. It is
    // built inside the statement, which runs in the child process, so there is nothing to free
    // here.
    EXPECT_EXIT((stdout_to_stderr(), evalu8_fold_node(num(1), 1)), ::testing::ExitedWithCode(1),
                "^Internal error: evalu8 613\n$");
    expr_free_tree(e);
    release(r);
}

// Each operator's refusal has its own number.
TEST_F(FoldIntTest, EachRefusedOperandHasItsNumber)
{
    struct Case {
        unsigned op;
        uint32_t ltype;
        const char *expected;
    };
    static const Case cases[] = {
        {op_sub, ty_void, "^Internal error: evalu8 1055\n$"},
        {op_mul, ty_void, "^Internal error: evalu8 1222\n$"},
        {op_divmod, ty_char, "^Internal error: evalu8 1513\n$"},
        {op_binary159, ty_char, "^Internal error: evalu8 1596\n$"},
    };
    for (const Case &c : cases) {
        // The left operand and the node have the type under test, and the right operand is a plain
        // int, so the refusal comes from the left type.
        ExprNode *e = bin(c.op, num(7, c.ltype), num(2), c.ltype);
        EXPECT_EXIT((stdout_to_stderr(), evalu8_fold_node(e, 1)), ::testing::ExitedWithCode(1), c.expected)
            << c.op;
        expr_free_tree(e);
    }
}

}  // namespace
