// Declaration specifiers and declarators read from text: base types and
// storage classes, qualifiers and attributes, typedef names, pointer,
// array and function shapes, modifiers and linkage kinds, parameter lists
// with defaults and old-style identifier lists, and the diagnostics.
#include <cstring>
#include <string>

#include "include/bytebuf.h"
#include "include/symbol.h"
#include "parser/nwc.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/tytostr.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::FileLevelsTest;

// Each test pushes a source text, runs the specifier parser and then the declarator parser over
// it, and compares the resulting type chain, name, storage class, specifier bits and printed
// diagnostics. The helpers decl and type_id do the reading and leave their side results in fixture
// members, so a check has to come before the next helper call overwrites them. Names that a text
// refers to are entered beforehand with declare, under the scope mask of the language mode in
// force. The parser's state is global: language, flags, linkage and level set in a test stay in
// force for its following lines, which is why many tests put them back half way.
class DeclaratorTest : public FileLevelsTest {
protected:
    // Filled by the declarator parser through decl; the extra byte holds the terminator of a name
    // of maximal length. type_id does not pass this buffer, so after it the name of an earlier
    // decl is still here.
    char name[NWC_NAME_MAX + 1] = {};
    // Written by decl alone. type_id gives the parser no place for a storage class and leaves the
    // value of an earlier decl.
    int sclass = -1;
    // The NWC_SPEC_ bits returned by the specifier parser, set by both decl and type_id.
    int bits = -1;

    // The base fixture is set up first and the mode is chosen on top of it: a test that doesn't
    // call lang itself runs in non-strict C at level 0.
    void SetUp() override
    {
        FileLevelsTest::SetUp();
        lang(false);
    }

    // A pending identifier list and the prototype depth are globals that outlive the fixture
    // object, so they are cleared here before the base tears down; otherwise the next test would
    // start with them.
    void TearDown() override
    {
        paramlist_free(&nwc_kr_params);
        nwc_prototype_depth = 0;
        FileLevelsTest::TearDown();
    }

    // One language mode with the file-scope levels, at declaration level 0.
    void lang(bool cpp, char ansi = 0)
    {
        file_levels(cpp, ansi);
        // Linkage is a number: 1 is C++, 0 is C, and the modifier test sets 2 for Pascal. As
        // linkage and level are set on each call, a test that changed either gets the defaults
        // back by calling lang again.
        settings.cur_linkage = cpp ? 1 : 0;
        nwc_level = 0;
    }

    // Adds a symbol to the scope that the current language flag selects, so lang has to run before
    // it. The type may be null when the caller attaches one afterwards, as the class A in the C++
    // test does. decl itself adds nothing to a scope, so a name a later text must find has to come
    // through here.
    Symbol *declare(const char *n, int sc, TypeNode *type)
    {
        Symbol *s = sym_create(n, sc, type);
        scopestack_add(s, (settings.flags3 & CFG3_cplusplus) ? SCOPE_mask_cpp : SCOPE_mask_c);
        return s;
    }

    // The model's default pointer code, which the declarator type check
    // replaces by the model's pointer kind, is shown as the plain pointer.
    static void plain_pointers(TypeNode *t)
    {
        // Works in place: after this the node reads ty_ptr where it read ty_ptr51. Clearing just
        // the code bits keeps qualifiers, so a const pointer stays const.
        for (; t; t = t->next) {
            if (tybasic(t->ty) == ty_ptr51)
                t->ty = (t->ty & ~TY_MASK_CODE) | ty_ptr;
            // Parameters hang off the function node and not off its next link, so the walk along
            // the chain would miss the pointers in them without this recursion.
            if (ty_attr_table[tybasic(t->ty)] & TYA_function)
                for (Param *p = t->params; p; p = p->next)
                    plain_pointers(p->type);
        }
    }

    // The chain of a type: "*" pointers, "f" functions, "[n]" arrays and
    // the basic type's text at the end.
    static std::string shape(TypeNode *t)
    {
        // Written from the outermost layer inwards: "int *a[4]" gives "[4] * int". The loop stops
        // at the node without a next link, which is the basic type, and a null type gives an empty
        // string.
        std::string s;
        for (; t && t->next; t = t->next) {
            uint32_t c = tybasic(t->ty);
            if (c == ty_array)
                s += "[" + std::to_string(t->dim) + "] ";
            else if (ty_attr_table[c] & TYA_function)
                s += "f ";
            else if (c == ty_ptr51 || (ty_attr_table[c] & TYA_pointer))
                s += "* ";
            else
                s += "? ";
        }
        return s + (t ? ty_name_table[tybasic(t->ty)] : "");
    }

    // Rewrites the default pointers of its argument before formatting, so a check for ty_ptr51 on
    // the same type has to come before this call. The returned string is built while the local
    // buffer still exists.
    static std::string text(TypeNode *t)
    {
        plain_pointers(t);
        ByteBuffer b;
        return typetext_of_type(t, &b);
    }

    // Specifiers with a storage class and one named declarator from
    // `src`; what the diagnostics printed is kept, and the token after the
    // declarator must be ";" or the end.
    TypeNode *decl(const std::string &src)
    {
        push(src);
        TypeNode *t = nullptr;
        printed = testsupport::output_of([&] {
            // The parsers begin at the current token, so the first one is loaded by hand.
            token_next();
            TypeNode *base = nullptr;
            bits = nwc_specifier_parse(nullptr, &sclass, &base);
            t = nwc_declarator_parse(NWC_DECL_named, name, base);
            // The declarator builds on base, and once its result exists the reference held here is
            // dropped. The shapes test relies on this when it expects a reference count of one on
            // the result.
            typenode_release(base);
        });
        EXPECT_TRUE(token_cur.code == tok_semi || token_cur.code == tok_eof) << src;
        return t;
    }

    // Specifiers without storage classes and an abstract declarator.
    TypeNode *type_id(const std::string &src)
    {
        push(src);
        TypeNode *t = nullptr;
        printed = testsupport::output_of([&] {
            token_next();
            TypeNode *base = nullptr;
            // This entry point has no storage-class argument, so a word such as "static" is
            // reported as illegal. The token after the declarator is left unchecked here, unlike
            // in decl.
            bits = nwc_decl_specifiers(&base);
            t = nwc_type_id(base);
            typenode_release(base);
        });
        return t;
    }

    static Symbol *global_sym(const char *n)
    {
        // Uses the same mask rule as declare, so it finds what declare added as long as the
        // language mode has not changed in between.
        return scopestack_lookup(n, (settings.flags3 & CFG3_cplusplus) ? SCOPE_mask_cpp : SCOPE_mask_c);
    }

    static bool decl_is_function(TypeNode *t)
    {
        // Looks at the outermost layer: "int f(int)" is a function, a pointer to one is not, and a
        // null type gives false.
        return t && (ty_attr_table[tybasic(t->ty)] & TYA_function);
    }

    int count(const std::string &msg) const
    {
        // The search resumes one character after the start of a match, and the text is matched
        // anywhere in the output. A short word such as "Error" therefore counts all diagnostics
        // that contain it.
        int n = 0;
        for (size_t at = printed.find(msg); at != std::string::npos; at = printed.find(msg, at + 1))
            n++;
        return n;
    }
};

TEST_F(DeclaratorTest, TypeKeywordCombinationsGiveTheirBaseType)
{
    // The keywords come in varied orders and with parts left out, because the result must depend
    // on the set of words and not on their sequence. No type word at all, or "signed" alone, means
    // int.
    struct Case {
        const char *src;
        uint32_t code;
    } cases[] = {
        {"x;", ty_int},
        {"signed char x;", ty_schar},
        {"char unsigned x;", ty_uchar},
        {"short int signed x;", ty_short},
        {"unsigned short x;", ty_ushort},
        {"signed x;", ty_int},
        {"unsigned x;", ty_uint},
        {"long int x;", ty_long},
        {"unsigned long x;", ty_ulong},
        {"long long x;", ty_llong},
        {"long int long x;", ty_llong},
        {"__int64 x;", ty_llong},
        {"unsigned long long int x;", ty_ullong},
        {"float x;", ty_float},
        {"long double x;", ty_double_alias},
        {"void x;", ty_void},
        {"_Bool x;", ty_bool},
    };
    for (const Case &c : cases) {
        TypeNode *t = decl(c.src);
        EXPECT_EQ(printed, "") << c.src;
        EXPECT_EQ(tybasic(t->ty), c.code) << c.src;
        EXPECT_STREQ(name, "x") << c.src;
    }
    // Set after the loop because the table expects ty_double_alias for "long double"; with this
    // flag the same words give ty_ldouble.
    settings.flags2 |= CFG2_win32;
    EXPECT_EQ(tybasic(decl("long double x;")->ty), (uint32_t)ty_ldouble);
    // Plain char follows the -J setting through the permanent plain char.
    EXPECT_EQ(decl("char c;"), typenode_plain_char);
}

TEST_F(DeclaratorTest, BadTypeCombinationsAreReportedAndRepaired)
{
    // The third "long" is reported and dropped, which leaves the type already built from the first
    // two.
    TypeNode *t = decl("long long long z;");
    EXPECT_EQ(count("illegal combination of types"), 1);
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_llong);

    // The storage class changes along with the type: a correct "int x;" at level 0 gives
    // sc_global, while this refused combination gives sc_static.
    t = decl("unsigned signed x;");
    EXPECT_EQ(count("illegal combination of types"), 1);
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_int);
    EXPECT_EQ(sclass, sc_static);

    // The repeated const is an error, yet both qualifiers survive. The whole type word is
    // compared, so no further bit may be set.
    t = decl("const volatile const int x;");
    EXPECT_EQ(count("illegal combination of types"), 1);
    EXPECT_EQ(t->ty, ty_int | mTYconst | mTYvolatile);

    t = decl("int int x;");
    EXPECT_EQ(count("illegal combination of types"), 1);
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_int);

    // Without the two settings below, the complex type is refused and the declaration falls back
    // to int; with both of them set the same text is accepted.
    t = decl("_Complex double x;");
    EXPECT_NE(printed.find("complex and imaginary types not supported"), std::string::npos);
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_int);
    settings.flags2 |= CFG2_win32;
    settings.inline8087 = 1;
    EXPECT_EQ(tybasic(decl("_Complex double x;")->ty), (uint32_t)ty_cdouble);
    EXPECT_EQ(tybasic(decl("float _Imaginary x;")->ty), (uint32_t)ty_ifloat);
    // Covers the last declaration alone, since each decl replaces the printed text.
    EXPECT_EQ(printed, "");
}

TEST_F(DeclaratorTest, StorageClassDependsOnTheDeclarationLevel)
{
    // Level 0 is file scope, 1 a parameter list and 2 a function body, so a plain "int x;" becomes
    // global, parameter or auto. "register" gives sc_regpar at level 1, sc_register at level 2 and
    // is refused at level 0. In the rows marked as errors the class falls back to sc_static.
    struct Case {
        int level;
        const char *src;
        int sclass;
        bool error;
    } cases[] = {
        {0, "int x;", sc_global, false},
        {1, "int x;", sc_parameter, false},
        {2, "int x;", sc_auto, false},
        {0, "auto int x;", sc_static, true},
        {2, "auto int x;", sc_auto, false},
        {1, "static int x;", sc_static, true},
        {2, "extern int x;", sc_extern, false},
        {0, "register int x;", sc_static, true},
        {1, "register int x;", sc_regpar, false},
        {2, "register int x;", sc_register, false},
        {1, "typedef int x;", sc_typedef, false},
        {0, "inline int x;", sc_inline, false},
        {0, "static inline int x;", sc_sinline, false},
        {0, "extern inline int x;", sc_static, true},
        {2, "static extern int x;", sc_static, true},
    };
    for (const Case &c : cases) {
        // Set directly and not through lang, which would put the level back to 0.
        nwc_level = c.level;
        decl(c.src);
        EXPECT_EQ(sclass, c.sclass) << c.level << ": " << c.src;
        EXPECT_EQ(count("storage class is illegal in this context"), c.error ? 1 : 0) << c.src;
    }
    nwc_level = 0;
    decl("static static int x;");
    EXPECT_EQ(count("storage class is illegal in this context"), 1);
    EXPECT_EQ(sclass, sc_static);
}

TEST_F(DeclaratorTest, ResultBitsTellWhichSpecifiersWereSeen)
{
    // Import attributes are dropped for other targets, so the table runs with the target flag on.
    settings.flags2 |= CFG2_win32;
    // A lone qualifier counts as a type: "const x;" sets NWC_SPEC_type although no base type is
    // named. Zero means that no specifier was seen and that int was supplied.
    struct Case {
        const char *src;
        int bits;
    } cases[] = {
        {"x;", 0},
        {"const x;", NWC_SPEC_type},
        {"static x;", NWC_SPEC_sclass},
        {"static unsigned x;", NWC_SPEC_sclass | NWC_SPEC_type},
        {"__declspec(naked) x;", NWC_SPEC_attr},
        {"extern __declspec(dllimport) int x;", NWC_SPEC_sclass | NWC_SPEC_type | NWC_SPEC_attr},
    };
    for (const Case &c : cases) {
        decl(c.src);
        EXPECT_EQ(bits, c.bits) << c.src;
    }
    // Without a storage-class result any storage keyword is refused.
    TypeNode *t = type_id("static int");
    EXPECT_EQ(count("storage class is illegal in this context"), 1);
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_int);
}

TEST_F(DeclaratorTest, DeclspecAttributesDependOnTheTarget)
{
    // Runs before the target flag is set; the same text two statements later keeps the attribute.
    TypeNode *t = decl("__declspec(dllimport) int v;");
    EXPECT_EQ(t->ty & mTYimport, 0u) << "dropped for other targets";
    settings.flags2 |= CFG2_win32;
    t = decl("__declspec(dllimport) int v;");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(t->ty, ty_int | mTYimport);
    // The bit ends up on two nodes, the pointer and the int below it.
    t = decl("__declspec(dllexport) int *p;");
    EXPECT_EQ(t->ty & mTYexport, mTYexport) << "the attribute is merged into the declarator's type";
    EXPECT_EQ(t->next->ty, ty_int | mTYexport);
    t = decl("__declspec(thread) int v;");
    EXPECT_EQ(t->ty, ty_int | mTYthread);

    decl("__declspec(foo) int v;");
    EXPECT_EQ(count("unsupported __declspec type"), 1);
    // A repeated attribute gets the same message as a repeated type word, while an unknown name
    // such as "foo" has its own.
    decl("__declspec(naked) __declspec(naked) int v;");
    EXPECT_EQ(count("illegal combination of types"), 1);
    decl("__declspec;");
    EXPECT_EQ(count("'(' expected following declspec"), 1);
}

TEST_F(DeclaratorTest, TypedefNamesGiveACopyThatRecordsTheTypedef)
{
    // T stands for the shared unsigned node of the basic type table. Noting the typedef on that
    // node itself would mark unrelated uses of unsigned, hence the copy.
    Symbol *T = declare("T", sc_typedef, typenode_basic_types[ty_uint]);
    TypeNode *t = decl("T x;");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_uint);
    EXPECT_EQ(t->typedef_sym, T);
    EXPECT_STREQ(name, "x");
    EXPECT_EQ(bits, NWC_SPEC_type);

    // After a type keyword the name is the declarator's own.
    t = decl("long T;");
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_long);
    EXPECT_STREQ(name, "T");

    // The qualifier belongs to the pointed-to type, so the typedef is found one link down and not
    // on the pointer.
    t = decl("const T *p;");
    EXPECT_EQ(text(t), "unsigned const *");
    EXPECT_EQ(t->next->typedef_sym, T);

    // The reverse order of "long T;": once a typedef name has supplied the type, a further type
    // word conflicts with it.
    decl("T unsigned x;");
    EXPECT_EQ(count("illegal combination of types"), 1);
}

TEST_F(DeclaratorTest, PointerArrayAndFunctionShapes)
{
    // Pairs that differ in their parentheses check binding: "int *a[4]" is an array of pointers,
    // "int (*p)[3]" a pointer to an array. Redundant parentheses, as in "((*p))[3]", must change
    // nothing.
    struct Case {
        const char *src;
        const char *type;
    } cases[] = {
        {"int *const p;", "int *const "},
        {"int const *p;", "int const *"},
        {"int (*fp)(int);", "int (*C func)(int)"},
        {"int *f(int);", "int *C func(int)"},
        {"int a[2][3];", "int [2][3]"},
        {"int (*p)[3];", "int (*)[3]"},
        {"int *a[4];", "int *[4]"},
        {"int a[];", "int []"},
        {"int ((*p))[3];", "int (*)[3]"},
        {"int ((*p)[2])[3];", "int (*)[2][3]"},
        {"int *volatile *const q;", "int *volatile *const "},
    };
    for (const Case &c : cases) {
        TypeNode *t = decl(c.src);
        EXPECT_EQ(printed, "") << c.src;
        EXPECT_EQ(text(t), c.type) << c.src;
        // The caller holds the one reference to the top node; a higher count would mean that a
        // temporary reference was not given back.
        EXPECT_EQ(t->refcount, 1u) << c.src;
    }
    TypeNode *t = decl("int a[];");
    // Plain C mode also accepts a dimension of 0, so a missing dimension is told by this flag.
    EXPECT_TRUE(t->tflags & TF_size_open);

    // Suffixes after a parenthesised declarator go directly above the base.
    struct Shape {
        const char *src;
        const char *shape;
    } shapes[] = {
        {"char (*(*x)(void))[5];", "* f * [5] char"},
        {"int (*f(long))[3];", "f * [3] int"},
        {"int (*(*a[2])(int))[4];", "[2] * f * [4] int"},
        {"int ((*p)[2])[3];", "* [2] [3] int"},
    };
    // In "char (*(*x)(void))[5]" the name is a pointer to a function that returns a pointer to an
    // array of five char, which shape writes as "* f * [5] char". Attaching the "[5]" too early
    // would move it to the left in that string.
    for (const Shape &c : shapes) {
        t = decl(c.src);
        EXPECT_EQ(printed, "") << c.src;
        EXPECT_EQ(shape(t), c.shape) << c.src;
    }
}

TEST_F(DeclaratorTest, ArrayDimensions)
{
    // Dimensions are folded constant expressions: 2 + 3 gives 5, and with an int of four bytes
    // sizeof(int) * 2 gives 8.
    EXPECT_EQ(decl("int a[2 + 3];")->dim, 5u);
    EXPECT_EQ(decl("int a[sizeof(int) * 2];")->dim, 8u);
    EXPECT_EQ(decl("int a[0];")->dim, 0u);
    EXPECT_EQ(printed, "");
    decl("int a[-1];");
    EXPECT_EQ(count("array dimension -1 must be > 0"), 1);
    decl("int a[1.5];");
    EXPECT_EQ(count("integral expression expected"), 1);
    decl("int a[3;");
    EXPECT_EQ(count("']' expected"), 1);

    // A variable dimension makes a variable-length array.
    declare("n", sc_auto, typenode_basic_types[ty_int]);
    // The variable dimension is tried at function-body level, where variable-length arrays belong.
    nwc_level = 2;
    TypeNode *t = decl("int v[n];");
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(t->tflags & TF_vla);
    ASSERT_NE(t->vla_expr, nullptr);
    // The global and the array type refer to the same expression node, not to two equal ones.
    EXPECT_EQ(nwc_decl_vla_dim, t->vla_expr);
    // Words inside the brackets split up: "static" becomes a flag, "const" goes on the type word,
    // and the constant 4 is still the dimension.
    t = decl("int v[static const 4];");
    EXPECT_EQ(t->dim, 4u);
    EXPECT_EQ(t->tflags & TF_static_dim, TF_static_dim);
    EXPECT_EQ(t->ty & mTYconst, mTYconst);
    // "[*]" also makes a variable-length array but has no expression, so a user of vla_expr must
    // allow for null even when TF_vla is set.
    t = decl("int v[*];");
    EXPECT_TRUE(t->tflags & TF_vla);
    EXPECT_EQ(t->vla_expr, nullptr);

    // The strict mode turns the zero dimension accepted above into an error. The call also brings
    // the level back from 2 to 0.
    lang(false, 'c');
    decl("int a[0];");
    EXPECT_EQ(count("array dimension 0 must be > 0"), 1);
}

TEST_F(DeclaratorTest, DimensionsPastTheTargetSizeRangeAreErrors)
{
    // 0xFFFFFFFF is the largest dimension that fits and passes silently. A refused dimension is
    // replaced by 1 and not truncated: the low 32 bits of 0xFFFFFFFFFFFFFFFF would give
    // 0xFFFFFFFF, but 1 is expected. The range is checked before the sign, so -0x100000001 is "too
    // large" while -2 is "must be > 0".
    struct Case {
        const char *text;
        uint32_t dim;
        const char *message;   // null: no diagnostic
    } cases[] = {
        {"char a[0xFFFFFFFFu];", 0xFFFFFFFFu, nullptr},
        {"char a[0x100000001];", 1, "number 4294967297 is too large"},
        {"char a[0xFFFFFFFFFFFFFFFFull];", 1, "number 18446744073709551615 is too large"},
        {"char a[-0x100000001];", 1, "number -4294967297 is too large"},
        {"char a[-2];", 1, "array dimension -2 must be > 0"},
    };
    for (bool cpp_strict : {false, true}) {
        for (const Case &c : cases) {
            // Strict C++ reads the dimension as an integer constant
            // expression, which has no unsigned reading.
            if (cpp_strict && strstr(c.text, "ull"))
                continue;
            // The mode is set again for each row, so that one refused dimension leaves no language
            // state to the next.
            lang(cpp_strict, cpp_strict ? 'c' : 0);
            TypeNode *t = decl(c.text);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->dim, c.dim) << c.text;
            if (c.message)
                EXPECT_EQ(count(c.message), 1) << c.text << "\n" << printed;
            else
                EXPECT_EQ(printed, "") << c.text;
        }
    }
}

TEST_F(DeclaratorTest, LongParameterListsKeepTheirOrder)
{
    // Large enough to show up a list that is built in the wrong order or by deep recursion.
    const int n = 40000;
    std::string src = "void f(";
    for (int i = 0; i < n; i++)
        src += (i ? ", int p" : "int p") + std::to_string(i);
    src += ");";
    TypeNode *t = decl(src);
    EXPECT_EQ(printed, "");
    ASSERT_EQ(paramlist_length(t->params), n);
    int i = 0;
    for (Param *p = t->params; p; p = p->next, i++) {
        // The length check has already shown that none is lost, so positions 0, 20000 and 39999
        // are enough to prove the order.
        if (i == 0 || i == n / 2 || i == n - 1) {
            EXPECT_EQ(std::string(p->name), "p" + std::to_string(i));
        }
    }
}

TEST_F(DeclaratorTest, ParameterListsAndPrototypes)
{
    // Empty parentheses in C say nothing about the parameters, so neither flag is set. With the
    // setting below they mean the same as "(void)".
    TypeNode *t = decl("int f();");
    EXPECT_EQ(t->tflags & (TF_prototype | TF_fixed), 0) << "no prototype in C without -r";
    settings.flags3 |= CFG3_require_prototypes;
    t = decl("int f();");
    EXPECT_EQ(t->tflags & (TF_prototype | TF_fixed), TF_prototype | TF_fixed);
    settings.flags3 &= ~CFG3_require_prototypes;

    t = decl("int f(void);");
    EXPECT_EQ(t->tflags & (TF_prototype | TF_fixed), TF_prototype | TF_fixed);
    EXPECT_EQ(t->params, nullptr);

    // TF_fixed is missing because of the "...": a variadic function is a prototype whose argument
    // count is open. The ellipsis adds no entry to the parameter list, so the length is 2.
    t = decl("int f(int n, char *s, ...);");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(t->tflags & (TF_prototype | TF_fixed), TF_prototype);
    ASSERT_EQ(paramlist_length(t->params), 2);
    EXPECT_STREQ(t->params->name, "n");
    EXPECT_STREQ(t->params->next->name, "s");
    EXPECT_EQ(text(t), "int C func(int,char *,...)");
    EXPECT_EQ(t->mangle, mangle_c);

    // An ellipsis without a parameter before it is accepted, and the result differs from "(void)"
    // in the missing TF_fixed alone.
    t = decl("int f(...);");
    EXPECT_EQ(t->tflags & (TF_prototype | TF_fixed), TF_prototype);
    EXPECT_EQ(t->params, nullptr);

    // Arrays and functions as parameters become pointers.
    t = decl("void f(int n, int a[n], int g(void), register int r);");
    // The n in "a[n]" is the parameter just before it, so earlier parameters have to be visible
    // while the list is still being read.
    EXPECT_EQ(printed, "");
    ASSERT_EQ(paramlist_length(t->params), 4);
    // The variable dimension disappears together with the array, leaving a plain pointer to int.
    EXPECT_EQ(text(t->params->next->type), "int *");
    EXPECT_EQ(text(t->params->next->next->type), "int (*C func)(void)");
    EXPECT_STREQ(t->params->next->next->next->name, "r");

    // The parser recovers by skipping the stray name up to the closing parenthesis, so the
    // declaration still ends at its semicolon. In "int f(int a;" there is no parenthesis to find,
    // and another message is given.
    decl("int f(int a b);");
    EXPECT_EQ(count("')' expected"), 1);
    EXPECT_EQ(token_cur.code, tok_semi) << "skipped to the closing parenthesis";
    decl("int f(int a;");
    EXPECT_EQ(count("')' expected to close function parameter list with"), 1);
}

TEST_F(DeclaratorTest, OldStyleIdentifierLists)
{
    // The names do not go into the function type, which stays without a prototype. They wait in
    // nwc_kr_params, with null types because the list gives names alone.
    TypeNode *t = decl("int f(a, b);");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(t->tflags & TF_prototype, 0);
    ASSERT_EQ(paramlist_length(nwc_kr_params), 2);
    EXPECT_STREQ(nwc_kr_params->name, "a");
    EXPECT_STREQ(nwc_kr_params->next->name, "b");
    EXPECT_EQ(nwc_kr_params->type, nullptr);

    // A later list replaces the pending one.
    decl("int g(c);");
    ASSERT_EQ(paramlist_length(nwc_kr_params), 1);
    EXPECT_STREQ(nwc_kr_params->name, "c");
    // Freed by hand so that the next case begins without a pending list; TearDown takes care of
    // what the last case leaves.
    paramlist_free(&nwc_kr_params);

    // An earlier prototype limits the count.
    declare("h", sc_extern, decl("int h(int);"));
    // h was declared with one parameter, so a list of two names is refused with both numbers in
    // the message.
    decl("int h(a, b);");
    EXPECT_EQ(count("1 actual arguments expected for function, had 2"), 1);
    paramlist_free(&nwc_kr_params);

    decl("int k(a, 3);");
    EXPECT_EQ(count("identifier expected"), 1);
    paramlist_free(&nwc_kr_params);

    // Out of context: inside a nested list, and below file level.
    decl("int m(int (*g)(a));");
    EXPECT_EQ(count("parameter list is out of context"), 1);
    // A refused list must not stay pending, or it would be taken for the parameters of m.
    EXPECT_EQ(nwc_kr_params, nullptr);
    nwc_level = 2;
    decl("int m(a);");
    EXPECT_EQ(count("parameter list is out of context"), 1);
}

TEST_F(DeclaratorTest, ModifierKeywordsAndLinkageKinds)
{
    // One keyword has two effects, the linkage kind in mangle and the convention bits in the type
    // word. They are checked apart because they can differ, as the C++ linkage case below shows.
    TypeNode *t = decl("int __stdcall f(int);");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(t->mangle, mangle_stdcall);
    EXPECT_EQ(t->ty & mTYcallconv, mTYstdcall);

    t = decl("int (__pascal *fp)(void);");
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_ptr51);
    EXPECT_EQ(t->ty & mTYcallconv, mTYpascal) << "the convention goes on the pointer";
    EXPECT_EQ(t->mangle, mangle_c) << "the named variable then takes the current kind";

    // A named variable takes the current linkage's kind.
    settings.cur_linkage = 2;
    t = decl("int v;");
    EXPECT_EQ(t->mangle, mangle_pascal);
    // Under Pascal linkage a variadic prototype becomes a C function.
    t = decl("int f(int, ...);");
    // Under the Pascal convention the called function removes its arguments and has to know their
    // size, which a variadic call cannot offer.
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_cfunc);
    t = decl("int f(int);");
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_pascal_func);
    settings.cur_linkage = 0;

    struct Case {
        const char *src;
        uint32_t code;
    } pointers[] = {
        {"char *p;", ty_ptr51},       {"char __near *p;", ty_ptr},  {"char __far *p;", ty_far_ptr},
        {"char __cs *p;", ty_cs_ptr}, {"char __ss *p;", ty_ss_ptr}, {"char __handle *p;", ty_handle_ptr},
        {"char __far16 *p;", ty_far16_ptr}, {"char * _Seg16 p;", ty_far16_ptr},
    };
    // The code is compared directly and not through text, which would turn ty_ptr51 into ty_ptr
    // and so hide the difference between "char *p" and "char __near *p".
    for (const Case &c : pointers) {
        t = decl(c.src);
        EXPECT_EQ(printed, "") << c.src;
        EXPECT_EQ(tybasic(t->ty), c.code) << c.src;
    }
    // Two distances on one pointer exclude each other. In the next case the word is refused
    // because there is no pointer for it to modify.
    decl("char __near __far *p;");
    EXPECT_EQ(count("illegal combination of types"), 1);
    decl("char __ss x;");
    EXPECT_EQ(count("illegal combination of types"), 1);
    decl("int __saveregs x;");
    EXPECT_EQ(count("keyword not supported"), 1);

    // The segment name picks the pointer kind: "_CODE" gives the __cs pointer and "STACK" the __ss
    // pointer, while "HEAP" is not accepted.
    EXPECT_EQ(tybasic(decl("char __based(__segname(\"_CODE\")) *p;")->ty), (uint32_t)ty_cs_ptr);
    EXPECT_EQ(tybasic(decl("char __based(__segname(\"STACK\")) *p;")->ty), (uint32_t)ty_ss_ptr);
    EXPECT_EQ(printed, "");
    decl("char __based(__segname(\"HEAP\")) *p;");
    EXPECT_EQ(count("unsupported based type"), 1);

    // Under C++ linkage the keywords give no linkage kind.
    settings.cur_linkage = 1;
    // The linkage kind stays C++, yet the convention bits still record __cdecl.
    t = decl("int __cdecl f(void);");
    EXPECT_EQ(t->mangle, mangle_cpp);
    EXPECT_EQ(t->ty & mTYcallconv, mTYcdecl);
    settings.cur_linkage = 0;

    // With -NF the far modifiers are dropped.
    settings.flags3 |= CFG3_opt_NF;
    EXPECT_EQ(tybasic(decl("char __far *p;")->ty), (uint32_t)ty_ptr51);
}

TEST_F(DeclaratorTest, AbstractDeclaratorsAndTheirDiagnostics)
{
    TypeNode *t = type_id("int (*)(char)");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(text(t), "int (*C func)(char)");
    EXPECT_EQ(text(type_id("const char *[3]")), "char const *[3]");
    EXPECT_EQ(text(type_id("int (void)")), "int C func(void)");

    // A type-id must have no name, so the x is reported by name.
    type_id("int x");
    EXPECT_EQ(count("identifier 'x' found in abstract declarator"), 1);
    decl("int (*p;");
    EXPECT_EQ(count("closing ')' of '( declarator )' expected"), 1);
    // The modifier has no function or pointer after it to act on, and is refused at the end of the
    // text.
    type_id("int __cdecl");
    EXPECT_EQ(count("illegal combination of types"), 1);

    // A typedef of a function type used for a definition.
    TypeNode *f = decl("int f(void);");
    declare("F", sc_typedef, f);
    // Read by hand and not through decl, which expects a semicolon or the end after the
    // declarator; here the brace has to follow, since it is what makes this a definition.
    push("F g {");
    printed = testsupport::output_of([&] {
        token_next();
        TypeNode *base = nullptr;
        nwc_specifier_parse(nullptr, &sclass, &base);
        nwc_declarator_parse(NWC_DECL_named, name, base);
    });
    EXPECT_EQ(count("function definition must have explicit parameter list"), 1);
    EXPECT_EQ(token_cur.code, tok_lbrace);
}

TEST_F(DeclaratorTest, DeepNestingIsBoundedWithOneDiagnostic)
{
    // Two ways to recurse: 5000 parentheses around a declarator, and 3000 parameter lists each
    // nested in a parameter of the one before.
    const std::string deep[] = {
        "int " + std::string(5000, '(') + "*x" + std::string(5000, ')') + ";",
        "int f" + [] {
            std::string s;
            for (int i = 0; i < 3000; i++)
                s += "(int";
            return s + std::string(3000, ')');
        }() + ";",
    };
    for (const std::string &src : deep) {
        decl(src);
        // The count of "Error" covers the whole output, so unwinding thousands of levels may not
        // add a message per level. The next check says which message the single one is.
        EXPECT_EQ(count("Error"), 1) << printed.substr(0, 200);
        EXPECT_EQ(count("illegal combination of types"), 1);
        // After the bound is hit the rest of the nested text is skipped, so that reading can
        // resume at the semicolon.
        EXPECT_EQ(token_cur.code, tok_semi);
    }
    // Nesting below the bound is read in full.
    TypeNode *t = decl("int " + std::string(50, '(') + "*x" + std::string(50, ')') + ";");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(shape(t), "* int");
}

TEST_F(DeclaratorTest, CppReferencesMemberPointersAndSpecialNames)
{
    lang(true);
    TypeNode *t = decl("int &r;");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_ref);
    EXPECT_EQ(t->mangle, mangle_cpp);

    // C++ reads empty parentheses as "no parameters", so both flags are set without the setting
    // that C needs.
    t = decl("int f();");
    EXPECT_EQ(t->tflags & (TF_prototype | TF_fixed), TF_prototype | TF_fixed);

    // The class is put together by hand: symbol and type point at each other, and the count of 1
    // stands for the reference that the symbol holds.
    Symbol *A = declare("A", sc_struct, nullptr);
    A->type = typenode_new(ty_struct);
    A->type->tag = A;
    A->type->refcount = 1;
    t = decl("int A::*pm;");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_memptr);
    EXPECT_EQ(t->tag, A);
    EXPECT_STREQ(name, "pm");
    EXPECT_EQ(nwc_decl_class, nullptr) << "the member pointer's class is no qualifier of the name";
    EXPECT_EQ(scope_stack->kind & SCOPE_class, 0u) << "the class scope is left again";

    // Special members get encoded names, "?1" for the destructor and "?0" for the constructor.
    // Here nwc_decl_class is set, in contrast to the member pointer above, because A:: qualifies
    // the declared name itself.
    decl("A::~A();");
    EXPECT_STREQ(name, "?1");
    EXPECT_EQ(nwc_decl_flags & NWC_DF_dtor, NWC_DF_dtor);
    EXPECT_EQ(nwc_decl_class, A);
    decl("A::~B();");
    EXPECT_EQ(count("class name 'A' expected after ~"), 1);
    decl("A::A(int);");
    EXPECT_STREQ(name, "?0");
    EXPECT_EQ(nwc_decl_flags & NWC_DF_ctor, NWC_DF_ctor);

    // A parenthesis before the name: a name followed by ")" and "[", "=",
    // ";" or "(" is a parenthesised declarator, anything else a parameter list.
    t = decl("int (x)[3];");
    EXPECT_EQ(printed, "");
    EXPECT_STREQ(name, "x");
    EXPECT_EQ(shape(t), "[3] int");
    // The "A::" inside the parentheses opens a member pointer and not a parameter list. The member
    // pointer is the outer node, so the function is found one link down.
    t = decl("int (A::*pmf)(long);");
    EXPECT_EQ(printed, "");
    EXPECT_STREQ(name, "pmf");
    ASSERT_EQ(tybasic(t->ty), (uint32_t)ty_memptr);
    EXPECT_EQ(shape(t->next), "f int");
    declare("T", sc_typedef, typenode_basic_types[ty_short]);
    t = decl("int (T);");
    EXPECT_STREQ(name, "T") << "\")\" and \";\" follow the name";
    // T is still a type name, but now another name follows it instead of ")". The parenthesis is
    // therefore a parameter list, and the declared name is empty.
    t = decl("int (T s);");
    EXPECT_EQ(name[0], 0) << "an abstract function declarator";
    EXPECT_EQ(shape(t), "f int");
    ASSERT_EQ(paramlist_length(t->params), 1);
    EXPECT_EQ(t->params->type->typedef_sym, global_sym("T"));

    // v is found, but as a variable, so it cannot stand before "::".
    Symbol *v = declare("v", sc_global, typenode_basic_types[ty_int]);
    decl("int v::w;");
    EXPECT_EQ(count("'v' must be a class name preceding '::'"), 1);
    (void)v;

    // A class tag is a type name in C++, a typedef of it is replaced by the tag.
    t = decl("A a;");
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_struct);
    EXPECT_EQ(t->tag, A);
    declare("TA", sc_typedef, A->type);
    // The qualifier written beside the typedef name is kept, though the typedef itself is not
    // recorded as it was for T in the C test.
    t = decl("const TA a;");
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_struct);
    EXPECT_EQ(t->ty & mTYconst, mTYconst);
    EXPECT_EQ(t->typedef_sym, nullptr);
}

TEST_F(DeclaratorTest, StructSpecifiersAndEmptyDeclarations)
{
    // The int after the closing brace replaces the struct as the base type, so x is still declared
    // and named after the error.
    TypeNode *t = decl("struct S { int a; } int x;");
    EXPECT_EQ(count("illegal type combination, possible missing ';' after struct"), 1);
    EXPECT_EQ(t->ty, ty_int);
    EXPECT_STREQ(name, "x");

    t = decl("struct S *p;");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(tybasic(t->next->ty), (uint32_t)ty_struct);

    lang(false, 'c');
    decl("int;");
    EXPECT_EQ(count("empty declaration"), 1);
    // Declaring a tag has an effect of its own, so this is not empty even in strict mode.
    decl("struct S;");
    EXPECT_EQ(count("empty declaration"), 0);
    lang(false);
    decl("int;");
    EXPECT_EQ(printed, "") << "only in strict standard mode";
}

TEST_F(DeclaratorTest, CppDirectInitializersAndDefaultArguments)
{
    lang(true);
    // A parenthesis that holds an expression is left for the initializer.
    push("int x(5);");
    TypeNode *t = nullptr;
    // Parsed by hand because decl would reject the "(" that remains after the name.
    printed = testsupport::output_of([&] {
        token_next();
        TypeNode *base = nullptr;
        nwc_specifier_parse(nullptr, &sclass, &base);
        t = nwc_declarator_parse(NWC_DECL_named, name, base);
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_int);
    EXPECT_STREQ(name, "x");
    // The look-ahead must consume nothing: the parenthesis is still current and the next token is
    // the constant 5, ready for the initializer.
    EXPECT_EQ(token_cur.code, tok_lpar);
    EXPECT_EQ(token_next(), tok_int_const);

    t = decl("int f(int);");
    EXPECT_TRUE(decl_is_function(t));

    // Outside a class the defaults are parsed at once into default_expr; a parameter without one
    // keeps null there.
    t = decl("int g(int a, long b = 2 + 3, char c = 'x');");
    EXPECT_EQ(printed, "");
    ASSERT_EQ(paramlist_length(t->params), 3);
    EXPECT_EQ(t->params->default_expr, nullptr);
    ASSERT_NE(t->params->next->default_expr, nullptr);
    ASSERT_NE(t->params->next->next->default_expr, nullptr);

    // Inside a class member list the tokens are kept for later.
    nwc_level = -1;
    t = decl("int h(int a = f(1, 2), int b = 3);");
    EXPECT_EQ(printed, "");
    ASSERT_EQ(paramlist_length(t->params), 2);
    // The comma in "f(1, 2)" belongs to the call, so the collector has to follow parentheses;
    // splitting there would give a wrong parameter count. Six tokens remain for the first default,
    // and the second begins with the constant 3.
    int n = 0;
    for (Token *k = t->params->default_tokens; k; k = k->next)
        n++;
    EXPECT_EQ(n, 6) << "f ( 1 , 2 )";
    EXPECT_EQ(t->params->default_expr, nullptr);
    ASSERT_NE(t->params->next->default_tokens, nullptr);
    EXPECT_EQ(t->params->next->default_tokens->code, tok_int_const);
    nwc_level = 0;

    // Member functions: qualifiers after the list go on the function type.
    t = decl("int m() const;");
    // The const after the list qualifies the function type itself, which is the outermost node,
    // and not the int it returns.
    EXPECT_EQ(t->ty & mTYconst, mTYconst);
}

TEST_F(DeclaratorTest, CppOperatorNames)
{
    lang(true);
    TypeNode *t = decl("int operator+(int, int);");
    EXPECT_EQ(printed, "");
    // Operators are named by code, here "?H", while nwc_decl_oper keeps the token that was
    // written.
    EXPECT_STREQ(name, "?H");
    EXPECT_EQ(nwc_decl_oper, tok_plus);
    EXPECT_EQ(t->mangle, mangle_cpp) << "operators have C++ linkage under any linkage";

    // C linkage is set to show that operator new still gets the C++ kind.
    settings.cur_linkage = 0;
    t = decl("void *operator new(unsigned);");
    EXPECT_STREQ(name, "?2");
    EXPECT_EQ(t->tflags & TF_special, TF_special);
    EXPECT_EQ(t->mangle, mangle_cpp);

    // The first pair of parentheses is part of the name and the second is the parameter list, so
    // the length must be 1.
    t = decl("int operator()(int);");
    EXPECT_STREQ(name, "?R");
    EXPECT_EQ(paramlist_length(t->params), 1);
    t = decl("int operator[](int);");
    EXPECT_STREQ(name, "?A");

    t = decl("void operator delete[](void *);");
    EXPECT_EQ(count("use -Aa to enable overloading operator new[] and operator delete[]"), 1);
    EXPECT_STREQ(name, "?_Q");
    // The error also switches the feature on, so the same declaration passes silently the second
    // time.
    EXPECT_TRUE(settings.flags4 & CFG4_array_new);
    decl("void operator delete[](void *);");
    EXPECT_EQ(printed, "") << "reported once";

    decl("int operator;");
    EXPECT_EQ(count("not an overloadable operator token"), 1);
}

TEST_F(DeclaratorTest, TemplateIdNamesAreLookedUp)
{
    lang(true);
    Symbol *x = declare("x", sc_global, typenode_basic_types[ty_int]);
    // Does for a template-id name what decl does for a declaration: it loads the first token,
    // keeps the diagnostics in printed and returns the symbol found, or null.
    auto read = [&](const char *src) {
        push(src);
        Symbol *s = nullptr;
        printed = testsupport::output_of([&] {
            token_next();
            s = nwc_template_id_name();
        });
        return s;
    };
    EXPECT_EQ(read("x ;"), x);
    EXPECT_EQ(printed, "");
    // The name has been consumed, and the token after it is current.
    EXPECT_EQ(token_cur.code, tok_semi);
    EXPECT_EQ(read(":: x ;"), x);
    EXPECT_EQ(read("nothere ;"), nullptr);
    EXPECT_EQ(count("undefined identifier 'nothere'"), 1);
    // The missing template arguments are reported, yet the symbol is still returned; an undefined
    // name or a constant gives null.
    EXPECT_EQ(read("template x ;"), x);
    EXPECT_EQ(count("template id expected following template keyword"), 1);
    EXPECT_EQ(read("3"), nullptr);
    EXPECT_EQ(count("identifier expected"), 1);
}

TEST_F(DeclaratorTest, DecltypeGivesTheDeclaredTypeOrAReference)
{
    lang(true);
    Symbol *x = declare("x", sc_global, typenode_basic_types[ty_long]);
    x->table_index = -1;
    // A bare name gives its declared type, long, with no typedef recorded.
    TypeNode *t = decl("decltype(x) y;");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(t->ty, ty_long);
    EXPECT_EQ(t->typedef_sym, nullptr);
    // With extra parentheses x is an expression that denotes an object, and C++ then makes
    // decltype a reference to its type. "x + 1" is a plain value, so it gives long again.
    t = decl("decltype((x)) y;");
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_ref);
    EXPECT_EQ(tybasic(t->next->ty), (uint32_t)ty_long);
    t = decl("decltype(x + 1) y;");
    EXPECT_EQ(tybasic(t->ty), (uint32_t)ty_long);
    decl("decltype;");
    EXPECT_EQ(count("'(' expected following decltype"), 1);
}

}  // namespace
