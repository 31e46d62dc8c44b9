// The test evaluator of back-end trees against the host's own C arithmetic:
// widths, signedness, shifts, division, conversions, bit fields and memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "include/el.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/rewrite_check.h"
#include "tests/unit/codegen/support/tree_eval.h"

using namespace testsupport;

namespace {

// Fixture for this file's tests. Its one addition to TreeTest is a helper that builds, evaluates
// and frees a two-operand tree, so table-driven tests need no cleanup of their own.
class TreeEvalTest : public TreeTest {
public:
    // op applied to two constants of type ty.
    EvalStatus run(unsigned op, uint32_t ty, int64_t a, int64_t b, EvalValue *v)
    {
        // Both operands get type ty, the shift count included, so a count such as -1 reaches the
        // evaluator as a constant of the type being shifted.
        ExprNode *e = bin(op, ty, cst(ty, a), cst(ty, b));
        // A new evaluator for each call means no variable, memory or call record carries over from
        // one operand pair to the next.
        TreeEval ev;
        EvalStatus st = ev.eval(e, v);
        expr_free_tree(e);
        return st;
    }
};

// The host computes in T with unsigned wrap-around; shifts of signed values
// are arithmetic, as on the target.
template <typename T>
int64_t host(unsigned op, int64_t a64, int64_t b64)
{
    using U = std::make_unsigned_t<T>;
    // Values travel as int64_t and are narrowed here, so -1 becomes 255 when T is uint8_t. On
    // return the T result is widened again by its own signedness, which is the form as_int() is
    // compared with.
    T a = (T)a64, b = (T)b64;
    switch (op) {
    case op_add: return (T)(U)((U)a + (U)b);
    case op_sub: return (T)(U)((U)a - (U)b);
    case op_mul: return (T)(U)((U)a * (U)b);
    // The caller must keep out a zero divisor and the lowest value divided by -1; this function
    // does not test for them.
    case op_div: return (T)(a / b);
    case op_mod: return (T)(a % b);
    case op_and: return (T)(a & b);
    case op_or: return (T)(a | b);
    case op_xor: return (T)(a ^ b);
    case op_shl: return (T)(U)((U)a << b);
    // Any opcode without a case of its own lands here, so a new operator in check_type needs a
    // case as well, or it is compared with a right shift.
    default: return (T)(a >> b);   // op_shr
    }
}

// Runs each operator over the cross product of 30 values, ten chosen and twenty random, and
// compares the evaluator with host<T>. T and ty must describe the same width and signedness.
template <typename T>
void check_type(TreeEvalTest *t, uint32_t ty, std::mt19937_64 &rng)
{
    const int bits = (int)sizeof(T) * 8;
    // For uint64_t the maximum converts to -1 in int64_t, so hi - 1 is -2 and no bound computed
    // from lo or hi overflows.
    const int64_t lo = (int64_t)std::numeric_limits<T>::min(), hi = (int64_t)std::numeric_limits<T>::max();
    // Left operands are passed on unnarrowed, so unsigned types also see constants such as -1. The
    // evaluator has to reduce them to the type's width just as host does.
    std::vector<int64_t> values = {0, 1, -1, 2, 7, -8, lo, hi, lo + 1, hi - 1};
    for (int i = 0; i < 20; i++)
        values.push_back((int64_t)(T)rng());
    for (unsigned op : {op_add, op_sub, op_mul, op_div, op_mod, op_and, op_or, op_xor, op_shl, op_shr}) {
        for (int64_t a : values) {
            for (int64_t b : values) {
                int64_t bv = (int64_t)(T)b;
                // Counts are reduced to 0..bits-1 because both sides must define the shift: for an
                // 8-bit type, -1 is taken as a huge unsigned number and leaves 7. Counts beyond
                // the width have their own test.
                if (op == op_shl || op == op_shr)
                    bv = (int64_t)((uint64_t)b % (uint64_t)bits);
                // These pairs would be undefined in host itself. The second condition also drops
                // -32768 / -1 for short, a quotient that wraps in the evaluator and is checked
                // separately.
                if ((op == op_div || op == op_mod) &&
                    ((T)bv == 0 || (std::is_signed_v<T> && (T)a == (T)lo && (T)bv == (T)-1)))
                    continue;
                EvalValue v;
                // A failed ASSERT returns from check_type only, so the test goes on with the next
                // type.
                ASSERT_EQ(t->run(op, ty, a, bv, &v), EvalStatus::ok) << op << " " << a << " " << bv;
                EXPECT_EQ(v.as_int(), host<T>(op, a, bv)) << "op " << op << " ty " << ty << ": " << a << ", " << bv;
            }
        }
    }
}

}  // namespace

TEST_F(TreeEvalTest, IntegerOperatorsMatchTheHostAtEachWidthAndSignedness)
{
    // One engine with a fixed seed feeds all eight calls, so failures repeat from run to run, but
    // reordering the calls changes which random values a type receives.
    std::mt19937_64 rng(37);
    check_type<int8_t>(this, ty_schar, rng);
    check_type<uint8_t>(this, ty_uchar, rng);
    check_type<int16_t>(this, ty_short, rng);
    check_type<uint16_t>(this, ty_ushort, rng);
    check_type<int32_t>(this, ty_int, rng);
    check_type<uint32_t>(this, ty_uint, rng);
    check_type<int64_t>(this, ty_llong, rng);
    check_type<uint64_t>(this, ty_ullong, rng);
}

TEST_F(TreeEvalTest, TrapsAndOverWideShiftsAreUndefined)
{
    // The limit for a shift count follows the width the machine shifts in, not the operand's: 32
    // is too wide even for ty_short, while ty_llong allows up to 63. INT64_MIN % -1 is listed
    // although its remainder would be 0, because the division behind it overflows.
    struct Row {
        unsigned op;
        uint32_t ty;
        int64_t a, b;
    } rows[] = {
        {op_div, ty_int, 5, 0},
        {op_mod, ty_uint, 5, 0},
        {op_div, ty_int, INT32_MIN, -1},
        {op_mod, ty_llong, INT64_MIN, -1},
        {op_shl, ty_int, 1, 32},
        {op_shr, ty_uint, 1, 32},
        {op_shr, ty_short, 1, 32},
        {op_shl, ty_llong, 1, 64},
        {op_shl, ty_int, 1, -1},
    };
    for (const Row &r : rows) {
        EvalValue v;
        EXPECT_EQ(run(r.op, r.ty, r.a, r.b, &v), EvalStatus::undefined) << r.op << " " << r.a << " " << r.b;
    }
    // A narrow value shifts by counts up to 31 as the machine shifts it.
    EvalValue narrow;
    // 0x81 << 9 is 0x10200, whose low byte is 0.
    ASSERT_EQ(run(op_shl, ty_uchar, 0x81, 9, &narrow), EvalStatus::ok);
    EXPECT_EQ(narrow.as_int(), 0);
    // The operand is sign-extended before it is shifted, so 20 places leave nothing but copies of
    // the sign bit: -1.
    ASSERT_EQ(run(op_shr, ty_schar, -128, 20, &narrow), EvalStatus::ok);
    EXPECT_EQ(narrow.as_int(), -1);
    // A 16-bit quotient that overflows does not trap: it wraps.
    EvalValue v;
    // The true quotient is 32768; its low 16 bits read as a short are -32768 again.
    ASSERT_EQ(run(op_div, ty_short, INT16_MIN, -1, &v), EvalStatus::ok);
    EXPECT_EQ(v.as_int(), INT16_MIN);
}

TEST_F(TreeEvalTest, ComparisonsUseTheOperandsSignednessAndFloatingOrder)
{
    // One unsigned operand on either side makes the comparison unsigned: -1 becomes 0xFFFFFFFF,
    // which is not below 1. Pointers compare unsigned too, so 0x80000000 is above 1. The value 1
    // << 40 has a zero low half, so a comparison that looked at 32 bits would call it equal to 0.
    struct Row {
        unsigned op;
        uint32_t lty, rty;
        int64_t a, b;
        int expect;
    } rows[] = {
        {op_lt, ty_int, ty_int, -1, 1, 1},
        {op_lt, ty_uint, ty_int, -1, 1, 0},
        {op_lt, ty_int, ty_uint, -1, 1, 0},
        {op_gt, ty_ptr, ty_ptr, 0x80000000LL, 1, 1},
        {op_ge, ty_schar, ty_schar, -128, 127, 0},
        {op_ne, ty_llong, ty_llong, 1LL << 40, 0, 1},
        {op_ule, ty_int, ty_int, 3, 3, 1},     // never unordered on integers
        {op_unord, ty_int, ty_int, 3, 3, 0},
        {op_not_lg, ty_int, ty_int, 3, 4, 0},
    };
    for (const Row &r : rows) {
        ExprNode *e = bin(r.op, ty_int, cst(r.lty, r.a), cst(r.rty, r.b));
        EXPECT_EQ(value_of(TreeEval(), e).as_int(), r.expect) << r.op << " " << r.a << " " << r.b;
        expr_free_tree(e);
    }
    // With a NaN operand op_lt, op_eqeq, op_lg and op_leg give 0, but op_uge gives 1. The op_not
    // forms give the opposite of the operator they negate, so op_not_gt is 1 for (1, NaN) where an
    // ordered "less or equal" would be 0. The rows without a NaN check that the same operators
    // still order plain numbers.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct FRow {
        unsigned op;
        double a, b;
        int expect;
    } frows[] = {
        {op_lt, 1, nan, 0},        {op_ne, nan, nan, 1},    {op_eqeq, nan, nan, 0},
        {op_uge, 1, nan, 1},       {op_lg, 1, nan, 0},      {op_lg, 1, 2, 1},
        {op_not_gt, 1, nan, 1},    {op_not_ule, 1, nan, 0}, {op_not_ue, 2, 1, 1},
        {op_eqeq, 0.0, -0.0, 1},   {op_leg, nan, 1, 0},     {op_not_leg, nan, 1, 1},
    };
    for (const FRow &r : frows) {
        ExprNode *e = bin(r.op, ty_int, fcst(ty_double, r.a), fcst(ty_double, r.b));
        EXPECT_EQ(value_of(TreeEval(), e).as_int(), r.expect) << r.op << " " << r.a << " " << r.b;
        expr_free_tree(e);
    }
}

TEST_F(TreeEvalTest, FloatingArithmeticRoundsToTheNodesPrecision)
{
    // 1 + 2^-30 is exact in double and rounds to 1 in float.
    long double tiny = std::ldexp(1.0L, -30);
    // The second operand is a double on purpose: the rounding has to come from the add node's
    // type, not from its operands. Floats just above 1 are 2^-23 apart, so 2^-30 is lost; doubles
    // are 2^-52 apart and keep it.
    ExprNode *f = bin(op_add, ty_float, fcst(ty_float, 1), fcst(ty_double, tiny));
    EXPECT_EQ(value_of(TreeEval(), f).re, 1.0L);
    ExprNode *d = bin(op_add, ty_double, fcst(ty_double, 1), fcst(ty_double, tiny));
    EXPECT_EQ(value_of(TreeEval(), d).re, 1.0L + tiny);
    // x - x of an infinity is a NaN; 0 - 0.0 is +0 and -(0.0) is -0.
    ExprNode *inf = fcst(ty_double, INFINITY);
    // The infinity is copied so that each operand is a node of its own. Freeing the subtraction
    // frees both, which is why inf is missing from the cleanup list below.
    ExprNode *nan = bin(op_sub, ty_double, inf, expr_copy_tree(inf));
    EXPECT_TRUE(std::isnan(value_of(TreeEval(), nan).re));
    ExprNode *pz = bin(op_sub, ty_double, fcst(ty_double, 0), fcst(ty_double, 0));
    ExprNode *nz = un(op_neg, ty_double, fcst(ty_double, 0));
    // The two zeros compare equal with ==, so the sign has to be read with signbit.
    EvalValue p = value_of(TreeEval(), pz), n = value_of(TreeEval(), nz);
    EXPECT_FALSE(std::signbit(p.re));
    EXPECT_TRUE(std::signbit(n.re));
    EXPECT_FALSE(TreeEval::same(p, n));   // the sign of zero is part of the value
    for (ExprNode *e : {f, d, nan, pz, nz})
        expr_free_tree(e);
}

TEST_F(TreeEvalTest, ConversionsExtendTruncateAndRound)
{
    // The operator decides how the source is extended, and the target type how the result is read.
    // 0xFFFE stays 65534 under op_us2l while the short -2 stays -2 under op_s2l; 0x12348765 cut to
    // a short has its top bit set and becomes negative.
    struct Row {
        unsigned op;
        uint32_t from, to;
        int64_t in, out;
    } rows[] = {
        {op_s2l, ty_short, ty_int, -2, -2},
        {op_us2l, ty_ushort, ty_int, 0xFFFE, 0xFFFE},
        {op_l2s, ty_int, ty_short, 0x12348765, (int16_t)0x8765},
        {op_sc2s, ty_schar, ty_short, -1, -1},
        {op_uc2s, ty_uchar, ty_short, 0xFF, 0xFF},
        {op_uc2s, ty_int, ty_short, 0x1FF, 0xFF},   // reads only the low byte
        {op_s2c, ty_int, ty_uchar, 0x1234, 0x34},
        {op_l2ll, ty_int, ty_llong, -5, -5},
        {op_ul2ll, ty_uint, ty_llong, 0xFFFFFFFB, 0xFFFFFFFB},
        {op_ll2l, ty_llong, ty_uint, 0x123456789LL, 0x23456789},
        {op_cvt133, ty_llong, ty_uint, 0x123456789LL, 1},   // the high half
    };
    for (const Row &r : rows) {
        ExprNode *e = un(r.op, r.to, cst(r.from, r.in));
        EXPECT_EQ(value_of(TreeEval(), e).as_int(), r.out) << r.op;
        expr_free_tree(e);
    }
    // Conversion to an integer truncates towards zero, so -2.9 gives -2. A value outside the
    // target's range is undefined: 2147483648 is one above the largest int. 18446744073709549568
    // is 2^64 - 2048, the largest double that still fits in 64 unsigned bits.
    struct FRow {
        unsigned op;
        uint32_t from, to;
        long double in, out;
        bool defined;
    } frows[] = {
        {op_d2l, ty_double, ty_int, -2.9L, -2, true},
        {op_d2l, ty_double, ty_int, 2147483648.0L, 0, false},
        {op_d2us, ty_double, ty_ushort, -1.0L, 0, false},
        {op_d2ull, ty_double, ty_ullong, 18446744073709549568.0L, 18446744073709549568.0L, true},
        {op_d2f, ty_double, ty_float, 1.0L + std::ldexp(1.0L, -30), 1, true},
    };
    for (const FRow &r : frows) {
        ExprNode *e = un(r.op, r.to, fcst(r.from, r.in));
        TreeEval ev;
        EvalValue v;
        EvalStatus st = ev.eval(e, &v);
        // The status is checked for every row, but the value only when it is defined, since an
        // undefined conversion promises nothing about v.
        EXPECT_EQ(st, r.defined ? EvalStatus::ok : EvalStatus::undefined) << r.op;
        if (r.defined && st == EvalStatus::ok) {
            // Each target is read in its own form: floats from re, int through as_int() to keep
            // the sign, and the rest as unsigned bits. Otherwise 2^64 - 2048 would show up as
            // -2048.
            EXPECT_EQ(tybasic(r.to) == ty_float ? v.re : tybasic(r.to) == ty_int ? (long double)v.as_int() : (long double)(uint64_t)v.bits, r.out) << r.op;
        }
        expr_free_tree(e);
    }
    // Unsigned 64-bit to double rounds once, to nearest even, as the host does.
    for (uint64_t u : {0xFFFFFFFFFFFFFFFFull, 0x8000000000000401ull, 0x8000000000000C00ull, 1ull << 63}) {
        // Doubles from 2^63 up are 0x800 apart. 0x8000000000000401 is just over half a step and
        // must round up; if its low bit were lost first, it would be a tie and fall to 2^63.
        // 0x8000000000000C00 is a real tie and goes to the even neighbour, 0x8000000000001000.
        ExprNode *e = un(op_ull2d, ty_double, cst(ty_ullong, (int64_t)u));
        EXPECT_EQ(value_of(TreeEval(), e).re, (long double)(double)u) << u;
        expr_free_tree(e);
    }
}

TEST_F(TreeEvalTest, BitFieldsReadAndWriteTheirBitsOfTheWord)
{
    Symbol *w = variable("w", ty_uint), *s = variable("s", ty_int);
    TreeEval ev;
    ev.set_int(w, ty_uint, 0xABCD1234);
    ev.set_int(s, ty_int, 0x00000070);   // bits 4-6 hold 7
    // Unsigned word: (w >> 4) & 7; signed word: the field's top bit is its sign.
    ExprNode *u = bits(ty_uint, var(w, ty_uint), 4, 3);
    ExprNode *sg = bits(ty_int, var(s, ty_int), 4, 3);
    // A field may end exactly at the top of its word: position 16 plus width 16 is 32. The later
    // case, 30 plus 4, goes past it.
    ExprNode *top = bits(ty_uint, var(w, ty_uint), 16, 16);
    // 0xABCD1234 >> 4 ends in hex digit 3, so its low three bits are 3. In the signed word the
    // bits 111 read as -1.
    EXPECT_EQ(value_of(ev, u).as_int(), 3);
    EXPECT_EQ(value_of(ev, sg).as_int(), -1);
    EXPECT_EQ(value_of(ev, top).as_int(), 0xABCD);

    // A 3-bit signed field assigned 3 holds 3, assigned 4 holds -4; the
    // assignment's value is what the field holds; the other bits stay.
    struct Row {
        // Only the low three bits are kept: 4 is 100 and reads as -4, while 9 is 1001, loses its
        // top bit and reads as 1.
        int64_t assigned, value;
    } rows[] = {{3, 3}, {4, -4}, {-1, -1}, {9, 1}};
    for (const Row &r : rows) {
        // Working on a copy lets each row start from s = 0x70 instead of from the word left by the
        // row before.
        TreeEval run = ev;
        ExprNode *a = bin(op_eq, ty_int, bits(ty_int, var(s, ty_int), 4, 3), cst(ty_int, r.assigned));
        EXPECT_EQ(value_of(run, a).as_int(), r.value) << r.assigned;
        EvalValue after;
        // Runs the assignment on run itself, whose word is read next. Storing the same constant
        // twice gives the same word, so the repeated evaluation does not change what is checked.
        ASSERT_EQ(run.eval(a, &after), EvalStatus::ok);
        ExprNode *whole = var(s, ty_int);
        // Bits outside 4-6 start as zero, so the whole word must equal the shifted field: 0x40
        // after assigning 4, 0x70 after -1. A store that spilled into neighbouring bits would show
        // here.
        EXPECT_EQ(value_of(run, whole).as_int(), (int64_t)(((uint64_t)r.assigned & 7) << 4)) << r.assigned;
        expr_free_tree(a);
        expr_free_tree(whole);
    }
    // x++ on a signed field yields the old value read from the field.
    TreeEval inc = ev;
    ExprNode *pi = bin(op_postinc, ty_int, bits(ty_int, var(s, ty_int), 4, 3), cst(ty_int, 1));
    EvalValue old;
    // Evaluated just once on inc, because a second evaluation would increment the field again.
    ASSERT_EQ(inc.eval(pi, &old), EvalStatus::ok);
    EXPECT_EQ(old.as_int(), -1);
    ExprNode *now = bits(ty_int, var(s, ty_int), 4, 3);
    EXPECT_EQ(value_of(inc, now).as_int(), 0);
    // A field past its word is undefined.
    ExprNode *bad = bits(ty_uint, var(w, ty_uint), 30, 4);
    EvalValue v;
    EXPECT_EQ(TreeEval(ev).eval(bad, &v), EvalStatus::undefined);
    for (ExprNode *e : {u, sg, top, pi, now, bad})
        expr_free_tree(e);
}

TEST_F(TreeEvalTest, MemoryThroughPointersAssignmentsAndCallsShowInTheState)
{
    Symbol *x = variable("x", ty_int), *p = variable("p", ty_ptr), *f = variable("f", ty_cfunc);
    TreeEval ev;
    // alloc returns an address inside the evaluator's memory, not a host pointer. Storing it in p
    // makes p + 4 the second int of the block.
    uint32_t block = ev.alloc(8);
    ev.set_int(p, ty_ptr, block);
    ev.set_int(x, ty_int, 10);
    int seen = 0;
    // The callback counts its arguments in seen, captured by reference, so seen has to outlive the
    // evaluations on ev's copies.
    ev.define_function(f, [&](TreeEval &, const std::vector<EvalValue> &args) {
        seen = (int)args.size();
        return TreeEval::make_int(ty_int, args.empty() ? 0 : args[0].as_int() * 2);
    });
    // Taken once all set-up is done, so a later difference can only come from evaluating a tree.
    const std::string before = ev.state();

    // *(p + 4) = x += 5, then f(*(p + 4)) + x
    ExprNode *slot = un(op_ind, ty_int, bin(op_add, ty_ptr, var(p, ty_ptr), cst(ty_int, 4)));
    ExprNode *store = bin(op_eq, ty_int, slot, bin(op_addass, ty_int, var(x, ty_int), cst(ty_int, 5)));
    ExprNode *use = bin(op_add, ty_int,
                        bin(op_call, ty_int, var(f, ty_cfunc),
                            un(op_ind, ty_int, bin(op_add, ty_ptr, var(p, ty_ptr), cst(ty_int, 4)))),
                        var(x, ty_int));
    ExprNode *e = bin(op_comma, ty_int, store, use);
    // ev itself is never evaluated; a second copy made later for the temporary still matches
    // before.
    TreeEval run = ev;
    EvalValue v;
    ASSERT_EQ(run.eval(e, &v), EvalStatus::ok) << run.why();
    // x becomes 15 and is stored at p + 4; f doubles that to 30, and adding x gives 45. The result
    // depends on the left side of the comma running first.
    EXPECT_EQ(v.as_int(), 45);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(run.calls(), std::vector<std::string>{"f"});
    EXPECT_NE(run.state(), before);
    int32_t stored;
    // The address goes back through bytes() of run, the copy that made the store; memcpy then
    // reads the int without alignment demands on the returned pointer.
    memcpy(&stored, run.bytes(block + 4, 4), 4);
    EXPECT_EQ(stored, 15);

    // A temporary made during a run is not part of the state; an access
    // outside the memory is undefined.
    TreeEval clean = ev;
    Symbol *tmp = variable("tmp", ty_int);
    // tmp was never given a value in ev, which is what makes it a temporary of the run: its store
    // leaves the state text unchanged.
    ExprNode *t = bin(op_eq, ty_int, var(tmp, ty_int), cst(ty_int, 1));
    ASSERT_EQ(clean.eval(t, &v), EvalStatus::ok);
    EXPECT_EQ(clean.state(), before);
    ExprNode *wild = un(op_ind, ty_int, cst(ty_ptr, 0x7FFFFFF0));
    EXPECT_EQ(clean.eval(wild, &v), EvalStatus::undefined);
    for (ExprNode *n : {e, t, wild})
        expr_free_tree(n);
}

TEST_F(TreeEvalTest, StatesDifferInEveryByteButTheSignAndPayloadOfANaN)
{
    Symbol *d = variable("d", ty_double), *l = variable("l", ty_llong);
    TreeEval ev;
    ev.set_int(l, ty_llong, 0);
    // d = d * 1.0 against d's sign bit flipped as an integer: the same
    // state for a NaN (only its sign differs), another state for a number.
    ExprNode *keep = bin(op_eq, ty_double, var(d, ty_double), bin(op_mul, ty_double, var(d, ty_double), fcst(ty_double, 1)));
    // Reads and writes d as a 64-bit integer. INT64_MIN has only bit 63 set, the sign bit of a
    // double, so 2.5 turns into -2.5 and a NaN stays a NaN.
    ExprNode *flip = bin(op_eq, ty_llong, var(d, ty_llong), bin(op_xor, ty_llong, var(d, ty_llong), cst(ty_llong, INT64_MIN)));
    ExprNode *other = bin(op_eq, ty_llong, var(l, ty_llong), cst(ty_llong, 1));
    for (long double x : {(long double)NAN, 2.5L}) {
        TreeEval a = ev, b = ev;
        a.set_float(d, ty_double, x);
        b.set_float(d, ty_double, x);
        EvalValue v;
        ASSERT_EQ(a.eval(keep, &v), EvalStatus::ok);
        ASSERT_EQ(b.eval(flip, &v), EvalStatus::ok);
        // Only the NaN pass may report equal states; 2.5 against -2.5 must differ.
        EXPECT_EQ(TreeEval::same_state(a, b), std::isnan(x)) << (double)x;
        // A store to the integer beside it is always seen.
        TreeEval c = a;
        ASSERT_EQ(c.eval(other, &v), EvalStatus::ok);
        // On the NaN pass this shows that the tolerance covers the NaN's own bytes and does not
        // hide a change in l from 0 to 1.
        EXPECT_FALSE(TreeEval::same_state(a, c));
    }
    for (ExprNode *e : {keep, flip, other})
        expr_free_tree(e);
}

// ---------------------------------------------------------------------------
// Generated trees: a seeded generator of depth-bounded trees over variables
// of every width, whose meaning the optimizer must keep.

namespace {

// Builds random trees in which side effects stand only as statements on the left of top-level
// commas. Everything made by pure() reads without storing, so the order in which its operands are
// evaluated cannot change the result. vars lists the variables that the trees use, for the
// caller's comparison.
class TreeGenerator {
public:
    TreeGenerator(TreeTest *t, uint64_t seed, bool floating) : rng(seed), floating(floating)
    {
        for (uint32_t ty : {ty_schar, ty_uchar, ty_short, ty_ushort, ty_int, ty_uint, ty_llong, ty_ullong, ty_float,
                            ty_double}) {
            // Without floating types by_type gets no float lists, so the type pickers have to
            // avoid them as well: a variable leaf takes a remainder by the list's size.
            if (!floating && (ty == ty_float || ty == ty_double))
                continue;
            for (int i = 0; i < 2; i++) {
                std::string name = "v" + std::to_string(ty) + "_" + std::to_string(i);
                names.push_back(name);
                Symbol *s = make(t, names.back().c_str(), ty);
                by_type[ty].push_back(s);
                vars.push_back({s, ty});
            }
        }
        p = make(t, "p", ty_ptr);
        vars.push_back({p, ty_ptr, 64});
    }

    std::vector<TreeTest::Var> vars;

    // (s1, (s2, ... value)): assignments of pure values, then a pure value.
    ExprNode *program(int depth)
    {
        // The value is built first and each statement is wrapped around it from the left, so the
        // statement generated last is evaluated first. There are zero to two statements, and each
        // comma node carries the value's type.
        uint32_t ty = value_type();
        ExprNode *e = pure(ty, depth);
        int statements = (int)(rng() % 3);
        for (int i = 0; i < statements; i++)
            e = expr_make_binary_be(op_comma, ty, effect(depth - 1), e);
        return e;
    }

private:
    // Every random choice draws from this engine, so adding or removing one draw shifts all the
    // trees that follow.
    std::mt19937_64 rng;
    bool floating;
    std::vector<std::string> names;
    std::map<uint32_t, std::vector<Symbol *>> by_type;
    Symbol *p = nullptr;

    static Symbol *make(TreeTest *t, const char *name, uint32_t ty);

    // The types that take arithmetic directly. Narrower ones appear only as leaves, conversions
    // and their operands, much as C promotes them before it computes.
    bool wide(uint32_t ty) const
    {
        return ty == ty_int || ty == ty_uint || ty == ty_llong || ty == ty_ullong || ty == ty_float || ty == ty_double;
    }
    bool is_float(uint32_t ty) const { return ty == ty_float || ty == ty_double; }

    uint32_t value_type()
    {
        // ty_schar and ty_ushort are not chosen here but still occur, as sources in the conversion
        // table. The loop ends because six of the eight entries are integers.
        static const uint32_t all[] = {ty_int, ty_uint, ty_llong, ty_ullong, ty_short, ty_uchar, ty_double, ty_float};
        for (;;) {
            uint32_t ty = all[rng() % 8];
            if (floating || !is_float(ty))
                return ty;
        }
    }
    uint32_t arith_type()
    {
        for (;;) {
            uint32_t ty = value_type();
            if (wide(ty))
                return ty;
        }
    }

    ExprNode *leaf(uint32_t ty)
    {
        if (rng() % 3 == 0) {
            // Gives -5 to 5 in steps of 0.25, all exact in float as well as double, so the
            // constants bring in no rounding of their own.
            if (is_float(ty))
                return TreeTest::fcst(ty, (long double)((int64_t)(rng() % 41) - 20) / 4);
            // Mostly values at the edges of widths and signs, where a wrong extension or shift
            // rewrite is likeliest to show.
            static const int64_t ks[] = {0, 1, -1, 2, 3, 7, 8, 31, 32, 255, 0x8000, 0x7FFFFFFF, INT64_MIN};
            return TreeTest::cst(ty, ks[rng() % (sizeof ks / sizeof ks[0])]);
        }
        auto &list = by_type[ty];
        return TreeTest::var(list[rng() % list.size()], ty);
    }

    struct Conv {
        unsigned op;
        uint32_t from, to;
    };

    // Picks a random table row that yields ty and generates its operand in the row's source type,
    // so operator and operand type always agree. Float to int may be undefined for large values;
    // the caller's count allows for such inputs.
    ExprNode *convert_to(uint32_t ty, int depth)
    {
        static const Conv table[] = {
            {op_s2l, ty_short, ty_int},     {op_us2l, ty_ushort, ty_int},   {op_us2l, ty_ushort, ty_uint},
            {op_l2s, ty_int, ty_short},     {op_l2s, ty_uint, ty_ushort},   {op_sc2s, ty_schar, ty_short},
            {op_uc2s, ty_uchar, ty_ushort}, {op_uc2s, ty_uchar, ty_short},  {op_s2c, ty_short, ty_schar},
            {op_s2c, ty_ushort, ty_uchar},  {op_l2ll, ty_int, ty_llong},    {op_ul2ll, ty_uint, ty_ullong},
            {op_ul2ll, ty_uint, ty_llong},  {op_ll2l, ty_llong, ty_int},    {op_ll2l, ty_ullong, ty_uint},
            {op_l2d, ty_int, ty_double},    {op_ul2d, ty_uint, ty_double},  {op_ll2d, ty_llong, ty_double},
            {op_ull2d, ty_ullong, ty_double}, {op_d2l, ty_double, ty_int},  {op_d2f, ty_double, ty_float},
            {op_f2d, ty_float, ty_double},
        };
        std::vector<const Conv *> fit;
        // An integer-only run must also drop rows that merely read a float, such as op_d2l,
        // because no float variables exist then.
        for (const Conv &c : table)
            if (c.to == ty && (floating || (!is_float(c.from) && !is_float(c.to))))
                fit.push_back(&c);
        if (fit.empty())
            return leaf(ty);
        const Conv *c = fit[rng() % fit.size()];
        return TreeTest::un(c->op, ty, pure(c->from, depth - 1));
    }

    // Returns a tree of type ty with no stores or calls. Recursive calls pass a smaller depth and
    // zero or less gives a leaf, which bounds the tree; one draw in five stops early, so shapes
    // vary.
    ExprNode *pure(uint32_t ty, int depth)
    {
        if (depth <= 0 || rng() % 5 == 0)
            return leaf(ty);
        if (!wide(ty))
            return rng() % 2 ? convert_to(ty, depth) : leaf(ty);
        bool fl = is_float(ty);
        switch (rng() % 11) {
        case 0: case 1: {
            // Integer division is left out: the folder reports a constant
            // division by zero as an error of the program, and a discarded
            // quotient may be narrowed to the type of its context.
            static const unsigned iops[] = {op_add, op_sub, op_mul, op_and, op_or, op_xor};
            static const unsigned fops[] = {op_add, op_sub, op_mul, op_div};
            unsigned op = fl ? fops[rng() % 4] : iops[rng() % 6];
            return TreeTest::bin(op, ty, pure(ty, depth - 1), pure(ty, depth - 1));
        }
        case 2:
            if (!fl) {
                unsigned op = rng() % 2 ? op_shl : op_shr;
                // Counts stay in 0..width-1, so the shift itself is never undefined.
                int width = (int)ty_size_table[ty] * 8;
                return TreeTest::bin(op, ty, pure(ty, depth - 1), TreeTest::cst(ty_int, (int64_t)(rng() % width)));
            }
            return TreeTest::un(op_neg, ty, pure(ty, depth - 1));
        case 3:
            return TreeTest::un(fl ? op_neg : (rng() % 2 ? op_com : op_neg), ty, pure(ty, depth - 1));
        case 4: {
            if (fl)
                return convert_to(ty, depth);
            static const unsigned rels[] = {op_lt, op_le, op_gt, op_ge, op_eqeq, op_ne};
            // The operands share a type drawn separately from the result's, so a 0 or 1 of type
            // ty_llong may come from comparing two doubles.
            uint32_t ot = arith_type();
            return TreeTest::bin(rels[rng() % 6], ty, pure(ot, depth - 1), pure(ot, depth - 1));
        }
        case 5:
            if (fl)
                return convert_to(ty, depth);
            return TreeTest::bin(rng() % 2 ? op_andand : op_oror, ty, pure(arith_type(), depth - 1),
                                 pure(arith_type(), depth - 1));
        case 6:
            return TreeTest::cond(ty, pure(arith_type(), depth - 1), pure(ty, depth - 1), pure(ty, depth - 1));
        case 7:
            if (!fl && ty_size_table[ty] <= 4) {
                // A bit field of a variable of the same width.
                unsigned ws = (unsigned)ty_size_table[ty] * 8;
                // The width is 1 to ws - 1 and the position at most ws - width, so the field
                // always fits: in a 32-bit word a width of 5 allows positions up to 27.
                unsigned width = 1 + (unsigned)(rng() % (ws - 1));
                unsigned pos = (unsigned)(rng() % (ws - width + 1));
                return TreeTest::bits(ty, leaf_var(ty), pos, width);
            }
            return convert_to(ty, depth);
        case 8: {
            // A read through the pointer into its block.
            int k = (int)(rng() % 8) * 4;
            return TreeTest::un(op_ind, ty, TreeTest::bin(op_add, ty_ptr, TreeTest::var(p, ty_ptr), TreeTest::cst(ty_int, k)));
        }
        case 9:
            if (!fl)
                return TreeTest::un(op_not, ty, pure(arith_type(), depth - 1));
            return convert_to(ty, depth);
        default:
            return convert_to(ty, depth);
        }
    }

    // Like leaf(), but never a constant: assignment targets and bit fields need a variable.
    ExprNode *leaf_var(uint32_t ty)
    {
        auto &list = by_type[ty];
        return TreeTest::var(list[rng() % list.size()], ty);
    }

    // A store of a pure value: a plain or operator assignment, an
    // increment, a bit field or a store through the pointer.
    ExprNode *effect(int depth)
    {
        uint32_t ty = arith_type();
        bool fl = is_float(ty);
        // Built before the form is chosen, so each case must either attach it to the tree or free
        // it.
        ExprNode *value = pure(ty, depth);
        switch (rng() % 6) {
        case 0: {
            static const unsigned iops[] = {op_addass, op_minass, op_mulass, op_andass, op_orass, op_xorass};
            static const unsigned fops[] = {op_addass, op_minass, op_mulass};
            unsigned op = fl ? fops[rng() % 3] : iops[rng() % 6];
            return TreeTest::bin(op, ty, leaf_var(ty), value);
        }
        case 1:
            // The increment takes the constant 1 as its operand, so the generated value has no
            // place in the tree.
            expr_free_tree(value);
            return TreeTest::bin(rng() % 2 ? op_postinc : op_postdec, ty, leaf_var(ty),
                                 fl ? TreeTest::fcst(ty, 1) : TreeTest::cst(ty, 1));
        case 2:
            if (!fl && ty_size_table[ty] <= 4) {
                unsigned ws = (unsigned)ty_size_table[ty] * 8;
                unsigned width = 1 + (unsigned)(rng() % (ws - 1));
                unsigned pos = (unsigned)(rng() % (ws - width + 1));
                // op_addass has to read the old field and write the sum back to the same bits,
                // where op_eq only writes.
                unsigned op = rng() % 2 ? op_eq : op_addass;
                return TreeTest::bin(op, ty, TreeTest::bits(ty, leaf_var(ty), pos, width), value);
            }
            return TreeTest::bin(op_eq, ty, leaf_var(ty), value);
        case 3: {
            // Uses the same offsets as the reads in pure(), so a later read may see all or part of
            // this store. p itself is never a target, since leaf_var is asked here for arithmetic
            // types only.
            int k = (int)(rng() % 8) * 4;
            return TreeTest::bin(op_eq, ty,
                                 TreeTest::un(op_ind, ty, TreeTest::bin(op_add, ty_ptr, TreeTest::var(p, ty_ptr),
                                                                        TreeTest::cst(ty_int, k))),
                                 value);
        }
        default:
            return TreeTest::bin(op_eq, ty, leaf_var(ty), value);
        }
    }
};

Symbol *TreeGenerator::make(TreeTest *t, const char *name, uint32_t ty) { return t->variable(name, ty); }

}  // namespace

TEST_F(TreeEvalTest, GeneratedTreesKeepTheirMeaningUnderTheOptimizer)
{
    // The first two rows have the same goal and float setting, hence the same generator seed: they
    // differ only in the optimising flag.
    struct Setting {
        bool optimising, fast_float;
        int goal;
    } runs[] = {{false, false, 1}, {true, false, 1}, {true, false, 0}, {true, false, 2}, {true, true, 1}};
    for (const Setting &s : runs) {
        SCOPED_TRACE(testing::Message() << "optimising " << s.optimising << ", -ff " << s.fast_float << ", goal "
                                        << s.goal);
        // Both branches write the flag, so a run does not depend on what the previous one left in
        // the global settings.
        if (s.fast_float)
            settings.flags4 |= CFG4_fast_float;
        else
            settings.flags4 &= ~CFG4_fast_float;
        // Under -ff floating results may round differently, so only
        // integer trees are compared.
        TreeGenerator gen(this, 0xC0DE + s.goal, !s.fast_float);
        int compared = 0;
        // Stops at the first failing tree. HasFailure also remembers earlier settings, so after a
        // failure the remaining runs generate nothing.
        for (int i = 0; i < 400 && !HasFailure(); i++) {
            ExprNode *before = gen.program(4);
            // before is printed, evaluated and freed further down, so the optimizer's result has
            // to be a tree separate from it.
            ExprNode *after = optimized(before, s.goal, s.optimising);
            if (!after) {
                // Nothing left to evaluate: the tree had no effects.
                EXPECT_EQ(s.goal, 0);
                // Only goal 0 may return no tree. A constant takes its place so that the
                // comparison still checks that before changes nothing either.
                after = cst(ty_int, 0);
            }
            SCOPED_TRACE(testing::Message() << i << ": " << shape_of(before) << " -> " << shape_of(after));
            compared += expect_same_meaning(before, after, gen.vars, s.goal, 12);
            expr_free_tree(before);
            expr_free_tree(after);
        }
        // Most inputs are defined, so the trees are really compared.
        if (!HasFailure()) {
            // With 12 inputs for each of 400 trees, more than 2400 of 4800 must be compared.
            // Without this floor the test could pass with nearly every input undefined. It is
            // skipped after a failure, when the loop ended early and the count means nothing.
            EXPECT_GT(compared, 400 * 12 / 2);
        }
    }
}
