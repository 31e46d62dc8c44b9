// Primary and postfix expressions read from source text: literals and their
// types, keyword constants, names and what lookup makes of them, undefined
// names, "__func__", the byte-emitting form and postfix increment.
#include <cmath>
#include <cstring>
#include <string>

#include "repr/dt.h"
#include "repr/evalu8.h"
#include "include/el.h"
#include "parser/exp.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "tests/unit/support/input.h"

namespace {

using testsupport::PreprocessorTest;

// A test picks C or C++ with language(), declares the symbols it needs at the global level and
// hands one expression to parse(), which captures the printed diagnostics and returns the tree.
// The test then checks operator, type and value and frees the tree. Scope stack, current function
// and settings are globals shared by all of this, so language() rebuilds them and TearDown clears
// what a test may have left open.
class PrimaryTest : public PreprocessorTest {
protected:
    void SetUp() override
    {
        PreprocessorTest::SetUp();
        language(false);
    }

    void TearDown() override
    {
        // Scopes that a test pushed and the current function are dropped before the base class
        // tears down.
        leave_scopes();
        sym_current_function = nullptr;
        PreprocessorTest::TearDown();
    }

    static void leave_scopes()
    {
        while (scope_stack)
            scopestack_pop();
    }

    // C or C++ keywords, fresh global levels and no diagnostics so far.
    void language(bool cplusplus, char ansi = 0)
    {
        // The order matters: old scopes go first, then the input and lexer restart, and the new
        // global levels come last. Symbols declared before a call of language() are therefore no
        // longer found and have to be declared again.
        leave_scopes();
        testsupport::reset_input();
        uint32_t flags3 = cplusplus ? (uint32_t)CFG3_cplusplus : 0u;
        // The keywords true and false depend on a flag of their own, set here together with C++.
        uint32_t flags4 = cplusplus ? (uint32_t)CFG4_bool_kw : 0u;
        testsupport::start_lexer(flags3, flags4, ansi, true);
        settings.target_env = 0x100;
        settings.ptr_type = ty_ptr;
        sym_push_global_levels();
    }

    static Symbol *declare(const char *name, int sclass, TypeNode *type)
    {
        // Returns the symbol so that a test can compare it by address with the one that lookup put
        // in the tree.
        Symbol *s = scopestack_define(name, SCOPE_global, sclass);
        typenode_store(&s->type, type);
        return s;
    }

    // Parses one assignment-expression of `text`; what was printed goes to
    // *out, and must be nothing when out is null.
    ExprNode *parse(const std::string &text, std::string *out = nullptr)
    {
        push(text);
        err_last_line = -1;
        // Capturing starts before the first token is read, so messages from the lexer are caught
        // along with those from the parser.
        testing::internal::CaptureStdout();
        // exp_assign starts from the current token, so one has to be read beforehand.
        token_next();
        ExprNode *e = exp_assign();
        std::string printed = testing::internal::GetCapturedStdout();
        if (out)
            *out = printed;
        else
            EXPECT_EQ(printed, "") << text;
        // The expression must use up the whole text. Tests that expect a token to be left over
        // call exp_primary directly instead.
        EXPECT_EQ(token_cur.code, tok_eof) << text;
        return e;
    }

    static uint32_t code_of(ExprNode *e) { return tybasic(e->type->ty); }
    static uint64_t bits_of(ExprNode *e)
    {
        // Compares the stored pattern instead of the number, since a NaN is unequal even to
        // itself.
        uint64_t v;
        memcpy(&v, e->value, sizeof v);
        return v;
    }
};

TEST_F(PrimaryTest, NumericLiteralsTakeTheTypeOfTheirForm)
{
    // A character literal is expected to have type char, not int. The two 1.5L rows differ only in
    // the target, which decides how long double is held.
    const struct {
        const char *text;
        uint32_t target_env;
        uint32_t code;
    } cases[] = {
        {"12", 0x100, ty_int},
        {"12u", 0x100, ty_uint},
        {"'a'", 0x100, ty_char},
        {"1.5f", 0x100, ty_float},
        {"1.5", 0x100, ty_double},
        {"1.5L", 0x100, ty_ldouble},     // the 80-bit form
        {"1.5L", 0, ty_double_alias},    // long double held as a double
    };
    for (auto &c : cases) {
        // Set before parsing, because the literal gets its type while it is read.
        settings.target_env = c.target_env;
        ExprNode *e = parse(c.text);
        ASSERT_EQ(e->op, op_const) << c.text;
        EXPECT_EQ(code_of(e), c.code) << c.text;
        if (c.code == ty_float) {
            float f;
            memcpy(&f, e->value, sizeof f);
            EXPECT_EQ(f, 1.5f);
        } else if (c.code == ty_double || c.code == ty_double_alias) {
            double d;
            memcpy(&d, e->value, sizeof d);
            EXPECT_EQ(d, 1.5) << c.text;
        } else if (c.code == ty_ldouble) {
            // Only ten bytes carry the 80-bit value. The variable is larger, so it starts as zero
            // and no stray bytes remain in the rest.
            long double x = 0;
            memcpy(&x, e->value, 10);
            EXPECT_EQ(x, 1.5L);
        } else {
            EXPECT_EQ(expr_value_int(e), c.text[0] == '\'' ? 'a' : 12) << c.text;
        }
        expr_free_tree(e);
    }
}

TEST_F(PrimaryTest, KeywordConstants)
{
    // SetUp chose C, so the lexer is started again with the C++ keywords.
    language(true);
    ExprNode *e = parse("true");
    EXPECT_EQ(e->op, op_const);
    EXPECT_EQ(code_of(e), (uint32_t)ty_bool);
    EXPECT_EQ(expr_value_int(e), 1);
    expr_free_tree(e);
    e = parse("false");
    EXPECT_EQ(expr_value_int(e), 0);
    expr_free_tree(e);

    e = parse("nullptr");
    EXPECT_EQ(e->op, op_nullptr);
    EXPECT_EQ(code_of(e), (uint32_t)ty_nullptr);
    EXPECT_EQ(expr_value_int(e), 0);
    expr_free_tree(e);

    // All three have the exponent bits set. The infinity has a zero fraction, __nan has the top
    // fraction bit set, which makes it quiet, and __nans has that bit clear but another one set,
    // which makes it signalling.
    const struct {
        const char *text;
        uint64_t bits;
    } doubles[] = {
        {"__inf", 0x7FF0000000000000ull},
        {"__nan", 0x7FF8000000000000ull},
        {"__nans", 0x7FF0200000000000ull},
    };
    for (auto &d : doubles) {
        e = parse(d.text);
        EXPECT_EQ(e->op, op_const);
        EXPECT_EQ(code_of(e), (uint32_t)ty_double) << d.text;
        EXPECT_EQ(bits_of(e), d.bits) << d.text;
        expr_free_tree(e);
    }

    e = parse("__imaginary");
    EXPECT_EQ(code_of(e), (uint32_t)ty_ifloat);
    float f;
    memcpy(&f, e->value, sizeof f);
    EXPECT_EQ(f, 1.0f);
    expr_free_tree(e);
}

TEST_F(PrimaryTest, AdjacentStringLiteralsJoinIntoOnePointerTypedLiteral)
{
    for (bool cpp : {false, true}) {
        language(cpp);
        ExprNode *e = parse("\"ab\" \"cd\"");
        ASSERT_EQ(e->op, op_string) << cpp;
        // Two characters from each part and a single terminator: 2 + 2 + 1. Comparing five bytes
        // below includes that terminator.
        ASSERT_EQ(e->length, 5u);
        EXPECT_EQ(memcmp(e->string, "abcd", 5), 0);
        TypeNode *t = e->type;
        EXPECT_TRUE(ty_attr_table[tybasic(t->ty)] & TYA_pointer) << cpp;
        EXPECT_EQ(tybasic(t->next->ty), tybasic(typenode_plain_char->ty));
        // C++ makes the characters const and gives the pointer C linkage kind.
        EXPECT_EQ((t->next->ty & mTYconst) != 0, cpp);
        EXPECT_EQ(t->mangle, cpp ? mangle_c : mangle_none);
        expr_free_tree(e);
    }

    // sizeof sees the one joined literal.
    language(false);
    // The parser's tree for sizeof is folded first, so that a constant can be checked.
    ExprNode *e = evalu8_fold(parse("sizeof \"ab\" \"cd\""));
    ASSERT_EQ(e->op, op_const);
    EXPECT_EQ(expr_value_int(e), 5);
    expr_free_tree(e);
}

TEST_F(PrimaryTest, NamesInC)
{
    Symbol *x = declare("x", sc_extern, typenode_basic_types[ty_long]);
    Symbol *red = declare("RED", sc_const, typenode_basic_types[ty_int]);
    // The flag goes with the value set on the next line; together they make RED stand for 7.
    red->flags |= SFL_has_value;
    red->value = expr_make_int_const(typenode_basic_types[ty_int], 7);
    declare("T", sc_typedef, typenode_basic_types[ty_int]);

    ExprNode *e = parse("x");
    ASSERT_EQ(e->op, op_var);
    EXPECT_EQ(e->sym, x);
    EXPECT_EQ(code_of(e), (uint32_t)ty_long);
    expr_free_tree(e);

    // An enumerator is a copy of its value.
    e = parse("RED");
    ASSERT_EQ(e->op, op_const);
    EXPECT_EQ(expr_value_int(e), 7);
    // A separate node is needed because the test frees the result, while the symbol keeps its own
    // value.
    EXPECT_NE(e, red->value);
    expr_free_tree(e);

    // A type name is no value.
    std::string out;
    e = parse("T", &out);
    EXPECT_NE(out.find("'T' is not a variable"), std::string::npos) << out;
    expr_free_tree(e);
}

TEST_F(PrimaryTest, UndefinedNameIsReportedOnceWithASpellingSuggestion)
{
    declare("counter", sc_extern, typenode_basic_types[ty_int]);
    std::string out;
    ExprNode *e = parse("countr", &out);
    EXPECT_NE(out.find("undefined identifier 'countr', did you mean 'counter'?"), std::string::npos) << out;
    // After the error the parser still returns a usable node, the constant 0, so the caller needs
    // no null check.
    EXPECT_EQ(e->op, op_const);
    EXPECT_EQ(expr_value_int(e), 0);
    expr_free_tree(e);

    // Declared as it was reported: the second use is quiet.
    int errors = err_count;
    // Without an output string parse() also demands that nothing is printed; the error count shows
    // that nothing was counted silently either.
    e = parse("countr");
    EXPECT_EQ(err_count, errors);
    ASSERT_EQ(e->op, op_var);
    EXPECT_EQ(e->sym->sclass, sc_none);
    EXPECT_EQ(code_of(e), (uint32_t)ty_int);
    expr_free_tree(e);

    // Nothing near it: the plain message.
    e = parse("zzzz", &out);
    EXPECT_NE(out.find("undefined identifier 'zzzz'"), std::string::npos) << out;
    EXPECT_EQ(out.find("did you mean"), std::string::npos) << out;
    expr_free_tree(e);

    // While a template instance is parsed the name is reported and stays
    // the current token.
    sym_seq_limit = 5;
    push("yy");
    err_last_line = -1;
    testing::internal::CaptureStdout();
    token_next();
    // Called directly because the name stays the current token, and parse() would insist on the
    // end of the text.
    e = exp_primary();
    out = testing::internal::GetCapturedStdout();
    sym_seq_limit = ~0u;
    EXPECT_NE(out.find("undefined identifier 'yy'"), std::string::npos) << out;
    ASSERT_EQ(token_cur.code, tok_ident);
    EXPECT_STREQ(token_cur.ident, "yy");
    // In contrast to 'countr' above, the name was not declared when it was reported.
    EXPECT_EQ(scopestack_lookup("yy", SCOPE_global), nullptr);
    expr_free_tree(e);
    // Steps past the 'yy' that was left as the current token.
    token_next();

    // "__func__" outside any function is just an undefined name.
    e = parse("__func__", &out);
    EXPECT_NE(out.find("undefined identifier '__func__'"), std::string::npos) << out;
    expr_free_tree(e);
}

TEST_F(PrimaryTest, NamesInPreprocessorConditions)
{
    // Inside a directive an unknown name is the constant 0 and no error. The mode is cleared again
    // before ordinary text is read.
    lexer_mode |= LEX_directive;
    ExprNode *e = parse("UNDEFINED");
    EXPECT_EQ(e->op, op_const);
    EXPECT_EQ(expr_value_int(e), 0);
    expr_free_tree(e);
    lexer_mode &= ~LEX_directive;
    EXPECT_EQ(err_count, 0);

    // "defined" is answered by the preprocessor.
    push("#define FOO\n#if defined(FOO) && !defined BAR && !UNDEFINED\nyes\n#else\nno\n#endif\n");
    EXPECT_EQ(read_all(), "yes");
}

TEST_F(PrimaryTest, FuncNameIsOneStaticArrayPerFunction)
{
    Symbol *f = declare("main", sc_global, typenode_default_func);
    // The function information holds the link to the __func__ symbol, so it has to exist before
    // the name is used.
    sym_attach_funcinfo(f);
    sym_current_function = f;
    ExprNode *e = parse("__func__");
    ASSERT_EQ(e->op, op_var);
    Symbol *s = e->sym;
    EXPECT_STREQ(s->name, "__func__");
    EXPECT_EQ(s->sclass, sc_static);
    EXPECT_EQ(tybasic(s->type->ty), (uint32_t)ty_array);
    // Four characters of "main" and the terminator; the data has the same size as the array type.
    EXPECT_EQ(s->type->dim, 5u);
    EXPECT_TRUE(s->type->next->ty & mTYconst);
    EXPECT_EQ(datadef_size(s->dt), 5u);
    EXPECT_EQ(f->finfo->func_name_sym, s);
    expr_free_tree(e);

    e = parse("__func__");
    // The second use gives the same symbol, not a second array.
    EXPECT_EQ(e->sym, s);
    expr_free_tree(e);
}

TEST_F(PrimaryTest, EmitGathersTheBytesOfItsConstants)
{
    // An int from 0 to 255 is one byte; another int is its four bytes.
    ExprNode *e = parse("__emit__(0x90, 300, -1)");
    ASSERT_EQ(e->op, op_bytes);
    // 0x90 is within 0 to 255 and takes one byte. 300 is 0x12C, stored low byte first as 2C 01 00
    // 00, and -1 becomes four FF bytes, nine bytes in all.
    const unsigned char want[] = {0x90, 0x2C, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(e->length, sizeof want);
    EXPECT_EQ(memcmp(e->string, want, sizeof want), 0);
    EXPECT_EQ(code_of(e), (uint32_t)ty_long);
    EXPECT_TRUE(e->type->ty & mTYvolatile);
    expr_free_tree(e);

    // Six bytes leave ten of the first sixteen free: a sixteen-byte complex
    // constant still lands in the buffer whole.
    settings.flags2 |= CFG2_win32;   // complex types need the flat model
    settings.inline8087 = 1;
    e = parse("__emit__(1, 2, 3, 4, 5, 6, (double _Complex) 2.5)");
    ASSERT_EQ(e->op, op_bytes);
    ASSERT_EQ(e->length, 6u + 16u);
    // The real part comes first, then the imaginary part, which is zero for a real operand.
    double parts[2];
    memcpy(parts, e->string + 6, sizeof parts);
    EXPECT_EQ(parts[0], 2.5);
    EXPECT_EQ(parts[1], 0.0);
    expr_free_tree(e);

    // Many long long elements grow the buffer as far as needed.
    std::string text = "__emit__(";
    // Forty elements of eight bytes make 320 bytes. Each value is one more than the last, so an
    // element lost or misplaced as the buffer grows would show up.
    for (int i = 0; i < 40; i++)
        text += (i ? ", " : "") + std::to_string(0x0102030405060708ll + i) + "LL";
    e = parse(text + ")");
    ASSERT_EQ(e->length, 40u * 8u);
    for (int i = 0; i < 40; i++) {
        int64_t v;
        memcpy(&v, e->string + 8 * i, 8);
        EXPECT_EQ(v, 0x0102030405060708ll + i);
    }
    expr_free_tree(e);
}

TEST_F(PrimaryTest, EmitErrors)
{
    declare("v", sc_extern, typenode_basic_types[ty_int]);
    const struct {
        const char *text;
        const char *message;
        // The length the node still has after the error. Even a failed form gives an op_bytes
        // node, which the test can free as usual.
        uint32_t bytes;
    } cases[] = {
        {"__emit__(v, 1)", "integer constant expression expected", 1},
        {"__emit__ 1)", "'(' expected", 0},   // the offending token is consumed
    };
    for (auto &c : cases) {
        std::string out;
        ExprNode *e = parse(c.text, &out);
        EXPECT_NE(out.find(c.message), std::string::npos) << c.text << out;
        ASSERT_EQ(e->op, op_bytes) << c.text;
        EXPECT_EQ(e->length, c.bytes) << c.text;
        expr_free_tree(e);
    }
}

TEST_F(PrimaryTest, PostfixIncrementAndDecrement)
{
    for (bool cpp : {false, true}) {
        language(cpp);
        // Declared inside the loop, since language() has just thrown away the earlier scopes.
        Symbol *x = declare("x", sc_extern, typenode_basic_types[ty_short]);
        const struct {
            const char *text;
            unsigned op;
        } cases[] = {{"x++", op_postinc}, {"x--", op_postdec}};
        for (auto &c : cases) {
            ExprNode *e = parse(c.text);
            ASSERT_EQ(e->op, c.op) << c.text << cpp;
            ASSERT_EQ(e->left->op, op_var);
            EXPECT_EQ(e->left->sym, x);
            EXPECT_EQ(code_of(e), (uint32_t)ty_short);
            // The step of one, of the operand's type.
            ExprNode *step = evalu8_fold(e->right);
            // The folded node goes back into the tree, so that freeing e also frees it and leaves
            // no pointer to the unfolded one.
            e->right = step;
            ASSERT_EQ(step->op, op_const);
            EXPECT_EQ(expr_value_int(step), 1);
            EXPECT_EQ(code_of(step), (uint32_t)ty_short);
            expr_free_tree(e);
        }
    }
}

TEST_F(PrimaryTest, MissingOperandIsReportedAndConsumed)
{
    std::string out;
    push(") 5");
    err_last_line = -1;
    testing::internal::CaptureStdout();
    token_next();
    ExprNode *e = exp_primary();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("expression expected"), std::string::npos) << out;
    EXPECT_EQ(e->op, op_const);
    // The ')' was taken as the missing operand and skipped, so the 5 is now current. Without that
    // step a caller that loops could meet the same token forever.
    EXPECT_EQ(token_cur.code, tok_int_const);
    expr_free_tree(e);
}

TEST_F(PrimaryTest, RegisterPseudoVariablesOutsideStrictLevels)
{
    for (char ansi : {(char)0, 'Y'}) {
        language(false, ansi);
        scopestack_push(nullptr, sym_tree_find, SCOPE_function);
        std::string out;
        // In the first round no output string is passed, so any diagnostic fails the test; in the
        // strict round the message is expected.
        ExprNode *e = parse("_AX", ansi ? &out : nullptr);
        if (!ansi) {
            ASSERT_EQ(e->op, op_var);
            EXPECT_EQ(e->sym->sclass, sc_pseudo);
            EXPECT_EQ(code_of(e), (uint32_t)ty_ushort);
        } else {
            EXPECT_NE(out.find("undefined identifier '_AX'"), std::string::npos) << out;
        }
        expr_free_tree(e);
    }
}

TEST_F(PrimaryTest, CppNamesAreCheckedForTheirUse)
{
    language(true);
    Symbol *g = declare("n", sc_extern, typenode_basic_types[ty_int]);
    Symbol *local = declare("local", sc_auto, typenode_basic_types[ty_int]);
    Symbol *other = declare("other", sc_global, typenode_default_func);
    Symbol *here = declare("here", sc_global, typenode_default_func);
    sym_attach_funcinfo(here);
    // The variable belongs to one function, while the table below is parsed with another as the
    // current one, which gives the access error.
    local->scope = other;

    // "::" names the global one past a local of the same name.
    scopestack_push(nullptr, sym_tree_find, SCOPE_function);
    Symbol *inner = scopestack_define("n", SCOPE_function, sc_auto);
    typenode_store(&inner->type, typenode_basic_types[ty_short]);
    ExprNode *e = parse("n");
    EXPECT_EQ(e->sym, inner);
    expr_free_tree(e);
    e = parse(":: n");
    ASSERT_EQ(e->op, op_var);
    EXPECT_EQ(e->sym, g);
    expr_free_tree(e);

    // A member of an anonymous union is its containing object at the
    // member's offset.
    TypeNode *ut = typenode_new(ty_struct);
    Symbol *anon = declare("_anon_a", sc_static, ut);
    Symbol *outer_member = declare("a", sc_anon, typenode_basic_types[ty_long]);
    outer_member->scope = anon;
    outer_member->offset = 4;
    e = parse("a");
    ASSERT_EQ(e->op, op_var);
    EXPECT_EQ(e->sym, anon);
    EXPECT_EQ(e->offset, 4u);
    EXPECT_EQ(code_of(e), (uint32_t)ty_long);
    expr_free_tree(e);

    // The function scope pushed above is still open here, so a plain n means the short local while
    // :: n means the extern int.
    const struct {
        const char *text;
        bool static_init;
        const char *message;
    } cases[] = {
        {":: 5", false, "identifier expected"},
        {"this", false, "undefined identifier 'this'"},
        {"local", false, "variable 'local' is not accessible from this function"},
        {"n", true, "'n' is not a static variable"},   // the local n
        {":: n", true, nullptr},                       // static storage passes
    };
    sym_current_function = here;
    for (auto &c : cases) {
        sym_static_init = c.static_init;
        std::string out;
        e = parse(c.text, &out);
        // Cleared before the checks, so that the next case starts from its own setting.
        sym_static_init = false;
        if (c.message)
            EXPECT_NE(out.find(c.message), std::string::npos) << c.text << ": " << out;
        else
            EXPECT_EQ(out, "") << c.text;
        expr_free_tree(e);
    }
}

// A call of an undeclared name declares an implicit function first; the
// call itself is built by the call builder.
TEST_F(PrimaryTest, CallOfUndeclaredNameDeclaresAnImplicitFunction)
{
    // Turns on the message checked below. The call is still built after it, with int as the result
    // type.
    settings.flags3 |= CFG3_require_prototypes;
    std::string out;
    ExprNode *e = parse("f(1)", &out);
    EXPECT_NE(out.find("function 'f' has no prototype"), std::string::npos) << out;
    ASSERT_EQ(e->op, op_call);
    EXPECT_EQ(code_of(e), (uint32_t)ty_int);
    ASSERT_EQ(e->left->op, op_var);
    EXPECT_STREQ(e->left->sym->name, "f");
    expr_free_tree(e);
}

}  // namespace
