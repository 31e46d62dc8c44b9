// The test evaluator of back-end trees against the host's own C arithmetic:
// widths, signedness, shifts, division, conversions, bit fields and memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "include/el.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/tree_eval.h"

using namespace testsupport;

namespace {

class TreeEvalTest : public TreeTest {
public:
    // op applied to two constants of type ty.
    EvalStatus run(unsigned op, uint32_t ty, int64_t a, int64_t b, EvalValue *v)
    {
        ExprNode *e = bin(op, ty, cst(ty, a), cst(ty, b));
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
    T a = (T)a64, b = (T)b64;
    switch (op) {
    case op_add: return (T)(U)((U)a + (U)b);
    case op_sub: return (T)(U)((U)a - (U)b);
    case op_mul: return (T)(U)((U)a * (U)b);
    case op_div: return (T)(a / b);
    case op_mod: return (T)(a % b);
    case op_and: return (T)(a & b);
    case op_or: return (T)(a | b);
    case op_xor: return (T)(a ^ b);
    case op_shl: return (T)(U)((U)a << b);
    default: return (T)(a >> b);   // op_shr
    }
}

template <typename T>
void check_type(TreeEvalTest *t, uint32_t ty, std::mt19937_64 &rng)
{
    const int bits = (int)sizeof(T) * 8;
    const int64_t lo = (int64_t)std::numeric_limits<T>::min(), hi = (int64_t)std::numeric_limits<T>::max();
    std::vector<int64_t> values = {0, 1, -1, 2, 7, -8, lo, hi, lo + 1, hi - 1};
    for (int i = 0; i < 20; i++)
        values.push_back((int64_t)(T)rng());
    for (unsigned op : {op_add, op_sub, op_mul, op_div, op_mod, op_and, op_or, op_xor, op_shl, op_shr}) {
        for (int64_t a : values) {
            for (int64_t b : values) {
                int64_t bv = (int64_t)(T)b;
                if (op == op_shl || op == op_shr)
                    bv = (int64_t)((uint64_t)b % (uint64_t)bits);
                if ((op == op_div || op == op_mod) &&
                    ((T)bv == 0 || (std::is_signed_v<T> && (T)a == (T)lo && (T)bv == (T)-1)))
                    continue;
                EvalValue v;
                ASSERT_EQ(t->run(op, ty, a, bv, &v), EvalStatus::ok) << op << " " << a << " " << bv;
                EXPECT_EQ(v.as_int(), host<T>(op, a, bv)) << "op " << op << " ty " << ty << ": " << a << ", " << bv;
            }
        }
    }
}

}  // namespace

TEST_F(TreeEvalTest, IntegerOperatorsMatchTheHostAtEachWidthAndSignedness)
{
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
    ASSERT_EQ(run(op_shl, ty_uchar, 0x81, 9, &narrow), EvalStatus::ok);
    EXPECT_EQ(narrow.as_int(), 0);
    ASSERT_EQ(run(op_shr, ty_schar, -128, 20, &narrow), EvalStatus::ok);
    EXPECT_EQ(narrow.as_int(), -1);
    // A 16-bit quotient that overflows does not trap: it wraps.
    EvalValue v;
    ASSERT_EQ(run(op_div, ty_short, INT16_MIN, -1, &v), EvalStatus::ok);
    EXPECT_EQ(v.as_int(), INT16_MIN);
}

TEST_F(TreeEvalTest, ComparisonsUseTheOperandsSignednessAndFloatingOrder)
{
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
    ExprNode *f = bin(op_add, ty_float, fcst(ty_float, 1), fcst(ty_double, tiny));
    EXPECT_EQ(value_of(TreeEval(), f).re, 1.0L);
    ExprNode *d = bin(op_add, ty_double, fcst(ty_double, 1), fcst(ty_double, tiny));
    EXPECT_EQ(value_of(TreeEval(), d).re, 1.0L + tiny);
    // x - x of an infinity is a NaN; 0 - 0.0 is +0 and -(0.0) is -0.
    ExprNode *inf = fcst(ty_double, INFINITY);
    ExprNode *nan = bin(op_sub, ty_double, inf, expr_copy_tree(inf));
    EXPECT_TRUE(std::isnan(value_of(TreeEval(), nan).re));
    ExprNode *pz = bin(op_sub, ty_double, fcst(ty_double, 0), fcst(ty_double, 0));
    ExprNode *nz = un(op_neg, ty_double, fcst(ty_double, 0));
    EvalValue p = value_of(TreeEval(), pz), n = value_of(TreeEval(), nz);
    EXPECT_FALSE(std::signbit(p.re));
    EXPECT_TRUE(std::signbit(n.re));
    EXPECT_FALSE(TreeEval::same(p, n));   // the sign of zero is part of the value
    for (ExprNode *e : {f, d, nan, pz, nz})
        expr_free_tree(e);
}

TEST_F(TreeEvalTest, ConversionsExtendTruncateAndRound)
{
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
        EXPECT_EQ(st, r.defined ? EvalStatus::ok : EvalStatus::undefined) << r.op;
        if (r.defined && st == EvalStatus::ok) {
            EXPECT_EQ(tybasic(r.to) == ty_float ? v.re : tybasic(r.to) == ty_int ? (long double)v.as_int() : (long double)(uint64_t)v.bits, r.out) << r.op;
        }
        expr_free_tree(e);
    }
    // Unsigned 64-bit to double rounds once, to nearest even, as the host does.
    for (uint64_t u : {0xFFFFFFFFFFFFFFFFull, 0x8000000000000401ull, 0x8000000000000C00ull, 1ull << 63}) {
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
    ExprNode *top = bits(ty_uint, var(w, ty_uint), 16, 16);
    EXPECT_EQ(value_of(ev, u).as_int(), 3);
    EXPECT_EQ(value_of(ev, sg).as_int(), -1);
    EXPECT_EQ(value_of(ev, top).as_int(), 0xABCD);

    // A 3-bit signed field assigned 3 holds 3, assigned 4 holds -4; the
    // assignment's value is what the field holds; the other bits stay.
    struct Row {
        int64_t assigned, value;
    } rows[] = {{3, 3}, {4, -4}, {-1, -1}, {9, 1}};
    for (const Row &r : rows) {
        TreeEval run = ev;
        ExprNode *a = bin(op_eq, ty_int, bits(ty_int, var(s, ty_int), 4, 3), cst(ty_int, r.assigned));
        EXPECT_EQ(value_of(run, a).as_int(), r.value) << r.assigned;
        EvalValue after;
        ASSERT_EQ(run.eval(a, &after), EvalStatus::ok);
        ExprNode *whole = var(s, ty_int);
        EXPECT_EQ(value_of(run, whole).as_int(), (int64_t)(((uint64_t)r.assigned & 7) << 4)) << r.assigned;
        expr_free_tree(a);
        expr_free_tree(whole);
    }
    // x++ on a signed field yields the old value read from the field.
    TreeEval inc = ev;
    ExprNode *pi = bin(op_postinc, ty_int, bits(ty_int, var(s, ty_int), 4, 3), cst(ty_int, 1));
    EvalValue old;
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
    uint32_t block = ev.alloc(8);
    ev.set_int(p, ty_ptr, block);
    ev.set_int(x, ty_int, 10);
    int seen = 0;
    ev.define_function(f, [&](TreeEval &, const std::vector<EvalValue> &args) {
        seen = (int)args.size();
        return TreeEval::make_int(ty_int, args.empty() ? 0 : args[0].as_int() * 2);
    });
    const std::string before = ev.state();

    // *(p + 4) = x += 5, then f(*(p + 4)) + x
    ExprNode *slot = un(op_ind, ty_int, bin(op_add, ty_ptr, var(p, ty_ptr), cst(ty_int, 4)));
    ExprNode *store = bin(op_eq, ty_int, slot, bin(op_addass, ty_int, var(x, ty_int), cst(ty_int, 5)));
    ExprNode *use = bin(op_add, ty_int,
                        bin(op_call, ty_int, var(f, ty_cfunc),
                            un(op_ind, ty_int, bin(op_add, ty_ptr, var(p, ty_ptr), cst(ty_int, 4)))),
                        var(x, ty_int));
    ExprNode *e = bin(op_comma, ty_int, store, use);
    TreeEval run = ev;
    EvalValue v;
    ASSERT_EQ(run.eval(e, &v), EvalStatus::ok) << run.why();
    EXPECT_EQ(v.as_int(), 45);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(run.calls(), std::vector<std::string>{"f"});
    EXPECT_NE(run.state(), before);
    int32_t stored;
    memcpy(&stored, run.bytes(block + 4, 4), 4);
    EXPECT_EQ(stored, 15);

    // A temporary made during a run is not part of the state; an access
    // outside the memory is undefined.
    TreeEval clean = ev;
    Symbol *tmp = variable("tmp", ty_int);
    ExprNode *t = bin(op_eq, ty_int, var(tmp, ty_int), cst(ty_int, 1));
    ASSERT_EQ(clean.eval(t, &v), EvalStatus::ok);
    EXPECT_EQ(clean.state(), before);
    ExprNode *wild = un(op_ind, ty_int, cst(ty_ptr, 0x7FFFFFF0));
    EXPECT_EQ(clean.eval(wild, &v), EvalStatus::undefined);
    for (ExprNode *n : {e, t, wild})
        expr_free_tree(n);
}
