// Declarations read through the external-declaration loop: the symbols,
// storage classes, types and linkage they make, the redeclaration rules,
// linkage blocks, calling conventions, the diagnostics of bad declarators,
// static_assert, and the queue of pending functions with its thunks.
#include <string>
#include <vector>

#include "include/el.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "parser/cpp.h"
#include "parser/nwc.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/tytostr.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

// Each parse() begins a new unit and reads it to its end, so a test parses first and then looks up
// the symbols by name with global(). Names do not carry over from one parse() to the next: the
// table-driven tests declare the same `f` or `v` in row after row without a clash. A test that
// wants to drive the parser itself calls start() alone and takes the tokens from there.
class DeclTest : public TranslationUnitTest {
protected:
    // Reads `text` as a translation unit in C (or C++) and returns what the
    // diagnostics printed.
    std::string parse(const std::string &text, bool cpp = false, uint32_t debug_checks = 0)
    {
        // The order is fixed: start() has to push the text before read_declarations() has anything
        // to read.
        start(text, cpp, debug_checks);
        return read_declarations();
    }

    void start(const std::string &text, bool cpp, uint32_t debug_checks)
    {
        start_unit(language(cpp));
        // Written on every start, so a switch given to one parse(), such as 0xF, is back to 0 in
        // the next one that does not ask for it.
        settings.debug_checks = debug_checks;
        push(text);
    }

    static std::string type_text(TypeNode *t)
    {
        // The result is converted to std::string on return, before the local buffer is destroyed,
        // so callers may keep it.
        ByteBuffer out;
        return typetext_of_type(t, &out);
    }
};

TEST_F(DeclTest, FileScopeVariablesGetTheirStorageClassesAndTypes)
{
    // `code` is just the outermost type: `int a, b, *c;` gives ty_ptr for c, and the array rows
    // say nothing about their elements. Two rows show that the storage class is not simply the
    // written one: `int open[];` has no dimension and stays sc_extern, while `extern int x; int
    // x;` ends as sc_global because the second declaration defines x.
    struct Case {
        const char *text;
        const char *name;
        int sclass;
        uint32_t code;
    } cases[] = {
        {"int a, b, *c;", "c", sc_global, ty_ptr},
        {"static long s = 1;", "s", sc_static, ty_long},
        {"extern unsigned u;", "u", sc_extern, ty_uint},
        {"extern int x; int x;", "x", sc_global, ty_int},
        {"int open[];", "open", sc_extern, ty_array},
        {"char m[2][3];", "m", sc_global, ty_array},
        {"typedef int T; T t;", "t", sc_global, ty_int},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.text), "") << c.text;
        Symbol *s = global(c.name);
        ASSERT_NE(s, nullptr) << c.text;
        EXPECT_EQ(s->sclass, c.sclass) << c.text;
        EXPECT_EQ(tybasic(s->type->ty), c.code) << c.text;
        // The texts are read as C, so variables too must carry the C linkage in their type,
        // whatever their storage class.
        EXPECT_EQ(s->type->mangle, mangle_c) << c.text;
    }
}

TEST_F(DeclTest, DeclaratorTypesAreBuiltAndNormalised)
{
    EXPECT_EQ(parse("char m[2][3]; int (*fp)(int); int *f(int); typedef int T; T t;"), "");
    Symbol *m = global("m");
    ASSERT_NE(m, nullptr);
    // The type chain runs from the outside in: `char m[2][3]` is an array of 2 whose `next` is an
    // array of 3, whose `next` is char. Building it the other way round would swap the two
    // numbers.
    EXPECT_EQ(m->type->dim, 2u);
    EXPECT_EQ(m->type->next->dim, 3u);
    Symbol *fp = global("fp");
    ASSERT_NE(fp, nullptr);
    // The model's default pointer became a near pointer to a C function.
    EXPECT_EQ(tybasic(fp->type->ty), ty_ptr);
    // What `next` means depends on the node: for a pointer it is the pointed-to type, for a
    // function the return type. So fp is pointer, C function, int, while f below is C function,
    // pointer, int. The two declarators differ just in their parentheses.
    EXPECT_EQ(tybasic(fp->type->next->ty), ty_cfunc);
    Symbol *f = global("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tybasic(f->type->ty), ty_cfunc);
    EXPECT_EQ(tybasic(f->type->next->ty), ty_ptr);
    // A prototype without a body defines nothing, so it is extern even though the keyword is not
    // written.
    EXPECT_EQ(f->sclass, sc_extern);
    Symbol *t = global("t");
    ASSERT_NE(t, nullptr);
    // The type of t is a plain int, but it remembers the typedef it was declared through, by a
    // link to the symbol T itself.
    EXPECT_EQ(t->type->typedef_sym, global("T"));
}

TEST_F(DeclTest, TheTypeTextOfDeclaredNames)
{
    // The expected texts contain no declared name, only the type. They are compared exactly: plain
    // int ends in a space, a qualifier follows the type it applies to (`const char *` gives `char
    // const *`), and a function shows its calling convention before the word func.
    EXPECT_EQ(parse("int *c; char m[2][3]; int (*fp)(int); int *f(int); int (__stdcall *sp)(int);"
                    " const char *s; typedef int T; T t;"),
              "");
    const struct {
        const char *name;
        const char *text;
    } cases[] = {
        {"c", "int *"},
        {"m", "char [2][3]"},
        {"fp", "int (*C func)(int)"},
        {"f", "int *C func(int)"},
        {"sp", "int (*std func)(int)"},
        {"s", "char const *"},
        {"t", "int "},
    };
    for (const auto &c : cases) {
        Symbol *s = global(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(type_text(s->type), c.text) << c.name;
    }
}

TEST_F(DeclTest, CallingConventionsChooseTheFunctionType)
{
    // The function type and the mangling are two separate results of one keyword. The last row has
    // them differ: with variable arguments the callee cannot know how much to pop, so the type
    // falls back to ty_cfunc, yet the name is still mangled as stdcall.
    struct Case {
        const char *text;
        uint32_t code;
        uint8_t mangle;
    } cases[] = {
        {"int __pascal f(void);", ty_pascal_func, mangle_pascal},
        {"int __stdcall f(int);", ty_std_func, mangle_stdcall},
        {"int __cdecl f(int);", ty_cfunc, mangle_c},
        {"int __syscall f(int);", ty_sys_func, mangle_syscall},
        // A variadic prototype of a callee-pops convention becomes C.
        {"int __stdcall f(int, ...);", ty_cfunc, mangle_stdcall},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.text), "") << c.text;
        Symbol *f = global("f");
        ASSERT_NE(f, nullptr) << c.text;
        EXPECT_EQ(tybasic(f->type->ty), c.code) << c.text;
        // The convention bits only carry the keyword until the function type has been chosen. Left
        // in place, they would make two otherwise equal function types compare as different bit
        // patterns.
        EXPECT_EQ(f->type->ty & mTYcallconv, 0u) << c.text;
        EXPECT_EQ(f->type->mangle, c.mangle) << c.text;
    }
}

TEST_F(DeclTest, APointerGivesItsCallingConventionToThePointedToFunction)
{
    EXPECT_EQ(parse("int (__stdcall *fp)(int);"), "");
    Symbol *fp = global("fp");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(tybasic(fp->type->ty), ty_ptr);
    // The keyword stands next to the `*` inside the parentheses, but a pointer has no calling
    // convention. The bits have to move to the function behind it and leave nothing on the
    // pointer.
    EXPECT_EQ(fp->type->ty & mTYcallconv, 0u);
    EXPECT_EQ(tybasic(fp->type->next->ty), ty_std_func);
}

TEST_F(DeclTest, AMemberPointerToAFunctionGetsTheMemberCallingConvention)
{
    // mp names no convention and gets the member default, ty_member_func. sp names __stdcall, and
    // the explicit choice wins over that default.
    EXPECT_EQ(parse("struct A { int a; }; int (A::*mp)(int); int (__stdcall A::*sp)(int);", true), "");
    Symbol *mp = global("mp");
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(tybasic(mp->type->ty), ty_memptr);
    EXPECT_EQ(tybasic(mp->type->next->ty), ty_member_func);
    Symbol *sp = global("sp");
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(tybasic(sp->type->next->ty), ty_std_func);
}

TEST_F(DeclTest, BadDeclaratorsAreReportedAndRepaired)
{
    // Each text holds one mistake, and `cpp` is set where the syntax needs C++, as with references
    // and default arguments. In the last row b has a default and c after it has none, so a call
    // could not leave out b alone.
    struct Case {
        const char *text;
        const char *message;
        bool cpp;
    } cases[] = {
        {"int __cdecl __pascal f(void);", "illegal combination of types", false},
        {"int f()[3];", "can't return arrays, functions or abstract classes", false},
        {"int a[3](void);", "array of functions, references or voids is illegal", false},
        {"int &*p;", "illegal pointer to reference", true},
        {"int & &r;", "illegal reference to reference", true},
        {"int x y;", "missing ',' between declaration of 'x' and 'y'", false},
        {"int x; long x;", "'x' previously declared as something else", false},
        {"int v; int v(void);", "'v' previously declared as something else", false},
        {"int g(void); int g;", "'g' previously declared as something else", false},
        {"static int s = 1; int s;", "'s' is already defined", false},
        {"}", "identifier or '( declarator )' expected", false},
        {"void q(int a[2][const 3]);", "type qualifiers and static can only appear in outermost array", false},
        {"void f(int a, int b = 1, int c);", "trailing parameters must have initializers", true},
    };
    for (const Case &c : cases) {
        std::string out = parse(c.text, c.cpp);
        // Exactly one: a repaired declarator must not be reported again when it is used later.
        // Other diagnostics are not ruled out here, because only the named message is counted.
        EXPECT_EQ(count_of(out, c.message), 1) << c.text << "\n" << out;
    }
}

TEST_F(DeclTest, ASecondDefinitionsInitializerIsReadAndDropped)
{
    // The first definition keeps its type and its data; the second one's
    // initializer is read to its end, so the declarations after it are made.
    const char *texts[] = {
        "char s[] = \"ab\"; char s[] = \"xyz\"; int after;",
        "static char s[] = \"ab\"; static char s[] = \"\"; int after;",
        "char s[] = \"ab\"; char s[] = {1, 2, 3, 4}; int after;",
    };
    for (bool cpp : {false, true})
        for (const char *text : texts) {
            std::string out = parse(text, cpp);
            EXPECT_EQ(count_of(out, "'s' is already defined"), 1) << text << "\n" << out;
            EXPECT_EQ(count_of(out, "Internal error"), 0) << text << "\n" << out;
            Symbol *s = global("s");
            ASSERT_NE(s, nullptr) << text;
            // Three is 'a', 'b' and the terminating zero of the first definition. Had the second
            // one taken over, the dimension would be 4 for "xyz", 1 for "" and 4 for the braced
            // list.
            EXPECT_EQ(s->type->dim, 3u) << text;
            EXPECT_NE(global("after"), nullptr) << text;
        }
}

// A member whose dimension is no constant is an array of variable length;
// an initializer of the aggregate reaches it with nothing to fill: it is
// reported and dropped, and the declarations after it are made.
TEST_F(DeclTest, AnInitializerOfAVariableLengthMemberIsReportedAndDropped)
{
    // The first text reaches the member with a braced list and then with a string; the second uses
    // designators and leaves out the semicolon after the struct, so u is declared by the same
    // declaration. Each way into the member is a path of its own.
    const char *texts[] = {
        "struct S { int a; char b[x]; };\nstruct S v = { 1, {2, 3} };\nstruct S w = { 1, \"ab\" };\nint after;",
        "struct T { int a; char b[te = 4]; }\nu = { .a = 1, .b = 7 };\nint after;",
    };
    for (bool cpp : {false, true})
        for (const char *text : texts) {
            std::string out = parse(text, cpp);
            // Which diagnostics are printed is left open, since the texts have more than one
            // mistake. What counts is that no internal error is among them and that reading gets
            // as far as `after`.
            EXPECT_EQ(count_of(out, "Internal error"), 0) << text << "\n" << out;
            EXPECT_NE(global("after"), nullptr) << text;
        }
}

TEST_F(DeclTest, AMissingCommaSkipsToTheSemicolonAndGoesOn)
{
    std::string out = parse("int x y z; int after;");
    // Two different messages come from one declaration: the first at y, where a comma is missing,
    // the second for what follows y. y is not made into a variable, and reading resumes behind the
    // semicolon, so `after` is intact.
    EXPECT_EQ(count_of(out, "missing ','"), 1) << out;
    EXPECT_EQ(count_of(out, "'=', ';' or ',' expected"), 1) << out;
    EXPECT_EQ(global("y"), nullptr);
    EXPECT_NE(global("after"), nullptr);
}

TEST_F(DeclTest, AVoidVariableBecomesInt)
{
    std::string out = parse("void v;");
    EXPECT_EQ(count_of(out, "voids have no value"), 1) << out;
    ASSERT_NE(global("v"), nullptr);
    // The symbol is kept and given type int rather than dropped, so later uses of v find a
    // declared variable with a size.
    EXPECT_EQ(tybasic(global("v")->type->ty), ty_int);
}

TEST_F(DeclTest, AVoidOperandIsReportedAndNeverFolded)
{
    // The void operand appears on the left, on the right and under a unary operator, since each
    // could reach constant folding by a different way. The last row is a syntax error instead: in
    // C++ a type name can begin an expression, and `void` must then be followed by a parenthesis.
    struct Case {
        const char *text;
        bool cpp;
        const char *message;
    } cases[] = {
        {"int w = (void)0 * 2; int after;", false, "voids have no value"},
        {"int w = 2 + (void)0; int after;", true, "voids have no value"},
        {"int w = -(void)0; int after;", false, "voids have no value"},
        {"int w = void * 2; int after;", true, "'(' expected following simple type name"},
    };
    for (const Case &c : cases) {
        std::string out = parse(c.text, c.cpp);
        EXPECT_EQ(count_of(out, c.message), 1) << c.text << "\n" << out;
        EXPECT_EQ(count_of(out, "Internal error"), 0) << c.text << "\n" << out;
        EXPECT_NE(global("after"), nullptr) << c.text;
    }
}

TEST_F(DeclTest, RedeclarationsThatAddNothingGiveNoSecondSymbol)
{
    // This is read as C, where `int y; int y;` are two tentative definitions of one object and
    // therefore allowed. Two extern declarations do not add up to a definition, so x stays
    // sc_extern.
    EXPECT_EQ(parse("extern int x; extern int x; int y; int y;"), "");
    Symbol *x = global("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->sclass, sc_extern);
    // An open array takes the dimension of a later definition.
    EXPECT_EQ(parse("extern int a[]; int a[4];"), "");
    ASSERT_NE(global("a"), nullptr);
    EXPECT_EQ(global("a")->type->dim, 4u);
    // The later definition changes the existing symbol in two ways at once: it fills in the
    // missing dimension and turns extern into global.
    EXPECT_EQ(global("a")->sclass, sc_global);
}

TEST_F(DeclTest, AnEnumeratorOrTypedefIsNotRedeclaredAsAVariable)
{
    std::string out = parse("typedef int T; int T; enum { E }; int E;");
    // One report for T and one for E. In both cases the earlier symbol keeps its class, so the
    // failed redeclaration does not turn a typedef or an enumerator into a variable.
    EXPECT_EQ(count_of(out, "previously declared as something else"), 2) << out;
    EXPECT_EQ(global("T")->sclass, sc_typedef);
    EXPECT_EQ(global("E")->sclass, sc_const);
}

TEST_F(DeclTest, LinkageBlocksAndSpecificationsSetTheLinkage)
{
    // The same text appears twice where both an inner and an outer name matter. The innermost
    // specification wins, so `extern "C" extern "C++"` gives C++, and closing a block brings back
    // the linkage around it: b, after the inner block, is C again.
    struct Case {
        const char *text;
        const char *name;
        uint8_t mangle;
    } cases[] = {
        {"extern \"C\" { int f(void); } int g(void);", "f", mangle_c},
        {"extern \"C\" { int f(void); } int g(void);", "g", mangle_cpp},
        {"extern \"C\" int f(void); int g(void);", "f", mangle_c},
        {"extern \"C\" int f(void); int g(void);", "g", mangle_cpp},
        {"extern \"C\" extern \"C++\" int f(void);", "f", mangle_cpp},
        {"extern \"C\" { extern \"C++\" { int a; } int b; }", "a", mangle_cpp},
        {"extern \"C\" { extern \"C++\" { int a; } int b; }", "b", mangle_c},
        {"extern \"Pascal\" int v;", "v", mangle_pascal},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(c.text, true), "") << c.text;
        Symbol *s = global(c.name);
        ASSERT_NE(s, nullptr) << c.text;
        EXPECT_EQ(s->type->mangle, c.mangle) << c.text << " " << c.name;
    }
    // Looked at once, after the last row has been read, so it shows the linkage that remains when
    // a specification without braces has ended.
    EXPECT_EQ(settings.cur_linkage, 1u);
}

TEST_F(DeclTest, AOneDeclarationSpecificationMakesTheDeclarationExtern)
{
    // Without braces the specification itself counts as extern, so `int v;` is a declaration and
    // not a definition. A typedef already has a storage class and keeps it.
    EXPECT_EQ(parse("extern \"C\" int v; extern \"C\" typedef int T;", true), "");
    EXPECT_EQ(global("v")->sclass, sc_extern);
    EXPECT_EQ(global("T")->sclass, sc_typedef);
}

TEST_F(DeclTest, AnUnknownLinkageStringIsReportedAndGivesCpp)
{
    std::string out = parse("extern \"X\" int x;", true);
    EXPECT_EQ(count_of(out, "linkage specs are \"C\", \"C++\", and \"Pascal\", not \"X\""), 1) << out;
    // The bad string does not cost the declaration: x is still made, with C++ linkage in place of
    // the unknown one.
    ASSERT_NE(global("x"), nullptr);
    EXPECT_EQ(global("x")->type->mangle, mangle_cpp);
}

TEST_F(DeclTest, AnUnclosedLinkageBlockReportsTheMissingBrace)
{
    std::string out = parse("extern \"C\" { int f(void);", true);
    // The text ends inside the block. The declarations read up to that point have already been
    // made and keep the linkage of the block, so only the brace is missing.
    EXPECT_EQ(count_of(out, "'}' expected"), 1) << out;
    ASSERT_NE(global("f"), nullptr);
    EXPECT_EQ(global("f")->type->mangle, mangle_c);
}

TEST_F(DeclTest, DeeplyNestedLinkageBlocksAreBoundedAndDropped)
{
    // Linkage blocks nest by recursion in the grammar, so 5000 levels would use up stack if
    // nothing limited them. The braces are balanced, which lets the parser find the end of the
    // dropped part and pick up again at `after`.
    std::string text;
    for (int i = 0; i < 5000; i++)
        text += "extern \"C\" { ";
    text += "int deep;";
    for (int i = 0; i < 5000; i++)
        text += " }";
    text += " int after;";
    std::string out = parse(text, true);
    // The limit is reported once, not once for each remaining level. The output in the failure
    // message is cut to 500 characters to keep it readable.
    EXPECT_EQ(count_of(out, "illegal combination of types"), 1) << out.substr(0, 500);
    EXPECT_EQ(global("deep"), nullptr);
    ASSERT_NE(global("after"), nullptr);
    // The C++ linkage here proves that giving up in the middle of the nest does not leave the C
    // linkage of the abandoned levels in force.
    EXPECT_EQ(global("after")->type->mangle, mangle_cpp);
}

TEST_F(DeclTest, DebugDeclarationsNeedTheDebugSwitch)
{
    EXPECT_EQ(parse("__debug struct S { int a; }; int after;"), "");
    // The whole declaration is skipped, tag included. In C, tags have a name space of their own,
    // so this looks in the file's tag scope rather than through global().
    EXPECT_EQ(scopestack_lookup("S", SCOPE_c_file_tags), nullptr);
    EXPECT_NE(global("after"), nullptr);
    EXPECT_EQ(parse("__debug int x;", false, 0xF), "");
    EXPECT_NE(global("x"), nullptr);
}

TEST_F(DeclTest, CppConstObjectsHaveInternalLinkage)
{
    EXPECT_EQ(parse("const int k = 1;", true), "");
    // In C++ a const object at file scope is internal unless declared extern; in C the same text
    // defines an external object. The same source is therefore parsed in both languages.
    EXPECT_EQ(global("k")->sclass, sc_static);
    EXPECT_EQ(parse("const int k = 1;"), "");
    EXPECT_EQ(global("k")->sclass, sc_global);
    // Declared extern first, the definition keeps external linkage.
    EXPECT_EQ(parse("extern const int c; const int c = 1;", true), "");
    EXPECT_EQ(global("c")->sclass, sc_global);
}

TEST_F(DeclTest, ACppTypedefOfATagsOwnNameDeclaresNothing)
{
    EXPECT_EQ(parse("struct S { int a; }; typedef struct S S; S v;", true), "");
    ASSERT_NE(global("S"), nullptr);
    // In C++ the class name is already an ordinary name, so the typedef repeats it and the struct
    // symbol stays. The declaration of v shows that S still works as a type.
    EXPECT_EQ(global("S")->sclass, sc_struct);
    ASSERT_NE(global("v"), nullptr);
    EXPECT_EQ(tybasic(global("v")->type->ty), ty_struct);
    // In C the typedef is a name of its own.
    EXPECT_EQ(parse("struct S { int a; }; typedef struct S S; S v;"), "");
    ASSERT_NE(global("S"), nullptr);
    EXPECT_EQ(global("S")->sclass, sc_typedef);
}

TEST_F(DeclTest, ExternWithAnInitializerIsADefinition)
{
    // The initializer outweighs the keyword: extern with a value reserves storage, so the class
    // becomes sc_global.
    EXPECT_EQ(parse("extern int x = 1;"), "");
    EXPECT_EQ(global("x")->sclass, sc_global);
}

TEST_F(DeclTest, EntryPointsGetCLinkageAndRejectStatic)
{
    EXPECT_EQ(parse("int main(void);", true), "");
    Symbol *m = global("main");
    ASSERT_NE(m, nullptr);
    // The unit is C++, so the C mangling comes from the name main and not from the surrounding
    // linkage.
    EXPECT_EQ(m->type->mangle, mangle_c);
    EXPECT_TRUE(m->finfo->fflags2 & FF2_entry_point);
    std::string out = parse("static int main(void);", true);
    EXPECT_EQ(count_of(out, "main(), WinMain() or LibMain() cannot be static or inline"), 1) << out;
    // The same static main is refused in C as well, but with a different message, so the two
    // languages are checked apart.
    out = parse("static int main(void);");
    EXPECT_EQ(count_of(out, "static storage class is illegal in this context"), 1) << out;
    EXPECT_EQ(parse("int WinMain(void);"), "");
    // No convention is written in the declaration; the name WinMain alone selects stdcall
    // mangling, even in C.
    EXPECT_EQ(global("WinMain")->type->mangle, mangle_stdcall);
}

// Operator functions are checked by their encoded names and operator
// tokens; the functions are made by hand with the types of declared ones.
TEST_F(DeclTest, OperatorFunctionChecks)
{
    // These declarations only lend their types. n1 takes int where size_t is unsigned, so it fails
    // as operator new and n2 passes; d1 returns int where delete must return void; p1 has no class
    // parameter while p2 has one; c1 has the single parameter that a unary operator needs, where
    // p2 has two.
    EXPECT_EQ(parse("struct A { int a; }; void *n1(int); void *n2(unsigned); int d1(void *);"
                    " void d2(void *); A p1(int, int); A p2(A, int); A c1(A); int i;",
                    true),
              "");
    const struct {
        const char *encoded;
        int oper;
        const char *typed_like;
        const char *message;   // null: no diagnostic
    } cases[] = {
        {"?2", tok_new, "n1", "type must be void *operator new(size_t [,..]);"},
        {"?2", tok_new, "n2", nullptr},
        {"?_P", tok_new, "n1", "type must be void *operator new[](size_t [,..]);"},
        {"?3", tok_delete, "d1", "must be void operator delete(void * [,size_t]);"},
        {"?3", tok_delete, "d2", nullptr},
        {"?H", tok_plus, "p1", "at least one parameter must be a class, class&, enum or enum&"},
        {"?H", tok_plus, "p2", nullptr},
        {"?R", tok_lpar, "p2", "operator functions -> () and [] must be non-static members"},
        {"?7", tok_tilde, "p2", "should be 1 parameter(s) for operator"},
        {"?7", tok_tilde, "c1", nullptr},
    };
    for (const auto &c : cases) {
        Symbol *like = global(c.typed_like);
        ASSERT_NE(like, nullptr) << c.typed_like;
        Symbol *f = sym_create(c.encoded, sc_global, like->type);
        token_cur.code = tok_semi;   // a declaration, no body
        std::string out = testsupport::output_of([&] {
            nwc_function_definition(nullptr, c.oper, NWC_FD_allow, sc_global, f);
        });
        if (c.message)
            EXPECT_EQ(count_of(out, c.message), 1) << c.encoded << " " << c.typed_like << "\n" << out;
        else
            EXPECT_EQ(out, "") << c.encoded << " " << c.typed_like;
        // Set for rejected functions as well, so the flag says that the function is an operator
        // and not that its signature was accepted.
        EXPECT_TRUE(f->finfo->fflags & FF_operator) << c.encoded;
    }
}

TEST_F(DeclTest, StaticAssert)
{
    // A true condition prints nothing and the message string is not used. When the condition is
    // false, as below, the string is appended to the diagnostic, which makes "no" end up as
    // "static_assert failed no".
    EXPECT_EQ(parse("static_assert(sizeof(int) == 4, \"x\");", true), "");
    std::string out = parse("static_assert(0, \"no\");", true);
    EXPECT_EQ(count_of(out, "static_assert failed no"), 1) << out;
    out = parse("static_assert(1, 2);", true);
    EXPECT_EQ(count_of(out, "string expected"), 1) << out;
    out = parse("static_assert(1) int after;", true);
    EXPECT_EQ(count_of(out, "';' expected following static_assert declaration"), 1) << out;
}

TEST_F(DeclTest, AFunctionDefinitionEndsItsDeclaration)
{
    // No semicolon follows the body, so the closing brace has to end the declaration, or `int g`
    // would be read as another declarator of it. The body also turns the extern symbol into a
    // defined global one.
    EXPECT_EQ(parse("extern int f(void); int f(void) { return 0; } int g;"), "");
    Symbol *f = global("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->sclass, sc_global);
    EXPECT_TRUE(f->flags & SFL_defined);
    ASSERT_NE(global("g"), nullptr);
    EXPECT_EQ(global("g")->sclass, sc_global);
}

TEST_F(DeclTest, ASecondBodyOfAFunctionIsReportedAsAlreadyDefined)
{
    for (bool cpp : {false, true}) {
        std::string out = parse("int f(void) { return 0; }\nint f(void) { return 1; }\nint g;", cpp);
        EXPECT_EQ(count_of(out, "'f' is already defined"), 1) << out;
        // No message with the word "expected" may follow. This shows that the second body is read
        // as a whole; if it were left in the input, its tokens would give syntax errors before g.
        EXPECT_EQ(count_of(out, "expected"), 0) << out;
        ASSERT_NE(global("g"), nullptr);
    }
    // A definition after a prototype of the same type, or after a static
    // declaration, defines the one function.
    const char *defs[] = {
        "int f(int); int f(int a) { return a; }",
        "static int f(void); static int f(void) { return 0; }",
        "int f(void) { return 0; } int f(void);",
    };
    // In the last of these texts the prototype comes after the body. It must neither be reported
    // nor take SFL_defined away from the symbol.
    for (const char *src : defs) {
        EXPECT_EQ(parse(src), "") << src;
        ASSERT_NE(global("f"), nullptr) << src;
        EXPECT_TRUE(global("f")->flags & SFL_defined) << src;
    }
}

TEST_F(DeclTest, AnOldStyleDefinitionIsMatchedAgainstTheEarlierPrototype)
{
    // Parameters of an old-style definition are compared after the default promotions. A float
    // arrives as double, so `float a` fits `f(double)`, while long is a different type from int
    // and does not fit `f(int)`. In the last row b and c are not declared and default to int, but
    // they still count, giving 3 names against 2 parameters.
    struct Case {
        const char *text;
        const char *message;   // null: no diagnostic
    } cases[] = {
        {"int f(int); int f(a) int a; { return a; }", nullptr},
        {"int f(double); int f(a) float a; { return 0; }", nullptr},
        {"int f(int); int f(a) long a; { return 0; }", "type of 'a' does not match function prototype"},
        {"int f(char *); int f(a) int a; { return 0; }", "type of 'a' does not match function prototype"},
        {"int f(int, int); int f(a, b, c) int a; { return 0; }", "2 actual arguments expected for function, had 3"},
    };
    for (const Case &c : cases) {
        std::string out = parse(c.text);
        if (c.message)
            EXPECT_EQ(count_of(out, c.message), 1) << c.text << "\n" << out;
        else
            EXPECT_EQ(out, "") << c.text;
        Symbol *f = global("f");
        ASSERT_NE(f, nullptr) << c.text;
        // A mismatch is reported but does not discard the definition, so this holds for the rows
        // with a message too.
        EXPECT_TRUE(f->flags & SFL_defined) << c.text;
        // The prototype stays the function's type.
        EXPECT_TRUE(f->type->tflags & TF_prototype) << c.text;
        ASSERT_NE(f->type->params, nullptr) << c.text;
    }
    // Without an earlier prototype the definition has none.
    EXPECT_EQ(parse("int f(a) int a; { return a; }"), "");
    EXPECT_FALSE(global("f")->type->tflags & TF_prototype);
}

TEST_F(DeclTest, OutOfClassMemberDefinitionsDefineTheirMembers)
{
    EXPECT_EQ(parse("struct A { A(); void f(); static void g(); void k(int); };\n"
                    "A::A() {}\nvoid A::f() {}\nvoid A::g() {}\nvoid A::k(int) {}\n",
                    true),
              "");
    Symbol *a = scopestack_lookup("A", SCOPE_mask_cpp | SCOPE_want_tag);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->sclass, sc_struct);
    for (const char *name : {"?0", "f", "g", "k"}) {
        // The lookup goes through the class, so the flag must be on the symbol made by the class
        // body. A definition that created a second symbol beside it would leave this one
        // undefined.
        Symbol *m = cpp_find_member(a, name, 0);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_TRUE(m->flags & SFL_defined) << name;
    }
    // A parameter list that no member has is no member.
    std::string out = parse("struct A { void f(); };\nvoid A::f(int) {}\n", true);
    EXPECT_EQ(count_of(out, "'f' is not a member of 'A'"), 1) << out;
}

TEST_F(DeclTest, DeepPointerChainsAreBoundedWithADiagnostic)
{
    // Long chains arise in three ways: 300000 stars, 300000 array bounds, and 299 typedefs of 900
    // stars each on top of T0, which is 269101 levels in total. The third needs a check on the
    // finished type, because no single declarator in it is too long.
    const std::string deep[] = {
        "int " + std::string(300000, '*') + "x;\nint y;",
        "int x" + [] {
            std::string s;
            for (int i = 0; i < 300000; i++)
                s += "[1]";
            return s;
        }() + ";\nint y;",
        // Typedefs stack the levels of many declarators, each within the
        // bound of one declarator.
        [] {
            std::string s = "typedef int *T0;\n";
            for (int i = 1; i < 300; i++)
                s += "typedef T" + std::to_string(i - 1) + " " + std::string(900, '*') + "T" + std::to_string(i) +
                     ";\n";
            return s + "int y;";
        }(),
    };
    for (const std::string &src : deep) {
        std::string out = parse(src);
        // At least one, not exactly one, because in the typedef text several declarations may go
        // over the limit.
        EXPECT_GE(count_of(out, "illegal combination of types"), 1) << out.substr(0, 300);
        // Equal counts mean that each error printed is this one, so cutting a chain short causes
        // no errors of another kind later on.
        EXPECT_EQ(count_of(out, "Error"), count_of(out, "illegal combination of types")) << out.substr(0, 300);
        ASSERT_NE(global("y"), nullptr);
        EXPECT_EQ(tybasic(global("y")->type->ty), ty_int);
    }
    // A long chain below the bound is declared in full.
    EXPECT_EQ(parse("int " + std::string(500, '*') + "x;"), "");
    TypeNode *t = global("x")->type;
    int levels = 0;
    // This counts links, not nodes: 500 pointers and the final int are 501 nodes with 500 links
    // between them, and the int, having no `next`, ends the loop.
    for (; t && t->next; t = t->next)
        levels++;
    EXPECT_EQ(levels, 500);
}

TEST_F(DeclTest, AnAnonymousUnionDeclaresAVariableAndItsMembers)
{
    EXPECT_EQ(parse("union { int a; long b; };", true), "");
    // The unnamed union still needs a variable to hold its storage, so one is made under this
    // name. The members become global names of class sc_anon that point back to it through
    // `scope`, which is how a use of `a` finds its object; both lie at offset 0 because it is a
    // union.
    Symbol *v = global("_anon_a");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type->mangle, mangle_c);
    for (const char *name : {"a", "b"}) {
        Symbol *m = global(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->sclass, sc_anon) << name;
        EXPECT_EQ(m->scope, v) << name;
        EXPECT_EQ(m->offset, 0u) << name;
    }
}

TEST_F(DeclTest, AClashWithAStructObjectGetsAReplacementName)
{
    std::string out = parse("struct S { int a; } v; int v;");
    EXPECT_EQ(count_of(out, "'v' previously declared as something else"), 1) << out;
    // The first object keeps the name and its struct type. The clashing int variable is still
    // made, so that its declaration can be completed, but under another name.
    EXPECT_EQ(tybasic(global("v")->type->ty), ty_struct);
    Symbol *u = nullptr;
    // The number in the replacement name is not known in advance, so the first hundred are tried
    // and the search stops at the first one found.
    for (int i = 0; i < 100 && !u; i++)
        u = global(("_u" + std::to_string(i)).c_str());
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(tybasic(u->type->ty), ty_int);
}

TEST_F(DeclTest, TheLinkagePragmaChangesADeclaredNameOrRecordsAnotherOne)
{
    EXPECT_EQ(parse("int f(int);"), "");
    nwc_pragma_type(mTYstdcall, mangle_stdcall, "f");
    Symbol *f = global("f");
    EXPECT_EQ(tybasic(f->type->ty), ty_std_func);
    EXPECT_EQ(f->type->mangle, mangle_stdcall);
    nwc_pragma_type(mTYpascal, mangle_pascal, "later");
    Symbol *r = sym_tree_find("later", nwc_linkage_pragmas);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sclass, sc_linkage);
    // In such a record the fields have another use than in an ordinary symbol: `offset` holds the
    // type bits of the convention and `location` holds the mangling.
    EXPECT_EQ(r->offset, mTYpascal);
    EXPECT_EQ(r->location, mangle_pascal);
}

TEST_F(DeclTest, TheLookAheadTellsDeclarationsFromExpressionsAndGivesTheTokensBack)
{
    start("typedef int T; T(x); T(x) + 1; T(*p)[3]; int y; sizeof y; u + 1; T();", true, 0);
    std::string out = testsupport::output_of([] {
        // The first token has to be fetched by hand because start() only pushes the text. Reading
        // the typedef here makes T a type name, which the answers below depend on, and leaves the
        // current token at the start of the first statement.
        token_next();
        nwc_declaration(0);
    });
    EXPECT_EQ(out, "");
    // By the statements they belong to: 0 is a declaration, as `int y;` and `T(*p)[3];`; 1 is
    // `T(x);`, which can be read either way; 2 is an expression, as `T(x) + 1;`, `sizeof y;` and
    // `T();`; 3 is a statement that begins with the undeclared name u.
    const int expected[] = {1, 2, 0, 0, 2, 3, 2};
    for (int want : expected) {
        int code = token_cur.code;
        EXPECT_EQ(nwc_lookahead_is_decl(), want) << "statement " << &want - expected;
        // The look-ahead reads past the current token to decide, so it has to give back what it
        // took. If it did not, the skip to the semicolon could run into the next statement and
        // shift the remaining answers.
        EXPECT_EQ(token_cur.code, code);
        token_skip_to(tok_semi);
        token_next();
    }
    EXPECT_EQ(token_cur.code, tok_eof);
}

// ---------------------------------------------------------------------------
// Pending functions and thunks

class PendingTest : public DeclTest {};

TEST_F(PendingTest, AFunctionIsQueuedOnceAndMarkedFirstWhenNotYetCompiled)
{
    EXPECT_EQ(parse("int f(void);"), "");
    Symbol *f = global("f");
    ASSERT_NE(f, nullptr);
    // f has only a prototype here, so there is nothing to compile yet. The call just records that
    // f is wanted, in FF_referenced, and leaves the queue empty.
    nwc_pending_mark(f);
    EXPECT_EQ(nwc_pending_list, nullptr);
    EXPECT_TRUE(f->finfo->fflags & FF_referenced);
    // Sets by hand what reading a body would set, so that the same call now puts f in the queue.
    // Queueing clears FF_referenced, and the nwc_pending_add() that follows finds f queued
    // already, which keeps the length at 1.
    f->flags |= SFL_defined;
    nwc_pending_mark(f);
    nwc_pending_add(f);
    EXPECT_EQ(list_length(nwc_pending_list), 1);
    EXPECT_FALSE(f->finfo->fflags & FF_referenced);
    nwc_flush_pending();
    EXPECT_EQ(nwc_pending_list, nullptr);
    // The flag outlives the queue. It is what makes the later nwc_pending_add() do nothing, so a
    // function that has been flushed is not processed a second time.
    EXPECT_TRUE(f->finfo->fflags & FF_queued);
    nwc_pending_add(f);
    EXPECT_EQ(nwc_pending_list, nullptr);
}

TEST_F(PendingTest, ThunksAreMadeOncePerFunctionAndAdjustment)
{
    EXPECT_EQ(parse("int f(void);"), "");
    Symbol *f = global("f");
    ASSERT_NE(f, nullptr);
    // A thunk is identified by its adjustments together with its function. t2 repeats the
    // arguments of t1 and gets the same symbol; t3 differs only in the second argument, 4 instead
    // of -1, and gets a new one.
    Symbol *t1 = nwc_thunk_symbol(0, -1, 8, f);
    Symbol *t2 = nwc_thunk_symbol(0, -1, 8, f);
    Symbol *t3 = nwc_thunk_symbol(0, 4, 8, f);
    EXPECT_EQ(t1, t2);
    EXPECT_NE(t1, t3);
    ASSERT_NE(t1->finfo->thunk, nullptr);
    EXPECT_EQ(t1->finfo->thunk->func, f);
    EXPECT_EQ(t1->finfo->thunk->delta, 8);
    EXPECT_EQ(t1->sclass, sc_static);
    EXPECT_TRUE(t1->flags & SFL_defined);
    // Three requests but two thunks: the function's own list is where an existing thunk is found
    // again, and the repeated request adds nothing to it.
    EXPECT_EQ(list_length(f->finfo->thunks), 2);
}

TEST_F(PendingTest, MarkingANonFunctionIsAnInternalError)
{
    EXPECT_EQ(parse("int v;"), "");
    Symbol *v = global("v");
    ASSERT_NE(v, nullptr);
    // The check runs in a child process, so the exit does not end the test run. The pattern is
    // matched against stderr, while the message goes to stdout, so the output has to be redirected
    // before the call.
    EXPECT_EXIT(
        {
            testsupport::stdout_to_stderr();
            nwc_pending_mark(v);
        },
        ::testing::ExitedWithCode(1), "Internal error: nwc 815");
}

}  // namespace

namespace {

TEST_F(PendingTest, TheLocalTableMovesIntoTheFunctionOnce)
{
    EXPECT_EQ(parse("int f(void); int a; int b;"), "");
    Symbol *f = global("f");
    ASSERT_NE(f, nullptr);
    // Emptied by hand so that the count afterwards covers just the two symbols added below. The
    // file-scope variables a and b serve as locals here; the move does not depend on how they were
    // declared.
    sym_func_table.count = 0;
    for (const char *name : {"a", "b"}) {
        Symbol *s = global(name);
        s->table_index = -1;
        sym_table_add(s);
    }
    nwc_move_locals(f->finfo);
    EXPECT_EQ(f->finfo->locals.count, 2u);
    ASSERT_NE(f->finfo->locals.items, nullptr);
    // The order of entry is kept: a was added first, so b is at index 1. The global table is empty
    // afterwards, ready for the next function.
    EXPECT_EQ(f->finfo->locals.items[1], global("b"));
    EXPECT_EQ(sym_func_table.count, 0u);
    // The function owns its locals after the first move, and a second one would overwrite them, so
    // it stops the run instead.
    EXPECT_EXIT(
        {
            testsupport::stdout_to_stderr();
            nwc_move_locals(f->finfo);
        },
        ::testing::ExitedWithCode(1), "Internal error: nwc 861");
}

// Entry points reached on a token that does not start their construct.
TEST_F(PendingTest, EntryOnAnotherTokenIsAnInternalError)
{
    EXPECT_EQ(parse("int v;"), "");
    // The unit has been read to its end, so the current token is not the one that either function
    // starts on. The comma puts the redirection and the call into one statement, and the anchors
    // in the pattern require this message to be the only output.
    EXPECT_EXIT((testsupport::stdout_to_stderr(), nwc_decltype()), ::testing::ExitedWithCode(1),
                "^Internal error: nwc 6312\n$");
    EXPECT_EXIT((testsupport::stdout_to_stderr(), nwc_static_assert()), ::testing::ExitedWithCode(1),
                "^Internal error: nwc 6224\n$");
}

}  // namespace

namespace {

// Malformed input that once stopped the run with an internal error (or
// undefined behaviour) is reported and the run goes on.
TEST_F(DeclTest, MalformedInputIsReportedNotAnInternalError)
{
    // A null message means that the text is valid and must print nothing. In the row with `?\?=`
    // the backslash keeps the C++ compiler from seeing a trigraph in this source; the parser under
    // test still receives two question marks and an equals sign.
    const struct {
        const char *text;
        bool cpp;
        const char *message;
    } cases[] = {
        {"struct g { int x; } h; int a = sizeof(h * 1);", false, "illegal operand types"},
        {"f() { int c() {} }", false, "expected data def of 'c', not func def"},
        {"f() { int c() {} goto e; e: ; } int after;", false, "expected data def of 'c', not func def"},
        {"int x = operator;", true, "not an overloadable operator token"},
        {"char b[4] = \"abc\" + 1;", false, "constant initializer expected"},
        {"struct s { char b[4]; } v = { \"abc\" = 2 };", false, "lvalue expected"},
        {"int a[1 / E[1.0]];", false, "undefined identifier 'E'"},
        {"enum clas::x;", true, "'clas' must be a class name preceding '::'"},
        {"en;c({en?\?=u m clas r\nenum clas::x; }", true, "'clas' must be a class name preceding '::'"},
        {"void g(int n, int m[n]);", false, nullptr},
        {"extern \"C\" int h(int); int h(int = 1);", true, nullptr},
    };
    for (const auto &c : cases) {
        std::string out = parse(c.text, c.cpp);
        if (c.message)
            EXPECT_NE(out.find(c.message), std::string::npos) << c.text << "\n" << out;
        else
            EXPECT_EQ(out, "") << c.text;
        // The first letter is left out so that both "Internal error" and "internal error" are
        // caught.
        EXPECT_EQ(out.find("nternal error"), std::string::npos) << c.text << "\n" << out;
    }
    EXPECT_NE(global("h"), nullptr) << "the last declaration was made";
}

}  // namespace
