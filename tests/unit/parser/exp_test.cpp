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
    // A plain search in order of declaration: of two symbols with the same name the first one is
    // found. `root` has to be the very vector type that SetUp() registers.
    for (Symbol *s : *(std::vector<Symbol *> *)root)
        if (!strcmp(s->name, name))
            return s;
    return nullptr;
}

// Fixture for the expression parser that works without the lexer. input() turns words into a token
// list and replays it, parse() runs exp_comma() on it, and names resolve through a scope level
// backed by `names`. The tree that parse() returns belongs to the test, which has to release it,
// or the count of nodes in use no longer matches.
class ExpTest : public FoldFixture {
protected:
    // The replay list points into this vector, so it must not be resized while its tokens are
    // still being read.
    std::vector<Token> tokens;
    // Holds the characters of identifiers and strings, to which the tokens keep bare pointers.
    std::vector<std::string> idents;
    // Registered by address as the root of the scope level, so a name is visible as soon as it is
    // pushed here.
    std::vector<Symbol *> names;
    std::vector<ExprNode *> values;   // enumerator values, owned by the test

    void SetUp() override
    {
        FoldFixture::SetUp();
        // Many tests provoke errors on purpose, and the limit must not stop them halfway.
        settings.max_errors = 1 << 30;
        scopestack_push(&names, find_name, SCOPE_global);
        typenode_store(&ptr_int, typenode_new_with_next(ty_ptr, basic(ty_int)));
    }
    void TearDown() override
    {
        // Undoes the push in SetUp() while `names`, the root of that level, still exists.
        scopestack_pop();
        // An expression that ended early on an error may leave token lists open, and these point
        // into `tokens`.
        while (token_replay_list)
            token_replay_end();
        typenode_store(&ptr_int, nullptr);
        for (ExprNode *v : values)
            expr_free_tree(v);
        // Taken again after the enumerator values are freed, because enumerator() had counted them
        // in.
        nodes_before = expr_nodes_in_use;
        FoldFixture::TearDown();
    }

    TypeNode *ptr_int = nullptr;

    // A struct type of a new tag (the tag has no class information).
    TypeNode *struct_type(const char *tag_name)
    {
        // Each call makes a new tag, so two calls give unrelated types; variables of one struct
        // type have to share the node from one call.
        Symbol *tag = symbols.make(tag_name, sc_struct);
        TypeNode *t = typenode_new(ty_struct);
        t->tag = tag;
        return t;
    }

    Symbol *declare(const char *name, TypeNode *type)
    {
        // Names start out as automatic variables. A test that needs a register or another storage
        // class changes the returned symbol before it parses.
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
        // The value node lives until TearDown(), so it is counted into the baseline here and does
        // not look like a node that was left over.
        nodes_before = expr_nodes_in_use;
        names.push_back(s);
        return s;
    }

    // Makes the space-separated words of `text` the current token and the
    // replay list after it, ended by the end of input.
    void input(const std::string &text)
    {
        // Words are compared whole, so spaces decide what is one operator: "- - 4" negates twice,
        // while "--" is a decrement. Keywords sit in the same table as the punctuation.
        static const struct { const char *text; int code; } punct[] = {
            {"(", tok_lpar}, {")", tok_rpar}, {",", tok_comma}, {"+", tok_plus}, {"-", tok_minus},
            {"*", tok_star}, {"/", tok_div}, {"%", tok_mod}, {"++", tok_plpl}, {"--", tok_minmin},
            {"=", tok_assign}, {"+=", tok_addass}, {"<<=", tok_shlass}, {"<", tok_lt}, {">", tok_gt},
            {"<=", tok_le}, {">=", tok_ge}, {"==", tok_eqeq}, {"!=", tok_ne}, {"!<>=", tok_unord},
            {"<>=", tok_leg}, {"<>", tok_lg}, {"!>", tok_ule}, {"!", tok_not}, {"~", tok_tilde},
            {"&", tok_and}, {"|", tok_or}, {"^", tok_xor}, {"&&", tok_andand}, {"||", tok_oror},
            {"<<", tok_shl}, {">>", tok_shr}, {"?", tok_question}, {":", tok_colon},
            {"sizeof", tok_sizeof}, {"[", tok_lbracket}, {"]", tok_rbracket}, {"int", tok_int},
            {"char", tok_char}, {"double", tok_double}, {"unsigned", tok_unsigned}, {"const", tok_const}, {"delete", tok_delete},
            {"__typemask", tok_typemask}, {"__typeinfo", tok_typeinfo},
            {"*=", tok_mulass}, {"/=", tok_divass}, {"->*", tok_arrowstar}, {".*", tok_dotstar},
            {"throw", tok_throw},
        };
        // Ends the life of the previous tokens and of the text they point to, so an earlier input
        // has to be finished by now.
        tokens.clear();
        idents.clear();
        size_t start = 0;
        std::vector<std::string> words;
        while (start < text.size()) {
            size_t end = text.find(' ', start);
            if (end == std::string::npos)
                end = text.size();
            // Two spaces in a row, or one at the end as in "( ", give an empty piece, which is
            // dropped.
            if (end > start)
                words.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        // Reserved up front because growth would move the strings and leave the pointers in
        // earlier tokens dangling. No word adds more than one entry, so the number of words is
        // enough.
        idents.reserve(words.size());
        // One token more than there are words, for the end of input. The vector keeps this size
        // from here on, which makes it safe to link the tokens by address.
        tokens.resize(words.size() + 1);
        for (size_t i = 0; i < words.size(); i++) {
            Token &t = tokens[i];
            const std::string &w = words[i];
            // Marks a word that is not in the table, to be told apart by its first character
            // below.
            t.code = 0xff;
            for (auto &p : punct)
                if (w == p.text)
                    t.code = (uint8_t)p.code;
            if (t.code != 0xff)
                continue;
            // Words are split at spaces first, so a literal cannot contain one.
            if (w[0] == '"') {
                // A string literal: the bytes between the quotes and the NUL.
                idents.push_back(w.substr(1, w.size() - 2));
                t.code = tok_string;
                t.lit_type = ty_char;
                t.string = idents.back().data();
                // The terminating NUL counts: "abc" has length 4, the value that sizeof gives for
                // it.
                t.length = (uint32_t)idents.back().size() + 1;
            } else if (isdigit((unsigned char)w[0]) && w.find('.') != std::string::npos) {
                t.code = tok_double_const;
                t.lit_type = ty_double;
                t.real_value.d = std::stod(w);
            } else if (isdigit((unsigned char)w[0])) {
                // The type is int whatever the size of the number; there are no suffixes.
                t.code = tok_int_const;
                t.lit_type = ty_int;
                t.int_value = std::stoll(w);
            } else {
                // Anything left over becomes an identifier, including an operator missing from the
                // table: "-=" would be read as a name. A test that uses a new operator has to add
                // it there.
                idents.push_back(w);
                t.code = tok_ident;
                t.ident = idents.back().data();
            }
        }
        tokens.back().code = tok_eof;
        for (size_t i = 0; i + 1 < tokens.size(); i++)
            tokens[i].next = &tokens[i + 1];
        // The replay only sets up the list; token_next() then makes its first token the current
        // one.
        token_replay_begin(tokens.data());
        token_next();
    }

    ExprNode *parse(const std::string &text)
    {
        // exp_comma() is the loosest level and so takes in the whole expression. A token left over
        // means that some level stopped too early.
        input(text);
        ExprNode *e = exp_comma();
        EXPECT_EQ(token_cur.code, tok_eof) << text;
        return e;
    }
};

TEST_F(ExpTest, PrecedenceAndGroupingFoldToTheRightValues)
{
    // Most rows are chosen so that wrong grouping gives another value. "10 - 4 - 3" would be 9 if
    // read from the right, and "1 ? 2 : 0 ? 3 : 4" would be 3 if the first conditional became the
    // condition of the second. "6 & 3 | 8 ^ 1" is 2 | 9 = 11.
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
    // Has to be declared before the last row is parsed, where RED + 2 is 5 + 2.
    enumerator("RED", 5);
    for (auto &c : cases) {
        // Folding the finished tree checks the shape that the parser built as well as the value.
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
    // Reads as a = (b = 1), so the inner assignment is the right operand.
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
    // The 1 may still sit under a conversion to the operand's type. The folded node goes back into
    // the tree, so that releasing the tree frees it as well.
    e->right = evalu8_fold(e->right);
    EXPECT_EQ(expr_value_int(e->right), 1);
    release(e);

    // Reads as (a - b) - 1, with the inner subtraction on the left.
    e = parse("a - b - 1");
    ASSERT_EQ(e->op, op_sub);
    EXPECT_EQ(e->left->op, op_sub);
    release(e);
    EXPECT_EQ(err_count, 0);
}

TEST_F(ExpTest, UnorderedComparisonKeepsBothOperandsAsACommaTree)
{
    // Integers are never unordered, so the answer is 0, but both operands stay in the tree as ((1
    // , 2) , 0) and would still be evaluated for their side effects.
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
        // Errors add up over the cases, so the count starts again for each one.
        err_count = 0;
        ExprNode *e = nullptr;
        // Calls exp_comma() directly, because parse() would also insist that a faulty input is
        // read to its end.
        testsupport::output_of([&] { input(c.text); e = exp_comma(); });
        EXPECT_EQ(err_count, 1) << c.text;
        // The node is still built after the error, so that callers do not have to deal with a null
        // result.
        EXPECT_EQ(e->op, c.op) << c.text;
        release(e);
    }
    err_count = 0;
}

TEST_F(ExpTest, PointerOperandsAndSizeof)
{
    declare("p", ptr_int);
    declare("x", basic(ty_double));
    // The indirection binds to p alone, which makes this (*p) + 1 and the result an int.
    ExprNode *e = parse("* p + 1");
    ASSERT_EQ(e->op, op_add);
    EXPECT_EQ(e->left->op, op_ind);
    EXPECT_EQ(tybasic(e->type->ty), (uint32_t)ty_int);
    release(e);

    // Each sizeof takes one unary operand, so this adds 8 for the double and 4 for a 32-bit
    // pointer.
    e = evalu8_fold_sizeof(parse("sizeof x + sizeof p"));
    ASSERT_EQ(e->op, op_const);
    EXPECT_EQ(expr_value_int(e), 8 + 4);
    release(e);
    EXPECT_EQ(err_count, 0);
}

TEST_F(ExpTest, DeepNestingIsBoundedInsteadOfExhaustingTheStack)
{
    std::string text;
    // No parenthesis is ever closed, so each one takes the parser a level deeper. What counts is
    // that the call comes back with an error and a tree that can be released.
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
    // The conditional binds loosest: (2 + 3) * 4 is 20, which is true, so the result is 1 << 3 =
    // 8.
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
    // The caller gets a number and no tree, so the function has to free the nodes itself, on the
    // error path too.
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
    // The type of 1 is int, so its size of 4 comes back in spite of the error.
    EXPECT_EQ(value, 4);
    EXPECT_NE(strict.find("casts and sizeof are illegal in preprocessor expressions"), std::string::npos)
        << strict;
    err_count = 0;
}

TEST_F(ExpTest, AddressOfTakesAPointerOrReportsTheOperand)
{
    Symbol *n = declare("n", basic(ty_int));
    Symbol *r = declare("r", basic(ty_int));
    r->sclass = sc_register;
    Symbol *q = declare("q", basic(ty_int));
    q->sclass = sc_pseudo;
    // One node serves as the type of f and as the expected target of the pointer, so the check
    // below can compare addresses.
    TypeNode *ft = typenode_new_with_next(ty_cfunc, basic(ty_int));
    declare("f", ft);

    ExprNode *e = parse("& n");
    ASSERT_EQ(e->op, op_addr);
    EXPECT_EQ(tybasic(e->type->ty), (uint32_t)ty_ptr);   // near in the 32-bit models
    EXPECT_EQ(e->type->next, n->type);
    EXPECT_EQ(e->left->op, op_var);
    release(e);

    e = parse("& f");   // a function designator: a pointer to the function
    ASSERT_EQ(e->op, op_addr);
    EXPECT_EQ(e->type->next, ft);
    release(e);
    EXPECT_EQ(err_count, 0);

    const char *no_address = "can't take address of register, bit field, constant or string";
    // Each text is one way to have no address. The same "& r" is refused in C and accepted in C++,
    // while "& q" is refused in both. For "& ( n + 1 )" the complaint is another one, because a
    // sum is no lvalue at all.
    const struct { const char *text; bool cpp; const char *message; } cases[] = {
        {"& 5", false, no_address},   {"& r", false, no_address}, {"& q", false, no_address},
        {"& \"ab\"", false, no_address}, {"& r", true, nullptr},    {"& q", true, no_address},
        {"& ( n + 1 )", false, "lvalue expected"},
    };
    for (auto &c : cases) {
        if (c.cpp)
            settings.flags3 |= CFG3_cplusplus;
        err_count = 0;
        std::string out = testsupport::output_of([&] { e = parse(c.text); });
        // Cleared right after the parse, since the next case may be a C one.
        settings.flags3 &= ~CFG3_cplusplus;
        EXPECT_EQ(err_count, c.message ? 1 : 0) << c.text << out;
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << c.text << out;
        }
        release(e);
    }
    err_count = 0;
}

TEST_F(ExpTest, AddressOfAnIndirectionThroughAHandleConversionIsTheConvertedPointer)
{
    Symbol *h = declare("h", typenode_new_with_next(ty_handle_ptr, basic(ty_int)));
    TypeNode *fp = typenode_new_with_next(ty_far_ptr, basic(ty_int));
    // Builds h converted to a far pointer, then the indirection of that, and takes the address: &
    // and * cancel out.
    ExprNode *conv = expr_make_unary(op_handle2far, fp, expr_make_var(h));
    ExprNode *e = exp_address_of(expr_make_unary(op_ind, basic(ty_int), conv));
    // The conversion node itself comes back without the indirection around it, so releasing it
    // frees all that is left.
    EXPECT_EQ(e, conv);
    release(e);

    // Any other indirection keeps its address node, typed as the pointer.
    e = exp_address_of(expr_make_unary(op_ind, basic(ty_int), expr_make_var(declare("p", ptr_int))));
    ASSERT_EQ(e->op, op_addr);
    EXPECT_EQ(e->type, ptr_int);
    release(e);
}

TEST_F(ExpTest, CppAddressOfANameReadsTheNameAgain)
{
    declare("n", basic(ty_int));
    settings.flags3 |= CFG3_cplusplus;
    // The name is read ahead to see what follows it, then parsed from its
    // first token; the operator after it still applies to the address.
    ExprNode *e = parse("& n + 1");
    settings.flags3 &= ~CFG3_cplusplus;
    ASSERT_EQ(e->op, op_add);
    EXPECT_EQ(e->left->op, op_addr);
    EXPECT_EQ(e->left->left->op, op_var);
    // The state kept while the operand of "&" is read has to be back at 0, or a later name would
    // be taken for such an operand.
    EXPECT_EQ(exp_address_operand, 0);
    EXPECT_EQ(err_count, 0);
    release(e);
}

TEST_F(ExpTest, CastsConvertTheUnaryOperandOnly)
{
    declare("n", basic(ty_int));
    // "( char ) 127 * 2" is 127 * 2 = 254; a cast of the whole product would give -2. "( char )
    // 255" is -1, hence less than 0. "sizeof ( int ) * 2" is 4 * 2 = 8 and not the size of a cast
    // expression. In "sizeof ( n )" the parentheses hold a name that is no type, so it is read as
    // an expression.
    const struct { const char *text; int64_t value; } cases[] = {
        {"( char ) 300", 44},
        {"( char ) 127 * 2", 254},     // the cast takes the unary operand only
        {"( int ) 2.0 + 1", 3},
        {"( char ) 255 < 0", 1},
        {"( const int ) 7 * 2", 14},
        {"- ( int ) 2.0", -2},
        {"sizeof ( int ) * 2", 8},
        {"sizeof ( double ) + sizeof ( char )", 9},
        {"sizeof \"abc\"", 4},
        {"sizeof ( n )", 4},
        {"__typemask ( int )", ty_int},
        {"__typemask 1.5", ty_double},
        {"__typeinfo ( int )", 0},   // computed in C++ only
    };
    for (auto &c : cases) {
        ExprNode *e = evalu8_fold_sizeof(parse(c.text));
        ASSERT_EQ(e->op, op_const) << c.text;
        EXPECT_EQ(expr_const_int_value_fe(e), c.value) << c.text;   // read in the type's width
        EXPECT_EQ(err_count, 0) << c.text;
        release(e);
    }
    ExprNode *e = parse("__typemask ( int )");
    EXPECT_EQ(tybasic(e->type->ty), (uint32_t)ty_ulong);
    release(e);

    // C++: __typeinfo gives the traits mask of the type.
    settings.flags3 |= CFG3_cplusplus;
    // const takes away the bits 0x240: 0xbf8 without them is 0x9b8.
    for (auto [text, mask] : {std::pair{"__typeinfo ( int )", 0xbf8}, {"__typeinfo ( const int )", 0x9b8}}) {
        e = evalu8_fold(parse(text));
        ASSERT_EQ(e->op, op_const) << text;
        EXPECT_EQ(expr_const_int_value_fe(e), mask) << text;
        release(e);
    }
    settings.flags3 &= ~CFG3_cplusplus;
    EXPECT_EQ(err_count, 0);

    // The C-style-cast warning, when enabled outside a directive.
    settings.flags4 |= CFG4_warn_c_cast;
    std::string out = testsupport::output_of([&] { e = parse("( int ) 1.5"); });
    settings.flags4 &= ~CFG4_warn_c_cast;
    EXPECT_NE(out.find("C style cast"), std::string::npos) << out;
    release(e);
    err_count = 0;
}

TEST_F(ExpTest, CastsAndSizeofInAStrictDirectiveAreReported)
{
    uint32_t saved_mode = lexer_mode;
    lexer_mode |= LEX_directive;
    settings.ansi = 'Y';
    settings.flags4 |= CFG4_warn_c_cast;   // no warning inside a directive
    // A cast, a sizeof and a type mask each have to give exactly one error, and the tree is still
    // built.
    for (const char *text : {"( int ) 1", "sizeof ( int )", "__typemask ( char )"}) {
        err_count = 0;
        ExprNode *e = nullptr;
        std::string out = testsupport::output_of([&] { e = parse(text); });
        EXPECT_EQ(err_count, 1) << text << out;
        EXPECT_NE(out.find("casts and sizeof are illegal in preprocessor expressions"), std::string::npos)
            << text << out;
        EXPECT_EQ(out.find("C style cast"), std::string::npos) << out;
        release(e);
    }
    lexer_mode = saved_mode;
    err_count = 0;
}

TEST_F(ExpTest, AssignmentsNeedAModifiableLvalue)
{
    Symbol *c = declare("c", basic(ty_int));
    // The const int node is shared: it is the type of c and also the target type of p, so both
    // ways to reach a const object are covered.
    TypeNode *ct = typenode_new(ty_int | mTYconst);
    typenode_store(&c->type, ct);
    declare("a", basic(ty_int));
    declare("b", basic(ty_int));
    declare("f", basic(ty_int));
    declare("p", typenode_new_with_next(ty_ptr, ct));
    // "a + b = 1" reads as (a + b) = 1, because "+" binds tighter than the assignment, so the sum
    // is what gets rejected.
    const struct { const char *text; const char *message; } cases[] = {
        {"c = 2", "can't assign to const variable c"},
        {"++ c", "can't assign to const variable c"},
        {"* p = 1", "can't assign to const variable *p"},
        {"-- c", "can't assign to const variable c"},
        {"3 = 1", "lvalue expected"},
        {"++ 5", "lvalue expected"},
        {"a + b = 1", "lvalue expected"},
        {"( f ? a : b ) = 1", "lvalue expected"},   // C: a conditional is no lvalue
    };
    for (auto &k : cases) {
        err_count = 0;
        ExprNode *e = nullptr;
        std::string out = testsupport::output_of([&] { e = parse(k.text); });
        EXPECT_EQ(err_count, 1) << k.text << out;
        EXPECT_NE(out.find(k.message), std::string::npos) << k.text << out;
        release(e);
    }
    err_count = 0;

    // A variable retyped by a cast is an lvalue outside the strict levels only.
    for (char level : {'\0', 'Y'}) {
        settings.ansi = level;
        err_count = 0;
        ExprNode *e = nullptr;
        std::string out = testsupport::output_of([&] { e = parse("( unsigned ) a = 1"); });
        // The cast leaves no conversion node here; the variable node itself carries the new type,
        // which is why it can be assigned to.
        ASSERT_EQ(e->left->op, op_var);
        EXPECT_EQ(err_count, level ? 1 : 0) << out;
        release(e);
    }
    settings.ansi = 0;
    err_count = 0;

    // The right operand of a comma is the lvalue.
    ExprNode *e = parse("( a , b ) = 1");
    ASSERT_EQ(e->op, op_eq);
    EXPECT_EQ(e->left->op, op_comma);
    EXPECT_EQ(e->left->right->sym->name, std::string("b"));
    EXPECT_EQ(err_count, 0);
    release(e);

    // C++: a conditional of lvalues is one, assigned through the address of
    // the chosen branch.
    settings.flags3 |= CFG3_cplusplus;
    // The tree becomes *(f ? &a : &b) = 1. The right side of the conditional node holds the two
    // branches, and the indirection gives the int back.
    e = parse("( f ? a : b ) = 1");
    settings.flags3 &= ~CFG3_cplusplus;
    EXPECT_EQ(err_count, 0);
    ASSERT_EQ(e->op, op_eq);
    ASSERT_EQ(e->left->op, op_ind);
    ASSERT_EQ(e->left->left->op, op_cond);
    EXPECT_EQ(e->left->left->right->left->op, op_addr);
    EXPECT_EQ(e->left->left->right->right->op, op_addr);
    EXPECT_EQ(tybasic(e->left->type->ty), (uint32_t)ty_int);
    release(e);
}

TEST_F(ExpTest, ConditionsWithoutAValueOrWithAnAssignmentAreReported)
{
    declare("a", basic(ty_int));
    declare("v", basic(ty_void));
    Symbol *tag = symbols.make("S", sc_struct);
    TypeNode *st = typenode_new(ty_struct);
    st->tag = tag;
    declare("s", st);
    // The parentheses around an assignment do not silence the message. Either operand of && and ||
    // counts as a condition, so "1 || ( a = 2 )" is reported for its right side.
    const struct { const char *text; const char *message; } cases[] = {
        {"! ( a = 1 )", "possible unintended assignment"},
        {"( a = 1 ) ? 1 : 2", "possible unintended assignment"},
        {"( a = 1 ) && 1", "possible unintended assignment"},
        {"1 || ( a = 2 )", "possible unintended assignment"},
        {"v ? 1 : 2", "voids have no value"},
        {"v || 1", "voids have no value"},
        {"- v", "voids have no value"},
        {"! s", "undefined use of struct or union"},
        {"s ? 1 : 2", "undefined use of struct or union"},
    };
    for (auto &k : cases) {
        err_count = 0;
        ExprNode *e = nullptr;
        std::string out = testsupport::output_of([&] { e = parse(k.text); });
        // Only the text is checked and not the number of errors.
        EXPECT_NE(out.find(k.message), std::string::npos) << k.text << out;
        release(e);
    }
    err_count = 0;
    // A comparison in the same place has to stay silent, which shows that the message depends on
    // the operator.
    ExprNode *e = nullptr;
    std::string out = testsupport::output_of([&] { e = parse("! ( a == 1 )"); });
    EXPECT_EQ(out, "");
    release(e);

    // C++: nullptr has no truth value.
    settings.flags3 |= CFG3_cplusplus;
    declare("np", basic(ty_nullptr));
    out = testsupport::output_of([&] { e = parse("! np"); });
    settings.flags3 &= ~CFG3_cplusplus;
    EXPECT_NE(out.find("nullptr cannot give boolean result"), std::string::npos) << out;
    release(e);
    err_count = 0;
}

TEST_F(ExpTest, UnaryPlusOfAPointerIsAcceptedInCppOnly)
{
    declare("p", ptr_int);
    ExprNode *e = nullptr;
    std::string out = testsupport::output_of([&] { e = parse("+ p"); });
    EXPECT_EQ(err_count, 1);
    EXPECT_NE(out.find("illegal operand types"), std::string::npos) << out;
    release(e);
    err_count = 0;

    settings.flags3 |= CFG3_cplusplus;
    e = parse("+ p");
    settings.flags3 &= ~CFG3_cplusplus;
    EXPECT_EQ(err_count, 0);
    // An accepted unary plus adds no node of its own here: the result is the variable p.
    EXPECT_EQ(e->op, op_var);
    release(e);
}

TEST_F(ExpTest, DeleteOfANonPointerIsReportedAndYieldsTheOperand)
{
    declare("n", basic(ty_int));
    settings.flags3 |= CFG3_cplusplus;
    // The wrong operand gives one error in each row. A bound adds a warning, which does not count
    // as an error, and the bound 2.5 gives a second error because it is not integral.
    const struct { const char *text; int errors; bool bound_warning; } cases[] = {
        {"delete 5", 1, false},
        {"delete [ ] n", 1, false},
        {"delete [ 5 ] n", 1, true},   // the bound is ignored with a warning
        {"delete [ 2 ] [ 3 ] n", 1, true},
        {"delete [ 2.5 ] n", 2, true},   // and must be integral
    };
    for (auto &c : cases) {
        err_count = 0;
        ExprNode *e = nullptr;
        std::string out = testsupport::output_of([&] { e = parse(c.text); });
        EXPECT_EQ(err_count, c.errors) << c.text << out;
        EXPECT_NE(out.find("can only delete pointers"), std::string::npos) << c.text << out;
        EXPECT_EQ(out.find("use delete[] rather than delete[expr]") != std::string::npos, c.bound_warning)
            << c.text << out;
        // The operand takes the place of the delete node, so nothing later tries to delete a
        // non-pointer.
        EXPECT_NE(e->op, op_delete);
        release(e);
    }
    settings.flags3 &= ~CFG3_cplusplus;
    err_count = 0;
}

TEST_F(ExpTest, TypeTraitsMaskDescribesTheClass)
{
    // Scalars and references.
    EXPECT_EQ(exp_type_traits_mask(basic(ty_int)), 0xbf8u);
    TypeNode *ci = typenode_new(ty_int | mTYconst);
    // The test keeps a reference of its own to each node it makes, and gives it back with
    // typenode_release() at the end.
    ci->refcount++;
    EXPECT_EQ(exp_type_traits_mask(ci), 0xbf8u & ~0x240u);
    TypeNode *vi = typenode_new(ty_int | mTYvolatile);
    vi->refcount++;
    EXPECT_EQ(exp_type_traits_mask(vi), 0xbf8u & ~0x360u);
    TypeNode *ri = typenode_new_with_next(ty_ref, basic(ty_int));
    ri->refcount++;
    EXPECT_EQ(exp_type_traits_mask(ri), 8u);

    // A plain struct of ints; then one with a virtual destructor; one with a
    // private member; a union.
    Symbol *tag = symbols.make("P", sc_struct);
    // Class information, list cells and function information live on the stack here, while the
    // symbols come from the fixture. The pointers to them are therefore cleared before the test
    // returns.
    StructInfo info{};
    tag->sinfo = &info;
    Symbol *m = symbols.make("x", sc_member);
    typenode_store(&m->type, basic(ty_int));
    ListCell cell{nullptr, 1, m};
    info.members = &cell;
    TypeNode *st = typenode_new(ty_struct);
    st->tag = tag;
    st->refcount++;
    // The later checks change one property at a time and compare with this value, 0x899.
    EXPECT_EQ(exp_type_traits_mask(st), 9u | 0x90u | 0x800u);

    m->flags |= SFL_private;
    // A private member takes away 0x800 alone.
    EXPECT_EQ(exp_type_traits_mask(st), 9u | 0x90u);
    // Clears all access bits, so the next check starts from a public member again.
    m->flags &= ~SFL_access;
    info.sflags |= STR_union;
    EXPECT_EQ(exp_type_traits_mask(st), 9u | 0x90u | 0x800u | 0x400u);
    info.sflags &= ~STR_union;

    Symbol *dtor = symbols.make("?1", sc_global);
    FuncInfo fi{};
    // A virtual destructor gives 0x97 and a non-virtual one 0x93, so the 4 follows FF_virtual, and
    // both lose the 0x800 of the plain struct.
    fi.fflags = FF_virtual | FF_dtor;
    dtor->finfo = &fi;
    info.dtor = dtor;
    EXPECT_EQ(exp_type_traits_mask(st), 7u | 0x90u);
    fi.fflags = FF_dtor;
    EXPECT_EQ(exp_type_traits_mask(st), 3u | 0x90u);
    dtor->finfo = nullptr;
    info.dtor = nullptr;

    // A member of another class is plain only when that class is.
    Symbol *outer = symbols.make("O", sc_struct);
    StructInfo oinfo{};
    outer->sinfo = &oinfo;
    Symbol *om = symbols.make("p", sc_member);
    // The member's type is the struct from above, so a change to that struct's member x has to
    // show in the mask of the outer one.
    typenode_store(&om->type, st);
    ListCell ocell{nullptr, 1, om};
    oinfo.members = &ocell;
    TypeNode *ot = typenode_new(ty_struct);
    ot->tag = outer;
    ot->refcount++;
    EXPECT_TRUE(exp_type_traits_mask(ot) & 0x800u);
    // The change is made in the inner struct and the mask is asked for the outer one, so the
    // answer has to be worked out through the member's class.
    m->flags |= SFL_protected;
    EXPECT_FALSE(exp_type_traits_mask(ot) & 0x800u);

    // Drops the member's reference to the struct type before the test gives up its own.
    typenode_store(&om->type, nullptr);
    typenode_release(ot);
    typenode_release(st);
    typenode_release(ri);
    typenode_release(vi);
    typenode_release(ci);
    // Both tags outlive this function, but the information they point to does not.
    outer->sinfo = nullptr;
    tag->sinfo = nullptr;
}

TEST_F(ExpTest, CppOperatorsOfBuiltInOperandsKeepTheirBuiltInMeaning)
{
    // Every level offers its node to operator lookup in C++; with no class
    // operand the lookup finds nothing and the built-in checks type the node.
    declare("a", basic(ty_int));
    declare("b", basic(ty_int));
    declare("c", basic(ty_char));
    declare("x", basic(ty_double));
    declare("p", ptr_int);
    const uint32_t TRUTH = 0xffff;   // the truth-value type
    // Mixed operands take the wider type, as in "a - x", while assignments keep the left one, as
    // in "a = x" and "c <<= a". A comma has the type of its right operand.
    const struct { const char *text; unsigned op; uint32_t type; } cases[] = {
        {"a | c", op_or, ty_int},
        {"a ^ b", op_xor, ty_int},
        {"c & c", op_and, ty_int},
        {"a == x", op_eqeq, TRUTH},
        {"a < x", op_lt, TRUTH},
        {"c << a", op_shl, ty_int},    // the promoted left operand's type
        {"p + a", op_add, ty_ptr},
        {"a - x", op_sub, ty_double},
        {"a * x", op_mul, ty_double},
        {"a % b", op_mod, ty_int},
        {"x , p", op_comma, ty_ptr},
        {"a && x", op_andand, TRUTH},
        {"a || p", op_oror, TRUTH},
        {"a = x", op_eq, ty_int},
        {"x += a", op_addass, ty_double},
        {"c <<= a", op_shlass, ty_char},
        {"a ? x : a", op_cond, ty_double},
        {"a ? a : b = 1", op_cond, ty_int},   // the third operand is an assignment
    };
    settings.flags3 |= CFG3_cplusplus;
    for (auto &c : cases) {
        ExprNode *e = nullptr;
        std::string out = testsupport::output_of([&] { e = parse(c.text); });
        // Comparing with the empty string rules out warnings as well as errors.
        EXPECT_EQ(out, "") << c.text;
        ASSERT_EQ(e->op, c.op) << c.text;
        EXPECT_EQ(tybasic(e->type->ty), c.type == TRUTH ? tybasic(typenode_truth_type->ty) : c.type) << c.text;
        release(e);
    }
    // In C++ this reads as a ? a : (b = 1), so the assignment sits below the conditional, in its
    // third operand.
    ExprNode *e = parse("a ? a : b = 1");
    EXPECT_EQ(e->right->right->op, op_eq);
    release(e);
    settings.flags3 &= ~CFG3_cplusplus;
    EXPECT_EQ(err_count, 0);
}

TEST_F(ExpTest, CppClassOperandsWithoutOperatorsAreIllegalAndThrowGoesToExceptionHandling)
{
    declare("s", struct_type("S"));
    declare("n", basic(ty_int));
    settings.flags3 |= CFG3_cplusplus;
    // A class without operator or conversion functions keeps the built-in
    // operator, whose operand check rejects it.
    for (const char *text : {"n | s", "s + n"}) {
        ExprNode *e = nullptr;
        std::string out = testsupport::output_of([&] { e = parse(text); });
        EXPECT_NE(out.find("Error: illegal operand types"), std::string::npos) << text << "\n" << out;
        release(e);
    }
    // Without exception handling a throw-expression is reported and
    // replaced by a void constant so that the expression goes on.
    ExprNode *e = nullptr;
    std::string out = testsupport::output_of([&] { e = parse("throw n"); });
    EXPECT_NE(out.find("Error: Compile all files with -Ae to support exception handling"), std::string::npos) << out;
    ASSERT_NE(e, nullptr);
    // Takes the place of the throw, so the expression still has a node and a type.
    EXPECT_EQ(e->op, op_const);
    EXPECT_EQ(tybasic(e->type->ty), ty_void);
    release(e);
    settings.flags3 &= ~CFG3_cplusplus;
}

TEST_F(ExpTest, ImaginaryAndComplexOperandsTypeTheArithmetic)
{
    declare("f", basic(ty_float));
    declare("x", basic(ty_double));
    declare("i", basic(ty_idouble));
    declare("j", basic(ty_idouble));
    declare("k", basic(ty_ifloat));
    declare("c", basic(ty_cdouble));
    // op and type of the result, and for a negated result the operator and
    // type of the node under the negation.
    const struct { const char *text; unsigned op; uint32_t type; unsigned inner; uint32_t inner_type; } cases[] = {
        {"x + i", op_add, ty_cdouble, 0, 0},   // real plus imaginary is complex
        {"i - x", op_sub, ty_cdouble, 0, 0},
        {"f + i", op_add, ty_cdouble, 0, 0},   // of the precision of the converted result
        {"f + k", op_add, ty_cfloat, 0, 0},
        {"k + 2.0", op_add, ty_cdouble, 0, 0},
        {"i + j", op_add, ty_idouble, 0, 0},
        {"x + c", op_add, ty_cdouble, 0, 0},
        {"x * i", op_mul, ty_idouble, 0, 0},
        {"i * x", op_mul, ty_idouble, 0, 0},
        {"i / x", op_div, ty_idouble, 0, 0},
        {"i * j", op_neg, ty_double, op_mul, ty_double},   // i*i = -1
        {"i / j", op_div, ty_double, 0, 0},
        {"x / i", op_neg, ty_idouble, op_div, ty_idouble},   // 1/i = -i
        {"i * c", op_mul, ty_cdouble, 0, 0},
        {"c / i", op_div, ty_cdouble, 0, 0},
        {"x * f", op_mul, ty_double, 0, 0},
    };
    for (auto &c : cases) {
        ExprNode *e = parse(c.text);
        ASSERT_EQ(e->op, c.op) << c.text;
        EXPECT_EQ(tybasic(e->type->ty), c.type) << c.text;
        // Rows without a negation have nothing under the node to compare.
        if (c.inner) {
            ASSERT_EQ(e->left->op, c.inner) << c.text;
            EXPECT_EQ(tybasic(e->left->type->ty), c.inner_type) << c.text;
        }
        release(e);
    }
    // The imaginary divisor of a real is read as its real coefficient.
    ExprNode *e = parse("x / i");
    // No conversion node is put around i; the variable node is given the type double, and the
    // negation above it accounts for the factor i.
    EXPECT_EQ(e->left->right->op, op_var);
    EXPECT_EQ(tybasic(e->left->right->type->ty), (uint32_t)ty_double);
    release(e);
    EXPECT_EQ(err_count, 0);

    // Comparing complex values names both types.
    std::string out = testsupport::output_of([&] { e = parse("x < c"); });
    EXPECT_EQ(err_count, 1);
    EXPECT_NE(out.find("operator is not defined for complex operands"), std::string::npos) << out;
    EXPECT_NE(out.find("and:"), std::string::npos) << out;
    release(e);
    err_count = 0;
}

TEST_F(ExpTest, CompoundMultiplyAndDivideConvertMixedFloatingKinds)
{
    declare("x", basic(ty_double));
    declare("y", basic(ty_double));
    declare("i", basic(ty_idouble));
    declare("j", basic(ty_idouble));
    declare("c", basic(ty_cdouble));
    // The operator and the right operand's type after the conversions; the
    // node keeps the left operand's type.
    const struct { const char *text; unsigned op; uint32_t right; } cases[] = {
        {"x *= i", op_mulass, ty_double},
        {"i *= j", op_mulass, ty_double},
        {"i *= c", op_mulass, ty_double},
        {"x *= c", op_mulass, ty_double},
        {"c *= i", op_mulass, ty_idouble},   // not a mixed pair
        {"x *= y", op_mulass, ty_double},
        {"x /= i", op_eq, ty_double},   // the quotient is imaginary: stores its real part, 0
        {"i /= j", op_eq, ty_double},
        {"x /= c", op_divass, ty_cdouble},
        {"c /= i", op_divass, ty_idouble},
    };
    for (auto &c : cases) {
        ExprNode *e = parse(c.text);
        ASSERT_EQ(e->op, c.op) << c.text;
        EXPECT_EQ(tybasic(e->right->type->ty), c.right) << c.text;
        // The result has to share the left operand's type node and not just have an equal type.
        EXPECT_EQ(e->type, e->left->type) << c.text;
        release(e);
    }
    EXPECT_EQ(err_count, 0);
}

TEST_F(ExpTest, ConditionalBranchesOfStructTypes)
{
    // s and s2 share one node and so one tag, while t gets a tag of its own from a second call.
    TypeNode *st = struct_type("S");
    declare("s", st);
    declare("s2", st);
    declare("t", struct_type("T"));
    declare("n", basic(ty_int));
    declare("v", basic(ty_void));
    // void wins over an int without a message, but void against a struct is an error. The rejected
    // rows still give the struct type to the result.
    const struct { const char *text; int errors; uint32_t type; } cases[] = {
        {"n ? s : s2", 0, ty_struct},   // same tag: nothing to do
        {"n ? s : t", 1, ty_struct},    // unrelated structs
        {"n ? n : s", 1, ty_struct},    // one struct
        {"n ? v : s", 1, ty_struct},    // void meets a struct
        {"n ? v : n", 0, ty_void},
    };
    for (auto &c : cases) {
        err_count = 0;
        ExprNode *e = nullptr;
        std::string out = testsupport::output_of([&] { e = parse(c.text); });
        EXPECT_EQ(err_count, c.errors) << c.text << out;
        if (c.errors) {
            EXPECT_NE(out.find("illegal operand types"), std::string::npos) << c.text << out;
        }
        ASSERT_EQ(e->op, op_cond) << c.text;
        EXPECT_EQ(tybasic(e->type->ty), c.type) << c.text;
        release(e);
    }
    err_count = 0;
}

TEST_F(ExpTest, PointerToMemberOperatorsApplyAMemberPointerToAnObject)
{
    Symbol *tag = symbols.make("S", sc_struct);
    StructInfo info{};
    tag->sinfo = &info;
    TypeNode *st = typenode_new(ty_struct);
    st->tag = tag;
    declare("s", st);
    declare("p", typenode_new_with_next(ty_ptr, st));
    // A pointer to an int member of S, so applying it to s or through p gives an int.
    declare("m", typenode_new_member_ptr(tag, basic(ty_int)));
    declare("n", basic(ty_int));
    settings.flags3 |= CFG3_cplusplus;
    // The last two rows put the member access on different sides of the multiplication, to show
    // that it is grouped first on either side.
    const struct { const char *text; unsigned op; } cases[] = {
        {"p ->* m", op_ind},
        {"s .* m", op_ind},
        {"p ->* m * 2", op_mul},   // binds tighter than "*"
        {"2 * s .* m", op_mul},
    };
    for (auto &c : cases) {
        ExprNode *e = parse(c.text);
        ASSERT_EQ(e->op, c.op) << c.text;
        EXPECT_EQ(tybasic(e->type->ty), (uint32_t)ty_int) << c.text;
        if (c.op == op_mul) {
            // Picks the side that holds the member access: the left one for "p ->* m * 2" and the
            // right one for "2 * s .* m".
            ExprNode *member = e->left->op == op_ind ? e->left : e->right;
            EXPECT_EQ(member->op, op_ind) << c.text;
        }
        release(e);
    }
    EXPECT_EQ(err_count, 0);

    // The left operand of "->*" must be a pointer; it stays the result.
    ExprNode *e = nullptr;
    std::string out = testsupport::output_of([&] { e = parse("n ->* m"); });
    EXPECT_EQ(err_count, 1);
    EXPECT_NE(out.find("pointer required before '->', '->*' or after '*'"), std::string::npos) << out;
    // The member operator is dropped and n itself comes back, so no indirection is built on a
    // value that is no pointer.
    EXPECT_EQ(e->op, op_var);
    release(e);
    settings.flags3 &= ~CFG3_cplusplus;
    // The class information is a local of this test, and the tag must not go on pointing to it.
    tag->sinfo = nullptr;
    err_count = 0;
}

}  // namespace
