// Structured exception handling in the front end: the hidden context locals
// of a function with __try, the try-level stores of its blocks, and the
// exception intrinsics inside filters and handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "include/block.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "parser/func.h"
#include "parser/nteh.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "tests/unit/support/fixtures.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

// Put in front of each text that parse() reads. The seven four-byte ints give the offsets the
// tests rely on: info at 4, sindex at 20, ebp at 24. Changing a field moves the numbers checked
// further down.
const char nt_context[] = "struct __nt_context { int esp, info, prev, handler, stable, sindex, ebp; };\n";

// Each test parses a small unit, fetches the function's symbol, and then walks its locals, its
// chain of basic blocks and their expression trees. func_keep_bodies is on while a test runs,
// because the tests look at the body after parsing has finished. Try levels count from 0 at the
// outermost __try, and -1 means that no __try is active.
class NtehFrontTest : public TranslationUnitTest {
protected:
    void SetUp() override
    {
        TranslationUnitTest::SetUp();
        func_keep_bodies = true;
        nteh_reset();
    }
    void TearDown() override
    {
        // Put back before the base class tears down, so that neither the kept bodies nor the
        // cached context type carry over into a later test.
        func_keep_bodies = false;
        nteh_reset();
        TranslationUnitTest::TearDown();
    }

    // Returns the diagnostics of the unit; an empty string means that it parsed without a message.
    std::string parse(const std::string &text, bool cpp = false)
    {
        start_unit(language(cpp));
        nteh_reset();   // the context type it cached belongs to the last unit
        settings.target_env = ENV_mn;
        push(nt_context + text);
        return read_declarations();
    }

    static std::vector<Symbol *> locals_named(Symbol *f, const char *name)
    {
        // Gathers every match instead of stopping at the first, so that a test can tell one
        // declaration from two. Empty slots of the table are skipped.
        std::vector<Symbol *> v;
        for (uint32_t i = 0; i < f->finfo->locals.count; i++) {
            Symbol *s = f->finfo->locals.items[i];
            if (s && !strcmp(s->name, name))
                v.push_back(s);
        }
        return v;
    }

    static std::vector<BasicBlock *> blocks(Symbol *f)
    {
        std::vector<BasicBlock *> v;
        for (BasicBlock *b = f->finfo->first_block; b; b = b->next)
            v.push_back(b);
        return v;
    }

    // The first and the last expression of a comma chain.
    static ExprNode *first_of(ExprNode *e)
    {
        // For ((a, b), c) this goes left twice and ends at a. A null expression comes back as
        // null, which stored_level accepts.
        while (e && e->op == op_comma)
            e = e->left;
        return e;
    }
    static ExprNode *last_of(ExprNode *e)
    {
        while (e && e->op == op_comma)
            e = e->right;
        return e;
    }

    // The index stored by a try-level assignment, or -100 when the
    // expression is not one.
    static long stored_level(ExprNode *e, Symbol *ctx)
    {
        // Offset 20 is sindex, the sixth int: 5 * 4. The type and the constant right side are
        // checked too, so an assignment to another field does not count. -100 lies well away from
        // the levels used here, which are -1, 0 and 1.
        if (!e || e->op != op_eq || !e->left || e->left->op != op_var || e->left->sym != ctx ||
            e->left->offset != 20 || tybasic(e->left->type->ty) != ty_int || e->right->op != op_const)
            return -100;
        return (long)expr_value_int(e->right);
    }

    // The first node of the operator in the tree.
    static ExprNode *find(ExprNode *e, unsigned op)
    {
        if (!e)
            return nullptr;
        if (e->op == op)
            return e;
        // A leaf ends the search before its operands are read. For other nodes the left side is
        // searched first, and the right side only if the operator is binary.
        if (op_is_leaf(e->op))
            return nullptr;
        ExprNode *l = find(e->left, op);
        return l ? l : (op_is_binary(e->op) ? find(e->right, op) : nullptr);
    }
};

TEST_F(NtehFrontTest, TwoTryStatementsDeclareTheContextOnce)
{
    // One function holds both a __finally and an __except, one after the other, so a context
    // declared per statement would show up as two locals.
    ASSERT_EQ(parse("void f(int a) { __try { a++; } __finally { a--; } __try { a++; } __except (1) { } }"), "");
    Symbol *f = global("f");
    ASSERT_TRUE(f && f->finfo);
    EXPECT_TRUE(f->finfo->fflags2 & FF2_seh);
    std::vector<Symbol *> ctx = locals_named(f, "__context"), ecode = locals_named(f, "__ecode");
    ASSERT_EQ(ctx.size(), 1u);
    ASSERT_EQ(ecode.size(), 1u);
    EXPECT_EQ(ctx[0]->sclass, sc_bprel);
    // With the struct starting at -24, its last field, ebp at offset 24, falls on frame offset 0.
    EXPECT_EQ(ctx[0]->frame_offset, -24);
    EXPECT_TRUE(ctx[0]->flags & SFL_temp);
    EXPECT_EQ(tybasic(ctx[0]->type->ty), (uint32_t)ty_struct);
    EXPECT_TRUE(ctx[0]->type->ty & mTYvolatile);
    EXPECT_STREQ(ctx[0]->type->tag->name, "__nt_context");
    EXPECT_EQ(ecode[0]->sclass, sc_auto);
    EXPECT_TRUE(ecode[0]->flags & SFL_temp);
    // Compared without tybasic, so the type must be int with volatile and no other modifier bit.
    EXPECT_EQ(ecode[0]->type->ty, (uint32_t)ty_int | mTYvolatile);
}

TEST_F(NtehFrontTest, TryBlocksStoreTheirIndexAndGiveBackTheEnclosingOne)
{
    ASSERT_EQ(parse("void f(int a) { __try { __try { a++; } __except (1) { a--; } } __finally { a = 0; } }"), "");
    Symbol *f = global("f");
    // at() throws when the local is missing, which fails the test instead of reading past the end
    // of an empty vector.
    Symbol *ctx = locals_named(f, "__context").at(0);
    std::vector<BasicBlock *> v = blocks(f);
    std::vector<BasicBlock *> tries, handlers;
    for (BasicBlock *b : v) {
        if (b->kind == BK_seh_try)
            tries.push_back(b);
        if (b->kind == BK_seh_handler)
            handlers.push_back(b);
    }
    ASSERT_EQ(tries.size(), 2u);
    // Two __try statements but one handler block: the __finally does not produce a BK_seh_handler.
    ASSERT_EQ(handlers.size(), 1u);
    // Entering each __try stores its own index.
    EXPECT_EQ(stored_level(tries[0]->expr, ctx), 0);
    EXPECT_EQ(stored_level(tries[1]->expr, ctx), 1);
    // The __except handler runs at the enclosing index.
    BasicBlock *handler_body = (BasicBlock *)handlers[0]->succ->data;
    EXPECT_EQ(stored_level(first_of(handler_body->expr), ctx), 0);
    // The last block of each body gives back the enclosing index: the inner
    // body's last block holds "a++" and then 0, the outer one's -1.
    int back_to_outer = 0, back_to_none = 0;
    for (BasicBlock *b : v) {
        // These blocks store a level on entry. The outer __try and the handler body both store 0,
        // which would otherwise be mistaken for the inner body giving back its level.
        if (!b->expr || b->kind == BK_seh_try || b == handler_body)
            continue;
        // A block whose last expression is no level store yields -100 and adds to neither counter.
        long level = stored_level(last_of(b->expr), ctx);
        back_to_outer += level == 0;
        back_to_none += level == -1;
    }
    EXPECT_EQ(back_to_outer, 1);
    EXPECT_EQ(back_to_none, 1);
}

TEST_F(NtehFrontTest, IntrinsicsInFilterAndHandlerReadTheContext)
{
    const char *decls = "int _exception_code(void); void *_exception_info(void);\n";
    ASSERT_EQ(parse(std::string(decls) +
                    "int f(void) { int r = 0; __try { r = 1; } "
                    "__except (_exception_info() != 0) { r = _exception_code(); } return r; }"),
              "");
    Symbol *f = global("f");
    Symbol *ctx = locals_named(f, "__context").at(0);
    Symbol *ecode = locals_named(f, "__ecode").at(0);
    BasicBlock *filter = nullptr, *handler_body = nullptr;
    for (BasicBlock *b : blocks(f)) {
        if (b->kind == BK_seh_filter)
            filter = b;
        if (b->kind == BK_seh_handler)
            handler_body = (BasicBlock *)b->succ->data;
    }
    ASSERT_TRUE(filter && handler_body);
    // The exception pointers: the context's second word, a void pointer.
    ExprNode *info = find(filter->expr, op_var);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->sym, ctx);
    EXPECT_EQ(info->offset, 4u);
    ASSERT_NE(info->type->next, nullptr);
    EXPECT_EQ(info->type->next->ty, (uint32_t)ty_void);
    // The code in the handler reads what the filter saved, and the filter
    // is marked to save it.
    ExprNode *assign = find(handler_body->expr->right, op_eq);
    ASSERT_NE(assign, nullptr);
    ASSERT_EQ(assign->right->op, (unsigned)op_var);
    EXPECT_EQ(assign->right->sym, ecode);
    EXPECT_TRUE(filter->bflags & BF_seh_ecode);
    // The intrinsic became a plain read of the context, so no call may remain in the filter.
    EXPECT_EQ(find(filter->expr, op_call), nullptr);

    // Without _exception_code the filter saves nothing.
    ASSERT_EQ(parse("int g(int a) { __try { a++; } __except (1) { a--; } return a; }"), "");
    for (BasicBlock *b : blocks(global("g"))) {
        if (b->kind == BK_seh_filter) {
            EXPECT_FALSE(b->bflags & BF_seh_ecode);
        }
    }
}

TEST_F(NtehFrontTest, IntrinsicsOutsideTheirPlaceAreReported)
{
    const std::string decls = "int _exception_code(void); void *_exception_info(void);\n";
    // The places tried are: outside any __try, inside the guarded body, inside an __except handler
    // and inside a __finally block. The information intrinsic is refused even in the handler,
    // where the code intrinsic is allowed.
    struct Case {
        const char *body;
        const char *message;
    } cases[] = {
        {"int f(void) { return _exception_code(); }", "GetExceptionCode() only valid in exception filter or handler"},
        {"int f(void) { __try { return _exception_code(); } __finally { } return 0; }",
         "GetExceptionCode() only valid in exception filter or handler"},
        {"int f(void) { __try { } __except (1) { return _exception_info() != 0; } return 0; }",
         "GetExceptionInformation() only valid in exception filter"},
        {"int f(void) { __try { } __finally { return _exception_info() != 0; } return 0; }",
         "GetExceptionInformation() only valid in exception filter"},
    };
    for (const Case &c : cases) {
        std::string out = parse(decls + c.body);
        // Exactly one message is expected, so a report repeated for the same use fails as well.
        EXPECT_EQ(count_of(out, c.message), 1) << c.body << "\n" << out;
    }
}

TEST_F(NtehFrontTest, MissingLocalsAreInternalErrors)
{
    ASSERT_EQ(parse("int v;"), "");
    // No function was parsed, so there is no local to find. The death test matches against
    // standard error, while the message goes to standard output; the comma operator makes the
    // redirection happen before the call.
    EXPECT_EXIT((testsupport::stdout_to_stderr(), seh_context_sym()), ::testing::ExitedWithCode(1), "nteh 9");
    EXPECT_EXIT((testsupport::stdout_to_stderr(), seh_ecode_sym()), ::testing::ExitedWithCode(1), "nteh 10");
}

}  // namespace
