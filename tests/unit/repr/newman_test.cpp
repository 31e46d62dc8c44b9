// C++ name decoration and the display text of decorated names: symbols
// read from source text, template instances and tables built by hand, the
// operator codes, and the reader that turns decorated names back into text.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "include/el.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/struct.h"
#include "repr/el.h"
#include "repr/newman.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

// Offers two ways to get symbols: parse a source text and look names up in it, or build symbols,
// types and argument lists by hand for forms that are easier to state directly.
class NewmanTest : public TranslationUnitTest {
protected:
    testsupport::OwnedSymbols symbols;

    // Reads `text` as a C++ translation unit; returns the diagnostics.
    std::string parse(const std::string &text) { return parse_cpp_unit(text); }

    static Symbol *tag(const char *name)
    {
        // Finds what an earlier parse declared, so it has to be called after parse in the same
        // test.
        return testsupport::file_tag(name, SCOPE_cpp_file_tags | SCOPE_global);
    }

    // "name" at file scope, or "Class::name" for a member.
    static Symbol *named(const std::string &path)
    {
        // Splits at the first "::" and handles one level of class; a nested class has to be looked
        // up step by step. The member part is the name under which the member is stored, so a
        // constructor is "S::?0" and operator+ is "S::?H". An unknown class gives null.
        size_t colons = path.find("::");
        if (colons == std::string::npos)
            return global(path.c_str());
        Symbol *cls = tag(path.substr(0, colons).c_str());
        return cls ? struct_member_lookup(cls, path.substr(colons + 2).c_str()) : nullptr;
    }

    // Returns the shared node from the table. Tests that need a qualifier such as mTYconst make a
    // node of their own, so that the shared one stays unchanged.
    static TypeNode *basic(uint32_t code) { return typenode_basic_types[code]; }

    Symbol *templ(const char *name)
    {
        Symbol *t = symbols.make(name, sc_template);
        return t;
    }

    // Builds the least a class needs to be decorated: a symbol, its struct info and a type, with
    // symbol and type pointing at each other. The flags choose the letter, as STR_class gives 'V'
    // where a plain struct has 'U'.
    Symbol *struct_tag(const char *name, uint32_t sflags = 0)
    {
        Symbol *s = symbols.make(name, sc_struct);
        // The memory comes back zeroed, so the fields not set here read as 0 or null.
        s->sinfo = (StructInfo *)pool_calloc(sizeof(StructInfo));
        s->sinfo->sflags = sflags;
        TypeNode *t = typenode_new(ty_struct);
        t->tag = s;
        // Counts the reference that s->type holds, because the pointer is stored directly.
        t->refcount = 1;
        s->type = t;
        return s;
    }

    // Takes the address of the list head, because the first append has to set it.
    static Param *type_arg(Param **list, TypeNode *t)
    {
        return paramlist_append(list, t);
    }

    static Param *value_arg(Param **list, ExprNode *e)
    {
        // A null type marks the argument as a value, and the expression travels in default_expr.
        Param *p = paramlist_append(list, nullptr);
        p->default_expr = e;
        return p;
    }

    static ExprNode *int_const(int64_t v) { return expr_make_int_const(basic(ty_int), v); }
};

// ---------------------------------------------------------------------------
// Symbols read from source

TEST_F(NewmanTest, DeclarationsGetTheirDecoratedNames)
{
    // Read piece by piece, "?f@@YAXHPAD@Z" is the name f, an empty scope, 'Y' and 'A', X for the
    // void return, H for int, PAD for char*, then '@' to close the parameters and a final Z. An
    // empty list is a single X without the '@', and an ellipsis writes Z in place of the '@'.
    // Back-references count from 0: in g the name g is number 0 and S is number 1, so the second S
    // is written as 1.
    struct Case {
        const char *source;
        const char *symbol;
        const char *expected;
    } cases[] = {
        // Functions: storage 'Y', the C convention 'A', return, parameters.
        {"void f(int, char*);", "f", "?f@@YAXHPAD@Z"},
        {"void f(void);", "f", "?f@@YAXXZ"},
        {"int f(...);", "f", "?f@@YAHZZ"},
        {"void f(int, ...);", "f", "?f@@YAXHZZ"},
        {"void f(double, unsigned long, signed char, short);", "f", "?f@@YAXNKCF@Z"},
        // A repeated type is a back-reference; so is a repeated name.
        {"void f(char*, char*);", "f", "?f@@YAXPAD0@Z"},
        {"struct S; void g(S*, S&);", "g", "?g@@YAXPAUS@@AAU1@@Z"},
        {"class K; union U; void u(K*, U*);", "u", "?u@@YAXPAVK@@PATU@@@Z"},
        // bool is always remembered, unlike the other basic types.
        {"void b(bool, bool, int, int);", "b", "?b@@YAX_N0HH@Z"},
        {"enum E { a }; E f(E);", "f", "?f@@YA?AW4E@@W41@@Z"},
        {"struct S { int a; }; S f();", "f", "?f@@YA?AUS@@XZ"},
        {"void fp(int (*)(char));", "fp", "?fp@@YAXP6AHD@Z@Z"},
        {"int &r(const int &);", "r", "?r@@YAAAHABH@Z"},
        {"struct C; int C::*pm;", "pm", "?pm@@3PQC@@HA"},
        {"void __stdcall w(int);", "w", "?w@@YGXH@Z"},
        {"void __pascal p(int);", "p", "?p@@YCXH@Z"},
        // Data: '3' global, '4' static, the type, the storage letter.
        {"int x;", "x", "?x@@3HA"},
        {"const char *p;", "p", "?p@@3PBDA"},
        {"extern char *const q;", "q", "?q@@3QADB"},
        {"extern const volatile int cv;", "cv", "?cv@@3HD"},
        {"int a[3];", "a", "?a@@3QAHA"},
        {"int (*pa)[3];", "pa", "?pa@@3PAY02HA"},
        // Members: the access and kind letter, the object letter.
        {"struct S { static int m; };", "S::m", "?m@S@@2HA"},
        {"class S { static int m; };", "S::m", "?m@S@@0HA"},
        {"struct S { static void s(); };", "S::s", "?s@S@@SAXXZ"},
        {"struct S { int get() const; };", "S::get", "?get@S@@QBEHXZ"},
        {"class S { int p(); protected: int q(); };", "S::p", "?p@S@@AAEHXZ"},
        {"class S { int p(); protected: int q(); };", "S::q", "?q@S@@IAEHXZ"},
        {"struct S { S(int); };", "S::?0", "??0S@@QAE@H@Z"},
        {"struct S { ~S(); };", "S::?1", "??1S@@QAE@XZ"},
        {"struct S { int operator+(int); };", "S::?H", "??HS@@QAEHH@Z"},
        {"struct S { operator int(); };", "S::?BH", "??BS@@QAEHXZ"},
    };
    for (const Case &c : cases) {
        std::string out = parse(c.source);
        EXPECT_EQ(out, "") << c.source;
        // The lookup has to follow its own parse directly, because the rows reuse names such as f,
        // p and S for different declarations.
        Symbol *s = named(c.symbol);
        // A failed lookup ends the test before the null pointer reaches the decoration.
        ASSERT_NE(s, nullptr) << c.source;
        EXPECT_STREQ(mangle_symbol_name(s), c.expected) << c.source;
    }
}

TEST_F(NewmanTest, NestedClassesAreScopesInnermostFirst)
{
    EXPECT_EQ(parse("struct O { struct I { static int n; }; };"), "");
    // The inner class is stored as a member of the outer one, so it is found through O and not at
    // file scope.
    Symbol *inner = struct_member_lookup(tag("O"), "I");
    ASSERT_NE(inner, nullptr);
    Symbol *n = struct_member_lookup(inner, "n");
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(mangle_symbol_name(n), "?n@I@O@@2HA");
}

TEST_F(NewmanTest, NamesAndTypesPastTenAreWrittenInFull)
{
    // f and S0..S8 fill the ten names, S0*..S9* the ten types: S9* is
    // remembered but S9 is not, and neither is S10*.
    std::string decls, params, expected = "?f@@YAX";
    // Eleven structs are used, one more than the ten places that a single digit can refer to. On
    // first mention each of them is written in full.
    for (int i = 0; i <= 10; i++) {
        decls += "struct S" + std::to_string(i) + ";";
        params += "S" + std::to_string(i) + "*,";
        expected += "PAUS" + std::to_string(i) + "@@";
    }
    // Repeats the first type, the last one remembered and the first one not remembered.
    params += "S0*,S9*,S10*";
    // S0* and S9* shrink to the digits 0 and 9, while S10* is spelled out a second time. The last
    // "@Z" closes the parameter list.
    expected += "09PAUS10@@@Z";
    EXPECT_EQ(parse(decls + "void f(" + params + ");"), "");
    EXPECT_STREQ(mangle_symbol_name(global("f")), expected.c_str());
}

TEST_F(NewmanTest, StaticAndLocalData)
{
    // The int type of a C++ variable carries the C++ linkage.
    EXPECT_EQ(parse("void f(void); int x;"), "");
    // The type is borrowed from a parsed variable, as the basic type node does not carry that
    // linkage.
    TypeNode *int_cpp = global("x")->type;
    Symbol *y = symbols.make("y", sc_static);
    y->type = int_cpp;
    EXPECT_STREQ(mangle_symbol_name(y), "?y@@4HA");
    // A local static: its function, decorated in full, is its scope.
    Symbol *s = symbols.make("s", sc_locstat);
    s->type = int_cpp;
    // The scope pointer makes s local to f: the text between "?s@" and "4HA" holds "?f@@YAXXZ",
    // the complete decoration of the function.
    s->scope = global("f");
    EXPECT_STREQ(mangle_symbol_name(s), "?s@?1??f@@YAXXZ@4HA");
}

TEST_F(NewmanTest, WideCharacterFollowsThePragmaSetting)
{
    EXPECT_EQ(parse("void w(wchar_t);"), "");
    // Cleared so that the check below sees the bit that the decoration itself sets; writing "_Y"
    // has this side effect on lexer_mode.
    lexer_mode = 0;
    EXPECT_STREQ(mangle_symbol_name(global("w")), "?w@@YAX_Y@Z");
    EXPECT_TRUE(lexer_mode & LEX_mfc_decorated);
    lexer_mode = 0;
    // With the flag on, the same symbol is written with 'G' and the mode bit stays clear. The text
    // changes between the two calls, so it is worked out anew and not kept from the first one.
    settings.flags4 |= CFG4_opt_pragma;
    EXPECT_STREQ(mangle_symbol_name(global("w")), "?w@@YAXG@Z");
    EXPECT_FALSE(lexer_mode & LEX_mfc_decorated);
}

TEST_F(NewmanTest, CLinkageAndCKeepTheirNames)
{
    EXPECT_EQ(parse("extern \"C\" int c_func(int); extern \"C\" int c_var;"), "");
    // With C linkage the function's parameter types leave no trace in the name.
    EXPECT_STREQ(mangle_symbol_name(global("c_func")), "c_func");
    EXPECT_STREQ(mangle_symbol_name(global("c_var")), "c_var");
}

// ---------------------------------------------------------------------------
// Template instances

TEST_F(NewmanTest, TemplateInstanceArguments)
{
    // Nothing is parsed in this test, so the unit is started by hand before symbols and types are
    // made.
    start_unit(language(true));
    Symbol *x = templ("X");
    // The class is itself named like an instance, which puts one instance name inside another.
    Symbol *y = struct_tag("?$Y@H", STR_class);
    Symbol *red = symbols.make("red", sc_const);
    red->type = basic(ty_int);
    ExprNode *var_red = expr_make_var(red);

    ExprNode *f1 = expr_make_typed_const(basic(ty_float));
    float one = 1.0f;
    // The bytes are copied as they stand, and they are what the name will show.
    memcpy(f1->value, &one, sizeof one);
    ExprNode *d2 = expr_make_typed_const(basic(ty_double));
    double two = 2.0;
    memcpy(d2->value, &two, sizeof two);
    const char abc[] = "ab.c";
    ExprNode *str = expr_make_typed_const(basic(ty_char));
    // The char constant is turned into a string by hand. The length counts the terminator, 5 for
    // "ab.c", and the offset has to be 0 for the string to be accepted as an argument.
    str->op = op_string;
    str->string = (unsigned char *)mem_copy_string(abc);
    str->length = sizeof abc;
    str->offset = 0;

    // Builds a new list for each call by running the given steps on it in order, then copies the
    // name into a string of its own, so the result does not depend on the storage of the mangler.
    auto with = [&](std::initializer_list<std::function<void(Param **)>> args) {
        Param *list = nullptr;
        for (auto &a : args)
            a(&list);
        return std::string(mangle_template_instance_name(list, x));
    };
    // These two return a step that appends later, when the list exists. They capture the pointer
    // by value, as the outer call has ended by then.
    auto t = [](TypeNode *type) { return [type](Param **l) { type_arg(l, type); }; };
    auto v = [](ExprNode *e) { return [e](Param **l) { value_arg(l, e); }; };

    // Type arguments are written plainly and values start with '$'. The number 5 is "$0" and the
    // digit 4, because 1 to 10 are stored one lower. In the letter form A stands for 0, so 11 is L
    // and 16 is BA.
    EXPECT_EQ(with({t(basic(ty_int)), v(int_const(5))}), "?$X@H$04");
    // Numbers: 1..10 are one digit, others hexadecimal letters and '@'.
    EXPECT_EQ(with({v(int_const(1)), v(int_const(10)), v(int_const(11)), v(int_const(0)), v(int_const(16))}),
              "?$X@$00$09$0L@$0@$0BA@");
    TypeNode *pcc = typenode_new_with_next(ty_ptr, typenode_new(ty_char | mTYconst));
    EXPECT_EQ(with({t(pcc)}), "?$X@PBD");
    // The list of remembered types works inside an instance name too: the second pointer is just
    // 0.
    EXPECT_EQ(with({t(pcc), t(pcc)}), "?$X@PBD0");
    EXPECT_EQ(with({t(y->type)}), "?$X@V?$Y@H@@");
    // The bytes go out from the lowest address, each with its low half first. 1.0f is 0x3F800000,
    // stored as 00 00 80 3F on a little-endian host, which gives 00 00 08 F3.
    EXPECT_EQ(with({v(f1)}), "?$X@$F000008F3");
    EXPECT_EQ(with({v(d2)}), "?$X@$D0000000000000004");
    // The dot cannot stand in a name as it is and becomes "?4". The terminator is not written.
    EXPECT_EQ(with({v(str)}), "?$X@$Sab?4c@");
    EXPECT_EQ(with({v(var_red)}), "?$X@Vred@");
    TypeNode *arr = typenode_new_with_next(ty_array, typenode_new(ty_int | mTYconst));
    // A dimension follows the same rule as numbers, so 4 is written as the digit 3.
    arr->dim = 4;
    EXPECT_EQ(with({t(arr)}), "?$X@Y03_OH");

    settings.flags4 |= CFG4_opt_Nt;
    EXPECT_EQ(with({t(basic(ty_int)), v(int_const(5))}), "$X@THI4");
    EXPECT_EQ(with({v(str)}), "$X@Sab?4c@");
}

TEST_F(NewmanTest, AddressArgumentsCarryTheSymbolsDecoration)
{
    EXPECT_EQ(parse("int x; extern \"C\" int cx;"), "");
    Param *list = nullptr;
    // The argument is the address of a symbol, written as "$1" and the symbol's own decorated
    // name. The C variable below has no decoration, so its plain name follows.
    value_arg(&list, expr_make_address(global("x")));
    EXPECT_STREQ(mangle_template_instance_name(list, templ("X")), "?$X@$1?x@@3HA");
    Param *c = nullptr;
    value_arg(&c, expr_make_address(global("cx")));
    EXPECT_STREQ(mangle_template_instance_name(c, templ("X")), "?$X@$1cx");
}

TEST_F(NewmanTest, AStringWithAnOffsetIsNoConstantArgument)
{
    start_unit(language(true));
    ExprNode *str = expr_make_typed_const(basic(ty_char));
    str->op = op_string;
    str->string = (unsigned char *)mem_copy_string("ab");
    str->length = 3;
    // The node now points at "b" inside "ab", and such an address into a string is refused.
    str->offset = 1;
    Param *list = nullptr;
    value_arg(&list, str);
    // The name that comes back is not looked at; the diagnostic is what counts.
    std::string out = testsupport::output_of([&] { mangle_template_instance_name(list, templ("X")); });
    EXPECT_NE(out.find("constant initializer expected"), std::string::npos) << out;
}

TEST_F(NewmanTest, LongInstanceNamesAreNeverCut)
{
    // Two instances that differ only in their last argument, past the
    // length of a fixed buffer, keep different names.
    start_unit(language(true));
    // The names are copied into strings so that the first is still intact after the second has
    // been built.
    std::string names[2];
    for (int k = 0; k < 2; k++) {
        Param *list = nullptr;
        // Numbers from 1000 on take six characters each: 1000 is 0x3E8 and becomes "$0DOI@". The
        // 700 arguments alone make 4200 characters.
        for (int i = 0; i < 700; i++)
            value_arg(&list, int_const(1000 + i));
        value_arg(&list, int_const(k));
        names[k] = mangle_template_instance_name(list, templ("X"));
    }
    EXPECT_GT(names[0].size(), MANGLE_DISPLAY_MAX);
    EXPECT_NE(names[0], names[1]);
    // The endings prove that the last argument was written: 0 is "$0@" and 1 is "$00".
    EXPECT_EQ(names[0].substr(names[0].size() - 3), "$0@");
    EXPECT_EQ(names[1].substr(names[1].size() - 3), "$00");
}

TEST_F(NewmanTest, FunctionTemplateInstanceKeepsTheOuterName)
{
    // The instance name is decorated with lists of its own inside the
    // symbol's decoration: S is written again in the parameter list.
    EXPECT_EQ(parse("struct S; void f(S*);"), "");
    Symbol *f = global("f");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->finfo, nullptr);
    Symbol *s = tag("S");
    // The flag and the argument list together turn the parsed function into an instance. Both are
    // set after the parse, since the source declares an ordinary function.
    f->finfo->fflags |= FF_template_inst;
    paramlist_append(&f->finfo->template_args, s->type);
    // The inner part is "?$f@US@@". Had its lists been shared with the outer name, the parameter
    // would refer back to S and not spell out "PAUS@@".
    EXPECT_STREQ(mangle_symbol_name(f), "??$f@US@@@@YAXPAUS@@@Z");
}

// ---------------------------------------------------------------------------
// Tables and type-information names

TEST_F(NewmanTest, TableAndTypeInformationNames)
{
    EXPECT_EQ(parse("struct B { int b; }; struct C { int c; };"), "");
    Symbol *c = tag("C"), *b = tag("B");
    // The table type is a const array, and the 'B' after the 6 comes from that const.
    TypeNode *table = typenode_new_with_next(ty_array | mTYconst, basic(ty_int));
    Symbol *vt = mangle_vtable_symbol(nullptr, c, table, 0);
    EXPECT_STREQ(vt->name, "??_7C@@6B@");
    EXPECT_EQ(vt->type, table);
    // The call also enters the new symbol in the global scope, where it can be found by its
    // decorated name.
    EXPECT_EQ(scopestack_lookup("??_7C@@6B@", SCOPE_global), vt);
    ListCell *path = nullptr;
    // The path of base classes is written into the name as it is given. B need not be a real base
    // of C, and here it is not.
    list_add_last(b, &path);
    EXPECT_STREQ(mangle_vtable_symbol(path, c, table, 1)->name, "??_8C@@7BB@@@");
    settings.flags3 |= CFG3_rtti;
    EXPECT_STREQ(mangle_vtable_symbol(nullptr, c, table, 0)->name, "??_QC@@6B@");

    EXPECT_STREQ(mangle_type_text("__ti", basic(ty_int)), "__tiH");
    // A missing type is written like void.
    EXPECT_STREQ(mangle_type_text("__ti", nullptr), "__tiX");
    // A class at the outermost level gets "?A" in front, as it does for a function that returns
    // one.
    EXPECT_STREQ(mangle_type_text("__ti", c->type), "__ti?AUC@@");
    EXPECT_STREQ(mangle_type_text("__ti", basic(ty_void)), "__tiX");
}

// ---------------------------------------------------------------------------
// Operator codes

TEST_F(NewmanTest, OperatorNamesInDeclarations)
{
    EXPECT_EQ(parse("struct C { int operator+(int); int operator()(int); int operator[](int);"
                    " void *operator new(unsigned); void operator delete(void*);"
                    " void *operator new[](unsigned); void operator delete[](void*);"
                    " int operator->*(int); int operator<<=(int); int operator!=(int); };"),
              "");
    Symbol *c = tag("C");
    // Operators are stored as members under their code, not their spelling. The codes are listed
    // in the order of the declarations above, from operator+ as "?H" to operator!= as "?9".
    for (const char *code : {"?H", "?R", "?A", "?2", "?3", "?_P", "?_Q", "?J", "?_3", "?9"})
        EXPECT_NE(struct_member_lookup(c, code), nullptr) << code;
}

TEST_F(NewmanTest, OperatorLookupsByOperator)
{
    EXPECT_STREQ(mangle_operator_code(op_add), "?H");
    // Unary and binary plus share one code, since their parameters tell them apart. In the same
    // way op_streq shares the code of assignment.
    EXPECT_STREQ(mangle_operator_code(op_uplus), "?H");
    EXPECT_STREQ(mangle_operator_code(op_streq), "?4");
    EXPECT_STREQ(mangle_operator_code(op_preinc), "?E");
    EXPECT_STREQ(mangle_operator_code(op_new_array), "?_P");
    EXPECT_EQ(mangle_operator_code(op_cond), nullptr);
    EXPECT_EQ(mangle_operator_index(op_new), 0);
    // The index 0 belongs to op_new, so a failed search has to answer -1.
    EXPECT_EQ(mangle_operator_index(op_cond), -1);
}

TEST_F(NewmanTest, OperatorNamesFromSavedTokens)
{
    start_unit(language(true));
    // Set beforehand, because otherwise the rows with brackets would print the message about array
    // new that is tested below.
    settings.flags4 |= CFG4_array_new;
    struct Case {
        std::vector<int> tokens;
        const char *code;   // null: no name
        // Tells two failures apart: an identifier is no operator at all and sets it to 1, while a
        // lone plus with no token after it gives no name but leaves it 0.
        int unknown;
        const char *message; // a diagnostic that must appear, or null
    } cases[] = {
        {{tok_plus, tok_lpar}, "?H", 0, nullptr},
        {{tok_lpar, tok_rpar}, "?R", 0, nullptr},
        {{tok_lbracket, tok_rbracket}, "?A", 0, nullptr},
        {{tok_new, tok_lbracket, tok_rbracket}, "?_P", 0, nullptr},
        {{tok_delete, tok_lbracket, tok_rbracket}, "?_Q", 0, nullptr},
        {{tok_delete, tok_lpar}, "?3", 0, nullptr},
        {{tok_ident, tok_lpar}, nullptr, 1, nullptr},
        {{tok_plus}, nullptr, 0, nullptr},
        {{tok_lpar, tok_ident}, "?R", 0, "')' expected"},
        {{tok_lbracket, tok_ident}, "?A", 0, "']' expected"},
        {{tok_new, tok_lbracket, tok_ident}, "?_P", 0, "']' expected"},
    };
    for (const Case &c : cases) {
        // The vector gets its full size at once, so the next pointers into it stay valid.
        std::vector<Token> list(c.tokens.size());
        for (size_t i = 0; i < list.size(); i++) {
            list[i] = Token{};
            list[i].code = (uint8_t)c.tokens[i];
            // The token field is not const, but the text is a literal and must not be written to.
            list[i].ident = const_cast<char *>("x");
            list[i].next = i + 1 < list.size() ? &list[i + 1] : nullptr;
        }
        int unknown = 0;
        const char *code = nullptr;
        std::string out = testsupport::output_of([&] { code = mangle_operator_from_tokens(&unknown, &list[0]); });
        if (c.code)
            EXPECT_STREQ(code, c.code);
        else
            EXPECT_EQ(code, nullptr);
        EXPECT_EQ(unknown, c.unknown);
        // A missing closing bracket is reported, yet the code for the operator is still returned,
        // so these rows check both.
        if (c.message)
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        else
            EXPECT_EQ(out, "");
    }
}

TEST_F(NewmanTest, ArrayOperatorsNeedArrayNew)
{
    start_unit(language(true));
    settings.flags4 &= ~CFG4_array_new;
    // The braces clear the tokens, which leaves the last next pointer null to end the list.
    Token list[3]{};
    list[0].code = tok_new;
    list[1].code = tok_lbracket;
    list[2].code = tok_rbracket;
    list[0].next = &list[1];
    list[1].next = &list[2];
    int unknown = 0;
    // The first call prints the advice and turns the option on, so the second call finds it set
    // and stays silent. That is why the count is 1.
    std::string out = testsupport::output_of([&] {
        mangle_operator_from_tokens(&unknown, list);
        mangle_operator_from_tokens(&unknown, list);
    });
    EXPECT_EQ(count_of(out, "use -Aa to enable overloading operator new[] and operator delete[]"), 1) << out;
    EXPECT_TRUE(settings.flags4 & CFG4_array_new);
}

TEST_F(NewmanTest, NoOperatorAfterTheKeyword)
{
    std::string out = parse("struct C { int operator ; };");
    EXPECT_NE(out.find("not an overloadable operator token"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// Display text

TEST_F(NewmanTest, DisplayText)
{
    // The "?$" names in the table are read as instances only with this flag off.
    settings.flags4 &= ~CFG4_opt_Nt;
    // Single digits show one higher, so "$04" reads as 5 and "Y02" as [3]. In strings "?$" brings
    // two letters for a character code, so "?$CB" is 0x21, the exclamation mark. A type is
    // followed by a space, which also keeps closing brackets apart, as in "X<Y<int > >". A
    // floating argument leaves nothing in the text: "H$F..." shows as "X<int >". A decoration that
    // breaks off returns the name unchanged.
    struct Case {
        const char *name;
        const char *text;
    } cases[] = {
        {"?H", "operator +"},
        {"?3", "operator delete"},
        {"?_P", "operator new[]"},
        {"?_Q", "operator delete[]"},
        {"?R", "operator ()"},
        {"?_3", "operator <<="},
        {"?0", "?0"},
        {"?BH", "?BH"},
        {"plain", "plain"},
        {"?$X@H$04", "X<int ,5>"},
        {"?$X@PBD", "X<char const *>"},
        {"?$X@HH", "X<int ,int >"},
        {"?$X@PAD0", "X<char *,char *>"},
        {"?$X@V?$Y@H@@", "X<Y<int > >"},
        {"?$X@V?$Y@V?$Z@D@@@@", "X<Y<Z<char > > >"},
        {"?$X@$Sab?4c@", "X<\"ab.c\">"},
        {"?$X@$Sa?$CB?8@", "X<\"a!'\">"},
        {"?$X@H$FAAAAAAAA", "X<int >"},
        {"?$X@$0L@$0@$0BA@", "X<11,0,16>"},
        {"?$X@ns@H", "ns::X<int >"},
        {"?$X@_X_N_Y", "X<char16_t,bool,wchar_t>"},
        {"?$X@_OH", "X<const int >"},
        {"?$X@AAH", "X<int &>"},
        {"?$X@PAY02H", "X<int *[3]>"},
        {"?$X@PBY02H", "X<int (const *)[3]>"},
        {"?$X@P6AHD@Z", "X<int cdecl (*)(char )>"},
        {"?$X@W4E@@", "X<E >"},
        {"?$X@VN@O@@", "X<O::N >"},
        {"?$X@$1?x@@3HA", "X<&int x>"},
        {"$X@THI4", "X<int ,5>"},   // a '$' name is read in either setting
        // Decorations that end early are shown as they stand.
        {"?$X@$Sab", "?$X@$Sab"},
        {"?$X@H$0", "?$X@H$0"},
        {"?$X@H$0BA", "?$X@H$0BA"},
        {"?$X@PB", "?$X@PB"},
        {"?$X@V?$Y@H", "?$X@V?$Y@H"},
        {"?$X@$", "?$X@$"},
        {"?$X", "?$X"},
        {"?$", "?$"},
        {"?$X@2", "X<>"},   // a back-reference to no type ends the list
    };
    for (const Case &c : cases)
        EXPECT_STREQ(mangle_display_name(c.name), c.text) << c.name;
}

TEST_F(NewmanTest, DisplayTextOfTheDollarForm)
{
    settings.flags4 |= CFG4_opt_Nt;
    EXPECT_STREQ(mangle_display_name("$X@THI4"), "X<int ,5>");
    EXPECT_STREQ(mangle_display_name("$X@Sab?4c@"), "X<\"ab.c\">");
    // The letter R brings a symbol by name, shown without an ampersand.
    EXPECT_STREQ(mangle_display_name("$X@RY@"), "X<Y>");
    // A floating argument adds nothing to the text in this form either.
    EXPECT_STREQ(mangle_display_name("$X@F0000"), "X<>");
    // A "?$" name under -Nt is an operator-like name: shown as it stands.
    EXPECT_STREQ(mangle_display_name("?$X@H"), "?$X@H");
}

TEST_F(NewmanTest, DisplayOfLongTextsAndTheCursor)
{
    settings.flags4 &= ~CFG4_opt_Nt;
    // A display text past the limit shows the decorated name.
    std::string name = "?$X@";
    // Each argument reads as 16 with its comma, so the text would be about 2100 characters long.
    for (int i = 0; i < 700; i++)
        name += "$0BA@";
    // Compares the pointers and not the text: the caller gets its own string back, so the result
    // may be no longer valid than the argument.
    EXPECT_EQ(mangle_display_name(name.c_str()), name.c_str());
    // The reader leaves the cursor behind what it read.
    const char *text = "?$X@H@rest";
    const char *cursor = text;
    // The text is allocated for the caller, who frees it with heap_free. The cursor moves on in
    // the caller's variable.
    char *shown = template_display_text(&cursor);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown, "X<int >");
    // The '@' after the last argument is left for the caller to read.
    EXPECT_STREQ(cursor, "@rest");
    heap_free(shown);
    const char *other = "?X@H";
    cursor = other;
    // A name that is not an instance gives null and leaves the cursor where it was, so the caller
    // can try another reading from the same place.
    EXPECT_EQ(template_display_text(&cursor), nullptr);
    EXPECT_EQ(cursor, other);
}

TEST_F(NewmanTest, DecoratedNamesReadBack)
{
    // An instance name that the decoration builds displays as written.
    start_unit(language(true));
    Symbol *y = struct_tag("?$Y@H", STR_class);
    Param *list = nullptr;
    type_arg(&list, y->type);
    value_arg(&list, int_const(5));
    // The copy keeps the decorated name apart from any storage the display function might use. It
    // holds "?$X@V?$Y@H@@$04".
    std::string decorated = mangle_template_instance_name(list, templ("X"));
    EXPECT_STREQ(mangle_display_name(decorated.c_str()), "X<Y<int > ,5>");
}

// An instance name asked without its template is a fault of the caller.
TEST_F(NewmanTest, InstanceWithoutTemplateIsAnInternalError)
{
    // The template is null as well as the list; an empty list by itself would not show which of
    // the two is refused.
    EXPECT_EXIT((testsupport::stdout_to_stderr(), mangle_template_instance_name(nullptr, nullptr)),
                ::testing::ExitedWithCode(1), "^Internal error: newman 608\n$");
}

}  // namespace
