// The operator levels: precedence and grouping, the operator codes each
// level builds, the typing of the nodes, the diagnostics, and #if values.
#include <string>
#include <vector>

#include "input/token.h"
#include "parser/exp.h"
#include "parser/msc.h"
#include "repr/scope.h"
#include "tests/unit/support/fold.h"

namespace {

using testsupport::FoldFixture;

// The test's scope level: its root is the vector of declared names.
Symbol *find_name(const char *name, void *root)
{
    for (Symbol *s : *(std::vector<Symbol *> *)root)
        if (!strcmp(s->name, name))
            return s;
    return nullptr;
}

class ExpTest : public FoldFixture {
protected:
    std::vector<Token> tokens;
    std::vector<std::string> idents;
    std::vector<Symbol *> names;
    std::vector<ExprNode *> values;   // enumerator values, owned by the test

    void SetUp() override
    {
        FoldFixture::SetUp();
        settings.max_errors = 1 << 30;
        scopestack_push(&names, find_name, SCOPE_global);
        typenode_store(&ptr_int, typenode_new_with_next(ty_ptr, basic(ty_int)));
    }
    void TearDown() override
    {
        scopestack_pop();
        while (token_replay_list)
            token_replay_end();
        typenode_store(&ptr_int, nullptr);
        for (ExprNode *v : values)
            expr_free_tree(v);
        nodes_before = expr_nodes_in_use;
        FoldFixture::TearDown();
    }

    TypeNode *ptr_int = nullptr;

    Symbol *declare(const char *name, TypeNode *type)
    {
        Symbol *s = symbols.make(name, sc_auto);
        s->table_index = -1;
        typenode_store(&s->type, type);
        names.push_back(s);
        return s;
    }
    Symbol *enumerator(const char *name, int64_t value)
    {
        Symbol *s = symbols.make(name, sc_const);
        typenode_store(&s->type, basic(ty_int));
        s->flags |= SFL_has_value;
        s->value = num(value);
        values.push_back(s->value);
        nodes_before = expr_nodes_in_use;
        names.push_back(s);
        return s;
    }

    // Makes the space-separated words of `text` the current token and the
    // replay list after it, ended by the end of input.
    void input(const std::string &text)
    {
        static const struct { const char *text; int code; } punct[] = {
            {"(", tok_lpar}, {")", tok_rpar}, {",", tok_comma}, {"+", tok_plus}, {"-", tok_minus},
            {"*", tok_star}, {"/", tok_div}, {"%", tok_mod}, {"++", tok_plpl}, {"--", tok_minmin},
            {"=", tok_assign}, {"+=", tok_addass}, {"<<=", tok_shlass}, {"<", tok_lt}, {">", tok_gt},
            {"<=", tok_le}, {">=", tok_ge}, {"==", tok_eqeq}, {"!=", tok_ne}, {"!<>=", tok_unord},
            {"<>=", tok_leg}, {"<>", tok_lg}, {"!>", tok_ule}, {"!", tok_not}, {"~", tok_tilde},
            {"&", tok_and}, {"|", tok_or}, {"^", tok_xor}, {"&&", tok_andand}, {"||", tok_oror},
            {"<<", tok_shl}, {">>", tok_shr}, {"?", tok_question}, {":", tok_colon},
            {"sizeof", tok_sizeof},
        };
        tokens.clear();
        idents.clear();
        size_t start = 0;
        std::vector<std::string> words;
        while (start < text.size()) {
            size_t end = text.find(' ', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                words.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        idents.reserve(words.size());
        tokens.resize(words.size() + 1);
        for (size_t i = 0; i < words.size(); i++) {
            Token &t = tokens[i];
            const std::string &w = words[i];
            t.code = 0xff;
            for (auto &p : punct)
                if (w == p.text)
                    t.code = (uint8_t)p.code;
            if (t.code != 0xff)
                continue;
            if (isdigit((unsigned char)w[0]) && w.find('.') != std::string::npos) {
                t.code = tok_double_const;
                t.lit_type = ty_double;
                t.real_value.d = std::stod(w);
            } else if (isdigit((unsigned char)w[0])) {
                t.code = tok_int_const;
                t.lit_type = ty_int;
                t.int_value = std::stoll(w);
            } else {
                idents.push_back(w);
                t.code = tok_ident;
                t.ident = idents.back().data();
            }
        }
        tokens.back().code = tok_eof;
        for (size_t i = 0; i + 1 < tokens.size(); i++)
            tokens[i].next = &tokens[i + 1];
        token_replay_begin(tokens.data());
        token_next();
    }

    ExprNode *parse(const std::string &text)
    {
        input(text);
        ExprNode *e = exp_comma();
        EXPECT_EQ(token_cur.code, tok_eof) << text;
        return e;
    }
};

TEST_F(ExpTest, PrecedenceAndGroupingFoldToTheRightValues)
{
    const struct { const char *text; int64_t value; } cases[] = {
        {"1 + 2 * 3", 7},
        {"+ 5 - - 2", 7},                  // unary plus and minus
        {"10 - 4 - 3", 3},                 // left to right
        {"64 / 4 / 2", 8},
        {"7 % 4 * 2", 6},
        {"1 << 4 >> 2", 4},
        {"1 + 1 << 2", 8},                 // shift below additive
        {"6 & 3 | 8 ^ 1", 11},             // & above ^ above |
        {"2 < 3 == 1", 1},
        {"3 >= 3 != 0", 1},
        {"1 || 0 && 0", 1},                // && binds tighter
        {"0 ? 2 : 0 ? 3 : 4", 4},          // right-nested conditional
        {"1 ? 2 : 0 ? 3 : 4", 2},
        {"( 1 , 5 ) + 1", 6},
        {"! 0 + ~ 0", 0},
        {"- ( 2 + 3 ) * 2", -10},
        {"- - 4", 4},
        {"1 <>= 2", 1},                    // integer forms of the unordered tests
        {"1 !<>= 2", 0},
        {"2 <> 2", 0},
        {"3 !> 2", 0},
        {"RED + 2", 7},                    // enumerator value
    };
    enumerator("RED", 5);
    for (auto &c : cases) {
        ExprNode *e = evalu8_fold(parse(c.text));
        ASSERT_EQ(e->op, op_const) << c.text;
        EXPECT_EQ(expr_value_int(e), c.value) << c.text;
        EXPECT_EQ(err_count, 0) << c.text;
        release(e);
    }
}

TEST_F(ExpTest, AssignmentGroupsToTheRightAndTakesTheLeftType)
{
    declare("a", basic(ty_int));
    declare("b", basic(ty_int));
    declare("c", basic(ty_char));
    declare("n", basic(ty_long));
    ExprNode *e = parse("a = b = 1");
    ASSERT_EQ(e->op, op_eq);
    EXPECT_EQ(e->left->op, op_var);
    EXPECT_EQ(e->right->op, op_eq);
    release(e);

    // A compound shift keeps the left type; its count becomes int.
    e = parse("c <<= n");
    ASSERT_EQ(e->op, op_shlass);
    EXPECT_EQ(tybasic(e->type->ty), (uint32_t)ty_char);
    EXPECT_EQ(tybasic(e->right->type->ty), (uint32_t)ty_int);
    release(e);

    // Prefix increment is "+= 1" on the operand, which keeps its type.
    e = parse("++ c");
    ASSERT_EQ(e->op, op_addass);
    EXPECT_EQ(tybasic(e->type->ty), (uint32_t)ty_char);
    e->right = evalu8_fold(e->right);
    EXPECT_EQ(expr_value_int(e->right), 1);
    release(e);

    e = parse("a - b - 1");
    ASSERT_EQ(e->op, op_sub);
    EXPECT_EQ(e->left->op, op_sub);
    release(e);
    EXPECT_EQ(err_count, 0);
}

TEST_F(ExpTest, UnorderedComparisonKeepsBothOperandsAsACommaTree)
{
    ExprNode *e = parse("1 !<>= 2");
    ASSERT_EQ(e->op, op_comma);
    EXPECT_EQ(tybasic(e->type->ty), (uint32_t)ty_int);
    ASSERT_EQ(e->left->op, op_comma);
    EXPECT_EQ(expr_value_int(e->left->left), 1);
    EXPECT_EQ(expr_value_int(e->left->right), 2);
    EXPECT_EQ(expr_value_int(e->right), 0);
    release(e);

    // A floating operand keeps the unordered test itself.
    e = parse("1.5 !<>= 2");
    EXPECT_EQ(e->op, op_unord);
    release(e);
}

TEST_F(ExpTest, OperatorMisuseIsReportedOnceAndStillBuildsANode)
{
    declare("p", ptr_int);
    declare("n", basic(ty_int));
    const struct { const char *text; unsigned op; } cases[] = {
        {"n - p", op_sub},     // integer minus pointer
        {"* n", op_ind},       // indirection of a non-pointer
        {"n +", op_add},       // missing operand
        {"( n", op_var},       // missing ')'
    };
    for (auto &c : cases) {
        err_count = 0;
        ExprNode *e = nullptr;
        testsupport::output_of([&] { input(c.text); e = exp_comma(); });
        EXPECT_EQ(err_count, 1) << c.text;
        EXPECT_EQ(e->op, c.op) << c.text;
        release(e);
    }
    err_count = 0;
}

TEST_F(ExpTest, PointerOperandsAndSizeof)
{
    declare("p", ptr_int);
    declare("x", basic(ty_double));
    ExprNode *e = parse("* p + 1");
    ASSERT_EQ(e->op, op_add);
    EXPECT_EQ(e->left->op, op_ind);
    EXPECT_EQ(tybasic(e->type->ty), (uint32_t)ty_int);
    release(e);

    e = evalu8_fold_sizeof(parse("sizeof x + sizeof p"));
    ASSERT_EQ(e->op, op_const);
    EXPECT_EQ(expr_value_int(e), 8 + 4);
    release(e);
    EXPECT_EQ(err_count, 0);
}

TEST_F(ExpTest, DeepNestingIsBoundedInsteadOfExhaustingTheStack)
{
    std::string text;
    for (int i = 0; i < 5000; i++)
        text += "( ";
    text += "1";
    ExprNode *e = nullptr;
    testsupport::output_of([&] { input(text); e = exp_comma(); });
    EXPECT_GT(err_count, 0);
    ASSERT_NE(e, nullptr);
    release(e);
    err_count = 0;
}

TEST_F(ExpTest, IntegerConstantExpressionFoldsAFullExpression)
{
    declare("v", basic(ty_int));
    input("( 2 + 3 ) * 4 ? 1 << 3 : 0");
    EXPECT_EQ(msc_int_const_expr(), 8);
    EXPECT_EQ(token_cur.code, tok_eof);
    EXPECT_EQ(err_count, 0);

    // A value known only at run time is not a constant: 0 with message 23.
    int64_t value = -1;
    std::string out = testsupport::output_of([&] { input("v + 1"); value = msc_int_const_expr(); });
    EXPECT_EQ(value, 0);
    EXPECT_EQ(err_count, 1);
    EXPECT_NE(out.find("integer constant expression expected"), std::string::npos) << out;
    EXPECT_EQ(expr_nodes_in_use, nodes_before);
    err_count = 0;

    // In a directive a name that is not declared is 0, without a message.
    uint32_t saved_mode = lexer_mode;
    lexer_mode |= LEX_directive;
    input("undeclared + 2");
    EXPECT_EQ(msc_int_const_expr(), 2);
    EXPECT_EQ(err_count, 0);

    // Under a strict level sizeof is reported there, and still yields a value.
    settings.ansi = 'Y';
    std::string strict = testsupport::output_of([&] {
        input("sizeof 1");
        value = msc_int_const_expr();
    });
    lexer_mode = saved_mode;
    EXPECT_EQ(value, 4);
    EXPECT_NE(strict.find("casts and sizeof are illegal in preprocessor expressions"), std::string::npos)
        << strict;
    err_count = 0;
}

}  // namespace
