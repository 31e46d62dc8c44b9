// Inline functions: which compiled bodies can be expanded at their calls,
// and the expansion of a call into the callee's returning expression with
// the argument bound to a copy of the parameter.
#include <string>

#include "include/block.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "parser/func.h"
#include "parser/inline.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

class InlineTest : public TranslationUnitTest {
protected:
    void TearDown() override
    {
        func_keep_bodies = false;
        TranslationUnitTest::TearDown();
    }
};

TEST_F(InlineTest, WhichBodiesCanBeExpanded)
{
    struct Case {
        const char *text;
        bool inlinable;
    } cases[] = {
        {"inline int f(int x) { return x * x; }", true},
        {"inline int f(int n, ...) { return n; }", false},         // variadic
        {"inline int f(int n) { if (n) return 1; return 2; }", false},   // more than one block
        {"inline int f(int n) { while (n) n--; return n; }", false},
        {"__declspec(dllimport) inline int f(int x) { return x; }", false},  // imported
    };
    for (const Case &c : cases) {
        std::string out = parse_cpp_unit(c.text);
        EXPECT_EQ(count_of(out, "Error"), 0) << c.text << out;
        Symbol *f = global("f");
        ASSERT_TRUE(f && f->finfo) << c.text;
        EXPECT_EQ((f->finfo->fflags & FF_inlinable) != 0, c.inlinable) << c.text;
    }
}

TEST_F(InlineTest, TheSwitchThatTurnsExpansionOff)
{
    start_cpp_run();
    settings.flags1 |= CFG1_no_inline;
    open_main("inline int f(int x) { return x; }");
    std::string out = read_declarations();
    Symbol *f = global("f");
    ASSERT_TRUE(f && f->finfo) << out;
    EXPECT_FALSE(f->finfo->fflags & FF_inlinable);
}

// Counts the nodes of an operator in a tree.
int count_ops(ExprNode *e, unsigned op)
{
    if (!e)
        return 0;
    int n = e->op == op;
    if (op_is_leaf(e->op))
        return n;
    if (op_is_binary(e->op))
        n += count_ops(e->right, op);
    return n + count_ops(e->left, op);
}

// The variable nodes of a tree that name local copies.
int count_copies(ExprNode *e)
{
    if (!e)
        return 0;
    if (op_is_leaf(e->op))
        return e->op == op_var && e->sym && (e->sym->flags & INLINE_SFL_copy) ? 1 : 0;
    int n = op_is_binary(e->op) ? count_copies(e->right) : 0;
    return n + count_copies(e->left);
}

TEST_F(InlineTest, ACallExpandsIntoTheReturnedExpression)
{
    func_keep_bodies = true;
    std::string out = parse_cpp_unit("inline int sq(int x) { return x * x; }\n"
                                     "int use(int y) { return sq(y + 1); }\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    Symbol *use = global("use");
    ASSERT_TRUE(use && use->finfo && use->finfo->first_block) << out;
    // In the tool the call stays a call.
    ExprNode *body = use->finfo->first_block->expr;
    ASSERT_EQ(count_ops(body, op_call), 1);

    SymbolTable saved = sym_func_table;
    sym_func_table = SymbolTable{0, 0, nullptr};
    ExprNode *e = inline_scan(expr_copy_tree(body));
    EXPECT_EQ(count_ops(e, op_call), 0);
    EXPECT_EQ(count_ops(e, op_mul), 1);
    // The argument is assigned to the parameter's copy, which the body
    // reads twice; the copy is a local of the function being compiled.
    EXPECT_EQ(count_ops(e, op_eq), 1);
    EXPECT_EQ(count_copies(e), 3);
    ASSERT_EQ(sym_func_table.count, 1u);
    EXPECT_EQ(sym_func_table.items[0]->sclass, sc_auto);
    EXPECT_STREQ(sym_func_table.items[0]->name, "x");
    // The callee is no longer marked as being expanded.
    EXPECT_FALSE(global("sq")->finfo->fflags & FF_expanding);
    expr_free_tree(e);
    sym_array_free(sym_func_table.items);
    sym_func_table = saved;
}

}  // namespace
