// The node folder on conversions between the basic types: floating to
// integer under truncation, integer to floating, between floating widths,
// between integer widths and the 128-bit forms.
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

class FoldConvertTest : public testsupport::FoldFixture {};



using testsupport::fp;
using testsupport::part;

[[maybe_unused]] bool negative(long double v) { return std::signbit(v); }

// Wraps the operand in a unary node of the given type and folds the tree. A fold that is cancelled
// hands back a node that still has its operator, so callers look at e->op before they read a
// value. The operand belongs to the returned tree, and releasing the result covers both. The
// evalu8_must_fold counter is raised just around the call, so that later folds can be cancelled
// again.
ExprNode *convert(unsigned op, ExprNode *operand, uint32_t type, bool required = false)
{
    ExprNode *e = expr_make_unary(op, FoldConvertTest::basic(type), operand);
    if (required)
        evalu8_must_fold++;
    e = evalu8_fold(e);
    if (required)
        evalu8_must_fold--;
    return e;
}

TEST_F(FoldConvertTest, FloatingToInteger)
{
    // The mask picks the bits that are compared. The value 70000 does not fit in 16 bits and
    // leaves 70000 - 65536 = 4464, and -3 is checked in its low 32 bits. A mask of 0 compares no
    // bits, so the two rows with 2 to the 64th check the cancellation and that a required fold
    // still yields a constant.
    struct Case { unsigned op; long double x; bool cancelled; uint64_t want; uint64_t mask; } cases[] = {
        {op_d2l, 3.9L, true, 3, 0xFFFFFFFF},
        {op_d2l, -3.9L, true, (uint64_t)-3, 0xFFFFFFFF},
        {op_d2l, 2147483648.0L, true, 0x80000000, 0xFFFFFFFF},
        {op_d2l, -7, false, (uint64_t)-7, 0xFFFFFFFF},
        {op_d2ul, 3000000000.0L, false, 3000000000u, 0xFFFFFFFF},
        {op_d2us, 65535.0L, false, 0xFFFF, 0xFFFF},
        {op_d2us, 70000.0L, false, 4464, 0xFFFF},
        {op_d2ll, -9e18L, false, (uint64_t)-9000000000000000000LL, ~0ull},
        {op_d2ull, 9223372036854777856.0L, false, 0x8000000000000800, ~0ull},
        {op_d2ull, 9223372036854775808.0L, false, 0x8000000000000000, ~0ull},
        {op_d2ull, -1.0L, false, ~0ull, ~0ull},
        {op_cvt130, 18446744073709551616.0L, true, 0, 0},
        {op_d2ull, 18446744073709551616.0L, true, 0, 0},
    };
    for (const Case &c : cases) {
        ExprNode *x = expr_make_typed_const(basic(ty_double));
        double d = (double)c.x;
        // The value field holds the raw bytes of the operand's own type, so the long double is
        // first narrowed to a double and then copied as 8 bytes.
        memcpy(x->value, &d, 8);
        // The node is typed ty_llong whatever width the operator produces, and the mask then drops
        // what lies above that width.
        ExprNode *e = convert(c.op, x, ty_llong);
        EXPECT_EQ(e->op == op_const, !c.cancelled) << (double)c.x;
        if (c.cancelled) {
            // Either flag will do, because the cancelled rows mix lost fractions (3.9, inexact
            // 0x20) with values out of range (2147483648.0 as a signed 32-bit integer, invalid
            // 0x1).
            EXPECT_TRUE(evalu8_fp_exceptions() & 0x21);
            // The cancelled node is still whole and can be folded again, this time without the
            // right to refuse.
            e = evalu8_fold_required(e);
        }
        ASSERT_EQ(e->op, op_const);
        EXPECT_EQ((uint64_t)expr_value_int(e) & c.mask, c.want & c.mask) << "op " << c.op << " " << (double)c.x;
        release(e);
    }
}

TEST_F(FoldConvertTest, IntegerToFloating)
{
    // The short operators read just the low 16 bits of the field: 0x18000 becomes 0x8000, which is
    // -32768, and -1 read as unsigned is 65535. A double has 53 significant bits, so 2 to the 53rd
    // is exact, while one more is a tie that rounds back to the even neighbour and cancels the
    // fold.
    struct Case { unsigned op; uint32_t from; int64_t l; bool cancelled; double want; } cases[] = {
        {op_l2d, ty_int, -5, false, -5},
        {op_s2d, ty_short, 0x18000, false, -32768},
        {op_us2d, ty_ushort, -1, false, 65535},
        {op_ul2d, ty_uint, -1, false, 4294967295.0},
        {op_ll2d, ty_llong, 1LL << 53, false, 9007199254740992.0},
        {op_ll2d, ty_llong, (1LL << 53) + 1, true, 9007199254740992.0},
        {op_ull2d, ty_ullong, INT64_MIN, false, 9223372036854775808.0},
        {op_ull2d, ty_ullong, -1, true, 18446744073709551616.0},
        {op_ull2d, ty_ullong, 12345, false, 12345},
    };
    for (const Case &c : cases) {
        ExprNode *e = convert(c.op, num(c.l, c.from), ty_double);
        EXPECT_EQ(e->op == op_const, !c.cancelled) << c.l;
        if (c.cancelled) {
            EXPECT_TRUE(evalu8_fp_exceptions() & 0x20);
            e = evalu8_fold_required(e);
        }
        ASSERT_EQ(e->op, op_const);
        double d;
        memcpy(&d, e->value, 8);
        EXPECT_EQ(d, c.want) << "op " << c.op << " " << c.l;
        release(e);
    }
}

TEST_F(FoldConvertTest, BetweenFloatingWidths)
{
    ExprNode *x = fp(ty_double, 0.1L);
    ExprNode *e = convert(op_d2f, x, ty_float);
    EXPECT_EQ(e->op, op_d2f);      // 0.1 is not exact as a float
    // Once required, the fold accepts the rounding to the nearest float.
    e = evalu8_fold_required(e);
    EXPECT_EQ(part(e, ty_float), (long double)0.1f);
    release(e);
    // One conversion operator serves complex operands too, and both parts have to be widened.
    e = convert(op_f2d, fp(ty_cfloat, 0.5L, -2), ty_cdouble);
    EXPECT_EQ(part(e, ty_cdouble, 0), 0.5L);
    EXPECT_EQ(part(e, ty_cdouble, 1), -2);
    release(e);
    e = convert(op_d2ld, fp(ty_double, 0.1L), ty_ldouble);
    // Widening is exact, so the result is the double nearest to 0.1 and not the closer 0.1L.
    EXPECT_EQ(part(e, ty_ldouble), (long double)0.1);
    release(e);
    // The value 1e400 lies above the largest double, about 1.8e308.
    e = convert(op_ld2d, fp(ty_ldouble, 1e400L), ty_double);
    EXPECT_EQ(e->op, op_ld2d);      // overflow
    EXPECT_TRUE(evalu8_fp_exceptions() & 0x8);
    release(e);
    e = convert(op_creal, fp(ty_cdouble, 1.5, 2.5), ty_double);
    EXPECT_EQ(part(e, ty_double), 1.5);
    release(e);
    for (uint32_t t : {ty_cfloat, ty_cdouble, ty_cldouble}) {
        uint32_t real = t == ty_cfloat ? ty_float : t == ty_cdouble ? ty_double : ty_ldouble;
        e = convert(op_cimag, fp(t, 1.5, 2.5), real);
        EXPECT_EQ(part(e, real), 2.5L) << t;
        release(e);
    }
}

TEST_F(FoldConvertTest, BetweenIntegerWidths)
{
    // The want column is the whole 64-bit field. Narrowing with op_l2s or op_s2c leaves the upper
    // bits in place (0x12345 stays 0x12345), and op_sc2s extends the sign to 32 bits and not to
    // 64. For op_cvt133 the operand's type sets the split: an int gives its upper 16 bits, a long
    // long its upper 32.
    struct Case { unsigned op; uint32_t from; int64_t l; uint64_t want; } cases[] = {
        {op_cvt95, ty_int, 6, 0},         {op_cvt95, ty_int, 7, 1},
        {op_s2l, ty_short, -2, 0xFFFFFFFE}, {op_us2l, ty_short, -2, 0xFFFE},
        {op_sc2s, ty_char, -1, 0xFFFFFFFF}, {op_uc2s, ty_char, -1, 0xFF},
        {op_l2s, ty_int, 0x12345, 0x12345}, {op_s2c, ty_int, 0x1FF, 0x1FF},
        {op_ul2ll, ty_uint, -1, 0xFFFFFFFF}, {op_l2ll, ty_int, -1, ~0ull},
        {op_ll2l, ty_llong, 0x123456789, 0x23456789},
        {op_far2near, ty_far_ptr, 0x12345678, 0x12345678}, {op_near2far, ty_ptr, 0, 0},
        {op_cvt133, ty_int, 0x12345678, 0x1234}, {op_cvt133, ty_llong, 0x123456789, 1},
    };
    for (const Case &c : cases) {
        ExprNode *e = convert(c.op, num(c.l, c.from), ty_llong);
        ASSERT_EQ(e->op, op_const) << "op " << c.op;
        EXPECT_EQ((uint64_t)expr_value_int(e), c.want) << "op " << c.op;
        release(e);
    }
    ExprNode *e = convert(op_ll2cent, num(-2, ty_llong), ty_cent);
    unsigned char want[16];
    memset(want, 0xFF, 16);
    // The expected bytes are -2 in 128 bits with the lowest byte first: FE, then fifteen FF.
    want[0] = 0xFE;
    EXPECT_EQ(memcmp(e->value, want, 16), 0);
    // The 128-bit node becomes the operand here, so it is not released by itself. Its upper 64
    // bits are all ones, which reads as -1.
    e = convert(op_cvt133, e, ty_llong);
    EXPECT_EQ(expr_value_int(e), -1);
    release(e);
    // Coming back takes the low 64 bits, so the unsigned widening in between does not change -2.
    e = convert(op_cent2ll, convert(op_ull2cent, num(-2, ty_llong), ty_cent), ty_llong);
    EXPECT_EQ(expr_value_int(e), -2);
    release(e);
    // A non-null near pointer is not widened, nor are the segment conversions.
    for (unsigned op : {op_near2far, op_handle2far, op_near2far16}) {
        // The null near pointer is the exception: the table above folds op_near2far of 0 to 0.
        e = convert(op, num(5, ty_ptr), ty_far_ptr);
        EXPECT_EQ(e->op, op);
        release(e);
    }
}

}  // namespace
