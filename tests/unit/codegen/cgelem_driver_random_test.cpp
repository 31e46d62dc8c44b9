// Random trees, depth-bounded and seeded, whose value the optimizer must not
// change: with and without the optimising flag and the fast floating-point
// setting, over integers of every width, the conversions between them and
// doubles, the logical and conditional operators and assignments, for a
// needed value, a condition and a discarded value.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codegen/cgelem.h"
#include "codegen/cgelem_internal.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/rewrite_check.h"

using namespace testsupport;

namespace {

class RandomTreeTest : public RewriteTest {
protected:
    std::mt19937 gen{12345};

    // The variables a tree reads, and the ones it assigns: each assignment
    // of a tree has a target of its own that nothing else reads, so that
    // the order in which operands are evaluated does not change the result.
    struct TypeVars {
        uint32_t ty;
        std::vector<Symbol *> syms;
        std::vector<Symbol *> sinks;
        size_t used = 0;
    };
    std::vector<TypeVars> int_types;
    TypeVars doubles;

    void SetUp() override
    {
        RewriteTest::SetUp();
        static const uint32_t types[] = {ty_schar, ty_uchar, ty_short, ty_ushort, ty_int, ty_uint, ty_llong, ty_ullong};
        static const char *const names[] = {"a", "b", "c"};
        int k = 0;
        for (uint32_t t : types) {
            TypeVars tv{t, {}, {}, 0};
            for (const char *n : names) {
                std::string name = std::string(n) + std::to_string(k);
                tv.syms.push_back(make_var(name.c_str(), t));
            }
            add_sinks(tv, k);
            int_types.push_back(tv);
            k++;
        }
        doubles.ty = ty_double;
        for (const char *n : {"d", "e", "f"})
            doubles.syms.push_back(make_var(n, ty_double));
        add_sinks(doubles, 9);
    }

    void add_sinks(TypeVars &tv, int k)
    {
        for (int i = 0; i < 6; i++) {
            std::string name = "s" + std::to_string(k) + "_" + std::to_string(i);
            tv.sinks.push_back(make_var(name.c_str(), tv.ty));
        }
    }

    int pick(int n) { return (int)(gen() % (unsigned)n); }

    // Constants that open rewrites: small values, powers of two, masks and
    // the type's edges.
    int64_t interesting(uint32_t ty)
    {
        int bits = ty_size_table[ty & 0xFF] * 8;
        static const int64_t small[] = {0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 24, 31, 255, 0xFF00, 0xFFFF, -1, -2, -8, 0x7F,
                                        0x80, 0x7FFF};
        switch (pick(4)) {
        case 0: return (int64_t)1 << pick(bits);
        case 1: return bits >= 64 ? -1 : (((int64_t)1 << pick(bits)) - 1);
        case 2: return (int64_t)gen() << 16 ^ (int64_t)gen();
        default: return small[pick((int)(sizeof small / sizeof small[0]))];
        }
    }

    ExprNode *leaf(const TypeVars &tv)
    {
        if (pick(3) == 0) {
            if (tv.ty == ty_double)
                return fcst(ty_double, (long double)(pick(9) - 4) / 2);
            return cst(tv.ty, interesting(tv.ty));
        }
        return var(tv.syms[pick((int)tv.syms.size())], tv.ty);
    }

    // A shift count in range: a constant below the width, or y & (width - 1).
    ExprNode *shift_count(const TypeVars &tv)
    {
        int bits = ty_size_table[tv.ty & 0xFF] * 8;
        if (pick(2))
            return cst(ty_int, pick(bits));
        return bin(op_and, ty_int, var(int_types[4].syms[pick(3)], ty_int), cst(ty_int, bits - 1));
    }

    TypeVars &of_type(uint32_t ty)
    {
        for (TypeVars &tv : int_types)
            if (tv.ty == ty)
                return tv;
        return int_types[0];
    }

    // A value of a narrower width widened to tv's type.
    ExprNode *conversion(const TypeVars &tv, int depth)
    {
        struct Conv {
            uint32_t to, from;
            unsigned op;
        };
        static const Conv convs[] = {
            {ty_short, ty_schar, op_sc2s}, {ty_ushort, ty_uchar, op_uc2s}, {ty_int, ty_short, op_s2l},
            {ty_uint, ty_ushort, op_us2l}, {ty_int, ty_schar, op_sc2s},    {ty_uint, ty_uchar, op_uc2s},
            {ty_llong, ty_int, op_l2ll},   {ty_ullong, ty_uint, op_ul2ll}, {ty_int, ty_uchar, op_uc2s},
        };
        std::vector<const Conv *> fit;
        for (const Conv &c : convs)
            if (c.to == tv.ty)
                fit.push_back(&c);
        if (fit.empty())
            return nullptr;
        const Conv *c = fit[pick((int)fit.size())];
        return un(c->op, tv.ty, tree(of_type(c->from), depth - 1));
    }

    TypeVars &any_type()
    {
        int n = pick((int)int_types.size() + 1);
        return n == (int)int_types.size() ? doubles : int_types[n];
    }

    // An int truth value: a logical operator, a negation or a comparison
    // of operands of any type.
    ExprNode *truth_value(int depth)
    {
        switch (pick(4)) {
        case 0: return bin(op_oror, ty_int, tree(any_type(), depth - 1), tree(any_type(), depth - 1));
        case 1: return bin(op_andand, ty_int, tree(any_type(), depth - 1), tree(any_type(), depth - 1));
        case 2: return un(op_not, ty_int, tree(any_type(), depth - 1));
        default: {
            static const unsigned rel[] = {op_lt, op_le, op_gt, op_ge, op_eqeq, op_ne};
            TypeVars &tv = any_type();
            return bin(rel[pick(6)], ty_int, tree(tv, depth - 1), tree(tv, depth - 1));
        }
        }
    }

    ExprNode *tree(TypeVars &tv, int depth)
    {
        if (depth == 0 || pick(5) == 0)
            return leaf(tv);
        uint32_t ty = tv.ty;
        switch (pick(16)) {
        case 0:
            // c ? a : b, the condition of any type.
            return cond(ty, tree(any_type(), depth - 1), tree(tv, depth - 1), tree(tv, depth - 1));
        case 1:
            // An assignment, so that a discarded value leaves effects.
            if (tv.used < tv.sinks.size()) {
                Symbol *target = tv.sinks[tv.used++];
                return bin(pick(2) ? op_eq : op_addass, ty, var(target, ty), tree(tv, depth - 1));
            }
            break;
        case 2:
            if (ty == ty_int)
                return truth_value(depth);
            break;
        default:
            break;
        }
        if (ty == ty_double) {
            static const unsigned ops[] = {op_add, op_sub, op_mul, op_div, op_neg, op_l2d};
            unsigned op = ops[pick(6)];
            if (op == op_neg)
                return un(op, ty, tree(tv, depth - 1));
            if (op == op_l2d)
                return un(op, ty, tree(int_types[4], depth - 1));
            return bin(op, ty, tree(tv, depth - 1), tree(tv, depth - 1));
        }
        if (pick(8) == 0) {
            if (ExprNode *c = conversion(tv, depth))
                return c;
        }
        static const unsigned ops[] = {op_add, op_sub, op_mul, op_div, op_mod, op_and, op_or, op_xor,
                                       op_shl, op_shr, op_ashr, op_neg, op_com, op_add, op_sub, op_and};
        unsigned op = ops[pick((int)(sizeof ops / sizeof ops[0]))];
        switch (op) {
        case op_neg:
        case op_com:
            return un(op, ty, tree(tv, depth - 1));
        case op_shl:
        case op_shr:
        case op_ashr:
            return bin(op, ty, tree(tv, depth - 1), shift_count(tv));
        case op_div:
        case op_mod:
            // The constant folder reports a constant division by zero: the
            // divisor is a variable with its low bit set.
            return bin(op, ty, tree(tv, depth - 1), bin(op_or, ty, var(tv.syms[pick(3)], ty), cst(ty, 1)));
        default:
            return bin(op, ty, tree(tv, depth - 1), tree(tv, depth - 1));
        }
    }

    void reset_sinks()
    {
        for (TypeVars &tv : int_types)
            tv.used = 0;
        doubles.used = 0;
    }

    // Optimizes `count` random trees of each type under the flags.
    void sweep(int flags, int count, bool with_doubles)
    {
        for (int n = 0; n < count; n++) {
            for (TypeVars &tv : int_types) {
                reset_sinks();
                ExprNode *e = tree(tv, 1 + pick(5));
                expr_free_tree(check(e, "", flags, 12));
                if (HasFailure())
                    return;
            }
            if (with_doubles) {
                reset_sinks();
                ExprNode *e = tree(doubles, 1 + pick(5));
                expr_free_tree(check(e, "", flags, 12));
                if (HasFailure())
                    return;
            }
        }
    }
};

TEST_F(RandomTreeTest, OptimisingKeepsTheValue)
{
    sweep(1 | CGELEM_repeat, 600, true);
}

TEST_F(RandomTreeTest, DiscardedValuesKeepTheirEffects)
{
    sweep(0 | CGELEM_repeat, 600, true);
}

TEST_F(RandomTreeTest, WithoutOptimisingKeepsTheValue)
{
    el_optimising = 0;
    sweep(1 | CGELEM_repeat, 150, true);
}

TEST_F(RandomTreeTest, FastFloatingPointKeepsIntegerValues)
{
    settings.flags4 |= CFG4_fast_float;
    sweep(1 | CGELEM_repeat, 150, false);
}

TEST_F(RandomTreeTest, ConditionsKeepTheirTruthValue)
{
    sweep(2 | CGELEM_repeat, 150, true);
}

}  // namespace
