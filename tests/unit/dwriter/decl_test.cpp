// The D writer's declarations, aggregates, enums and type spellings, from
// symbols and types made by hand; the D stream is a memory stream.
#include "tests/unit/support/fixtures.h"

#include <cmath>
#include <functional>
#include <limits>

#include "dwriter/quillan.h"
#include "include/bytebuf.h"
#include "include/el.h"
#include "include/type.h"
#include "input/file.h"
#include "repr/backconfig.h"
#include "repr/el.h"
#include "repr/type.h"

namespace {

// Gives each test a D output stream held in memory and a known writer state, with helpers that
// build symbols and types by hand. The usual path is to build a symbol, pass it to a quillan_write
// function and compare out() with the exact text. The writer works through globals (the stream,
// linkage, include depth and settings), so SetUp gives them fixed values. The linkage carries over
// from one declaration to the next within a test, which makes the order of the write calls part of
// what is tested.
class DWriter : public testsupport::FrontEndTest {
protected:
    // The memory stream sets buf and len when it is flushed or closed, so they are stale between a
    // write and the next flush. The buffer comes from malloc and belongs to the fixture, which
    // must free it.
    char *buf = nullptr;
    size_t len = 0;
    FILE *saved_stream = nullptr;
    bool saved_mode = false;
    testsupport::OwnedSymbols symbols;

    // The base class is set up first, then the 32-bit target, since the expected texts depend on
    // its sizes: a C unsigned long is 4 bytes there and is written "uint".
    void SetUp() override
    {
        FrontEndTest::SetUp();
        backconfig_target32();
        settings.ptr_type = ty_ptr;
        settings.flags3 = 0;
        // Zero leaves DW_ht off, so a type reached through a typedef is spelled with the typedef's
        // name until a test turns the flag on.
        settings.dwriter = 0;
        typenode_module_init();
        // The mode and the stream are globals that outlive the test, so their old values are kept
        // for TearDown to put back.
        saved_mode = el_frontend_mode;
        el_frontend_mode = true;
        saved_stream = file_d_stream;
        file_d_stream = open_memstream(&buf, &len);
        ASSERT_NE(file_d_stream, nullptr);
        quillan_reset();
        // These three are set after quillan_reset so that the reset cannot undo them. Depth 1 with
        // the first line seen is the state in which declarations are written; other values used
        // below suppress them.
        quillan_include_depth = 1;
        quillan_first_line_seen = 1;
        // Starting from D linkage means that the first C declaration of a test must write "extern
        // (C):" before itself. Tests that don't want that line set the linkage to mangle_c first.
        quillan_linkage = mangle_d;
    }

    // Undoes SetUp in reverse, with the base class last.
    void TearDown() override
    {
        // The stream must be closed before its buffer is freed: closing flushes and may still move
        // the buffer, and only then is buf final.
        fclose(file_d_stream);
        free(buf);
        file_d_stream = saved_stream;
        el_frontend_mode = saved_mode;
        quillan_reset();
        FrontEndTest::TearDown();
    }

    // What was written since the last call.
    std::string out()
    {
        // Without the flush buf and len would not yet cover the latest writes; buf may even still
        // be null.
        fflush(file_d_stream);
        std::string s(buf, len);
        // A fresh stream is opened rather than the old one rewound, so the next call returns just
        // the later text. Pointers to the old stream are dead from here on, so code must go
        // through file_d_stream.
        fclose(file_d_stream);
        free(buf);
        buf = nullptr;
        len = 0;
        file_d_stream = open_memstream(&buf, &len);
        return s;
    }

    // Types.
    static TypeNode *basic(uint32_t code) { return typenode_basic(code); }
    static TypeNode *ptr(TypeNode *to, uint32_t code = ty_ptr) { return typenode_new_with_next(code, to); }
    // The dimension and the flags are independent: TF_size_open and TF_vla are used with dim 0 and
    // give "[]" and "[*]", while TF_static_dim is used with a real dimension and gives "[static
    // 4]".
    static TypeNode *array(TypeNode *of, uint32_t dim, uint16_t tflags = 0)
    {
        TypeNode *a = typenode_new_with_next(ty_array, of);
        a->dim = dim;
        a->tflags = tflags;
        return a;
    }
    // A parameter for func(); a null name leaves it unnamed, as in a C prototype "int f(char *)".
    struct P {
        TypeNode *type;
        const char *name;
    };
    // The code carries the calling convention and the linkage says which extern block the function
    // belongs in. They are separate arguments so that a test can pair them wrongly on purpose;
    // callers that want a function written must pass a pair that fits.
    static TypeNode *func(TypeNode *ret, std::vector<P> params, bool fixed, uint32_t code = ty_cfunc,
                          uint8_t linkage = mangle_c)
    {
        TypeNode *f = typenode_new_with_next(code, ret);
        for (const P &p : params) {
            Param *q = paramlist_append(&f->params, p.type);
            if (p.name)
                q->name = mem_copy_string(p.name);
        }
        // Leaving out TF_fixed makes the function variadic, and the parameter text then ends in
        // "...".
        f->tflags = TF_prototype | (fixed ? TF_fixed : 0);
        f->mangle = linkage;
        return f;
    }
    // A copy of a type named through a typedef or tag.
    static TypeNode *named(TypeNode *t, Symbol *by)
    {
        // The name is put on a copy, so the same type can be used both bare and named in one test,
        // as the function pointer test does with its "raw" and "named" members.
        TypeNode *c = typenode_copy(t);
        c->typedef_sym = by;
        return c;
    }

    // The type may be null, as for templates and namespaces. When there is one, the symbol counts
    // as one more holder of it, because a type node may be shared by several symbols.
    Symbol *sym(const char *name, int sclass, TypeNode *type = nullptr, uint32_t flags = 0)
    {
        Symbol *s = symbols.make(name, sclass);
        s->type = type;
        if (type)
            type->refcount++;
        s->flags = flags;
        return s;
    }

    // The symbol and its type point at each other, so the writer can get from a use of the type to
    // the tag's name and members. The tag counts as complete even with no members; a test that
    // wants one without a body sets TF_forward and TF_size_open on the type. STR_union and
    // STR_class in sflags change the keyword that is written.
    Symbol *struct_tag(const char *name, uint32_t sflags = 0)
    {
        Symbol *s = sym(name, sc_struct);
        s->sinfo = (StructInfo *)pool_calloc(sizeof(StructInfo));
        s->sinfo->sflags = sflags;
        s->type = typenode_new(ty_struct);
        s->type->refcount++;
        s->type->tag = s;
        return s;
    }

    // The underlying type hangs below the enum node. For int it is not written; for another base
    // it follows the name, as in "enum W : uint".
    Symbol *enum_tag(const char *name, uint32_t eflags = 0, uint32_t base = ty_int)
    {
        Symbol *s = sym(name, sc_enum);
        s->einfo = (EnumInfo *)pool_calloc(sizeof(EnumInfo));
        s->einfo->eflags = eflags;
        s->type = typenode_new_with_next(ty_enum, basic(base));
        s->type->refcount++;
        s->type->tag = s;
        return s;
    }

    // Enumerators are appended, and the order of the calls matters: a value is written only where
    // it differs from the one before plus one.
    Symbol *enumerator(Symbol *tag, const char *name, int64_t value, uint32_t code = ty_int)
    {
        Symbol *e = sym(name, sc_const, basic(code), SFL_has_value);
        e->value = expr_make_int_const(basic(code), value);
        list_add_last(e, &tag->einfo->enumerators);
        return e;
    }

    // Members go to the end of the list, so the calls give the declaration order. The offset is in
    // bytes and nothing here checks it against the member's size: overlapping offsets are how
    // tests describe anonymous unions. The access flag becomes the symbol's flags, with 0 for no
    // access given.
    Symbol *member(Symbol *tag, const char *name, TypeNode *type, uint32_t offset = 0, uint32_t access = 0)
    {
        Symbol *m = sym(name, sc_member, type, access);
        m->offset = offset;
        m->scope = tag;
        list_add_last(m, &tag->sinfo->members);
        return m;
    }

    // The unit is the byte offset of the storage word, and pos counts from its lowest bit. Fields
    // that follow one another with the same unit share one "__bitfieldN" word.
    Symbol *bitfield(Symbol *tag, const char *name, TypeNode *type, uint32_t unit, unsigned pos, unsigned width)
    {
        Symbol *m = member(tag, name, type, unit);
        // The symbol is entered as an ordinary member first and turned into a bit-field here, so
        // offset, scope and list position are set the same way for both.
        m->sclass = sc_field;
        m->bit_pos = (uint8_t)pos;
        m->bit_width = (uint8_t)width;
        return m;
    }

    // For entries that are not data members: functions, statics, nested tags and typedefs. It
    // leaves offset and scope as they are.
    void add_member(Symbol *tag, Symbol *m)
    {
        list_add_last(m, &tag->sinfo->members);
    }

    // The result is turned into a std::string before the buffer goes out of scope, so it stays
    // valid even where the writer's text lies in that buffer. The next two helpers do the same.
    static std::string spell(TypeNode *t)
    {
        ByteBuffer b;
        return quillan_type_text(&b, t);
    }
    static std::string params(TypeNode *t)
    {
        ByteBuffer b;
        return quillan_param_text(&b, t);
    }
    static std::string value(ExprNode *e)
    {
        ByteBuffer b;
        return quillan_value_text(&b, e);
    }
    // Makes a constant of the right type with value 0, then lays the floating bytes over its
    // value. The part im matters only for the complex codes, which store the real part first. A
    // code with no case of its own is stored as an 8-byte double, so a new 4-byte or 10-byte type
    // needs its own case.
    static ExprNode *float_const(uint32_t code, long double v, long double im = 0)
    {
        ExprNode *e = expr_make_int_const(basic(code), 0);
        switch (code) {
        case ty_float: case ty_ifloat: { float f = (float)v; memcpy(e->value, &f, 4); break; }
        case ty_cfloat: { float f[2] = {(float)v, (float)im}; memcpy(e->value, f, 8); break; }
        case ty_cdouble: { double d[2] = {(double)v, (double)im}; memcpy(e->value, d, 16); break; }
        // An x87 long double has 10 bytes of value; the rest of the host's long double is padding
        // and is not copied.
        case ty_ldouble: memcpy(e->value, &v, 10); break;
        default: { double d = (double)v; memcpy(e->value, &d, 8); break; }
        }
        return e;
    }
};

// ---------------------------------------------------------------------------
// Type spelling

TEST_F(DWriter, TypeSpellings)
{
    Symbol *s_tag = struct_tag("S");
    Symbol *dword = sym("DWORD", sc_typedef, basic(ty_ulong));
    Symbol *color = enum_tag("Color");
    Symbol *anon = enum_tag("_N1", EN_anonymous);
    // Each wanted text ends ready for a name to be put straight after it: "int " needs its space,
    // while "int *" needs none. That is also why a function pointer has two spaces, one from the
    // return type "int " and one before "function".
    struct Case {
        std::function<TypeNode *()> make;
        const char *want;
    } cases[] = {
        {[] { return basic(ty_int); }, "int "},
        {[] { return basic(ty_ulong); }, "uint "},
        {[] { return basic(ty_schar); }, "byte "},
        {[] { return basic(ty_ldouble); }, "real "},
        {[] { return basic(ty_cdouble); }, "cdouble "},
        {[] { return ptr(basic(ty_int)); }, "int *"},
        {[] { return ptr(ptr(basic(ty_char))); }, "char **"},
        {[] { return ptr(func(basic(ty_int), {{basic(ty_int), "x"}}, true)); }, "int  function(int x)"},
        {[] { return ptr(func(ptr(basic(ty_char)), {}, true)); }, "char * function()"},
        {[] { return array(basic(ty_int), 10); }, "int [10]"},
        {[] { return array(basic(ty_int), 0, TF_size_open); }, "int []"},
        {[] { return array(basic(ty_int), 0, TF_vla); }, "int [*]"},
        {[] { return array(basic(ty_int), 4, TF_static_dim); }, "int [static 4]"},
        {[=] { return s_tag->type; }, "S "},
        {[] { return typenode_new(ty_struct); }, "{} "},
        {[] { return ptr(basic(ty_void)); }, "void *"},
        {[] { return ptr(basic(ty_int), ty_near_ptr); }, "int __near *"},
        {[] { return typenode_new_with_next(ty_ref, basic(ty_double)); }, "double *"},
        {[] { return typenode_new(ty_float4); }, "float[4]"},
        {[=] { return named(basic(ty_ulong), dword); }, "DWORD "},
        {[=] { return named(color->type, color); }, "Color "},
        {[=] { return named(anon->type, anon); }, "int "},
        {[=] { return typenode_new_member_ptr(s_tag, basic(ty_int)); }, "int  S::*"},
        {[] { return func(basic(ty_int), {{basic(ty_int), "x"}}, true); }, "int C func(int x)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(spell(c.make()), c.want);
    // A null type is allowed and gives no text.
    EXPECT_EQ(spell(nullptr), "");

    // "-ht" spells what a typedef name stands for.
    settings.dwriter = DW_ht;
    // The same node gave "DWORD " in the table above; with the flag on, the name is looked
    // through, also below a pointer.
    EXPECT_EQ(spell(named(basic(ty_ulong), dword)), "uint ");
    EXPECT_EQ(spell(ptr(named(basic(ty_ulong), dword))), "uint *");
}

TEST_F(DWriter, TemplateInstanceSpelling)
{
    Symbol *foo = sym("Foo", sc_template);
    TypeNode *t = typenode_new_template_inst(foo);
    paramlist_append(&t->params, basic(ty_int));
    // A value argument is a parameter with no type whose expression stands in default_expr; a type
    // argument has a type and no expression.
    Param *three = paramlist_append(&t->params, nullptr);
    three->default_expr = expr_make_int_const(basic(ty_int), 3);
    EXPECT_EQ(spell(t), "Foo!(int ,3)");
}

TEST_F(DWriter, ParameterTexts)
{
    TypeNode *pchar = ptr(basic(ty_char));
    EXPECT_EQ(params(func(basic(ty_int), {{basic(ty_int), "a"}, {pchar, nullptr}}, true)), "(int a, char *)");
    // The variadic mark takes a comma only when a parameter stands before it, so a function with
    // no parameters gives "(...)" and not "(,...)".
    EXPECT_EQ(params(func(basic(ty_int), {{basic(ty_int), "a"}, {pchar, nullptr}}, false)),
              "(int a, char *,...)");
    EXPECT_EQ(params(func(basic(ty_int), {}, false)), "(...)");
    EXPECT_EQ(params(func(basic(ty_int), {}, true)), "()");
    // A type that is not a function gives an empty text, not "()".
    EXPECT_EQ(params(basic(ty_int)), "");
}

TEST_F(DWriter, CodeBeyondTheTableIsAnInternalError)
{
    TypeNode *bad = typenode_new(ty_int);
    // The node is made with a valid code and changed afterwards, so that the constructor never
    // sees the bad one and the error comes from the spelling.
    bad->ty = 72;
    // The check runs in a child process, because the error ends the program. Death tests match
    // what is written to stderr, so stdout is sent there first. The anchors in the pattern also
    // require that nothing else is printed.
    EXPECT_EXIT((testsupport::stdout_to_stderr(), spell(bad)), ::testing::ExitedWithCode(1),
                "^Internal error: quillan 897\n$");
}

// ---------------------------------------------------------------------------
// Values

TEST_F(DWriter, IntegerValues)
{
    // The suffix follows the size on the target and the sign of the type: 64-bit values get an L,
    // so long long -3 is "-3L" while a C long, 4 bytes here, gives "-5". For bool, any value other
    // than zero, such as 2, reads "true". Plain char takes the U suffix at 65 but is written "-1"
    // when negative.
    struct Case {
        uint32_t code;
        int64_t v;
        const char *want;
    } cases[] = {
        {ty_bool, 2, "true"},     {ty_bool, 0, "false"},  {ty_ullong, 5, "5UL"},
        {ty_llong, -3, "-3L"},    {ty_uint, 7, "7U"},     {ty_char, 65, "65U"},
        {ty_int, -7, "-7"},       {ty_short, -2, "-2"},   {ty_ushort, 0xFFFF, "65535U"},
        // Signed types are written signed, never as their 64-bit pattern.
        {ty_schar, -1, "-1"},     {ty_char, -1, "-1"},    {ty_long, -5, "-5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(value(expr_make_int_const(basic(c.code), c.v)), c.want) << c.code << " " << c.v;

    Symbol *v = sym("LIMIT", sc_global, basic(ty_int));
    EXPECT_EQ(value(expr_make_var(v)), "LIMIT");
    // An operator node is not folded: even the negation of a constant yields an empty text.
    EXPECT_EQ(value(expr_make_unary(op_neg, basic(ty_int), expr_make_int_const(basic(ty_int), 1))), "");
}

TEST_F(DWriter, FloatingValuesReadBackExactly)
{
    // The digits wanted are the fewest that read back to the same value in the type itself: 0.1
    // narrowed to float is "0.1f", not the longer decimal that its bits have as a double. A whole
    // number keeps ".0" so that D doesn't read an integer, but "1e+300" is already floating.
    // Infinities and NaN have no literal in D and are written as properties of the type.
    struct Case {
        uint32_t code;
        long double v, im;
        const char *want;
    } cases[] = {
        {ty_double, 2.9, 0, "2.9"},
        {ty_double, 2.0, 0, "2.0"},
        {ty_double, -0.5, 0, "-0.5"},
        {ty_double, 1e300, 0, "1e+300"},
        {ty_double, 0.1, 0, "0.1"},
        {ty_float, 0.1L, 0, "0.1f"},
        {ty_float, 3.0L, 0, "3.0f"},
        {ty_ldouble, 1.5L, 0, "1.5L"},
        {ty_ifloat, 2.5L, 0, "2.5fi"},
        {ty_cdouble, 1.0, -2.5, "(1.0 + -2.5i)"},
        {ty_double, std::numeric_limits<double>::infinity(), 0, "double.infinity"},
        {ty_float, -std::numeric_limits<float>::infinity(), 0, "-float.infinity"},
        {ty_double, std::numeric_limits<double>::quiet_NaN(), 0, "double.nan"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(value(float_const(c.code, c.v, c.im)), c.want);

    // Values that need every digit keep them.
    double third = 1.0 / 3.0;
    // One third has no finite binary or decimal form, so too few digits would show up here. The
    // comparison is exact, with no tolerance.
    std::string t = value(float_const(ty_double, third));
    EXPECT_EQ(strtod(t.c_str(), nullptr), third) << t;
    long double lthird = 1.0L / 3.0L;
    std::string lt = value(float_const(ty_ldouble, lthird));
    // strtold stops at the suffix, so a wrong or absent one would go unnoticed without this check.
    ASSERT_EQ(lt.back(), 'L');
    EXPECT_EQ(strtold(lt.c_str(), nullptr), lthird) << lt;
}

// ---------------------------------------------------------------------------
// Declarations

TEST_F(DWriter, CDeclarationsInOneExternBlock)
{
    TypeNode *foo_t = func(basic(ty_int), {{basic(ty_int), "a"}, {ptr(basic(ty_char)), "b"}}, true);
    // The extern line appears once, before this first declaration, since all the linkages set
    // below are C as well. The storage class sc_extern writes "extern" for a variable such as
    // count but not for a function.
    quillan_write_declaration(sym("foo", sc_extern, foo_t));
    // The linkage is set on the type, so a copy is used; marking the basic int node itself would
    // reach other users of it.
    TypeNode *count_t = typenode_copy(basic(ty_int));
    count_t->mangle = mangle_c;
    quillan_write_declaration(sym("count", sc_extern, count_t));
    TypeNode *limit_t = typenode_new(ty_int | mTYconst);
    limit_t->mangle = mangle_c;
    // Both parts are needed for "= 10": the const bit in the type and SFL_has_value on the symbol.
    // The next test takes one away at a time.
    Symbol *limit = sym("LIMIT", sc_global, limit_t, SFL_has_value);
    limit->value = expr_make_int_const(basic(ty_int), 10);
    quillan_write_declaration(limit);
    Symbol *dword = sym("DWORD", sc_typedef, basic(ty_ulong));
    quillan_write_declaration(dword);
    Symbol *point = struct_tag("POINT_s");
    quillan_write_declaration(sym("PPOINT", sc_typedef, ptr(point->type)));
    // A typedef of a tag to its own name writes nothing.
    quillan_write_declaration(sym("POINT_s", sc_typedef, point->type));
    // A name that only starts the spelling is written.
    quillan_write_declaration(sym("X", sc_typedef, named(basic(ty_int), sym("X2", sc_typedef))));
    EXPECT_EQ(out(), "extern (C):\n"
                     "int  foo(int a, char *b);\n"
                     "extern int count;\n"
                     "const int LIMIT = 10;\n"
                     "alias uint DWORD;\n"
                     "alias POINT_s *PPOINT;\n"
                     "alias X2 X;\n");
}

TEST_F(DWriter, VariablesAndConstants)
{
    // This type has no linkage set, so no extern line is written although the writer starts in D
    // linkage. A static gets no storage class in D either.
    Symbol *st = sym("counter", sc_static, basic(ty_long));
    quillan_write_declaration(st);
    // A const without a value, and an initialised variable that is not const.
    quillan_write_declaration(sym("k", sc_global, typenode_new(ty_int | mTYconst)));
    // The value is dropped because the variable is not const: "int n;".
    Symbol *init = sym("n", sc_global, basic(ty_int), SFL_has_value);
    init->value = expr_make_int_const(basic(ty_int), 4);
    quillan_write_declaration(init);
    // An sc_const symbol is written as const although its type has no const bit.
    Symbol *red = sym("RED", sc_const, basic(ty_uint), SFL_has_value);
    red->value = expr_make_int_const(basic(ty_uint), 3);
    quillan_write_declaration(red);
    Symbol *pi = sym("PI", sc_global, typenode_new(ty_double | mTYconst), SFL_has_value);
    pi->value = float_const(ty_double, 3.25);
    quillan_write_declaration(pi);
    // A symbol kind with no D form of its own comes out as "symbol" and its name; it has no type
    // here, so the writer must not look at one.
    quillan_write_declaration(sym("ns", sc_namespace));
    EXPECT_EQ(out(), "int counter;\n"
                     "const int k;\n"
                     "int n;\n"
                     "const uint RED = 3U;\n"
                     "const double PI = 3.25;\n"
                     "symbol ns\n");
}

TEST_F(DWriter, LinkageBlocksAndCallingConventions)
{
    // Makes an extern void function of no parameters, so that the cases differ just in convention
    // and linkage.
    auto decl = [&](const char *name, uint32_t code, uint8_t linkage) {
        quillan_write_declaration(sym(name, sc_extern, func(basic(ty_void), {}, true, code, linkage)));
    };
    decl("a", ty_cfunc, mangle_c);
    decl("b", ty_cfunc, mangle_c);
    decl("w", ty_std_func, mangle_stdcall);
    // A calling convention that does not fit the linkage: only the extern
    // line is written.
    decl("bad", ty_std_func, mangle_c);
    // The refused declaration has already switched the block to C, so this one follows without a
    // second "extern (C):".
    decl("c", ty_cfunc, mangle_c);
    decl("p", ty_pascal_func, mangle_pascal);
    // FORTRAN linkage goes with the stdcall function code; there is no function code for it alone.
    decl("f", ty_std_func, mangle_fortran);
    // C++ linkage writes nothing at all, not even an extern line, so the FORTRAN block is followed
    // directly by the D one.
    decl("cpp", ty_cfunc, mangle_cpp);
    decl("d", ty_d_func, mangle_d);
    EXPECT_EQ(out(), "extern (C):\n"
                     "void  a();\n"
                     "void  b();\n"
                     "extern (Windows):\n"
                     "void  w();\n"
                     "extern (C):\n"
                     "void  c();\n"
                     "extern (Pascal):\n"
                     "void  p();\n"
                     "extern (FORTRAN):\n"
                     "void  f();\n"
                     "extern (D):\n"
                     "void  d();\n");
    EXPECT_EQ(quillan_linkage, mangle_d);
}

TEST_F(DWriter, NothingBeforeTheFirstLineOrWhileNotTranslated)
{
    TypeNode *t = func(basic(ty_int), {}, true, ty_cfunc, mangle_c);
    quillan_first_line_seen = 0;
    quillan_write_declaration(sym("early", sc_extern, t));
    quillan_first_line_seen = 1;
    // Depth 1 is the level that is written; a declaration met at depth 2 is skipped even with the
    // first line seen.
    quillan_include_depth = 2;
    quillan_write_declaration(sym("included", sc_extern, t));
    quillan_write_declaration(nullptr);
    EXPECT_EQ(out(), "");
    // A skipped declaration must not touch the linkage either. If it did, the next C declaration
    // to be written would find the block already C and leave out its extern line.
    EXPECT_EQ(quillan_linkage, mangle_d);
}

TEST_F(DWriter, LinkageBeyondTheTableIsAnInternalError)
{
    // Linkage 8 lies past the writer's table of extern lines; the error must come before anything
    // is written.
    Symbol *s = sym("x", sc_extern, func(basic(ty_int), {}, true, ty_cfunc, 8));
    EXPECT_EXIT((testsupport::stdout_to_stderr(), quillan_write_declaration(s)), ::testing::ExitedWithCode(1),
                "^Internal error: quillan 794\n$");
}

// ---------------------------------------------------------------------------
// Aggregates

TEST_F(DWriter, StructWithBitFields)
{
    Symbol *point = struct_tag("POINT");
    member(point, "x", basic(ty_int), 0);
    // Both fields lie in the unit at offset 4, so there is one storage word, with the type of its
    // first field, uint. Three bits from bit 0 give the mask 0x7 and the clearing mask 0xfffffff8.
    bitfield(point, "flags", basic(ty_uint), 4, 0, 3);
    // A signed field is moved to the top of the word and shifted back down to spread its sign:
    // left by 32 - 3 - 4 = 25, right by 32 - 4 = 28. The setter clears bits 3 to 6, hence
    // 0xffffff87.
    bitfield(point, "sign", basic(ty_int), 4, 3, 4);
    quillan_write_declaration(point);
    EXPECT_EQ(out(),
              "struct POINT\n"
              "{\n"
              "    int x;\n"
              "    uint __bitfield1;\n"
              "    uint flags() { return (__bitfield1 >> 0) & 0x7; }\n"
              "    uint flags(uint value) { __bitfield1 = (__bitfield1 & 0xfffffff8) | ((value & 0x7) << 0); "
              "return value; }\n"
              "    int sign() { return cast(int)(__bitfield1 << 25) >> 28; }\n"
              "    int sign(int value) { __bitfield1 = (__bitfield1 & 0xffffff87) | ((value & 0xf) << 3); "
              "return value; }\n"
              "}\n");
}

// One case for each accessor form: the members of the case and the lines
// written for them.
TEST_F(DWriter, BitFieldAccessorForms)
{
    // The shifts and masks follow the width of the field's type, not 32 bits. The short field at
    // bit 2 with 5 bits shifts left by 16 - 2 - 5 = 9 and right by 16 - 5 = 11, and its clearing
    // mask is 0xff83. Plain char goes through byte, because D's char is unsigned and would lose
    // the sign: left 8 - 1 - 3 = 4, right 8 - 3 = 5. A field that fills its word, of 32 or 64
    // bits, has the clearing mask 0x0.
    struct Case {
        const char *form;
        std::function<void(Symbol *)> members;
        const char *want;
    } cases[] = {
        {"signed",
         [&](Symbol *s) { bitfield(s, "sb", basic(ty_short), 0, 2, 5); },
         "    short __bitfield1;\n"
         "    short sb() { return cast(short)(__bitfield1 << 9) >> 11; }\n"
         "    short sb(short value) { __bitfield1 = cast(short)((__bitfield1 & 0xff83) | ((value & 0x1f) << 2)); "
         "return value; }\n"},
        {"unsigned",
         [&](Symbol *s) { bitfield(s, "ub", basic(ty_uchar), 2, 1, 2); },
         "    ubyte __bitfield1;\n"
         "    ubyte ub() { return (__bitfield1 >> 1) & 0x3; }\n"
         "    ubyte ub(ubyte value) { __bitfield1 = (__bitfield1 & 0xf9) | ((value & 0x3) << 1); "
         "return value; }\n"},
        {"pointer",
         [&](Symbol *s) { bitfield(s, "pb", ptr(basic(ty_void)), 4, 0, 32); },
         "    void *__bitfield1;\n"
         "    void *pb() { return (__bitfield1 >> 0) & 0xffffffff; }\n"
         "    void *pb(void *value) { __bitfield1 = (__bitfield1 & 0x0) | ((value & 0xffffffff) << 0); "
         "return value; }\n"},
        {"plain char, signed on the target",
         [&](Symbol *s) { bitfield(s, "c", basic(ty_char), 0, 1, 3); },
         "    char __bitfield1;\n"
         "    char c() { return cast(char)(cast(byte)(__bitfield1 << 4) >> 5); }\n"
         "    char c(char value) { __bitfield1 = cast(char)((__bitfield1 & 0xf1) | ((value & 0x7) << 1)); "
         "return value; }\n"},
        {"enum",
         [&](Symbol *s) {
             // D does not convert an integer to an enum by itself, so getter and setter both cast
             // to Mode. The sign is spread in int: two bits at bit 0 give 30 for both shifts.
             Symbol *e = enum_tag("Mode");
             bitfield(s, "m", named(e->type, e), 0, 0, 2);
         },
         "    Mode __bitfield1;\n"
         "    Mode m() { return cast(Mode)(cast(int)(__bitfield1 << 30) >> 30); }\n"
         "    Mode m(Mode value) { __bitfield1 = cast(Mode)((__bitfield1 & 0xfffffffc) | ((value & 0x3) << 0)); "
         "return value; }\n"},
        {"bool",
         [&](Symbol *s) { bitfield(s, "flag", basic(ty_bool), 0, 0, 1); },
         "    bool __bitfield1;\n"
         "    bool flag() { return (__bitfield1 >> 0) & 0x1; }\n"
         "    bool flag(bool value) { __bitfield1 = (__bitfield1 & 0xfe) | ((value & 0x1) << 0); return value; }\n"},
        {"64 bits",
         [&](Symbol *s) { bitfield(s, "wide", basic(ty_ullong), 8, 0, 64); },
         "    ulong __bitfield1;\n"
         "    ulong wide() { return (__bitfield1 >> 0) & 0xffffffffffffffff; }\n"
         "    ulong wide(ulong value) { __bitfield1 = (__bitfield1 & 0x0) | ((value & 0xffffffffffffffff) << 0); "
         "return value; }\n"},
        {"shared unit",
         [&](Symbol *s) {
             // The second field reuses the word of the first. With 64 bits, hi shifts left by 64 -
             // 10 - 20 = 34 and right by 64 - 20 = 44, and its clearing mask keeps bits 0 to 9 and
             // 30 upwards.
             bitfield(s, "lo", basic(ty_llong), 16, 0, 10);
             bitfield(s, "hi", basic(ty_llong), 16, 10, 20);
         },
         "    long __bitfield1;\n"
         "    long lo() { return cast(long)(__bitfield1 << 54) >> 54; }\n"
         "    long lo(long value) { __bitfield1 = (__bitfield1 & 0xfffffffffffffc00) | ((value & 0x3ff) << 0); "
         "return value; }\n"
         "    long hi() { return cast(long)(__bitfield1 << 34) >> 44; }\n"
         "    long hi(long value) { __bitfield1 = (__bitfield1 & 0xffffffffc00003ff) | ((value & 0xfffff) << 10); "
         "return value; }\n"},
        {"new unit after a data member",
         [&](Symbol *s) {
             // The data member between the two fields ends the first word, so the field at offset
             // 8 opens "__bitfield2".
             bitfield(s, "first", basic(ty_int), 0, 0, 1);
             member(s, "d", basic(ty_int), 4);
             bitfield(s, "after", basic(ty_int), 8, 0, 1);
         },
         "    int __bitfield1;\n"
         "    int first() { return cast(int)(__bitfield1 << 31) >> 31; }\n"
         "    int first(int value) { __bitfield1 = (__bitfield1 & 0xfffffffe) | ((value & 0x1) << 0); "
         "return value; }\n"
         "    int d;\n"
         "    int __bitfield2;\n"
         "    int after() { return cast(int)(__bitfield2 << 31) >> 31; }\n"
         "    int after(int value) { __bitfield2 = (__bitfield2 & 0xfffffffe) | ((value & 0x1) << 0); "
         "return value; }\n"},
        {"unit at the offset of the data member before it",
         [&](Symbol *s) {
             // In a union the word can start at the same offset as the data member before it.
             // Equal offsets alone must not make the writer think that the word is already
             // declared.
             s->sinfo->sflags = STR_union;
             member(s, "d", basic(ty_int), 0);
             bitfield(s, "at", basic(ty_int), 0, 5, 1);
         },
         "    int d;\n"
         "    int __bitfield1;\n"
         "    int at() { return cast(int)(__bitfield1 << 26) >> 31; }\n"
         "    int at(int value) { __bitfield1 = (__bitfield1 & 0xffffffdf) | ((value & 0x1) << 5); "
         "return value; }\n"},
    };
    for (const Case &c : cases) {
        // Every case uses a new tag, and the wanted texts count on the word numbers starting again
        // at 1 for each aggregate.
        Symbol *s = struct_tag("B");
        c.members(s);
        quillan_write_struct(s);
        // Read after the case has run, because the last case turns its struct into a union.
        const char *keyword = (s->sinfo->sflags & STR_union) ? "union" : "struct";
        EXPECT_EQ(out(), std::string(keyword) + " B\n{\n" + c.want + "}\n") << c.form;
    }
}

TEST_F(DWriter, AccessLabelsAndMembersThatAreNotWritten)
{
    Symbol *c = struct_tag("C", STR_class);
    member(c, "a", basic(ty_int), 0, SFL_private);
    member(c, "b", basic(ty_int), 4, SFL_private);
    // Functions and statics are left out, but their access labels are still written. That explains
    // the empty "public:" and "protected:" sections in the wanted text.
    Symbol *fn = sym("get", sc_extern, func(basic(ty_int), {}, true, ty_member_func, mangle_cpp), SFL_public);
    add_member(c, fn);
    Symbol *stat = sym("count", sc_global, basic(ty_int), SFL_protected);
    add_member(c, stat);
    member(c, "z", basic(ty_int), 8, SFL_public);
    // No access flag means no new label, so this member stays in the public section opened for z.
    member(c, "plain", basic(ty_int), 12, 0);
    quillan_write_struct(c);
    EXPECT_EQ(out(), "class C\n"
                     "{\n"
                     "  private:\n"
                     "    int a;\n"
                     "    int b;\n"
                     "  public:\n"
                     "  protected:\n"
                     "  public:\n"
                     "    int z;\n"
                     "    int plain;\n"
                     "}\n");
}

TEST_F(DWriter, UnionsNestedTagsTypedefsAndDerivedClasses)
{
    Symbol *u = struct_tag("U", STR_union);
    member(u, "i", basic(ty_int));
    member(u, "f", basic(ty_float));
    // The inner tag is written in full at its place in the union, one indent deeper.
    Symbol *inner = struct_tag("In");
    member(inner, "v", basic(ty_char));
    add_member(u, inner);
    Symbol *e = enum_tag("E");
    enumerator(e, "A", 0);
    add_member(u, e);
    add_member(u, sym("T", sc_typedef, basic(ty_uint)));
    // A typedef of a tag to its own name is dropped inside an aggregate too, as it is at file
    // level.
    add_member(u, sym("In", sc_typedef, inner->type));
    quillan_write_struct(u);

    Symbol *derived = struct_tag("D", STR_class);
    BaseClass *base = (BaseClass *)pool_calloc(sizeof(BaseClass));
    base->base_sym = inner;
    // One base is enough to reduce the class to "class D;". Its member x is not written.
    derived->sinfo->bases = base;
    member(derived, "x", basic(ty_int));
    quillan_write_struct(derived);
    EXPECT_EQ(out(), "union U\n"
                     "{\n"
                     "    int i;\n"
                     "    float f;\n"
                     "    struct In\n"
                     "    {\n"
                     "        char v;\n"
                     "    }\n"
                     "    enum E\n"
                     "    {\n"
                     "        A,\n"
                     "    }\n"
                     "    alias uint  T;\n"
                     "}\n"
                     "class D;\n");
    // Each nested body must give back the indent it took, or later declarations would start too
    // far right.
    EXPECT_EQ(quillan_indent_level, 0);
}

// Members merged from anonymous unions and structs stand in the member list
// at their place; they are written in blocks of their own, so that the D
// layout is the C layout.
TEST_F(DWriter, AnonymousAggregatesKeepTheirPlace)
{
    Symbol *s = struct_tag("S");
    member(s, "x", basic(ty_int), 0);
    // In C++ the anonymous tag is a member too, ahead of its members.
    add_member(s, struct_tag("_N1", STR_union | STR_anon_member | STR_generated_name));
    // The offsets tell the story: a covers 4 to 7, p goes back to 4 and so starts an alternative,
    // q at 6 continues after p and makes a struct of the two, and b returns to 4 as a third
    // alternative.
    member(s, "a", basic(ty_int), 4);
    member(s, "p", basic(ty_short), 4);
    member(s, "q", basic(ty_short), 6);
    member(s, "b", basic(ty_float), 4);
    // Offset 8 is past the end of the union's members, so the union is closed before the storage
    // word is written.
    bitfield(s, "f1", basic(ty_uint), 8, 0, 3);
    bitfield(s, "f2", basic(ty_uint), 8, 3, 3);
    member(s, "y", basic(ty_int), 12);
    // A hidden pointer laid in front of everything is added last.
    member(s, "__vptr", ptr(basic(ty_int)), 0);
    quillan_write_struct(s);
    EXPECT_EQ(out(), "struct S\n"
                     "{\n"
                     "    int x;\n"
                     "    union\n"
                     "    {\n"
                     "        int a;\n"
                     "        struct\n"
                     "        {\n"
                     "            short p;\n"
                     "            short q;\n"
                     "        }\n"
                     "        float b;\n"
                     "    }\n"
                     "    uint __bitfield1;\n"
                     "    uint f1() { return (__bitfield1 >> 0) & 0x7; }\n"
                     "    uint f1(uint value) { __bitfield1 = (__bitfield1 & 0xfffffff8) | ((value & 0x7) << 0); "
                     "return value; }\n"
                     "    uint f2() { return (__bitfield1 >> 3) & 0x7; }\n"
                     "    uint f2(uint value) { __bitfield1 = (__bitfield1 & 0xffffffc7) | ((value & 0x7) << 3); "
                     "return value; }\n"
                     "    int y;\n"
                     "    int *__vptr;\n"
                     "}\n");

    // A union of an anonymous struct and a member that covers it.
    Symbol *li = struct_tag("LARGE", STR_union);
    // In a union all members would start at 0, so HighPart at 4 shows that it follows LowPart in
    // an anonymous struct. QuadPart returns to 0 and is the other alternative.
    member(li, "LowPart", basic(ty_ulong), 0);
    member(li, "HighPart", basic(ty_long), 4);
    member(li, "QuadPart", basic(ty_llong), 0);
    quillan_write_struct(li);
    EXPECT_EQ(out(), "union LARGE\n"
                     "{\n"
                     "    struct\n"
                     "    {\n"
                     "        uint LowPart;\n"
                     "        int HighPart;\n"
                     "    }\n"
                     "    long QuadPart;\n"
                     "}\n");
}

// The layout adds "__vptr" to the member list after the members it then
// moves behind the pointer; the pointer is written at its offset, and a
// union reads like any other aggregate.
TEST_F(DWriter, HiddenPointersAreWrittenAtTheirOffset)
{
    Symbol *c = struct_tag("C", STR_class);
    member(c, "p", basic(ty_int), 4, SFL_private);
    Symbol *fn = sym("f", sc_extern, func(basic(ty_int), {}, true, ty_member_func, mangle_cpp), SFL_public);
    add_member(c, fn);
    // The helper takes no access, so the flag is set on the symbol that it returns.
    bitfield(c, "f1", basic(ty_uint), 8, 0, 3)->flags = SFL_private;
    member(c, "a", basic(ty_int), 12, SFL_private);
    member(c, "b", basic(ty_short), 12, SFL_private);
    // Setting vptr_sym is what lets the writer move the pointer to the front, where offset 0
    // belongs. Left in the list order it would fall after a and b at 12. No label is written for
    // its public access, and q after it stays in the private section.
    c->sinfo->vptr_sym = member(c, "__vptr", ptr(basic(ty_int)), 0, SFL_public);
    member(c, "q", basic(ty_int), 16, SFL_private);
    quillan_write_struct(c);
    EXPECT_EQ(out(), "class C\n"
                     "{\n"
                     "    int *__vptr;\n"
                     "  private:\n"
                     "    int p;\n"
                     "  public:\n"
                     "  private:\n"
                     "    uint __bitfield1;\n"
                     "    uint f1() { return (__bitfield1 >> 0) & 0x7; }\n"
                     "    uint f1(uint value) { __bitfield1 = (__bitfield1 & 0xfffffff8) | ((value & 0x7) << 0); "
                     "return value; }\n"
                     "    union\n"
                     "    {\n"
                     "        int a;\n"
                     "        short b;\n"
                     "    }\n"
                     "    int q;\n"
                     "}\n");

    // With nothing laid out before it the pointer stays first; a pointer that
    // is not this aggregate's own is not moved.
    Symbol *v = struct_tag("V");
    v->sinfo->vptr_sym = member(v, "__vptr", ptr(basic(ty_int)), 0);
    member(v, "x", basic(ty_int), 4);
    // This tag has no vptr_sym, so a member named "__vptr" at offset 0 is still written after x:
    // the name alone does not move it.
    Symbol *z = struct_tag("Z");
    member(z, "x", basic(ty_int), 4);
    member(z, "__vptr", ptr(basic(ty_int)), 0);
    quillan_write_struct(v);
    quillan_write_struct(z);
    EXPECT_EQ(out(), "struct V\n{\n    int *__vptr;\n    int x;\n}\n"
                     "struct Z\n{\n    int x;\n    int *__vptr;\n}\n");
}

// ---------------------------------------------------------------------------
// Enums

TEST_F(DWriter, EnumsWriteValuesWhereTheSequenceBreaks)
{
    // Counting starts at 0, so RED needs no value. GREEN is 5 where 1 was due and gets one; BLUE
    // is 5 + 1 and does not.
    Symbol *color = enum_tag("Color");
    enumerator(color, "RED", 0);
    enumerator(color, "GREEN", 5);
    enumerator(color, "BLUE", 6);
    quillan_write_declaration(color);

    Symbol *neg = enum_tag("N");
    // A first enumerator other than 0 needs its value. The count then runs on from -2 to -1, and
    // TOP is 3 where 0 was due.
    enumerator(neg, "LOW", -2);
    enumerator(neg, "MID", -1);
    enumerator(neg, "TOP", 3);
    quillan_write_enum(neg);

    // The generated name is not written for an anonymous enum.
    Symbol *anon = enum_tag("_N3", EN_anonymous);
    enumerator(anon, "ONE", 0);
    quillan_write_enum(anon);

    // The value is 2147483648, too large for int; it is written unsigned with the U suffix, in the
    // style of the base type.
    Symbol *wide = enum_tag("W", 0, ty_uint);
    enumerator(wide, "BIG", 0x80000000LL, ty_uint);
    quillan_write_enum(wide);

    // An incomplete enum becomes a forward declaration without braces, which still names its base
    // when that is not int.
    quillan_write_enum(enum_tag("F", EN_incomplete));
    quillan_write_enum(enum_tag("G", EN_incomplete, ty_uchar));
    EXPECT_EQ(out(), "enum Color\n{\n    RED,\n    GREEN = 5,\n    BLUE,\n}\n"
                     "enum N\n{\n    LOW = -2,\n    MID,\n    TOP = 3,\n}\n"
                     "enum\n{\n    ONE,\n}\n"
                     "enum W : uint \n{\n    BIG = 2147483648U,\n}\n"
                     "enum F;\n"
                     "enum G : ubyte ;\n");
}

}  // namespace

// ---------------------------------------------------------------------------
// Names that D reserves, opaque tags, function pointer linkage

TEST_F(DWriter, KeywordNamesGetAnUnderscore)
{
    // Puts the writer in C linkage beforehand, so that no extern line comes into the wanted text.
    quillan_linkage = mangle_c;
    quillan_write_declaration(sym("version", sc_extern,
                                  func(basic(ty_int), {{basic(ty_int), "in"}, {basic(ty_int), "count"}}, true)));
    quillan_write_declaration(sym("__LINE__", sc_extern, basic(ty_int)));
    quillan_write_declaration(sym("ordinary", sc_extern, basic(ty_int)));
    Symbol *e = enum_tag("function");
    enumerator(e, "true", 0);
    enumerator(e, "other", 4);
    quillan_write_declaration(e);
    // The flag says that there is a value, but none is attached; the constant is then written
    // without "=".
    quillan_write_declaration(sym("out", sc_const, basic(ty_int), SFL_has_value));
    Symbol *tag = struct_tag("module");
    member(tag, "ref", basic(ty_int), 0);
    bitfield(tag, "final", basic(ty_uint), 4, 0, 1);
    quillan_write_declaration(tag);
    // The comparison with the tag's name must hold for renamed names too, so this typedef writes
    // nothing.
    quillan_write_declaration(sym("module", sc_typedef, tag->type));
    quillan_write_declaration(sym("real", sc_typedef, named(tag->type, tag)));
    EXPECT_EQ(out(), "pragma(mangle, \"version\") int  version_(int in_, int count);\n"
                     "pragma(mangle, \"__LINE__\") extern int __LINE___;\n"
                     "extern int ordinary;\n"
                     "enum function_\n"
                     "{\n"
                     "    true_,\n"
                     "    other = 4,\n"
                     "}\n"
                     "const int out_;\n"
                     "struct module_\n"
                     "{\n"
                     "    int ref_;\n"
                     "    uint __bitfield1;\n"
                     "    uint final_() { return (__bitfield1 >> 0) & 0x1; }\n"
                     "    uint final_(uint value) { __bitfield1 = (__bitfield1 & 0xfffffffe) | ((value & 0x1) << 0); "
                     "return value; }\n"
                     "}\n"
                     "alias module_ real_;\n");
    // Every row is found: the lookup relies on the rows' order.
    size_t rows = 0;
    // The row function returns null past the last row, which ends the loop. Looking up each row by
    // its own name would miss rows that are out of order.
    for (; quillan_d_keyword_row(rows); rows++)
        EXPECT_TRUE(quillan_is_d_keyword(quillan_d_keyword_row(rows))) << quillan_d_keyword_row(rows);
    // Without this an empty or cut-off table would pass, because the loop would have little or
    // nothing to check.
    EXPECT_GT(rows, 100u);
    // The lookup minds the case and needs the whole word: a name that already has its underscore
    // is not changed again.
    EXPECT_FALSE(quillan_is_d_keyword("With"));
    EXPECT_FALSE(quillan_is_d_keyword("in_"));
    EXPECT_FALSE(quillan_is_d_keyword(""));
}

TEST_F(DWriter, TagsWithoutABodyAreDeclaredOnceAtTheEnd)
{
    // Writes out whatever opaque tags are still pending, and out() then throws that text away, so
    // the test starts with nothing collected.
    quillan_end_module();
    out();
    quillan_linkage = mangle_c;
    Symbol *handle = struct_tag("handle_s");
    // These two flags mark a tag that has no body yet.
    handle->type->tflags |= TF_forward | TF_size_open;
    Symbol *u = struct_tag("in", STR_union);
    u->type->tflags |= TF_forward | TF_size_open;
    Symbol *later = struct_tag("later");
    later->type->tflags |= TF_forward | TF_size_open;
    // Using the tag behind a pointer is enough to have it noted. It is used again in the next
    // declaration but must be declared once.
    quillan_write_declaration(sym("HANDLE", sc_typedef, ptr(handle->type)));
    quillan_write_declaration(sym("f", sc_extern, func(basic(ty_void), {{ptr(handle->type), "h"},
                                                                       {ptr(u->type), "u"},
                                                                       {ptr(later->type), nullptr}}, true)));
    // A declaration without a body writes nothing at once.
    Symbol *declared = struct_tag("declared");
    declared->type->tflags |= TF_forward | TF_size_open;
    quillan_write_declaration(declared);
    quillan_write_declaration(later);
    // The body comes later: no opaque declaration for it.
    later->type->tflags &= ~(TF_forward | TF_size_open);
    member(later, "x", basic(ty_int));
    quillan_write_declaration(later);
    quillan_end_module();
    EXPECT_EQ(out(), "alias handle_s *HANDLE;\n"
                     "void  f(handle_s *h, in_ *u, later *);\n"
                     "struct later\n"
                     "{\n"
                     "    int x;\n"
                     "}\n"
                     "struct handle_s;\n"
                     "union in_;\n"
                     "struct declared;\n");
    // Writing the opaque tags also empties the collection, so a second call adds nothing.
    quillan_end_module();
    EXPECT_EQ(out(), "");
}

TEST_F(DWriter, FunctionPointersTakeTheLinkageOfTheirConvention)
{
    quillan_linkage = mangle_c;
    // The inner function node carries the stdcall convention, and the pointer's own mark is set to
    // C below. The two disagree on purpose.
    TypeNode *std_cb = ptr(func(basic(ty_int), {{basic(ty_int), nullptr}}, true, ty_std_func, mangle_stdcall));
    TypeNode *c_cb = ptr(func(basic(ty_void), {}, true));
    Symbol *cb = sym("CB", sc_typedef, std_cb);
    // This marks std_cb itself, not a copy, so the later uses of it see the C mark as well. The
    // alias must still go into the Windows block, following the function and not the pointer.
    cb->type->mangle = mangle_c;
    quillan_write_declaration(cb);
    Symbol *plain = sym("PLAIN", sc_typedef, c_cb);
    plain->type->mangle = mangle_c;
    quillan_write_declaration(plain);
    // Through a typedef name the convention travels with the alias.
    quillan_write_declaration(sym("CB2", sc_typedef, named(std_cb, cb)));
    // The convention is found through the array as well, so the block switches back to Windows.
    quillan_write_declaration(sym("TABLE", sc_typedef, array(std_cb, 4)));
    Symbol *s = struct_tag("S");
    // The block is still Windows, so this member needs no prefix. The plain member below has
    // another convention and gets "extern (C)" on its own line of the struct.
    member(s, "raw", std_cb, 0);
    member(s, "named", named(std_cb, cb), 4);
    member(s, "plain", c_cb, 8);
    quillan_write_declaration(s);
    EXPECT_EQ(out(), "extern (Windows):\n"
                     "alias int  function(int )CB;\n"
                     "extern (C):\n"
                     "alias void  function()PLAIN;\n"
                     "alias CB CB2;\n"
                     "extern (Windows):\n"
                     "alias int  function(int )[4]TABLE;\n"
                     "struct S\n"
                     "{\n"
                     "    int  function(int )raw;\n"
                     "    CB named;\n"
                     "    extern (C) void  function()plain;\n"
                     "}\n");
    // The prefix on the plain member applies to that member alone and leaves the current block as
    // it was.
    EXPECT_EQ(quillan_linkage, mangle_stdcall);
}
