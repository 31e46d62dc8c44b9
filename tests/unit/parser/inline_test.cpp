// Inline functions: which compiled bodies can be expanded at their calls,
// and the expansion of a call into the callee's returning expression with
// the argument bound to a copy of the parameter.
#include <cstring>
#include <string>

#include "foundation/tk.h"

#include "include/block.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "parser/func.h"
#include "parser/inline.h"
#include "repr/el.h"
#include "repr/scope.h"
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
        {"inline void f(void) { }", true},                          // a return without value
        {"inline void f(int *p) { *p = 1; }", true},
        {"inline void f(int *p) { *p = 1; return; }", true},
        {"struct S { int v; inline S(int x) : v(x) { } ~S() { } }; inline int f(S *s) { return s->v; }", true},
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

// The nodes of a tree for which the test holds.
template <class Test> int count_nodes(ExprNode *e, Test test)
{
    if (!e)
        return 0;
    int n = test(e) ? 1 : 0;
    if (op_is_leaf(e->op))
        return n;
    if (op_is_binary(e->op))
        n += count_nodes(e->right, test);
    return n + count_nodes(e->left, test);
}

// The calls in a tree of the function of that name.
int calls_of(ExprNode *tree, const char *name)
{
    return count_nodes(tree, [name](ExprNode *n) {
        if (n->op != op_call && n->op != op_ucall)
            return false;
        ExprNode *f = n->left;
        while (f && !op_is_leaf(f->op))
            f = f->left;
        return f && f->sym && !strcmp(f->sym->name, name);
    });
}

// A class argument that a call returns is built in the parameter's copy:
// the in-place wrapper and its placeholder are gone, the placeholder now
// the copy's address.
TEST_F(InlineTest, AClassReturnedIntoAnArgumentIsBuiltInTheParameterCopy)
{
    func_keep_bodies = true;
    std::string out = parse_cpp_unit("struct S { int v; S(const S &); ~S(); };\n"
                                     "S make(int);\n"
                                     "inline int get(S s) { return s.v; }\n"
                                     "int use(int y) { return get(make(y)); }\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    Symbol *get = global("get"), *use = global("use");
    ASSERT_TRUE(get && get->finfo && use && use->finfo && use->finfo->first_block) << out;
    ASSERT_TRUE(get->finfo->fflags & FF_inlinable);
    ExprNode *body = use->finfo->first_block->expr;
    ASSERT_EQ(count_ops(body, op_unary140), 1);
    ASSERT_EQ(count_ops(body, op_leaf141), 1);

    SymbolTable saved = sym_func_table;
    sym_func_table = SymbolTable{0, 0, nullptr};
    ExprNode *e = inline_scan(expr_copy_tree(body));
    EXPECT_EQ(count_ops(e, op_unary140), 0);
    EXPECT_EQ(count_ops(e, op_leaf141), 0);
    EXPECT_EQ(calls_of(body, "get"), 1);
    EXPECT_EQ(calls_of(e, "get"), 0) << "expanded";
    EXPECT_EQ(calls_of(e, "make"), 1);
    EXPECT_EQ(calls_of(e, "?0"), 1) << "the copy constructor, now building the parameter's copy";
    EXPECT_EQ(count_nodes(e, [](ExprNode *n) {
                  return n->op == op_relconst && n->sym && (n->sym->flags & INLINE_SFL_copy) &&
                         !strcmp(n->sym->name, "s");
              }),
              1);
    expr_free_tree(e);
    sym_array_free(sym_func_table.items);
    sym_func_table = saved;
}

// An automatic class object that an expansion brings in, not yet in the
// function's table, joins it, and its destructor call is kept for the
// caller to place; one that needs no destructor call is only added.
TEST_F(InlineTest, BroughtInObjectsJoinTheTableAndWaitForTheirDestructor)
{
    std::string out = parse_cpp_unit("struct S { int v; ~S(); }; struct P { int v; };\n");
    EXPECT_EQ(count_of(out, "Error"), 0) << out;
    Symbol *s = scopestack_lookup("S", SCOPE_cpp_file_tags | SCOPE_global);
    Symbol *p = scopestack_lookup("P", SCOPE_cpp_file_tags | SCOPE_global);
    ASSERT_TRUE(s && p);
    SymbolTable saved = sym_func_table;
    sym_func_table = SymbolTable{0, 0, nullptr};
    inline_reset();
    struct Case {
        Symbol *cls;
        uint32_t flags;
        int pending;
    } cases[] = {{s, 0, 1}, {s, SFL_no_dtor, 0}, {p, 0, 0}};
    for (const Case &c : cases) {
        Symbol *obj = sym_create("obj", sc_auto, c.cls->type);
        obj->flags |= c.flags;
        ASSERT_LT(obj->table_index, 0);
        ExprNode *e = inline_scan(expr_make_binary(op_comma, c.cls->type, expr_make_int_const(typenode_basic_types[ty_int], 0), expr_make_var(obj)));
        EXPECT_GE(obj->table_index, 0);
        EXPECT_EQ(list_length(inline_state.pending_dtors), c.pending) << c.cls->name;
        for (ListCell *l = inline_state.pending_dtors; l; l = l->next)
            EXPECT_EQ(count_ops((ExprNode *)l->data, op_call) + count_ops((ExprNode *)l->data, op_ucall), 1);
        expr_free_tree(e);
        list_release(&inline_state.pending_dtors);
    }
    inline_reset();
    sym_array_free(sym_func_table.items);
    sym_func_table = saved;
}

}  // namespace
