// Printable C++ names for messages, the shared name buffer and the cache of
// the run-time support symbols.
#include <cstring>
#include <string>

#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/struct.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

// Names are tested on two kinds of symbols: those declared by parsed C++ text and found by their
// stored names, and those made by hand with just the scope, class and flags that a case needs.
class CppNamesTest : public TranslationUnitTest {
protected:
    testsupport::OwnedSymbols symbols;

    // Reads `text` as a C++ translation unit, after the built-in helper
    // declarations when asked; returns the diagnostics.
    std::string parse(const std::string &text, bool helpers = false)
    {
        start_cpp_run();
        open_main(text);
        if (helpers)
            nwc_predefined_decls();
        return read_declarations();
    }

    static Symbol *tag(const char *name)
    {
        return testsupport::file_tag(name, SCOPE_cpp_file_tags | SCOPE_global);
    }

    static std::string pretty_member(const char *cls, const char *name)
    {
        Symbol *c = tag(cls);
        Symbol *m = c ? struct_member_lookup(c, name) : nullptr;
        // The result is copied into a string, because the next name overwrites the shared buffer.
        // A class or member that is not found gives "(none)", which shows up as a failed
        // comparison.
        return m ? cpp_pretty_name(m) : std::string("(none)");
    }

    Symbol *make(const char *name, int sclass, Symbol *scope)
    {
        Symbol *s = symbols.make(name, sclass);
        s->scope = scope;
        // Class tags need a record of their own, cleared to zero, before a test can set flags in
        // it such as STR_generated_name.
        if (sclass == sc_struct)
            s->sinfo = (StructInfo *)pool_calloc(sizeof(StructInfo));
        return s;
    }

    // A function symbol with a record carrying the flags.
    Symbol *function(const char *name, Symbol *scope, uint32_t fflags)
    {
        Symbol *f = make(name, sc_extern, scope);
        f->type = typenode_new_with_next(ty_cfunc, typenode_basic_types[ty_void]);
        f->type->refcount = 1;
        f->finfo = (FuncInfo *)pool_calloc(sizeof(FuncInfo));
        // The name alone does not describe the function: tests pass FF_dtor along with "?1" to
        // have it shown as a destructor.
        f->finfo->fflags = fflags;
        return f;
    }
};

TEST_F(CppNamesTest, MembersByTheirKind)
{
    EXPECT_EQ(parse("struct S { int a; };"
                    "struct C { C(); ~C(); int operator+(int); int operator()(int); void *operator new[](unsigned);"
                    " void operator delete[](void *); operator int(); operator S(); operator char *();"
                    " static int m; struct In { int i; }; };"),
              "");
    // The member is looked up by its stored name, not its spelling in the source. A conversion
    // operator carries its target there, so "?BH" is shown as operator int.
    struct Case {
        const char *member;
        const char *text;
    } cases[] = {
        {"?0", "C::C"},
        {"?1", "C::~C"},
        {"?H", "C::operator +"},
        {"?R", "C::operator ()"},
        {"?_P", "C::operator new[]"},
        {"?_Q", "C::operator delete[]"},
        {"?BH", "C::operator int"},
        {"?B?AUS@@", "C::operator S"},
        // A pointer target: the stored name, shown as decorated.
        {"?BPAD", "C::operator ?BPAD"},
        {"m", "C::m"},
        {"In", "C::In"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pretty_member("C", c.member), c.text) << c.member;
}

TEST_F(CppNamesTest, EnclosingNamespacesAndAnonymousClasses)
{
    start_unit(language(true));
    Symbol *n = make("N", sc_namespace, nullptr);
    // The scopes form a chain that the printed name follows outwards: the function lies in C, C in
    // N, and N has no scope, which ends it as N::C::C.
    Symbol *c = make("C", sc_struct, n);
    EXPECT_STREQ(cpp_pretty_name(function("?1", c, FF_dtor)), "N::C::~C");
    EXPECT_STREQ(cpp_pretty_name(function("?0", c, 0)), "N::C::C");

    Symbol *anon = make("_N1", sc_struct, nullptr);
    // With this flag set the stored name "_N1" is not printed; "__unnamed" takes its place, also
    // after the tilde of a destructor.
    anon->sinfo->sflags |= STR_generated_name;
    EXPECT_STREQ(cpp_pretty_name(make("m", sc_member, anon)), "__unnamed::m");
    EXPECT_STREQ(cpp_pretty_name(function("?1", anon, FF_dtor)), "__unnamed::~__unnamed");

    // Instances of class templates are shown by their display text.
    Symbol *x = make("?$X@H$04", sc_struct, nullptr);
    EXPECT_STREQ(cpp_pretty_name(make("f", sc_member, x)), "X<int ,5>::f");
    EXPECT_STREQ(cpp_pretty_name(function("?1", x, FF_dtor)), "X<int ,5>::~X<int ,5>");
    EXPECT_STREQ(cpp_pretty_name(x), "X<int ,5>");
}

TEST_F(CppNamesTest, ConflictingKindsAreAnInternalError)
{
    start_unit(language(true));
    Symbol *c = make("C", sc_struct, nullptr);
    // A function cannot be both a destructor and an operator, so this pair of flags must stop the
    // program instead of printing either form.
    Symbol *f = function("?1", c, FF_dtor | FF_operator);
    EXPECT_DEATH(
        {
            testsupport::stdout_to_stderr();
            cpp_pretty_name(f);
        },
        "Internal error: cpp 86\n");
}

TEST_F(CppNamesTest, OneBufferServesEveryName)
{
    start_unit(language(true));
    Symbol *c = make("Outer", sc_struct, nullptr);
    const char *first = cpp_pretty_name(make("first", sc_member, c));
    // The copy has to be made before the next call. Both calls return the same address, so
    // afterwards first reads "Outer::second" and only the copy still holds the earlier name.
    std::string kept = first;
    const char *second = cpp_pretty_name(make("second", sc_member, c));
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Outer::second");
    EXPECT_EQ(kept, "Outer::first");

    // Reserving grows the capacity by twice what was asked.
    cpp_names_reset();
    namebuf_reserve(10);
    EXPECT_EQ(cpp_names.capacity, 20u);
    namebuf_reserve(15);
    EXPECT_EQ(cpp_names.capacity, 20u);
    // Asking for 15 fitted into 20 and changed nothing, but 30 does not fit, so twice 30 is added:
    // 20 + 60 = 80.
    namebuf_reserve(30);
    EXPECT_EQ(cpp_names.capacity, 80u);
    namebuf_set("ab");
    namebuf_append("cd");
    EXPECT_STREQ(cpp_names.buf, "abcd");
    std::string long_name(500, 'x');
    // The text needs 504 characters and a terminator, more than the 80 available, so appending
    // must enlarge the buffer and keep the "abcd" already in it.
    namebuf_append(long_name.c_str());
    EXPECT_EQ(std::string(cpp_names.buf), "abcd" + long_name);
}

TEST_F(CppNamesTest, SupportSymbolsAreLookedUpOnce)
{
    // The cached symbols are dropped first, so the lookups below cannot be answered by an earlier
    // run. The helper declarations are then read, because the symbols are looked up among them.
    cpp_names_reset();
    EXPECT_EQ(parse("int x;", true), "");
    cpp_init_rtl_symbols();
    // This is a reference to the cache, not a copy, so the checks at the end see what the second
    // call stores.
    const CppRtlSymbols &r = cpp_names.rtl;
    for (Symbol *s : {r.mptr, r.genthunk, r.vec_new, r.vec_delete, r.vec_ctor, r.vec_cpct, r.vec_dtor,
                      r.vec_invariant, r.fatexit})
        EXPECT_NE(s, nullptr);
    EXPECT_STREQ(r.vec_new->name, "__vec_new");
    EXPECT_STREQ(r.fatexit->name, "_fatexit");
    // The constructor pointer: to a Pascal function returning void *; the
    // destructor pointer: to a Pascal function returning int.
    ASSERT_NE(r.ctor_ptr_type, nullptr);
    ASSERT_NE(r.dtor_ptr_type, nullptr);
    // The types are read link by link: the pointer, then the function it points to, then what that
    // function returns.
    ASSERT_NE(r.ctor_ptr_type->next, nullptr);
    EXPECT_TRUE(ty_attr_table[tybasic(r.ctor_ptr_type->next->ty)] & TYA_pascal_order);
    EXPECT_EQ(tybasic(r.ctor_ptr_type->next->next->ty), ty_ptr);
    EXPECT_EQ(tybasic(r.dtor_ptr_type->next->next->ty), ty_int);

    // Found symbols stay; a missing one is looked up again.
    Symbol *vec_new = r.vec_new;
    // Only one entry is cleared, so the second call has one symbol to find and must leave the rest
    // as they are.
    cpp_names.rtl.fatexit = nullptr;
    cpp_init_rtl_symbols();
    EXPECT_EQ(r.vec_new, vec_new);
    EXPECT_NE(r.fatexit, nullptr);
}

}  // namespace
