// Whether a value can be computed in the register of the variable it is
// assigned to, and the count of a variable's uses in a tree.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "codegen/cod4.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/tycodes.h"

namespace {

// Small int trees over the variables x and y are given to a function that counts a symbol's
// occurrences and to one that decides whether a value may be built in x's register. Variables are
// told apart by symbol address, so the symbols need no names or types here.
class VarInExprTest : public ::testing::Test {
protected:
    // Zeroed bytes stand in for constructed symbols. These vectors must be declared before x and
    // y, which are initialized from their data, and must not be resized afterwards.
    std::vector<unsigned char> xmem = std::vector<unsigned char>(sizeof(Symbol) + 8),
                               ymem = std::vector<unsigned char>(sizeof(Symbol) + 8);
    Symbol *x = reinterpret_cast<Symbol *>(xmem.data());
    Symbol *y = reinterpret_cast<Symbol *>(ymem.data());
    // Adding to the end of a deque leaves existing elements in place, so operand pointers stay
    // valid.
    std::deque<ExprNode> nodes;

    ExprNode *var(Symbol *s)
    {
        ExprNode &n = nodes.emplace_back();
        n.op = op_var;
        n.eflags = ty_int;
        n.sym = s;
        return &n;
    }
    ExprNode *bin(unsigned op, ExprNode *l, ExprNode *r)
    {
        ExprNode &n = nodes.emplace_back();
        n.op = (uint8_t)op;
        n.eflags = ty_int;
        n.left = l;
        n.right = r;
        return &n;
    }
    ExprNode *un(unsigned op, ExprNode *l) { return bin(op, l, nullptr); }
};

TEST_F(VarInExprTest, UsesAreCountedThroughOperands)
{
    EXPECT_EQ(cod_count_var_uses(var(x), x), 1);
    EXPECT_EQ(cod_count_var_uses(var(y), x), 0);
    EXPECT_EQ(cod_count_var_uses(bin(op_add, var(x), bin(op_mul, var(y), var(x))), x), 2);
    EXPECT_EQ(cod_count_var_uses(un(op_neg, bin(op_sub, var(y), var(x))), x), 1);
}

TEST_F(VarInExprTest, ValueComputedInTheVariablesRegister)
{
    // A row is true when x is absent, or is read before its register is overwritten, as in x + y.
    // For y - x with y = 7 and x = 3, loading y into x's register first would give 7 - 7 = 0
    // instead of 4. Division, right shift and negation of a sum are refused even with x leftmost.
    struct Row {
        const char *what;
        ExprNode *e;
        bool in_place;
    } rows[] = {
        {"y", var(y), true},
        {"*x", un(op_ind, var(x)), true},
        {"y + y", bin(op_add, var(y), var(y)), true},
        {"-x", un(op_neg, var(x)), true},
        {"x + y", bin(op_add, var(x), var(y)), true},
        {"(x + y) * y", bin(op_mul, bin(op_add, var(x), var(y)), var(y)), true},
        {"(x << y) | y", bin(op_or, bin(op_shl, var(x), var(y)), var(y)), true},
        {"y - x", bin(op_sub, var(y), var(x)), false},
        {"x + x", bin(op_add, var(x), var(x)), false},
        {"x / y", bin(op_div, var(x), var(y)), false},
        {"x >> y", bin(op_shr, var(x), var(y)), false},
        {"-(x + y)", un(op_neg, bin(op_add, var(x), var(y))), false},
        {"(y - x) + y", bin(op_add, bin(op_sub, var(y), var(x)), var(y)), false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(cod_var_not_in_expr(x, r.e), r.in_place) << r.what;
}

}  // namespace
