// Function bodies read through the external-declaration loop: the basic
// blocks built for each statement, the diagnostics of statements, labels,
// jumps and returns, the hidden parameters, the inline assembler's
// statements and debugger expressions.
#include <string>
#include <vector>

#include "iasm/iasm.h"
#include "include/block.h"
#include "include/el.h"
#include "include/list.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/ee.h"
#include "parser/func.h"
#include "parser/nteh.h"
#include "parser/nwc.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

class FuncTest : public TranslationUnitTest {
protected:
    uint32_t target_env = 0x100;   // the target given to each parse
    uint32_t flags4_on = 0;        // settings.flags4 bits each parse sets

    // The tests inspect the blocks of functions already output.
    void SetUp() override
    {
        TranslationUnitTest::SetUp();
        func_keep_bodies = true;
    }

    void TearDown() override
    {
        func_keep_bodies = false;
        ee_pending = 0;
        TranslationUnitTest::TearDown();
    }

    // Reads `text` as a translation unit and returns what the diagnostics
    // printed.
    std::string parse(const std::string &text, bool cpp = false, uint32_t flags3 = 0, uint32_t debug_checks = 0)
    {
        start_unit(language(cpp) | flags3);
        nteh_reset();   // the context type it cached belongs to the last unit
        settings.debug_checks = debug_checks;
        settings.target_env = target_env;
        settings.flags4 |= flags4_on;
        push(text);
        return read_declarations();
    }

    // The blocks of a compiled function, in list order.
    static std::vector<BasicBlock *> blocks_of(const char *name)
    {
        std::vector<BasicBlock *> v;
        Symbol *f = global(name);
        if (f && f->finfo)
            for (BasicBlock *b = f->finfo->first_block; b; b = b->next)
                v.push_back(b);
        return v;
    }

    // The expression of the function's last block that returns a value.
    static ExprNode *returned_value(const char *name)
    {
        ExprNode *e = nullptr;
        for (BasicBlock *b : blocks_of(name))
            if (b->kind == BK_retexp)
                e = b->expr;
        return e;
    }

    // The block list as "kind[successor indices]" per block.
    static std::string shape_of(const char *name)
    {
        std::vector<BasicBlock *> v = blocks_of(name);
        std::string out;
        for (BasicBlock *b : v) {
            if (!out.empty())
                out += ' ';
            out += std::to_string(b->kind);
            out += '[';
            bool first = true;
            for (ListCell *c = b->succ; c; c = c->next) {
                int index = -1;
                for (size_t i = 0; i < v.size(); i++)
                    if (v[i] == c->data)
                        index = (int)i;
                if (!first)
                    out += ',';
                out += std::to_string(index);
                first = false;
            }
            out += ']';
        }
        return out;
    }

    static Symbol *local(const char *func, const char *name)
    {
        Symbol *f = global(func);
        if (!f || !f->finfo)
            return nullptr;
        for (uint32_t i = 0; i < f->finfo->locals.count; i++)
            if (!strcmp(f->finfo->locals.items[i]->name, name))
                return f->finfo->locals.items[i];
        return nullptr;
    }
};


TEST_F(FuncTest, StatementsBuildTheirBlocks)
{
    // Kinds: 1 jump, 2 conditional [true, false], 3 return, 4 value return,
    // 7 switch [default, cases].
    struct Case {
        const char *text;
        const char *shape;
    } cases[] = {
        {"void f(int a) { }", "3[]"},
        {"void f(int a) { if (a) a = 1; }", "2[1,2] 1[2] 3[]"},
        {"void f(int a) { if (a) a = 1; else a = 2; a = 3; }", "2[1,2] 1[3] 1[3] 3[]"},
        {"void f(int a) { while (a) a--; }", "1[1] 2[2,3] 1[1] 3[]"},
        {"void f(int a) { do a--; while (a); }", "1[1] 1[2] 2[3,4] 1[1] 3[]"},
        {"void f(int a) { for (a = 0; a < 3; a++) ; }", "1[1] 2[2,4] 1[3] 1[1] 3[]"},
        {"void f(int a) { for (;;) break; }", "1[1] 1[4] 1[3] 1[1] 3[]"},
        {"void f(int c) { switch (c) { case 1: break; default: ; } }", "7[4,2] 1[2] 1[5] 1[4] 1[5] 3[]"},
        {"void f(int c) { switch (c) { case 1: ; } }", "7[3,2] 1[2] 1[3] 3[]"},
        {"void f(int a) { goto L; a = 1; L: a = 2; }", "1[2] 1[2] 3[]"},
        {"void f(int a) { L: a--; if (a) goto L; }", "1[1] 2[2,4] 1[1] 1[4] 3[]"},
        {"int f(int a) { if (a) return 1; return 0; }", "2[1,3] 4[] 1[3] 4[] 3[]"},
        {"void f(int a) { while (a) { if (a == 2) continue; a--; } }", "1[1] 2[2,6] 2[3,5] 1[1] 1[5] 1[1] 3[]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.text), "") << c.text;
        EXPECT_EQ(shape_of("f"), c.shape) << c.text;
    }
}

TEST_F(FuncTest, ASwitchRecordsItsCaseTableInSourceOrder)
{
    EXPECT_EQ(parse("void f(int c) { switch (c) { case 7: case -2: case 3: ; } }"), "");
    std::vector<BasicBlock *> v = blocks_of("f");
    ASSERT_FALSE(v.empty());
    ASSERT_EQ(v[0]->kind, BK_switch);
    uint64_t *t = v[0]->kind_data.case_table;
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t[0], 3u);
    EXPECT_EQ((int64_t)t[1], 7);
    EXPECT_EQ((int64_t)t[2], -2);
    EXPECT_EQ((int64_t)t[3], 3);
    // The default target is the break block, the cases follow in order.
    EXPECT_EQ(list_length(v[0]->succ), 4);
}

TEST_F(FuncTest, AnInlineFunctionLosesItsUnreachableBlocksAndIsFolded)
{
    EXPECT_EQ(parse("static inline int f(int a, int b) { if (a) return b; else return 0; }"), "");
    // Before the passes the list is "2[1,3] 4[] 1[3] 4[] 3[]": the two
    // blocks after the returns are removed, and the condition with its two
    // value returns becomes one value return.
    std::vector<BasicBlock *> v = blocks_of("f");
    ASSERT_EQ(v.size(), 3u) << shape_of("f");
    EXPECT_EQ(v[0]->kind, BK_retexp);
    EXPECT_EQ(v[0]->succ, nullptr);
    ASSERT_NE(v[0]->expr, nullptr);
    EXPECT_EQ(v[0]->expr->op, op_cond);
}

// Without the tests' hold on them, bodies are released: an unreferenced
// inline function's at once, every other one's after the output step; a
// released function can still be called, and declarations after it are
// read as before.
TEST_F(FuncTest, BodiesAreReleasedAfterOutput)
{
    func_keep_bodies = false;
    EXPECT_EQ(parse("static inline int u(int a) { int t = a; return t; }\n"
                    "static inline int r(int a) { return a; }\n"
                    "static inline int later(int);\n"
                    "int h(void) { return later(1); }\n"
                    "static inline int later(int a) { return a * 2; }\n"
                    "int g(int a) { struct L { int m; } l; l.m = r(a) + u(a); return l.m + (int)sizeof(struct L); }\n"
                    "int k(int a) { return g(a) + h(); }\n"),
              "");
    for (const char *name : {"u", "r", "later", "h", "g", "k"}) {
        Symbol *f = global(name);
        ASSERT_NE(f, nullptr) << name;
        ASSERT_NE(f->finfo, nullptr) << name;
        EXPECT_TRUE(f->flags & SFL_defined) << name;
        EXPECT_EQ(f->finfo->first_block, nullptr) << name;
        EXPECT_EQ(f->finfo->locals.count, 0u) << name;
        EXPECT_EQ(f->finfo->locals.items, nullptr) << name;
        EXPECT_EQ(f->finfo->scope_trees, nullptr) << name;
    }
}

TEST_F(FuncTest, StatementDiagnostics)
{
    struct Case {
        const char *text;
        const char *message;
        int count;
    } cases[] = {
        {"void f(void) { break; }", "'break' is valid only in a for, do, while or switch statement", 1},
        {"void f(void) { continue; }", "'continue' is valid only in a for, do or while statement", 1},
        {"void f(int a) { while (a) { switch (a) { case 1: continue; } } }", "valid only", 0},
        {"void f(int c) { switch (c) { case 1: case 1: ; } }", "case 1 was already used", 1},
        {"void f(char c) { switch (c) { case 300: ; } }", "constant expression does not fit in switch type", 1},
        {"void f(char c) { switch (c) { case -1: case 127: case 255: case -256: ; } }", "does not fit", 0},
        {"void f(char c) { switch (c) { case 256: case -257: ; } }", "constant expression does not fit in switch type", 2},
        {"void f(short c) { switch (c) { case 65535: case -32768: ; } }", "does not fit", 0},
        {"void f(short c) { switch (c) { case 65536: ; } }", "constant expression does not fit in switch type", 1},
        {"void f(int c) { switch (c) { case 300: case 70000: ; } }", "does not fit", 0},
        // Cases of a 64-bit switch that differ only above bit 31 are distinct.
        {"void f(long long x) { switch (x) { case 0x100000000LL: case 0: ; } }", "already used", 0},
        {"void f(int c) { switch (c) { case c: ; } }", "integer constant expression expected", 1},
        {"void f(double d) { switch (d) { } }", "integral expression expected", 1},
        {"void f(void) { default: ; }", "not in a switch statement", 1},
        {"void f(int a) { case 1: ; }", "not in a switch statement", 1},
        {"void f(int c) { switch (c) { default: ; default: ; } }", "'default:' is already used", 1},
        {"void f(int x) { x; }", "value of expression is not used", 1},
        {"void f(int x) { (void)x; x = 1; x++; }", "value of expression is not used", 0},
        {"void f(int x) { x && (x = 1); x ? x++ : 0; x++, x; }", "value of expression is not used", 0},
        {"void f(void) { goto L; }", "undefined label 'L'", 1},
        {"void f(void) { L: ; L: ; }", "'L' is already defined", 1},
        {"void f(void) { goto 1; }", "identifier expected", 1},
        {"void f(void) { return 1; }", "voids have no value; ctors, dtors and invariants have no return value", 1},
        {"void __declspec(naked) f(void) { return; }", "__declspec(naked) functions can't have return statements", 1},
        {"void f(void) { return; }", "naked", 0},
        {"void f(int a) { do a--; (a); }", "'while (expression)' expected after 'do { statement }'", 1},
        {"void f(int a) { if a) ; }", "'(' expected following if", 1},
        {"void f(int a) { while (a ; }", "')' expected", 1},
        {"void f(int a) { a = 1 }", "';' expected following declaration of struct member", 1},
        {"void f(void) { __leave; }", "__leave must be within a __try block", 1},
        {"int h(int, int b) { return b; }", "no identifier for declarator", 1},
        {"int *f(void) { int x; return &x; }", "returning address of automatic 'x'", 1},
        {"char *f(int i) { char b[4]; return i ? 0 : b; }", "returning address of automatic", 0},
        {"char *f(void) { char b[4]; return b; }", "returning address of automatic 'b'", 1},
        {"int *f(void) { static int y; return &y; }", "returning address of automatic", 0},
    };
    for (const Case &c : cases) {
        std::string out = parse(c.text);
        EXPECT_EQ(count_of(out, c.message), c.count) << c.text << "\n" << out;
    }
}

TEST_F(FuncTest, AForStatementScopesItsInitializerUnderTheSetting)
{
    const char *two_loops = "void f(void) { int s = 0; for (int i = 0; i < 3; i++) s += i;"
                            " for (int i = 0; i < 2; i++) s += i; }";
    for (bool cpp : {false, true}) {
        flags4_on = CFG4_opt_As;
        EXPECT_EQ(count_of(parse(two_loops, cpp), "'i' is already defined"), 0) << cpp;
        // The name ends with the loop.
        EXPECT_EQ(count_of(parse("void f(void) { for (int i = 0; i < 3; i++) ; i = 1; }", cpp),
                           cpp ? "missing decl-specifier-seq for declaration of 'i'" : "undefined identifier 'i'"),
                  1)
            << cpp;
        flags4_on = 0;
        EXPECT_EQ(count_of(parse(two_loops, cpp), "'i' is already defined"), 1) << cpp;
    }
    // C++: the condition may declare a variable, which ends with the loop.
    flags4_on = CFG4_opt_As;
    EXPECT_EQ(parse("int g() { int s = 0; for (int i = 0; int j = 3 - i; i++) s += j; int j; return s; }", true),
              "");
}

TEST_F(FuncTest, ContractClauses)
{
    // A compiled __out clause is the target of every return; its result
    // variable receives the value and the clause returns it.
    EXPECT_EQ(parse("int f(int a) __out (r) { a = r; } __body { return a; }", false, 0, 4), "");
    EXPECT_EQ(shape_of("f"), "1[2] 1[2] 4[] 3[]");
    ASSERT_NE(local("f", "r"), nullptr);
    EXPECT_EQ(local("f", "r")->sclass, sc_auto);
    // Without the checks the clauses are dropped.
    EXPECT_EQ(parse("int f(int a) __in { a = 1; } __out { a = 2; } __body { return a; }"), "");
    EXPECT_EQ(shape_of("f"), "4[] 3[]");

    struct Case {
        const char *text;
        uint32_t debug_checks;
        const char *message;
        int count;
    } cases[] = {
        {"void f(int a) __out (r) { } __body { }", 4, "voids have no value; ctors, dtors and invariants have no return value", 1},
        {"int f(int a) __in { return 1; } __body { return a; }", 2, "__in and __out statements cannot contain return's", 1},
        {"int f(int a) __out { return 1; } __body { return a; }", 4, "__in and __out statements cannot contain return's", 1},
        {"int f(int a) __in { } body { return a; }", 0, "__body statement expected following __in or __out", 1},
        // The clause lacks its "{", and the body is then read from "a".
        {"int f(int a) __in a = 1; __body { return a; }", 0, "'{' expected", 2},
        {"int f(int a) __out ( ) { } __body { return a; }", 0, "identifier expected", 1},
    };
    for (const Case &c : cases) {
        std::string out = parse(c.text, false, 0, c.debug_checks);
        EXPECT_EQ(count_of(out, c.message), c.count) << c.text << "\n" << out;
    }
}

TEST_F(FuncTest, StructuredExceptionHandlingBuildsItsBlocks)
{
    // The context type that the driver declares for Win32 targets.
    const std::string nt = "struct __nt_context { int esp, info, prev, handler, stable, sindex, ebp; };\n";
    // Kinds: 13 __try [body, filter and handler or finally entry], 14
    // filter, 17 handler entry, 15 finally entry [body, continuation], 16
    // finally end.
    EXPECT_EQ(parse(nt + "void f(int a) { __try { a++; } __finally { a--; } }"), "");
    EXPECT_EQ(shape_of("f"), "1[1] 13[2,3] 1[3] 15[4,6] 1[5] 16[6] 3[]");
    std::vector<BasicBlock *> v = blocks_of("f");
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[1]->kind_data.try_index, 0);
    EXPECT_EQ(v[1]->outer_index, -1);
    EXPECT_EQ(v[2]->try_context, v[1]);
    EXPECT_EQ(v[4]->try_context, nullptr);

    EXPECT_EQ(parse(nt + "void f(int a) { __try { a++; } __except (1) { a--; } }"), "");
    EXPECT_EQ(shape_of("f"), "1[1] 13[2,3,4] 1[6] 14[] 17[5] 1[6] 3[]");
    v = blocks_of("f");
    ASSERT_EQ(v.size(), 7u);
    // With __except the body's blocks take the enclosing context again.
    EXPECT_EQ(v[2]->try_context, nullptr);
    EXPECT_EQ(v[5]->try_context, nullptr);

    struct Case {
        const char *text;
        uint32_t target_env;
        const char *message;
    } cases[] = {
        {"void f(int a) { __try { a++; } __finally { } }", 0, "__try only valid for -mn memory model"},
        {"void f(int a) { __try { a++; } a--; }", 0x100, "__finally or __except expected"},
        {"void f(int a) { __try { __leave; } __finally { } __leave; }", 0x100, "__leave must be within a __try block"},
    };
    for (const Case &c : cases) {
        target_env = c.target_env;
        std::string out = parse(nt + c.text);
        EXPECT_EQ(count_of(out, c.message), 1) << c.text << "\n" << out;
    }
}

TEST_F(FuncTest, DebugStatementsAreCompiledOnlyWithTheChecks)
{
    struct Case {
        const char *text;
        uint32_t debug_checks;
        const char *shape;
    } cases[] = {
        {"void f(int a) { __debug if (a) a = 1; }", 0, "3[]"},
        {"void f(int a) { __debug (a) a = 1; }", 1, "2[1,2] 1[2] 3[]"},
        {"void f(int a) { __debug (a) a = 1; else a = 2; }", 1, "2[1,2] 1[3] 1[3] 3[]"},
        // Without the checks the else part is compiled, with them dropped.
        // (Among the leading declarations of a C block, "__debug" drops the
        // declaration that follows; the statement ends the declarations.)
        {"void f(int a) { a = 0; __debug a = 1; else if (a) a = 2; }", 0, "2[1,2] 1[2] 3[]"},
        {"void f(int a) { a = 0; __debug a = 1; else if (a) a = 2; }", 1, "3[]"},
        {"void f(int a) { __debug int b; a = 1; }", 0, "3[]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.text, false, 0, c.debug_checks), "") << c.text;
        EXPECT_EQ(shape_of("f"), c.shape) << c.text;
    }
    EXPECT_EQ(local("f", "b"), nullptr);
}

TEST_F(FuncTest, ParsingGoesOnAfterABodyWithErrors)
{
    std::string out = parse("void f(int a)\n{\n    a = 1;\n    break;\n    while (a == 1 ;\n    if (a)\n}\nint after;\n");
    EXPECT_EQ(count_of(out, "'break' is valid only"), 1) << out;
    EXPECT_EQ(count_of(out, "')' expected"), 1) << out;
    // The closing brace after "if (a)" is no statement; it still closes the
    // body.
    EXPECT_EQ(count_of(out, "statement expected"), 1) << out;
    EXPECT_NE(global("after"), nullptr);
}

TEST_F(FuncTest, DeeplyNestedStatementsAreBoundedWithADiagnostic)
{
    std::string text = "void f(int a) {";
    for (int i = 0; i < 20000; i++)
        text += "if (a) ";
    text += "a = 1; ";
    text += std::string(20000, '{') + "a = 2;" + std::string(20000, '}');
    text += " }\nint after;\n";
    std::string out = parse(text);
    EXPECT_GE(count_of(out, "statement expected"), 1) << out.substr(0, 400);
    EXPECT_NE(global("after"), nullptr);
}

TEST_F(FuncTest, LongChainsOfAssignmentsAndConditionalsAreBounded)
{
    // Chains far past the nesting bound: one diagnostic each, the rest of
    // the chain read and dropped, and the declarations after it made.
    std::string conds, assigns;
    for (int i = 0; i < 75000; i++)
        conds += "1?1:";
    for (int i = 0; i < 175000; i++)
        assigns += "x = ";
    for (bool cpp : {false, true}) {
        std::string out = parse("int a = " + conds + "1;\nint x; void f(void) {\n" + assigns +
                                    "1; }\n#if " + conds + "1\nint in_if;\n#endif\nint after;\n",
                                cpp);
        EXPECT_EQ(count_of(out, "expression expected"), 3) << cpp;
        EXPECT_EQ(count_of(out, "Warning"), 0) << cpp;
        EXPECT_NE(global("after"), nullptr) << cpp;
    }
    // Chains within the bound keep their meaning: grouped from the right.
    EXPECT_EQ(parse("int x, y; enum { A = 0 ? 1 : 0 ? 2 : 3, B = 1 ? 0 ? 4 : 5 : 6 };"
                    "void f(void) { x = y = 3; x += y -= 2; }"),
              "");
    Symbol *b = global("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(expr_const_int_value(b->value), 5);
    EXPECT_EQ(expr_const_int_value(global("A")->value), 3);
}

TEST_F(FuncTest, UnnamedParametersAndTheHiddenResultGetTheirNames)
{
    std::string out = parse("int h(int, char *, int c) { return c; }");
    EXPECT_EQ(count_of(out, "no identifier for declarator"), 2) << out;
    EXPECT_NE(local("h", "_param__P1"), nullptr);
    EXPECT_NE(local("h", "_param__P2"), nullptr);
    ASSERT_NE(local("h", "c"), nullptr);
    EXPECT_EQ(local("h", "c")->sclass, sc_parameter);

    // A struct that does not fit in registers comes back through a hidden
    // pointer; its names are numbered across the run.
    EXPECT_EQ(parse("struct S { int a, b, c; };\n"
                    "struct S f(void) { struct S s; return s; }\n"
                    "struct S g(void) { struct S t; return t; }\n"
                    "int i(void) { return 0; }"),
              "");
    auto tmp_number = [this](const char *func) {
        Symbol *f = global(func);
        if (!f || !f->finfo)
            return -1;
        for (uint32_t i = 0; i < f->finfo->locals.count; i++) {
            Symbol *s = f->finfo->locals.items[i];
            if (!strncmp(s->name, "__TMP", 5)) {
                EXPECT_EQ(s->sclass, sc_parameter);
                return atoi(s->name + 5);
            }
        }
        return -1;
    };
    int n = tmp_number("f");
    EXPECT_GT(n, 0);
    EXPECT_EQ(tmp_number("g"), n + 1);
    EXPECT_EQ(tmp_number("i"), -1);
}

TEST_F(FuncTest, OldStyleParametersAreDeclared)
{
    EXPECT_EQ(parse("int f(a, b) char a; { return a + b; }"), "");
    ASSERT_NE(local("f", "a"), nullptr);
    ASSERT_NE(local("f", "b"), nullptr);
    EXPECT_EQ(tybasic(local("f", "b")->type->ty), ty_int);
}

TEST_F(FuncTest, OldStyleFloatsArriveAsDoubleAndTheListBecomesThePrototype)
{
    // The prologue converts the double that arrives back to float.
    EXPECT_EQ(parse("float f(x, n) float x; char n; { return x; }", false, CFG3_autoprototype), "");
    std::vector<BasicBlock *> v = blocks_of("f");
    ASSERT_FALSE(v.empty());
    ExprNode *e = v[0]->expr;   // the prologue, then the return's value
    while (e && e->op == op_comma)
        e = e->left;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->op, op_eq);
    EXPECT_EQ(tybasic(e->type->ty), ty_float);
    ASSERT_NE(e->right, nullptr);
    ASSERT_NE(e->right->left, nullptr);
    EXPECT_EQ(tybasic(e->right->left->type->ty), ty_double);
    // With the setting the definition is prototyped with the promoted
    // types of its list; without it, it stays unprototyped.
    Symbol *f = global("f");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->type->tflags & TF_prototype);
    ASSERT_EQ(paramlist_length(f->type->params), 2);
    EXPECT_STREQ(f->type->params->name, "x");
    EXPECT_EQ(tybasic(f->type->params->type->ty), ty_double);
    EXPECT_EQ(tybasic(f->type->params->next->type->ty), ty_int);
    EXPECT_EQ(parse("int h(a, b) int a; { return a + b; }"), "");
    EXPECT_FALSE(global("h")->type->tflags & TF_prototype);
    EXPECT_EQ(global("h")->type->params, nullptr);
}

TEST_F(FuncTest, ACStructResultIsStoredThroughTheHiddenPointerWhichIsReturned)
{
    EXPECT_EQ(parse("struct B { int a[4]; }; struct B mk(struct B x) { return x; }"), "");
    ExprNode *e = returned_value("mk");
    ASSERT_NE(e, nullptr);
    // (*__TMP = x, __TMP): the hidden parameter holds the caller's address,
    // the store goes through it and it is the value returned.
    ASSERT_EQ(e->op, op_comma);
    ASSERT_EQ(e->left->op, op_streq);
    ASSERT_EQ(e->left->left->op, op_ind);
    ASSERT_EQ(e->left->left->left->op, op_var);
    Symbol *hidden = e->left->left->left->sym;
    EXPECT_EQ(strncmp(hidden->name, "__TMP", 5), 0) << hidden->name;
    ASSERT_NE(hidden->type, nullptr);
    EXPECT_TRUE(ty_attr_table[tybasic(hidden->type->ty)] & TYA_pointer);
    EXPECT_EQ(hidden->type->next, global("mk")->type->next);
    ASSERT_EQ(e->right->op, op_var);
    EXPECT_EQ(e->right->sym, hidden);
}

// A conditional of two lvalues binds a reference by each of its results:
// no temporary, no "reference must refer to same type or be const".
TEST_F(FuncTest, AConditionalOfLvaluesBindsAReference)
{
    EXPECT_EQ(parse("struct N { int v; N &self(); };\n"
                    "int &pick(int &a, int &b, int i) { return i ? a : b; }\n"
                    "N &either(N &a, int i) { return i ? a.self() : a; }\n"
                    "const int &same(const int &a, int i) { return (i++, i ? a : a); }\n",
                    true),
              "");
    ExprNode *e = returned_value("pick");
    while (e && e->op == op_comma)
        e = e->right;
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->op, op_cond);
    // Both results are addresses: neither is a store into a temporary.
    for (ExprNode *branch : {e->right->left, e->right->right}) {
        ASSERT_NE(branch, nullptr);
        EXPECT_NE(branch->op, op_comma);
        EXPECT_TRUE(ty_attr_table[tybasic(branch->type->ty)] & TYA_pointer);
    }
}

TEST_F(FuncTest, WithStatementsLookNamesUpAsMembersOfTheirObject)
{
    const char *decls = "struct S { int a; char b; } s; struct S *ps; int b;\n";
    EXPECT_EQ(parse(std::string(decls) + "void w(void) { __with (s) { a = 1; b = 2; } __with (*ps) a = 3; }"), "");
    // The names are members only inside the statement.
    std::string out = parse(std::string(decls) + "void w(void) { __with (s) ; a = 1; }");
    EXPECT_EQ(count_of(out, "undefined identifier 'a'"), 1) << out;
    out = parse(std::string(decls) + "void w(void) { __with (b) { b = 1; } }");
    EXPECT_EQ(count_of(out, "not a struct or union type"), 1) << out;
    // An object that is not a variable is reached through a temporary that
    // holds its address.
    EXPECT_EQ(parse(std::string(decls) + "void w(void) { __with (*ps) { a = 3; } }"), "");
    std::vector<BasicBlock *> v = blocks_of("w");
    ASSERT_FALSE(v.empty());
    ExprNode *e = v[0]->expr;   // the temporary's assignment, then a = 3
    while (e && e->op == op_comma)
        e = e->left;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->op, op_eq);
    EXPECT_EQ(tybasic(e->type->ty), ty_ptr);
    ASSERT_EQ(e->left->op, op_var);
    EXPECT_EQ(strncmp(e->left->sym->name, "_TMP", 4), 0);
}

TEST_F(FuncTest, AFunctionIsQueuedOnceItsBodyIsCompiled)
{
    EXPECT_EQ(parse("int f(void) { return 0; }"), "");
    Symbol *f = global("f");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->flags & SFL_defined);
    EXPECT_TRUE(f->finfo->fflags & FF_queued);
    EXPECT_EQ(sym_current_function, nullptr);
    EXPECT_EQ(nwc_level, 0);
    // In C++ too the function stops being current after its body.
    EXPECT_EQ(parse("int f() { return 0; } int g;", true), "");
    EXPECT_EQ(sym_current_function, nullptr);
    ASSERT_NE(global("g"), nullptr);
    EXPECT_EQ(global("g")->scope, nullptr);
}

TEST_F(FuncTest, CplusplusBodyDiagnostics)
{
    struct Case {
        const char *text;
        uint32_t flags3;
        const char *message;
        int count;
    } cases[] = {
        {"int f(int a) { a++; }", 0, "implied return of f at closing '}' does not return value", 1},
        {"int main() { }", 0, "implied return", 0},
        {"void f() { }", 0, "implied return", 0},
        {"int f(int a) { if (a) return; return 1; }", 0, "no return value for function 'f'", 1},
        {"void f(int a) { try { L: a++; } catch (int e) { } goto L; }", CFG3_eh,
         "cannot goto into try block or catch handler at label 'L'", 1},
        {"void f(int a) { goto M; try { M: a++; } catch (...) { } }", CFG3_eh,
         "cannot goto into try block or catch handler at label 'M'", 1},
        {"void f(int a) { try { goto N; } catch (...) { } N: a++; }", CFG3_eh, "cannot goto into", 0},
        {"void f() { try { } catch (...) { } }", 0, "Compile all files with -Ae to support exception handling", 1},
        // Jumps between scopes without objects skip no initialization.
        {"void f(int a) { switch (a) { case 1: { int b = 1; goto L; } } L: if (a) { int c; goto L; } }", 0,
         "is skipped", 0},
        {"void f() { try { } }", CFG3_eh, "A catch must follow a try-block", 1},
        {"void f() { try { } catch (...) { } catch (int) { } }", CFG3_eh,
         "A '...' handler must be the last one for a try-block", 1},
        // A variable declared in a condition ends with its statement.
        {"void f(int a) { if (int b = a) a = b; else a = 2; int b; }", 0, "'b' is already defined", 0},
        {"void f(int a) { while (int c = a) a--; switch (int d = a) { } int c, d; }", 0, "is already defined", 0},
        {"void f(int a) { int b; int b; }", 0, "'b' is already defined", 1},
        // Member initializers of constructors.
        {"struct C { int m; C() : m(1), m(2) { } };", 0, "already seen initializer for 'm'", 1},
        {"struct C { int m; const int k; C() : m(1) { } };", 0, "const or reference 'C::k' needs initializer", 1},
        {"struct C { int m; const int k; C() : k(1) { } };", 0, "needs initializer", 0},
        {"struct C { int m; C() : (5) { } };", 0, "bad member-initializer for 'C'", 1},
        {"struct C { int m; C() : 5 { } };", 0, "bad member-initializer for 'C'", 1},
        // "(" alone initializes the first base.
        {"struct B { }; struct C : B { int m; C() : (5), B() { } };", 0, "already seen initializer for 'B'", 1},
        {"struct C { int m; C() : zz(1) { } };", 0, "undefined identifier 'zz'", 1},
        {"struct C { int m; void g(); C() : g(1) { } };", 0, "cannot have member initializer for 'g'", 1},
        {"struct C { int m; C() : m 1 { } };", 0, "'(' expected following base/member class", 1},
        // A function-try-block reads the initializers after "try".
        {"struct C { int m; C() try : m(1), m(2) { } catch (...) { } };", CFG3_eh,
         "already seen initializer for 'm'", 1},
    };
    for (const Case &c : cases) {
        std::string out = parse(c.text, true, c.flags3);
        EXPECT_EQ(count_of(out, c.message), c.count) << c.text << "\n" << out;
    }
}

TEST_F(FuncTest, ATryStatementBuildsItsTryAndHandlerBlocks)
{
    EXPECT_EQ(parse("void f(int a) { try { a++; } catch (int e) { a--; } }", true, CFG3_eh), "");
    std::vector<BasicBlock *> v = blocks_of("f");
    BasicBlock *t = nullptr, *h = nullptr;
    for (BasicBlock *b : v) {
        if (b->kind == BK_try && !t)
            t = b;
        if (b->kind == BK_catch && !h)
            h = b;
    }
    ASSERT_NE(t, nullptr) << shape_of("f");
    ASSERT_NE(h, nullptr) << shape_of("f");
    // The try block's successors are its body and then its handler.
    ASSERT_EQ(list_length(t->succ), 2);
    EXPECT_EQ(t->succ->next->data, h);
    EXPECT_EQ(((BasicBlock *)t->succ->data)->try_context, t);
    ASSERT_NE(h->kind_data.catch_type, nullptr);
    EXPECT_EQ(tybasic(h->kind_data.catch_type->ty), ty_int);
}

TEST_F(FuncTest, InlineAssemblerStatementsArePassedOver)
{
    std::string out = parse("void f(int a)\n"
                            "{\n"
                            "    __asm { mov eax, 1 ; a comment } (\n"
                            "            int 3 }\n"
                            "    __asm mov eax, 2\n"
                            "    __asm int 3 __asm nop\n"
                            "    a = 2;\n"
                            "}\n"
                            "int after;\n");
    EXPECT_EQ(out, "");
    EXPECT_NE(global("after"), nullptr);
    EXPECT_EQ(lexer_mode & (LEX_asm_form2 | LEX_asm_form4 | LEX_asm_block), 0u);
}

TEST_F(FuncTest, AsmOperandWordsAreMatchedWithoutRegardToCase)
{
    struct Case {
        const char *ident;
        int code;
    } cases[] = {
        {"dword", tok_asm_dword}, {"PTR", tok_asm_ptr}, {"Align", tok_asm_align},
        {"__local_size", tok_asm_local_size}, {"word", tok_asm_word}, {"eax", tok_ident},
        {"averyveryverylongname", tok_ident},
    };
    for (const Case &c : cases) {
        char buf[64];
        snprintf(buf, sizeof buf, "%s", c.ident);
        token_cur.code = tok_ident;
        token_cur.ident = buf;
        EXPECT_EQ(iasm_operand_word(), c.code) << c.ident;
        EXPECT_EQ(token_cur.code, c.code) << c.ident;
    }
}

TEST_F(FuncTest, APendingDebuggerExpressionIsCompiledInPlaceOfAStatement)
{
    // Without a pending expression the statement is an ordinary one.
    EXPECT_EQ(count_of(parse("void f(int a) { a + 1; }"), "value of expression is not used"), 1);
    EXPECT_EQ(ee_function, nullptr);

    ee_pending = 1;
    std::string out = parse("void f(int a) { a + 1; }");
    EXPECT_EQ(count_of(out, "value of expression is not used"), 0) << out;
    EXPECT_EQ(ee_pending, 0);
    EXPECT_EQ(ee_function, global("f"));
    ASSERT_NE(ee_result, nullptr);
    EXPECT_EQ(ee_result->op, op_eq);

    // An expression of type void is compiled but not assigned.
    ee_pending = 1;
    ee_function = nullptr;
    parse("void f(int a) { (void)a; }");
    ASSERT_NE(ee_result, nullptr);
    EXPECT_NE(ee_result->op, op_eq);
    ee_function = nullptr;
    ee_result = nullptr;
}

// Objects of one branch get construction flags: the flag is set to the
// object's address after the branch, whose value is kept; an object without
// a destructor gets none.
TEST_F(FuncTest, ConstructionFlagsAreSetAfterTheBranch)
{
    ASSERT_EQ(parse("struct D { int d; }; struct P { int p; }; int v;"), "");
    Symbol *dtag = scopestack_lookup("D", SCOPE_c_file_tags), *ptag = scopestack_lookup("P", SCOPE_c_file_tags);
    ASSERT_TRUE(dtag && ptag);
    Symbol dtor{};
    dtag->sinfo->dtor = &dtor;
    Symbol *with = sym_new_auto_temp(dtag->type);
    Symbol *without = sym_new_auto_temp(ptag->type);
    int start = func_local_objects.count;
    func_add_local_object(with);
    func_add_local_object(without);
    ExprNode *e = expr_make_var(global("v"));
    func_make_dtor_flags(&e, start, func_local_objects.count);
    EXPECT_TRUE(with->flags & 0x80);
    ASSERT_NE(with->info, nullptr);
    EXPECT_FALSE(without->flags & 0x80);
    // The whole still yields the branch's int value.
    EXPECT_EQ(tybasic(e->type->ty), (uint32_t)ty_int);
    bool found = false;
    std::vector<ExprNode *> todo{e};
    while (!todo.empty()) {
        ExprNode *n = todo.back();
        todo.pop_back();
        if (n->op == op_eq && n->left && n->left->op == op_var && n->left->sym == (Symbol *)with->info)
            found = n->right && ((n->right->op == op_relconst && n->right->sym == with) ||
                                 (n->right->op == op_addr && n->right->left && n->right->left->sym == with));
        if (n->op < OP_COUNT && (op_attr1_table[n->op] & (OPA1_unary | OPA1_binary))) {
            if (n->left)
                todo.push_back(n->left);
            if ((op_attr1_table[n->op] & OPA1_binary) && n->right)
                todo.push_back(n->right);
        }
    }
    EXPECT_TRUE(found) << "the flag is set to the object's address";
    dtag->sinfo->dtor = nullptr;
    func_local_objects.count = start;
}

TEST_F(FuncTest, DefaultPromotions)
{
    struct Case {
        uint32_t from, to;
    } cases[] = {
        {ty_bool, ty_int}, {ty_char, ty_int}, {ty_uchar, ty_int}, {ty_short, ty_int},
        {ty_ushort, ty_int}, {ty_wchar, ty_int}, {ty_float, ty_double}, {ty_long, ty_long},
        {ty_double, ty_double},
    };
    for (const Case &c : cases) {
        TypeNode *t = typenode_basic_types[c.from];
        t->refcount++;
        func_promote_type(&t);
        EXPECT_EQ(tybasic(t->ty), c.to) << c.from;
        typenode_release(t);
    }
}

}  // namespace

namespace {

TEST_F(FuncTest, AMemberFunctionBodyHasThisWithTheFunctionsQualifiers)
{
    EXPECT_EQ(parse("struct C { int m; int g() const { return 1; } static int s() { return 0; } };", true), "");
    Symbol *c = global("C");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->sclass, sc_struct);
    auto this_of = [c](const char *name) -> Symbol * {
        Symbol *f = sym_tree_find(name, c->sinfo->member_table);
        if (!f || !f->finfo)
            return nullptr;
        for (uint32_t i = 0; i < f->finfo->locals.count; i++)
            if (!strcmp(f->finfo->locals.items[i]->name, "this"))
                return f->finfo->locals.items[i];
        return nullptr;
    };
    Symbol *th = this_of("g");
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(th->sclass, sc_parameter);
    ASSERT_TRUE(ty_attr_table[tybasic(th->type->ty)] & TYA_pointer);
    EXPECT_EQ(th->type->next->tag, c);
    EXPECT_TRUE(th->type->next->ty & mTYconst);
    EXPECT_EQ(this_of("s"), nullptr);
}

}  // namespace
