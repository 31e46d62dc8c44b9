// The optimizer's assignment and structure-value handlers: each rewritten
// tree has the expected shape and has the effects and value of the
// original.
#include <gtest/gtest.h>

#include <functional>

#include "codegen/cgelem.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/tree_eval.h"

using namespace testsupport;

namespace {

// Each test builds an expression tree, optimizes it and checks the operator at the root of the
// result. expect_same_meaning then evaluates the old and new trees over the listed variables and
// compares them under the same goal, value or effect. The optimizer leaves the original tree
// usable, so both are needed until that comparison is done and each is freed separately. Tests
// that look below the root, or need a particular starting memory, do these steps by hand instead
// of through check().
class CgelemAssignTest : public TreeTest {
protected:
    Symbol *x = nullptr, *y = nullptr, *c = nullptr, *p = nullptr, *f = nullptr, *g = nullptr, *w = nullptr,
           *sw = nullptr, *ch = nullptr, *d = nullptr, *i = nullptr;
    // Each variable of the fixture with its type, as expect_same_meaning takes them. The structure
    // tests build their own lists, because there the same storage is read with other types.
    std::vector<Var> vars;

    void SetUp() override
    {
        TreeTest::SetUp();
        x = variable("x", ty_int);
        y = variable("y", ty_int);
        c = variable("c", ty_int);
        p = variable("p", ty_ptr);
        f = variable("f", ty_float);
        g = variable("g", ty_float);
        w = variable("w", ty_ushort);
        sw = variable("sw", ty_int);
        ch = variable("ch", ty_schar);
        d = variable("d", ty_double);
        i = variable("i", ty_int);
        vars = {{x, ty_int},    {y, ty_int},   {c, ty_int},     {p, ty_ptr, 32}, {f, ty_float}, {g, ty_float},
                {w, ty_ushort}, {sw, ty_int},  {ch, ty_schar},  {d, ty_double},  {i, ty_int}};
    }

    ExprNode *X() { return var(x, ty_int); }
    ExprNode *Y() { return var(y, ty_int); }
    ExprNode *C() { return var(c, ty_int); }
    ExprNode *k(int64_t v) { return cst(ty_int, v); }
    // A 3-bit field at bit 4 of the unsigned 16-bit w or of the signed sw.
    ExprNode *ufield() { return bits(ty_ushort, var(w, ty_ushort), 4, 3); }
    // The top one of the three bits is the sign here, so the field holds -4 to 3: a word of 0x30
    // reads as 3 and 0x40 as -4, where the unsigned field would read 4.
    ExprNode *sfield() { return bits(ty_int, var(sw, ty_int), 4, 3); }

    struct Row {
        const char *what;
        std::function<ExprNode *()> tree;
        // Operator expected at the top of the rewritten tree; what lies below is covered only by
        // comparing the meaning.
        unsigned root;
        // Whether the value of the expression is wanted or only its effects. A store whose value
        // is unused can drop the part that yields the result, which changes the root.
        int goal = CGELEM_goal_value;
    };

    void check(const std::vector<Row> &rows, bool optimising = true)
    {
        for (const Row &r : rows) {
            SCOPED_TRACE(r.what);
            ExprNode *before = r.tree();
            ExprNode *after = optimized(before, r.goal, optimising);
            // A null result ends the check here, since the next lines read the tree.
            ASSERT_TRUE(after);
            EXPECT_EQ(after->op, r.root);
            EXPECT_GT(expect_same_meaning(before, after, vars, r.goal), 30);
            expr_free_tree(before);
            expr_free_tree(after);
        }
    }
};

}  // namespace

TEST_F(CgelemAssignTest, AssignmentsTakeTheirCheapestForm)
{
    // An assignment folds into x op= y only if x is the left operand or the operator commutes. So
    // y | x qualifies but y - x does not: for x = 3 and y = 10 it is 7, while x -= y gives -7.
    // Side effects in the right side move out in front or behind through a comma, and a plain x =
    // x leaves just x.
    check({
        {"x = x + y", [&] { return bin(op_eq, ty_int, X(), bin(op_add, ty_int, X(), Y())); }, op_addass},
        {"x = y | x", [&] { return bin(op_eq, ty_int, X(), bin(op_or, ty_int, Y(), X())); }, op_orass},
        {"x = y - x stays", [&] { return bin(op_eq, ty_int, X(), bin(op_sub, ty_int, Y(), X())); }, op_eq},
        {"x = x / y stays", [&] { return bin(op_eq, ty_int, X(), bin(op_div, ty_int, X(), Y())); }, op_eq},
        {"x = -x", [&] { return bin(op_eq, ty_int, X(), un(op_neg, ty_int, X())); }, op_negass},
        {"x = (c = 1, y)", [&] { return bin(op_eq, ty_int, X(), bin(op_comma, ty_int, bin(op_eq, ty_int, C(), k(1)), Y())); },
         op_comma},
        {"x = c ? y : x", [&] { return bin(op_eq, ty_int, X(), cond(ty_int, C(), Y(), X())); }, op_comma},
        {"x = c ? x : y", [&] { return bin(op_eq, ty_int, X(), cond(ty_int, C(), X(), Y())); }, op_comma},
        {"x = *p++",
         [&] { return bin(op_eq, ty_int, X(), un(op_ind, ty_int, bin(op_postinc, ty_ptr, var(p, ty_ptr), k(4)))); },
         op_comma},
        {"x = x", [&] { return bin(op_eq, ty_int, X(), X()); }, op_var},
    });
    // x = c ? y : x becomes (c && (x = y)), x.
    ExprNode *before = bin(op_eq, ty_int, X(), cond(ty_int, C(), Y(), X()));
    // Done by hand because the table sees only the comma at the root, not the && that guards the
    // store.
    ExprNode *after = optimized(before, CGELEM_goal_value);
    EXPECT_EQ(after->left->op, op_andand);
    EXPECT_EQ(after->right->op, op_var);
    expr_free_tree(before);
    expr_free_tree(after);
    // Not when the target has effects: *(p += 4) = c ? y : *(p += 4).
    auto target = [&] { return un(op_ind, ty_int, bin(op_addass, ty_ptr, var(p, ty_ptr), k(4))); };
    // The rewritten form would name the target twice, once in the store and once for the value.
    // With c true the original advances p once, by 4, but the rewrite would advance it by 8.
    before = bin(op_eq, ty_int, target(), cond(ty_int, C(), Y(), target()));
    after = optimized(before, CGELEM_goal_value);
    EXPECT_EQ(after->op, op_eq);
    expr_free_tree(before);
    expr_free_tree(after);
    // A volatile x = x is kept as a store.
    ExprNode *vol = bin(op_eq, ty_int | mTYvolatile, var(x, ty_int | mTYvolatile), var(x, ty_int | mTYvolatile));
    // Even with the value unwanted the assignment must survive, because volatile accesses count as
    // effects in themselves.
    after = optimized(vol, CGELEM_goal_effect);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->op, op_eq);
    expr_free_tree(vol);
    expr_free_tree(after);
}

TEST_F(CgelemAssignTest, NegatedFloatStoreFlipsTheSignBitWithoutSimd)
{
    // Without SSE the float is copied as a 32-bit integer with its top bit flipped: 1.0 is
    // 0x3F800000 and becomes 0xBF800000, which is -1.0. The target is therefore retyped to long as
    // well.
    settings.sse = 0;
    ExprNode *before = bin(op_eq, ty_float, var(f, ty_float), un(op_neg, ty_float, var(g, ty_float)));
    ExprNode *after = optimized(before, CGELEM_goal_effect);
    ASSERT_EQ(after->op, op_eq);
    EXPECT_EQ(after->left->eflags, ty_long);
    ASSERT_EQ(after->right->op, op_xor);
    // The cast compares the low 32 bits, so it doesn't matter whether the constant is held
    // sign-extended.
    EXPECT_EQ((uint32_t)expr_value_int(after->right->right), 0x80000000u);
    EXPECT_GT(expect_same_meaning(before, after, vars, CGELEM_goal_effect), 30);
    expr_free_tree(after);
    // The same original tree is optimized again, so it is freed only after this second result.
    // With SSE on, the negation stays a floating-point one.
    settings.sse = 1;
    after = optimized(before, CGELEM_goal_effect);
    EXPECT_EQ(after->right->op, op_neg);
    expr_free_tree(after);
    expr_free_tree(before);
}

TEST_F(CgelemAssignTest, BitFieldAssignmentsStoreTheWord)
{
    // Storing a field must leave the rest of its word alone: putting 2 into bits 4 to 6 of 0xFFFF
    // gives 0xFFAF. This has to hold with and without optimising; only the roots of the ++ and --
    // rows differ between the two.
    for (bool opt : {true, false}) {
        SCOPED_TRACE(opt);
        check({
                  {"w.b = c", [&] { return bin(op_eq, ty_ushort, ufield(), C()); }, op_comma},
                  {"w.b = c, for effect", [&] { return bin(op_eq, ty_ushort, ufield(), C()); }, op_eq, CGELEM_goal_effect},
                  {"sw.b = c", [&] { return bin(op_eq, ty_int, sfield(), C()); }, op_comma},
                  {"sw.b = x + y", [&] { return bin(op_eq, ty_int, sfield(), bin(op_add, ty_int, X(), Y())); }, op_comma},
                  {"w.b += c", [&] { return bin(op_addass, ty_ushort, ufield(), C()); }, op_comma},
                  {"w.b *= c, for effect", [&] { return bin(op_mulass, ty_ushort, ufield(), C()); }, op_eq,
                   CGELEM_goal_effect},
                  {"sw.b -= c", [&] { return bin(op_minass, ty_int, sfield(), C()); }, op_comma},
                  // (w.b += 1) - 1, masked; when optimising the comma of the
                  // store moves outward.
                  {"w.b++", [&] { return bin(op_postinc, ty_ushort, ufield(), cst(ty_ushort, 1)); },
                   opt ? (unsigned)op_comma : (unsigned)op_and},
                  {"sw.b--", [&] { return bin(op_postdec, ty_int, sfield(), k(1)); },
                   opt ? (unsigned)op_comma : (unsigned)op_shr},
                  {"*(p += 2) bit = c",
                   [&] {
                       // The word is read and then written back, but p may advance only once, by
                       // 2. The address with its side effect therefore has to be evaluated ahead
                       // of both accesses, which puts a comma at the root.
                       return bin(op_eq, ty_ushort,
                                  bits(ty_ushort, un(op_ind, ty_ushort, bin(op_addass, ty_ptr, var(p, ty_ptr), k(2))), 4, 3),
                                  C());
                   },
                   op_comma},
                  {"*(p += 2) bit += c",
                   [&] {
                       // The old field value is needed here too, so this adds a further use of the
                       // address that must not repeat p += 2.
                       return bin(op_addass, ty_ushort,
                                  bits(ty_ushort, un(op_ind, ty_ushort, bin(op_addass, ty_ptr, var(p, ty_ptr), k(2))), 4, 3),
                                  C());
                   },
                   op_comma},
              },
              opt);
    }
    // A signed 3-bit field assigned 3 yields 3, assigned 4 yields -4; after
    // sw.b++ on a field holding 3 the old value read is 3.
    for (int64_t v : {3, 4, -1}) {
        // The value of the assignment is what the field holds afterwards, not the right-hand side.
        // In three bits 4 is 100, which reads as -4, and -1 is 111, which reads as -1 again.
        ExprNode *before = bin(op_eq, ty_int, sfield(), k(v));
        ExprNode *after = optimized(before, CGELEM_goal_value);
        EXPECT_EQ(value_of(TreeEval(), after).as_int(), v == 4 ? -4 : v) << v;
        expr_free_tree(before);
        expr_free_tree(after);
    }
    TreeEval ev;
    // Starts the field at 3, its largest value, so that the increment wraps. The field becomes -4,
    // and the old value is recovered from it: -4 - 1 = -5, whose low three bits are 011, that is
    // 3.
    ev.set_int(sw, ty_int, 3 << 4);
    ExprNode *inc = bin(op_postinc, ty_int, sfield(), k(1));
    ExprNode *after = optimized(inc, CGELEM_goal_value);
    EXPECT_EQ(value_of(ev, after).as_int(), 3);
    expr_free_tree(inc);
    expr_free_tree(after);
    // A bit-field post-increment by a variable is an internal error.
    ExprNode *bad = bin(op_postinc, ty_int, sfield(), C());
    // The optimizer exits in the child process of the death test, so this process still owns the
    // tree and frees it below.
    EXPECT_EXIT((stdout_to_stderr(), optimized(bad, CGELEM_goal_value)), ::testing::ExitedWithCode(1), "cgelem 103");
    expr_free_tree(bad);
}

TEST_F(CgelemAssignTest, OperatorAssignmentsThroughConversions)
{
    // A conversion is no place to store into, so the work moves to the variable beneath it and the
    // result is widened again, leaving the conversion at the root. Adding and shifting left can be
    // done in the narrow type because the low byte of the result depends only on low bytes: ch =
    // 100 plus 100 is 200, stored as -56. A double product must be formed first: i = 3 times 0.5
    // is 1.5, stored as 1.
    check({
        {"(int)ch += i", [&] { return bin(op_addass, ty_int, un(op_sc2s, ty_short, var(ch, ty_schar)), var(i, ty_int)); },
         op_sc2s},
        {"(int)ch <<= i", [&] { return bin(op_shlass, ty_int, un(op_sc2s, ty_short, var(ch, ty_schar)), var(i, ty_int)); },
         op_sc2s},
        {"(double)f += d", [&] { return bin(op_addass, ty_double, un(op_f2d, ty_double, var(f, ty_float)), var(d, ty_double)); },
         op_f2d},
        {"(double)i *= d, for effect",
         [&] { return bin(op_mulass, ty_double, un(op_l2d, ty_double, var(i, ty_int)), var(d, ty_double)); }, op_l2d,
         CGELEM_goal_effect},
        {"(double)*(p += 4) -= d",
         [&] {
             // The target is both read and written, so p += 4 must be carried out once before
             // either access.
             return bin(op_minass, ty_double, un(op_f2d, ty_double, un(op_ind, ty_float, bin(op_addass, ty_ptr, var(p, ty_ptr), k(4)))),
                        var(d, ty_double));
         },
         op_comma},
        {"x %= y", [&] { return bin(op_modass, ty_int, X(), Y()); }, op_eq},
        {"x /= y", [&] { return bin(op_divass, ty_int, X(), Y()); }, op_eq},
        {"(c, x) += y", [&] { return bin(op_addass, ty_int, bin(op_comma, ty_int, bin(op_eq, ty_int, C(), k(1)), X()), Y()); },
         op_comma},
    });
    // (int)ch += i adds the low byte of i to ch; the value is ch's new
    // value widened again.
    ExprNode *before = bin(op_addass, ty_int, un(op_sc2s, ty_short, var(ch, ty_schar)), var(i, ty_int));
    // Checked node by node: the addition and both its operands are in the char type, and the
    // widening around it yields the int that the original expression had, although the conversion
    // it started from gave a short.
    ExprNode *after = optimized(before, CGELEM_goal_value);
    EXPECT_EQ(after->eflags, (uint32_t)ty_int);
    ASSERT_EQ(after->left->op, op_addass);
    EXPECT_EQ(after->left->eflags & 0xFF, ty_schar);
    EXPECT_EQ(after->left->left->op, op_var);
    EXPECT_EQ(after->left->right->eflags & 0xFF, ty_schar);
    expr_free_tree(before);
    expr_free_tree(after);
}

TEST_F(CgelemAssignTest, SmallStructureValuesAreHeldAsScalars)
{
    Symbol *a = variable("a", ty_llong), *b = variable("b", ty_llong);
    std::vector<Var> two = {{a, ty_llong}, {b, ty_llong}, {c, ty_int}};
    // Sizes 1, 2, 4 and 8 have a scalar type of the same width and become an ordinary assignment.
    // Sizes 3 and 12 have none and remain a structure copy.
    struct Row {
        uint32_t size;
        unsigned root;
        uint32_t ty;
    } rows[] = {{4, op_eq, ty_long}, {8, op_eq, ty_llong}, {2, op_eq, ty_short}, {1, op_eq, ty_char},
                {12, op_streq, ty_array}, {3, op_streq, ty_array}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.size);
        TypeNode *t = block_type(r.size);
        // ty_array says nothing about the size, so each structure-valued node needs the block type
        // attached.
        auto svar = [&](Symbol *s) {
            ExprNode *e = var(s, ty_array);
            e->type = t;
            return e;
        };
        ExprNode *before = bin(op_streq, ty_array, svar(a), svar(b));
        before->type = t;
        ExprNode *after = optimized(before, CGELEM_goal_value);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->op, r.root);
        EXPECT_EQ(after->eflags & 0xFF, r.ty);
        EXPECT_GT(expect_same_meaning(before, after, two), 30);
        expr_free_tree(before);
        expr_free_tree(after);

        // l = (c = 1, b) becomes (c = 1, l = b).
        ExprNode *seq = bin(op_streq, ty_array, svar(a), bin(op_comma, ty_array, bin(op_eq, ty_int, C(), k(1)), svar(b)));
        // The assignment and the comma beneath it both yield the structure, so both carry its
        // type. The comma is expected to move outward for every size in the table, scalar or not.
        seq->type = t;
        seq->right->type = t;
        after = optimized(seq, CGELEM_goal_value);
        ASSERT_EQ(after->op, op_comma);
        EXPECT_GT(expect_same_meaning(seq, after, two), 30);
        expr_free_tree(seq);
        expr_free_tree(after);
    }
}

TEST_F(CgelemAssignTest, LargerStructureValuesAreReadThroughTheirAddress)
{
    Symbol *a = variable("a", ty_llong), *b = variable("b", ty_llong), *t2 = variable("t2", ty_llong);
    TypeNode *t = block_type(12);
    // The variables themselves get the 12-byte type, since the copy works on their addresses.
    for (Symbol *s : {a, b, t2})
        s->type = t;
    std::vector<Var> vs = {{c, ty_int}};
    TreeEval base;
    // Byte j holds 7 * j plus the first letter of the name, so a starts 97, 104 and b starts 98,
    // 105. The two differ at each position, and a copy from the wrong one shows up in t2.
    for (Symbol *s : {a, b, t2}) {
        uint8_t *m = base.bytes(base.address_of(s), 12);
        for (int j = 0; j < 12; j++)
            m[j] = (uint8_t)(j * 7 + s->name[0]);
    }
    auto svar = [&](Symbol *s) {
        ExprNode *e = var(s, ty_array);
        e->type = t;
        return e;
    };
    // t2 = c ? a : b copies through *(c ? &a : &b).
    ExprNode *pick = cond(ty_array, C(), svar(a), svar(b));
    // The node under the conditional that holds the two arms is structure-valued as well, so it
    // gets the type along with the conditional.
    pick->type = t;
    pick->right->type = t;
    ExprNode *before = bin(op_streq, ty_array, svar(t2), pick);
    before->type = t;
    ExprNode *after = optimized(before, CGELEM_goal_value);
    ASSERT_EQ(after->op, op_streq);
    ASSERT_EQ(after->right->op, op_ind);
    EXPECT_EQ(after->right->left->op, op_cond);
    // The comparison is for effect, as the result to check is the memory of t2. It starts from
    // base, so that both trees see the same filled structures while c varies.
    EXPECT_GT(expect_same_meaning(before, after, vs, CGELEM_goal_effect, 40, base), 30);
    expr_free_tree(before);
    expr_free_tree(after);

    // A 4-byte structure argument is passed as a long.
    TypeNode *t4 = block_type(4);
    // Only the nodes are given the 4-byte type; the variable a keeps its 12-byte one. The wrapping
    // operator disappears and a plain long read of the variable remains.
    ExprNode *arg = un(op_unary142, ty_array, svar(a));
    arg->type = t4;
    arg->left->type = t4;
    after = optimized(arg, CGELEM_goal_value);
    EXPECT_EQ(after->op, op_var);
    EXPECT_EQ(after->eflags, ty_long);
    expr_free_tree(arg);
    expr_free_tree(after);
}
