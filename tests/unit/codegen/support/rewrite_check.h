// Checks of the expression optimizer's rewrites: a tree is printed as its
// shape, optimized, and run by the test evaluator before and after over
// boundary and random values of its variables, which must give the same
// value and the same effects.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codegen/cgelem.h"
#include "codegen/cgelem_internal.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "tests/unit/codegen/support/tree_eval.h"

namespace testsupport {

// The shape of a tree: (op operands...) with the operator's mnemonic,
// variables by name (with the offset after '+'), symbol addresses as &name,
// integer constants by their value and floating ones with a point.
inline std::string shape_of(const ExprNode *e)
{
    if (!e)
        return "none";
    static const char *const names[OP_COUNT] = {
        "none", "+", "-", "*", "/", "%", ">>", "<<", "&", "^", "|", ">>a", "!", "bool", "~", "?",
        ",", "||", "&&", "bit", "ind", "addr", "neg",
    };
    std::string op;
    switch (e->op) {
    case op_const: {
        unsigned t = e->eflags & 0xFF;
        if (t == ty_float || t == ty_double || t == ty_double_alias || t == ty_ldouble) {
            double d;
            if (t == ty_float) {
                float f;
                memcpy(&f, e->value, sizeof f);
                d = f;
            } else if (t == ty_ldouble) {
                long double x = 0;
                memcpy(&x, e->value, 10);
                d = (double)x;
            } else {
                memcpy(&d, e->value, sizeof d);
            }
            char buf[64];
            snprintf(buf, sizeof buf, "%g.", d);
            return buf;
        }
        return std::to_string(expr_const_int_value(const_cast<ExprNode *>(e)));
    }
    case op_var:
    case op_relconst: {
        std::string s = std::string(e->op == op_relconst ? "&" : "") + e->sym->name;
        if (e->offset)
            s += "+" + std::to_string(e->offset);
        return s;
    }
    case op_colon: op = ":"; break;
    case op_divmod: op = "divmod"; break;
    case op_rol: op = "rol"; break;
    case op_ror: op = "ror"; break;
    case op_btst: op = "btst"; break;
    case op_bt: op = "bt"; break;
    case op_unary49: op = "bswap"; break;
    case op_call: op = "call"; break;
    case op_param: op = "param"; break;
    case op_eq: op = "="; break;
    case op_addass: op = "+="; break;
    case op_mulass: op = "*="; break;
    case op_divass: op = "/="; break;
    case op_modass: op = "%="; break;
    case op_shlass: op = "<<="; break;
    case op_shrass: op = ">>="; break;
    case op_andass: op = "&="; break;
    case op_negass: op = "neg="; break;
    default:
        if (e->op < OP_COUNT && e->op <= op_neg)
            op = names[e->op];
        else
            op = "op" + std::to_string(e->op);
        break;
    }
    std::string s = "(" + op;
    if (op_is_unary(e->op) || op_is_binary(e->op))
        s += " " + shape_of(e->left);
    if (op_is_binary(e->op) && e->right)
        s += " " + shape_of(e->right);
    return s + ")";
}

// The same value; the imaginary part of a value that has none is left out.
inline bool same_value(EvalValue a, EvalValue b)
{
    if (!(ty_attr_table[a.ty & 0xFF] & TYA_complex))
        a.im = b.im = 0;
    return TreeEval::same(a, b);
}

// A test of rewrites: variables of chosen types, the settings the optimizer
// reads, and the check of one rewrite.
class RewriteTest : public TreeTest {
protected:
    struct Var {
        Symbol *sym;
        uint32_t ty;
    };
    std::vector<Var> vars;
    std::mt19937_64 rng{20261227};

    void SetUp() override
    {
        TreeTest::SetUp();
        el_optimising = 1;
    }
    void TearDown() override
    {
        el_optimising = 0;
        TreeTest::TearDown();
    }

    Symbol *make_var(const char *name, uint32_t ty)
    {
        Symbol *s = variable(name, ty);
        vars.push_back({s, ty});
        return s;
    }

    // Boundary values of a type, then random ones.
    std::vector<int64_t> values_of(uint32_t ty, int random)
    {
        int size = ty_size_table[ty & 0xFF];
        int bits = size * 8;
        bool is_unsigned = (ty_attr_table[ty & 0xFF] & (TYA_unsigned | TYA_pointer)) != 0;
        uint64_t mask = bits >= 64 ? ~(uint64_t)0 : (((uint64_t)1 << bits) - 1);
        int64_t max = is_unsigned ? (int64_t)mask : (int64_t)(mask >> 1);
        int64_t min = is_unsigned ? 0 : -max - 1;
        std::vector<int64_t> v = {0, 1, -1, 2, 3, 7, 8, 16, 255, 256, 0x7F, 0x80, 0xFFFF, 0x10000,
                                  max, min, max - 1, min + 1, -2, -8};
        for (int i = 0; i < random; i++)
            v.push_back((int64_t)rng());
        return v;
    }

    // Sets every variable for round `round`: the boundary values of each
    // type in turn (shifted per variable), then random values.
    void place(TreeEval &ev, int round)
    {
        for (size_t i = 0; i < vars.size(); i++) {
            const Var &v = vars[i];
            unsigned t = v.ty & 0xFF;
            if (ty_attr_table[t] & (TYA_real | TYA_complex | TYA_imaginary)) {
                static const long double fv[] = {0.0L, -0.0L, 1.0L, -1.0L, 0.5L, 3.25L, 1e30L, -7.0L};
                long double x = round < 8 ? fv[(round + i) % 8] : (long double)(int32_t)rng() / 8;
                ev.set_float(v.sym, v.ty, x);
                continue;
            }
            if (ty_attr_table[t] & TYA_pointer) {
                // A pointer addresses a block of random bytes.
                uint32_t at = ev.alloc(64);
                uint8_t *bytes = ev.bytes(at, 64);
                for (int k = 0; k < 64; k++)
                    bytes[k] = (uint8_t)rng();
                ev.set_int(v.sym, v.ty, at);
                continue;
            }
            std::vector<int64_t> b = values_of(v.ty, 0);
            int64_t x = round < (int)b.size() ? b[(round + 3 * i) % b.size()] : (int64_t)rng();
            ev.set_int(v.sym, v.ty, x);
        }
    }

    // Optimizes `e` with the flags and expects the shape (empty: any) and,
    // for every placing of the variables on which the original is defined,
    // the same value and effects before and after.
    // `handler`, when given, is called instead of the optimizer.
    ExprNode *check(ExprNode *e, const std::string &want, int flags = 1, int rounds = 60,
                    ExprNode *(*handler)(ExprNode *, int) = nullptr)
    {
        ExprNode *orig = expr_copy_tree(e);
        std::vector<EvalStatus> st(rounds);
        std::vector<EvalValue> before(rounds);
        std::vector<std::string> state(rounds);
        uint64_t seed = rng();
        rng.seed(seed);
        for (int r = 0; r < rounds; r++) {
            TreeEval ev;
            place(ev, r);
            st[r] = ev.eval(orig, &before[r]);
            EXPECT_NE(st[r], EvalStatus::unsupported) << ev.why() << " in " << shape_of(orig);
            state[r] = ev.state();
        }
        ExprNode *got = handler ? handler(e, flags & 3) : cgelem_optimize(e, flags);
        if (!want.empty()) {
            EXPECT_EQ(shape_of(got), want) << "from " << shape_of(orig);
        }
        rng.seed(seed);
        for (int r = 0; r < rounds; r++) {
            TreeEval ev;
            place(ev, r);
            if (st[r] != EvalStatus::ok)
                continue;
            EvalValue after;
            if ((flags & 3) == 0) {
                // What is left of a discarded value computes no more than
                // the original did, so it is defined where the original is.
                if (got && ev.eval(got, &after) != EvalStatus::ok) {
                    ADD_FAILURE() << ev.why() << " in " << shape_of(got) << " from " << shape_of(orig);
                    break;
                }
            } else {
                EvalStatus s = ev.eval(got, &after);
                if (s != EvalStatus::ok) {
                    ADD_FAILURE() << ev.why() << " in " << shape_of(got) << " from " << shape_of(orig);
                    break;
                }
                if ((flags & 3) == 2)
                    EXPECT_EQ(after.bits != 0 || after.re != 0, before[r].bits != 0 || before[r].re != 0)
                        << shape_of(got) << " from " << shape_of(orig) << " round " << r;
                else
                    EXPECT_TRUE(same_value(after, before[r]))
                        << TreeEval::show(after) << " against " << TreeEval::show(before[r]) << ": "
                        << shape_of(got) << " from " << shape_of(orig) << " round " << r;
            }
            EXPECT_EQ(ev.state(), state[r]) << shape_of(got) << " from " << shape_of(orig);
        }
        expr_free_tree(orig);
        return got;
    }
};

}  // namespace testsupport
