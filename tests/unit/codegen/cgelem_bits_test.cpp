// The optimizer's rewrites of &, |, ^ and the shifts: the shape each gives
// and, run by the test evaluator over boundary and random values, the same
// value (or, in a condition, the same truth value) as the tree it replaced.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codegen/cgelem.h"
#include "codegen/cgelem_internal.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/rewrite_check.h"

using namespace testsupport;

namespace {

// Builds small trees over a fixed set of typed variables, gives them to the optimizer and compares
// the printed shape of what comes back. Table rows go through run, where check is handed the
// wanted shape and the flags; single trees go through shape_after, which looks at the shape alone.
// Both free the tree that the optimizer returns, never the one they passed in. Several tests
// change el_optimising or a symbol's flags halfway, so the trees after that point run under other
// conditions and the order of statements matters.
class BitsTest : public RewriteTest {
protected:
    Symbol *x, *y, *n, *u, *v, *h, *c, *sc, *l, *ul, *p, *i;

    void SetUp() override
    {
        RewriteTest::SetUp();
        x = make_var("x", ty_int);
        y = make_var("y", ty_int);
        n = make_var("n", ty_int);
        u = make_var("u", ty_uint);
        v = make_var("v", ty_uint);
        h = make_var("h", ty_short);
        c = make_var("c", ty_uchar);
        sc = make_var("sc", ty_schar);
        l = make_var("l", ty_llong);
        ul = make_var("ul", ty_ullong);
        p = make_var("p", ty_ptr);
        i = make_var("i", ty_int);
    }

    ExprNode *X() { return var(x, ty_int); }
    ExprNode *Y() { return var(y, ty_int); }
    ExprNode *U() { return var(u, ty_uint); }
    ExprNode *H() { return var(h, ty_short); }
    ExprNode *P() { return var(p, ty_ptr); }
    ExprNode *I(int64_t k) { return cst(ty_int, k); }
    // A shift count in range: n & 31.
    ExprNode *N() { return bin(op_and, ty_int, var(n, ty_int), I(31)); }
    // The byte p[k] widened to int.
    ExprNode *byte(int k)
    {
        ExprNode *a = k ? bin(op_add, ty_ptr, P(), I(k)) : P();
        // The widening is op_uc2s, so bits 8 to 31 of each byte value are zero. Without that,
        // or-ing the shifted bytes together would not be the same as one 32-bit load: a
        // sign-extended 0x80 would set all the bits above it.
        return un(op_uc2s, ty_int, un(op_ind, ty_uchar, a));
    }

    // A row holds a function instead of a finished tree, so each tree is built only when its row
    // runs, under the settings in force then. The lambdas capture by reference; that works because
    // run calls them before it returns, while helpers such as rotation or wide are still in scope.
    struct Case {
        const char *what;
        std::function<ExprNode *()> tree;
        const char *want;
        // 1 asks for the value. 2 is for a condition, where only zero against nonzero has to be
        // kept, which allows rewrites that change the value itself.
        int flags = 1;
    };

    void run(const std::vector<Case> &cases)
    {
        for (const Case &k : cases) {
            SCOPED_TRACE(k.what);
            expr_free_tree(check(k.tree(), k.want, k.flags));
        }
    }

    std::string shape_after(ExprNode *e, int flags = 1)
    {
        // The optimizer takes over e, so only the returned root is valid from here on. The shape
        // is taken as a string before that root is freed.
        ExprNode *got = cgelem_optimize(e, flags);
        std::string r = shape_of(got);
        expr_free_tree(got);
        return r;
    }
};

TEST_F(BitsTest, MasksThatKeepEveryBit)
{
    // A mask counts as full by the width of the operation: 0xFFFF for a short, 0xFF for a char, -1
    // for an int. 0x7FFFFFFF lacks bit 31 and so must stay. In the shift rows the mask removes
    // just the copied sign bits: for h = -256 (0xFF00), h >> 8 is 0xFFFF and the mask leaves 0xFF,
    // which an unsigned shift of 0xFF00 by 8 gives directly.
    run({
        {"short & 0xFFFF", [&] { return bin(op_and, ty_short, H(), cst(ty_short, 0xFFFF)); }, "h"},
        {"char | 0xFF", [&] { return bin(op_or, ty_uchar, var(c, ty_uchar), cst(ty_uchar, 0xFF)); }, "255"},
        {"int ^ 0xFFFFFFFF", [&] { return bin(op_xor, ty_int, X(), I(-1)); }, "(~ x)"},
        {"long long & all ones", [&] { return bin(op_and, ty_llong, var(l, ty_llong), cst(ty_llong, -1)); }, "l"},
        {"(h >> 8) & 0xFF: the shift made unsigned",
         [&] { return bin(op_and, ty_short, bin(op_shr, ty_short, H(), I(8)), cst(ty_short, 0xFF)); }, "(>> h 8)"},
        {"(x + y >> 16) & 0xFFFF: the shift made unsigned",
         [&] { return bin(op_and, ty_int, bin(op_ashr, ty_int, bin(op_add, ty_int, X(), Y()), I(16)), I(0xFFFF)); },
         "(>> (+ x y) 16)"},
        {"x & 0x7FFFFFFF stays", [&] { return bin(op_and, ty_int, X(), I(0x7FFFFFFF)); }, "(& x 2147483647)"},
    });
    // A | that would drop an operand with an effect is kept.
    Symbol *vol = variable("vol", ty_uchar | mTYvolatile);
    EXPECT_EQ(shape_after(bin(op_or, ty_uchar, var(vol, ty_uchar | mTYvolatile), cst(ty_uchar, 0xFF))),
              "(| vol 255)");
    el_optimising = 0;
    run({{"short & 0xFFFF in all modes", [&] { return bin(op_and, ty_short, H(), cst(ty_short, 0xFFFF)); }, "h"},
         {"int ^ -1 only when optimising", [&] { return bin(op_xor, ty_int, X(), I(-1)); }, "(^ x -1)"}});
}

TEST_F(BitsTest, MasksOfWidenedOperandsMoveInsideTheWidening)
{
    // Shapes print conversions by number: op110 is op_s2l, op111 op_us2l, op113 op_uc2s, op114
    // op_sc2s and op116 op_ul2ll. After & 0x7F the short cannot be negative, so zero extension
    // will do: s = -1 gives 127 either way. After | 0x7F it can be, as s = -1 stays -1, so the
    // signed conversion has to remain.
    run({
        {"(int)(signed char)c & 0xFF",
         [&] { return bin(op_and, ty_int, un(op_sc2s, ty_int, var(sc, ty_schar)), I(0xFF)); }, "(op113 sc)"},
        {"(short)(signed char)c & 0xFF",
         [&] { return bin(op_and, ty_short, un(op_sc2s, ty_short, var(sc, ty_schar)), cst(ty_short, 0xFF)); },
         "(op113 sc)"},
        {"(int)s & 0x7F", [&] { return bin(op_and, ty_int, un(op_s2l, ty_int, H()), I(0x7F)); },
         "(op111 (& h 127))"},
        {"(int)s | 0x7F keeps the sign extension", [&] { return bin(op_or, ty_int, un(op_s2l, ty_int, H()), I(0x7F)); },
         "(op110 (| h 127))"},
        {"(int)s & 0x8000 stays", [&] { return bin(op_and, ty_int, un(op_s2l, ty_int, H()), I(0x8000)); },
         "(& (op110 h) 32768)"},
        {"(long long)u ^ 5",
         [&] { return bin(op_xor, ty_ullong, un(op_ul2ll, ty_ullong, U()), cst(ty_ullong, 5)); },
         "(op116 (^ u 5))"},
        {"(short)(unsigned char)c & 0x7F, in all modes",
         [&] { return bin(op_and, ty_short, un(op_uc2s, ty_short, var(c, ty_uchar)), cst(ty_short, 0x7F)); },
         "(op113 (& c 127))"},
    });
    // -3 is the sign extension of the byte 0xFD, so the ^ may be done on the byte and widened
    // afterwards. For sc = 5, 5 ^ -3 is -8 as a short; on bytes 0x05 ^ 0xFD is 0xF8, which widens
    // to -8 too.
    el_optimising = 0;
    ExprNode *e = cgelem_optimize(
        bin(op_xor, ty_short, un(op_sc2s, ty_short, var(sc, ty_schar)), cst(ty_short, -3)), 1);
    EXPECT_EQ(shape_of(e), "(op114 (^ sc -3))");
    // The printed shape carries no types, so they are checked apart: the conversion still yields a
    // short while the ^ below it now works on a signed char.
    EXPECT_EQ(e->eflags, ty_short);
    EXPECT_EQ(e->left->eflags, ty_schar);
    expr_free_tree(e);
    // 0x180 is no sign extension of a byte.
    EXPECT_EQ(shape_after(bin(op_or, ty_short, un(op_sc2s, ty_short, var(sc, ty_schar)), cst(ty_short, 0x180))),
              "(| (op114 sc) 384)");
}

TEST_F(BitsTest, MaskMerges)
{
    // 0xF0 and 0x0F together cover a whole byte, so every bit the & clears is set again by the |,
    // and the & can go. Nested & masks combine: 0xF0 & 0x3C is 0x30, printed as 48. Through a ^
    // that would be wrong: with x = 0 and y = 0x0C the tree gives 0x0C, but a mask of 0x30 would
    // give 0.
    run({
        {"(x & 0xF0) | 0x0F", [&] { return bin(op_or, ty_uchar, bin(op_and, ty_uchar, var(c, ty_uchar),
                                                                  cst(ty_uchar, 0xF0)), cst(ty_uchar, 0x0F)); },
         "(| c 15)"},
        {"((x & 0xF0) & y) & 0x3C",
         [&] { return bin(op_and, ty_int, bin(op_and, ty_int, bin(op_and, ty_int, X(), I(0xF0)), Y()), I(0x3C)); },
         "(& (& x y) 48)"},
        {"((x & 0xF0) ^ y) & 0x3C stays: y may have bits outside 0xF0",
         [&] { return bin(op_and, ty_int, bin(op_xor, ty_int, bin(op_and, ty_int, X(), I(0xF0)), Y()), I(0x3C)); },
         "(& (^ (& x 240) y) 60)"},
        {"(a & m) ^ (b & m)",
         [&] { return bin(op_xor, ty_int, bin(op_and, ty_int, X(), I(0x0FF0)), bin(op_and, ty_int, Y(), I(0x0FF0))); },
         "(& (^ x y) 4080)"},
        {"(a & n) ^ (b & n) with a variable mask",
         [&] {
             // The two reads of n are separate nodes, so taking out the common mask depends on
             // comparing trees, not on finding one shared node.
             return bin(op_xor, ty_int, bin(op_and, ty_int, X(), var(n, ty_int)),
                        bin(op_and, ty_int, Y(), var(n, ty_int)));
         },
         "(& (^ x y) n)"},
    });
}

TEST_F(BitsTest, BitTestsAndExtractions)
{
    // btst yields 0 or 1, while x & (1 << n) yields 0 or 1 << n. With x = 8 and n = 3 that is 1
    // against 8, which agree only as truth values, hence the flag 2. (x >> n) & 1 is already 0 or
    // 1 and may become btst for its value as well.
    run({
        {"x & (1 << n) in a condition", [&] { return bin(op_and, ty_int, X(), bin(op_shl, ty_int, I(1), N())); },
         "(btst x (& n 31))", 2},
        {"x & (1 << n) for its value stays",
         [&] { return bin(op_and, ty_int, X(), bin(op_shl, ty_int, I(1), N())); }, "(& (<< 1 (& n 31)) x)"},
        {"(x >> n) & 1", [&] { return bin(op_and, ty_int, bin(op_shr, ty_int, X(), N()), I(1)); },
         "(btst x (& n 31))"},
        {"*p & (1 << n) in a condition",
         [&] { return bin(op_and, ty_int, un(op_ind, ty_int, P()), bin(op_shl, ty_int, I(1), N())); },
         "(btst (ind p) (& n 31))", 2},
    });
    // The bit-array test over a base address and a bit index.
    auto array_test = [&](unsigned lg_shift) {
        // i >> 5 picks the 32-bit word and the second shift turns it into a byte offset, which is
        // right for a shift of 2. For i = 70 the word is 2, the offset 8 bytes (64 bits) and the
        // bit 70 & 31 = 6, so 64 + 6 is bit 70 from p. With 3 the offset would be 16 bytes, so bt
        // on p and i would read another bit; only the inner test of the loaded word is rewritten.
        ExprNode *word = bin(op_shl, ty_int, bin(op_shr, ty_int, var(i, ty_int), I(5)), I(lg_shift));
        ExprNode *m = un(op_ind, ty_int, bin(op_add, ty_ptr, word, P()));
        return bin(op_and, ty_int, m, bin(op_shl, ty_int, I(1), bin(op_and, ty_int, var(i, ty_int), I(31))));
    };
    EXPECT_EQ(shape_after(array_test(2), 2), "(bt p i)");
    EXPECT_EQ(shape_after(array_test(3), 2), "(btst (ind (+ (<< (>> i 5) 3) p)) (& i 31))");
}

TEST_F(BitsTest, RotationsAndByteOrderLoads)
{
    // The halves meet without overlap: u = 0x80000001 with n = 4 gives 0x10 | 0x8 = 0x18, which is
    // u rotated left by 4. A signed right shift breaks this by copying the sign: x = 0x80000000
    // with n = 4 gives 0xFFFFFFF8, where a rotation would give 8.
    auto rotation = [&](Symbol *s, uint32_t ty, unsigned first, unsigned second) {
        ExprNode *a = bin(first, ty, var(s, ty), N());
        ExprNode *b = bin(second, ty, var(s, ty), bin(op_sub, ty_int, I(32), N()));
        return bin(op_or, ty, a, b);
    };
    // The rewritten rotations are defined for n = 0, the originals are not:
    // only rounds with a count in range are compared.
    run({
        {"(u << n) | (u >> (32 - n))", [&] { return rotation(u, ty_uint, op_shl, op_shr); },
         "(rol u (& n 31))"},
        {"(u >> n) | (u << (32 - n))", [&] { return rotation(u, ty_uint, op_shr, op_shl); },
         "(ror u (& n 31))"},
        {"signed: no rotation", [&] { return rotation(x, ty_int, op_shl, op_shr); }, ""},
        {"little-endian bytes",
         [&] {
             // Byte k is shifted by 8 * k, the order in which a little-endian load puts memory
             // together: bytes 78 56 34 12 make 0x12345678.
             return bin(op_or, ty_int,
                        bin(op_or, ty_int, bin(op_or, ty_int, byte(0), bin(op_shl, ty_int, byte(1), I(8))),
                            bin(op_shl, ty_int, byte(2), I(16))),
                        bin(op_shl, ty_int, byte(3), I(24)));
         },
         "(ind p)"},
        {"big-endian bytes",
         [&] {
             // Here p[0] lands on top, so the same bytes 78 56 34 12 make 0x78563412, the load
             // with its bytes reversed.
             return bin(op_or, ty_int,
                        bin(op_or, ty_int,
                            bin(op_or, ty_int, bin(op_shl, ty_int, byte(0), I(24)), bin(op_shl, ty_int, byte(1), I(16))),
                            bin(op_shl, ty_int, byte(2), I(8))),
                        byte(3));
         },
         "(bswap (ind p))"},
        {"a byte twice is no load",
         [&] {
             // Byte 1 fills bits 8 to 15 and again 16 to 23, and p[2] is never read, so a load
             // would bring in a byte the tree does not use.
             return bin(op_or, ty_int,
                        bin(op_or, ty_int, bin(op_or, ty_int, byte(0), bin(op_shl, ty_int, byte(1), I(8))),
                            bin(op_shl, ty_int, byte(1), I(16))),
                        bin(op_shl, ty_int, byte(3), I(24)));
         },
         ""},
    });
    EXPECT_NE(shape_after(rotation(x, ty_int, op_shl, op_shr)).substr(0, 4), "(rol");
}

TEST_F(BitsTest, DisjointShiftedCopiesBecomeOneProduct)
{
    Symbol *hu = make_var("hu", ty_ushort);
    auto wide = [&] { return un(op_us2l, ty_int, var(hu, ty_ushort)); };
    auto wc = [&] { return un(op_uc2s, ty_int, var(c, ty_uchar)); };
    // Copies that share no bits can be added instead of or-ed, and the sum is one product: 1 + 256
    // + 65536 = 65793. This rests on the zero extension, which limits c to 8 bits and hu to 16.
    // With 0x180 the copies overlap: for c = 255 the | gives 0x17EFF, but 255 * 385 is 0x17F7F.
    run({
        {"c | c << 8 | c * 65536",
         [&] {
             return bin(op_or, ty_int, bin(op_or, ty_int, wc(), bin(op_shl, ty_int, wc(), I(8))),
                        bin(op_mul, ty_int, wc(), I(65536)));
         },
         "(* (op113 c) 65793)"},
        {"c | c * 0x10100", [&] { return bin(op_or, ty_int, wc(), bin(op_mul, ty_int, wc(), I(0x10100))); },
         "(* (op113 c) 65793)"},
        {"c | c * 0x180 overlaps and stays",
         [&] { return bin(op_or, ty_int, wc(), bin(op_mul, ty_int, wc(), I(0x180))); },
         "(| (* (op113 c) 384) (op113 c))"},
        {"hu | hu << 16", [&] { return bin(op_or, ty_int, wide(), bin(op_shl, ty_int, wide(), I(16))); },
         "(* (op111 hu) 65537)"},
        {"hu | hu * 65536", [&] { return bin(op_or, ty_int, bin(op_mul, ty_int, wide(), I(65536)), wide()); },
         "(* (op111 hu) 65537)"},
        {"hu | hu << 8 may overlap and stays",
         [&] { return bin(op_or, ty_int, wide(), bin(op_shl, ty_int, wide(), I(8))); },
         "(| (<< (op111 hu) 8) (op111 hu))"},
        {"x | x << 16 of a full int stays", [&] { return bin(op_or, ty_int, X(), bin(op_shl, ty_int, X(), I(16))); },
         "(| (<< x 16) x)"},
    });
}

TEST_F(BitsTest, ShiftRewrites)
{
    // Shifting right and back left by the same count only clears low bits: 37 >> 4 << 4 is 32, as
    // is 37 & -16. The halves are read at byte offset 2 or 4, where a little-endian value keeps
    // its upper part. op_shr follows the signedness of the type when it picks the extension, while
    // op_ashr extends the sign even for an unsigned type.
    run({
        {"0 << n", [&] { return bin(op_shl, ty_int, I(0), N()); }, "0"},
        {"(x >> 4) << 4", [&] { return bin(op_shl, ty_int, bin(op_ashr, ty_int, X(), I(4)), I(4)); }, "(& x -16)"},
        {"(u >> 31) << 31", [&] { return bin(op_shl, ty_uint, bin(op_shr, ty_uint, U(), I(31)), I(31)); },
         "(& u 2147483648)"},
        {"(x >> 4) << 3 stays", [&] { return bin(op_shl, ty_int, bin(op_ashr, ty_int, X(), I(4)), I(3)); },
         "(<< (>>a x 4) 3)"},
        {"(x >> 4) rol 4 is no mask", [&] { return bin(op_rol, ty_int, bin(op_ashr, ty_int, X(), I(4)), I(4)); },
         "(rol (>>a x 4) 4)"},
        {"x >> 16 reads the upper half", [&] { return bin(op_shr, ty_int, X(), I(16)); }, "(op110 x+2)"},
        {"u >> 16 zero-extends it", [&] { return bin(op_shr, ty_uint, U(), I(16)); }, "(op111 u+2)"},
        {"an arithmetic u >> 16 sign-extends it", [&] { return bin(op_ashr, ty_uint, U(), I(16)); }, "(op110 u+2)"},
        {"*p >> 16", [&] { return bin(op_shr, ty_int, un(op_ind, ty_int, P()), I(16)); }, "(op110 (ind (+ p 2)))"},
        {"l >> 32", [&] { return bin(op_shr, ty_llong, var(l, ty_llong), I(32)); }, "(op117 l+4)"},
        {"ul >> 32", [&] { return bin(op_shr, ty_ullong, var(ul, ty_ullong), I(32)); }, "(op116 ul+4)"},
        {"x >> 8 stays", [&] { return bin(op_shr, ty_int, X(), I(8)); }, "(>> x 8)"},
    });
    el_optimising = 0;
    run({{"0 << n in all modes", [&] { return bin(op_shl, ty_int, I(0), N()); }, "0"},
         {"x >> 16 only when optimising", [&] { return bin(op_shr, ty_int, X(), I(16)); }, "(>> x 16)"},
         {"l >> 32 in all modes", [&] { return bin(op_shr, ty_llong, var(l, ty_llong), I(32)); }, "(op117 l+4)"}});
}

TEST_F(BitsTest, TheUpperHalfOfARegisterFrameVariableIsShifted)
{
    // Reading r+2 would need r in memory, so for this storage class the shift is kept, unlike for
    // x below.
    Symbol *r = variable("r", ty_int, sc_fastpar);
    EXPECT_EQ(shape_after(bin(op_shr, ty_int, var(r, ty_int), I(16))), "(>> r 16)");
    // The flag that lets the variable live in a register is cleared when
    // a half of it is read from memory.
    x->flags |= 0x100;
    EXPECT_EQ(shape_after(bin(op_shr, ty_int, X(), I(16))), "(op110 x+2)");
    EXPECT_FALSE(x->flags & 0x100);
}

TEST_F(BitsTest, ShiftOfZeroByACallKeepsTheCall)
{
    // The effect is a volatile read here, not a call. The result is 0 whatever the count is, but
    // folding the tree to 0 would lose that read.
    Symbol *vol = variable("vol", ty_int | mTYvolatile);
    EXPECT_EQ(shape_after(bin(op_shl, ty_int, I(0), var(vol, ty_int | mTYvolatile))), "(<< 0 vol)");
}

TEST_F(BitsTest, HandlerMisuseIsAnInternalError)
{
    // op_add is not an operator this handler accepts, and it ends the process, so the call runs in
    // a death test. EXPECT_EXIT matches its pattern against stderr only, which is why the output
    // is redirected first, inside the same statement.
    EXPECT_EXIT((stdout_to_stderr(), cgelem_bitwise(bin(op_add, ty_short, H(), cst(ty_short, 0xFFFF)), 1)),
                ::testing::ExitedWithCode(1), "Internal error: cgelem 40");
}

}  // namespace
