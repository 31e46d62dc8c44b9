// Type text for messages: the spelling of type chains, parameter lists,
// argument lists and template arguments, in C and in C++.
#include "tests/unit/support/fixtures.h"

#include <functional>

#include "include/el.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/type.h"
#include "repr/tytostr.h"

namespace {

// Each test builds a type chain by hand from the static helpers, converts it with the text
// functions and compares the exact characters, spaces included. The language mode and
// settings.ptr_type both affect the spelling, so a test sets them before it compares.
class TypeTextTest : public testsupport::FrontEndTest {
protected:
    testsupport::OwnedSymbols symbols;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        // The pointer code stored here is the one printed as a bare star. One test switches it to
        // ty_far_ptr, so each test starts again from ty_ptr.
        settings.ptr_type = ty_ptr;
        settings.flags3 = 0;
        typenode_module_init();
    }

    static void cplusplus(bool on) { testsupport::set_cplusplus(on); }

    Symbol *sym(const char *name, int sclass)
    {
        return symbols.make(name, sclass);
    }

    // Any code other than ty_struct takes the enum path, and sflags then lands in eflags. Pass
    // STR_ flags with ty_struct and EN_ flags with ty_enum.
    TypeNode *tagged(uint32_t code, const char *name, uint32_t sflags = 0)
    {
        Symbol *s = sym(name, code == ty_struct ? sc_struct : sc_enum);
        if (code == ty_struct) {
            s->sinfo = (StructInfo *)pool_calloc(sizeof(StructInfo));
            s->sinfo->sflags = sflags;
        } else {
            s->einfo = (EnumInfo *)pool_calloc(sizeof(EnumInfo));
            s->einfo->eflags = sflags;
        }
        TypeNode *t = code == ty_enum ? typenode_new_with_next(ty_enum, basic(ty_int)) : typenode_new(code);
        t->tag = s;
        return t;
    }

    // This hands out the table's own node, shared by every caller, so it must not be modified. To
    // add modifiers, use qualified(), which makes a node from the combined code.
    static TypeNode *basic(uint32_t code) { return typenode_basic_types[code]; }
    static TypeNode *qualified(uint32_t ty) { return typenode_new(ty); }
    static TypeNode *ptr(TypeNode *to, uint32_t code = ty_ptr) { return typenode_new_with_next(code, to); }
    // The flags decide how dim is shown: 0 with TF_size_open gives "[]", 0 with TF_vla gives
    // "[*]", and 4 with TF_static_dim gives "[static 4]".
    static TypeNode *array(TypeNode *of, uint32_t dim, uint16_t tflags = 0, uint32_t mods = 0)
    {
        TypeNode *a = typenode_new_with_next(ty_array | mods, of);
        a->dim = dim;
        a->tflags = tflags;
        return a;
    }
    // With fixed false the function is variadic, so an int and a char pointer print as "(int,char
    // *,...)". TF_prototype is set either way, even for an empty list.
    static TypeNode *func(TypeNode *ret, std::vector<TypeNode *> params, bool fixed,
                          uint32_t code = ty_cfunc)
    {
        TypeNode *f = typenode_new_with_next(code, ret);
        for (TypeNode *p : params)
            paramlist_append(&f->params, p);
        f->tflags = TF_prototype | (fixed ? TF_fixed : 0);
        return f;
    }

    // The returned string is built before the local buffer is destroyed, so callers can keep it.
    static std::string text(TypeNode *t)
    {
        ByteBuffer b;
        return typetext_of_type(t, &b);
    }
};

// The outermost node comes first in a chain but is not always printed first: an array of 2 arrays
// of 3 shorts gives "short [2][3]". A pointer to an array needs parentheses, as in "int (*)[10]",
// because brackets bind tighter than the star. A basic name keeps a trailing space when nothing
// follows it.
TEST_F(TypeTextTest, TypeChains)
{
    struct Case {
        bool cpp;
        // A factory rather than a finished node, so that the chain is built after the loop has set
        // the language mode.
        std::function<TypeNode *()> make;
        const char *want;
    } cases[] = {
        {false, [] { return basic(ty_int); }, "int "},
        {false, [] { return qualified(ty_int | mTYconst); }, "int const "},
        {false, [] { return ptr(qualified(ty_char | mTYconst)); }, "char const *"},
        {false, [] { return qualified(ty_uint | mTYconst | mTYvolatile); }, "unsigned const volatile "},
        {false, [] { return typenode_new_with_next(ty_ptr | mTYconst, basic(ty_int)); }, "int *const "},
        {false, [] { return ptr(ptr(basic(ty_int))); }, "int **"},
        {false, [] { return ptr(array(basic(ty_int), 10)); }, "int (*)[10]"},
        {false, [] { return array(basic(ty_int), 0, TF_size_open); }, "int []"},
        {false, [] { return array(ptr(basic(ty_char)), 3); }, "char *[3]"},
        {false, [] { return array(array(basic(ty_short), 3), 2); }, "short [2][3]"},
        {false, [] { return array(array(basic(ty_int), 3, 0, mTYconst), 2, 0, mTYconst); }, "int const [2][3]"},
        {false, [] { return array(basic(ty_int), 0, TF_vla); }, "int [*]"},
        {false, [] { return array(basic(ty_int), 4, TF_static_dim); }, "int [static 4]"},
        {false, [] { return ptr(func(basic(ty_int), {basic(ty_int)}, true)); }, "int (*C func)(int)"},
        {false, [] { return func(basic(ty_void), {}, true); }, "void C func(void)"},
        {false, [] { return ptr(func(basic(ty_int), {}, true, ty_pascal_func), ty_far_ptr); },
         "int (__far *Pascal func)(void)"},
        {false, [] { return typenode_new_with_next(ty_ref, basic(ty_double)); }, "double &"},
        {false, [] { return ptr(qualified(ty_int | mTYfar)); }, "int __far *"},
        {false, [] { return typenode_basic(ty_nullptr); }, "nullptr_t "},
        {false, [] { return basic(ty_ullong); }, "uns long long "},
        {false, [] { return typenode_new(ty_float4); }, "float[4]"},
    };
    for (const Case &c : cases) {
        cplusplus(c.cpp);
        EXPECT_EQ(text(c.make()), c.want);
    }
    EXPECT_EQ(text(nullptr), "");
}

// The same nodes are printed in both modes: C puts the struct or union keyword before the tag, C++
// gives the tag alone. Generated and anonymous tags print as "{}" in C, hiding the stored name.
TEST_F(TypeTextTest, TagsIdentifiersAndTemplateInstances)
{
    TypeNode *s = tagged(ty_struct, "S");
    TypeNode *u = tagged(ty_struct, "U", STR_union);
    TypeNode *anon = tagged(ty_struct, "_N1", STR_generated_name);
    TypeNode *e = tagged(ty_enum, "E");
    TypeNode *anon_enum = tagged(ty_enum, "_N2", EN_anonymous);
    // A second node sharing the tag of s, so const belongs to this use and not to the struct. Here
    // const comes before the name, whereas a basic type has it after, as in "int const ".
    TypeNode *cs = typenode_new(ty_struct | mTYconst);
    cs->tag = s->tag;

    cplusplus(false);
    EXPECT_EQ(text(s), "struct S");
    EXPECT_EQ(text(ptr(s)), "struct S*");
    EXPECT_EQ(text(u), "union U");
    EXPECT_EQ(text(anon), "struct {}");
    EXPECT_EQ(text(cs), "const struct S");
    // An enum's next type is its base type, which is not part of its text.
    EXPECT_EQ(text(e), "enum E");
    EXPECT_EQ(text(anon_enum), "enum {}");

    cplusplus(true);
    EXPECT_EQ(text(s), "S");
    EXPECT_EQ(text(u), "U");
    EXPECT_EQ(text(typenode_new_with_next(ty_ref, s)), "S&");

    TypeNode *ident = typenode_new(ty_ident);
    ident->ident = mem_copy_string("T");
    EXPECT_EQ(text(ptr(ident)), "T*");

    ExprNode three{};
    three.op = op_const;
    three.type = basic(ty_int);
    expr_set_value_int(&three, 3);
    TypeNode *inst = typenode_new_template_inst(sym("V", sc_template));
    paramlist_append(&inst->params, basic(ty_int));
    // The three parameters cover the three sources of text: a type, a value expression and a bare
    // name. The space after "int" is dropped before the comma.
    paramlist_append(&inst->params, nullptr)->default_expr = &three;
    paramlist_append(&inst->params, nullptr)->name = mem_copy_string("N");
    EXPECT_EQ(text(inst), "V<int,3,N>");
    // The expression is a local variable, so it is detached before the pool-held parameter could
    // be left pointing at a dead stack object.
    inst->params->next->default_expr = nullptr;
}

// The two spaces in "int  C::*" are expected: one ends the basic name, the other precedes the
// class.
TEST_F(TypeTextTest, MemberPointers)
{
    TypeNode *cls = tagged(ty_struct, "C");
    cplusplus(true);
    EXPECT_EQ(text(typenode_new_member_ptr(cls->tag, basic(ty_int))), "int  C::*");
    EXPECT_EQ(text(typenode_new_member_ptr(cls->tag, func(basic(ty_int), {}, true, ty_member_func))),
              "int ( C::*member func)()");
    // Without a class symbol the text falls back to "struct {}", even in C++ mode.
    TypeNode *no_class = typenode_new_with_next(ty_memptr, basic(ty_int));
    EXPECT_EQ(text(no_class), "int  struct {}::*");
}

// An empty list depends on both mode and fixed: C gives "()" when open and "(void)" when fixed,
// while C++ gives "(...)" and "()". A node that is not a function gives an empty string.
TEST_F(TypeTextTest, ParameterLists)
{
    struct Case {
        bool cpp;
        std::function<TypeNode *()> make;
        const char *want;
    } cases[] = {
        {false, [] { return func(basic(ty_int), {}, false); }, "()"},
        {false, [] { return func(basic(ty_int), {}, true); }, "(void)"},
        {true, [] { return func(basic(ty_int), {}, false); }, "(...)"},
        {true, [] { return func(basic(ty_int), {}, true); }, "()"},
        {true, [] { return func(basic(ty_int), {}, true, ty_member_func | mTYconst); }, "()const "},
        {false, [] { return func(basic(ty_int), {basic(ty_int), ptr(basic(ty_char))}, false); }, "(int,char *,...)"},
        {false, [] { return func(basic(ty_int), {qualified(ty_long | mTYconst)}, true); }, "(long const)"},
        {false, [] { return func(basic(ty_int), {qualified(ty_long | mTYconst)}, true, ty_cfunc | mTYconst); },
         "(long const)"},
        {false, [] { return basic(ty_int); }, ""},
    };
    for (const Case &c : cases) {
        cplusplus(c.cpp);
        ByteBuffer b;
        EXPECT_STREQ(typetext_of_params(c.make(), &b), c.want);
    }
}

TEST_F(TypeTextTest, ArgumentListsAndTemplateArgumentValues)
{
    ExprNode a{}, b{};
    a.type = basic(ty_int);
    b.type = ptr(qualified(ty_char | mTYconst));
    ListCell *args = nullptr;
    // Only the type of each argument is filled in, since the list text is made from types alone.
    list_add_last(&a, &args);
    list_add_last(&b, &args);
    ByteBuffer out;
    EXPECT_STREQ(typetext_of_args(args, &out), "(int,char const *)");
    ByteBuffer none;
    EXPECT_STREQ(typetext_of_args(nullptr, &none), "()");
    list_release(&args);

    Symbol *v = sym("limit", sc_global);
    ExprNode var{};
    var.op = op_var;
    var.sym = v;
    ExprNode big{};
    big.op = op_const;
    big.type = basic(ty_llong);
    // The low half is 0xFFFFFFFF, which reads as -1 when signed.
    expr_set_value_int(&big, 0x1FFFFFFFFLL);   // only the low 32 bits are shown
    ExprNode real{};
    real.op = op_const;
    real.type = basic(ty_double);
    struct Case {
        ExprNode *e;
        const char *want;
    } cases[] = {{&var, "limit"}, {&big, "-1"}, {&real, ""}, {nullptr, ""}};
    for (const Case &c : cases) {
        ByteBuffer text;
        typetext_of_targ_expr(c.e, &text);
        EXPECT_STREQ(bytebuf_c_string(&text), c.want);
    }
}

// ty_ptr still prints as a star after the model's pointer code becomes ty_far_ptr, so both codes
// then give the same text.
TEST_F(TypeTextTest, ThePlainPointerCodeOfTheModelIsShownAsAStar)
{
    cplusplus(false);
    EXPECT_EQ(text(ptr(basic(ty_int), ty_far_ptr)), "int __far *");
    EXPECT_EQ(text(ptr(basic(ty_int), ty_near_ptr)), "int __near *");
    settings.ptr_type = ty_far_ptr;
    EXPECT_EQ(text(ptr(basic(ty_int), ty_far_ptr)), "int *");
    EXPECT_EQ(text(ptr(basic(ty_int), ty_ptr)), "int *");
}

TEST_F(TypeTextTest, ModifiersAndLinkage)
{
    cplusplus(false);
    TypeNode *f = func(basic(ty_int), {}, true);
    // The mangling is separate from the type code, so both appear: "__pascal" and then "C func".
    f->mangle = mangle_pascal;
    EXPECT_EQ(text(ptr(f)), "int (*__pascal C func)(void)");
    EXPECT_EQ(text(qualified(ty_int | mTYloadds | mTYexport | mTYimport)), "int __loadds __export __import ");
    // A linkage word brings parentheses even without a pointer; the plain function in TypeChains
    // prints as "void C func(void)".
    TypeNode *sys = func(basic(ty_int), {}, true);
    sys->mangle = mangle_syscall;
    EXPECT_EQ(text(sys), "int (__syscall C func)(void)");
}

TEST_F(TypeTextTest, CodeOutOfRangeIsAnInternalError)
{
    TypeNode bad{};
    bad.ty = TY_COUNT;
    // The death test matches only stderr, so the child redirects stdout there. Flushing first
    // keeps earlier buffered output out of the match, which is anchored at both ends.
    EXPECT_EXIT(
        {
            fflush(stdout);
            dup2(2, 1);
            text(&bad);
        },
        ::testing::ExitedWithCode(1), "^Internal error: tytostr 107\n$");
}

}  // namespace
