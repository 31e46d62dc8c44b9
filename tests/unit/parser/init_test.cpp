// Initializers: the static data built for a table of declarations with
// initializers (scalars, strings, arrays, structs, unions, bit fields and
// designators), the constant values const variables keep, tentative
// definitions, automatic objects and the diagnostics.
#include <string>
#include <vector>

#include "include/dt.h"
#include "parser/init.h"
#include "parser/nwc.h"
#include "repr/blockopt.h"
#include "repr/dt.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::FileLevelsTest;

// Compares what init_declaration leaves behind with expected text. A test declares a symbol with
// var, hands it and the initializer text to init, then reads the symbol's data through image and
// the captured diagnostics from printed. Every init call replaces printed, so check it before the
// next call. The language level and the hand-built structs belong to the fixture, and lang sets
// both together.
class InitTest : public FileLevelsTest {
protected:
    Symbol *small = nullptr;   // struct { int a; unsigned b:3, c:5; }
    Symbol *pair = nullptr;    // struct { short x; int y; }
    Symbol *onion = nullptr;   // union { int i; char c; }
    Symbol *outer = nullptr;   // struct { struct pair p; char z; }
    Symbol *wide = nullptr;    // struct { unsigned w:32; }

    void SetUp() override
    {
        // The base fixture comes up first, since lang then sets the levels and allocates types.
        // Tests start in C unless they call lang themselves.
        FileLevelsTest::SetUp();
        lang(false);
    }

    void TearDown() override
    {
        // Tests with automatic objects point this global at a block of their own. Clearing it
        // keeps that block from being the current one in the next test.
        bblock_cur = nullptr;
        FileLevelsTest::TearDown();
    }

    void lang(bool cpp, char ansi = 0)
    {
        // Levels first, then structs. Every call replaces the five tags, so a type taken from
        // small or pair before the call still refers to the old tag. Fetch struct types after
        // calling lang.
        file_levels(cpp, ansi);
        build_structs();
    }

    // Hands out the shared node from the table, not a copy. A test that needs const or far
    // allocates its own node, because changing this one would change the basic type for everybody.
    static TypeNode *basic(uint32_t code) { return typenode_basic_types[code]; }

    static TypeNode *array_of(TypeNode *elem, uint32_t dim)
    {
        TypeNode *t = typenode_new_with_next(ty_array, elem);
        t->dim = dim;
        // A zero dimension stands for "[]". The flag marks the size as still to be found, and the
        // initializer supplies it: "{ 4, 5, 6 }" leaves dim at 3.
        if (dim == 0)
            t->tflags |= TF_size_open;
        return t;
    }

    // A struct tag with its members laid out by hand.
    struct M {
        const char *name;
        TypeNode *type;
        uint32_t offset;
        int width;   // bit fields: width (the position follows), else -1
        int pos;
        // Set for a union member after the first, such as c in onion, which shares offset 0 with
        // i.
        bool union_later;
    };
    // Computes no layout: size, offsets and bit positions are taken as given, so the caller must
    // keep them consistent with each other and with the member types.
    static Symbol *make_struct(const char *name, uint32_t size, bool is_union, std::vector<M> members)
    {
        Symbol *tag = sym_alloc(name);
        tag->sclass = sc_struct;
        // Zeroed memory gives an empty member list for list_add_last to extend, and leaves the
        // fields not set here at zero.
        tag->sinfo = (StructInfo *)mem_alloc_zeroed(sizeof(StructInfo));
        tag->sinfo->size = size;
        tag->sinfo->sflags = is_union ? (uint32_t)STR_union : 0u;
        TypeNode *t = typenode_new(ty_struct);
        // The tag and its type refer to each other, so code holding only the type can reach the
        // members through type->tag->sinfo.
        t->tag = tag;
        typenode_store(&tag->type, t);
        for (const M &m : members) {
            Symbol *s = sym_alloc(m.name);
            // Any width from 0 up makes a bit field. Ordinary members must pass -1, because 0
            // would turn them into fields too.
            s->sclass = m.width >= 0 ? sc_field : sc_member;
            typenode_store(&s->type, m.type);
            s->offset = m.offset;
            if (m.width >= 0) {
                s->bit_width = (uint8_t)m.width;
                s->bit_pos = (uint8_t)m.pos;
            }
            if (m.union_later)
                s->flags |= SFL_union_later;
            // Appending keeps declaration order, which positional initializers depend on: "{ 1, 2
            // }" for pair must meet x before y.
            list_add_last(s, &tag->sinfo->members);
        }
        return tag;
    }

    void build_structs()
    {
        TypeNode *u = basic(ty_uint);
        // b and c share the unsigned unit at offset 4, b in bits 0 to 2 and c in bits 3 to 7.
        // Values 2 and 3 therefore combine to 2 + 3 * 8 = 26, the 1a in the expected data.
        small = make_struct("small", 8, false, {{"a", basic(ty_int), 0, -1, 0, false},
                                                {"b", u, 4, 3, 0, false},
                                                {"c", u, 4, 5, 3, false}});
        pair = make_struct("pair", 8, false, {{"x", basic(ty_short), 0, -1, 0, false},
                                              {"y", basic(ty_int), 4, -1, 0, false}});
        onion = make_struct("onion", 4, true, {{"i", basic(ty_int), 0, -1, 0, false},
                                               {"c", basic(ty_char), 0, -1, 0, true}});
        // Uses pair->type, so pair has to be built before it. z sits at offset 8 and the size is
        // 12, which leaves three padding bytes that must appear as zeros in the data.
        outer = make_struct("outer", 12, false, {{"p", pair->type, 0, -1, 0, false},
                                                 {"z", basic(ty_char), 8, -1, 0, false}});
        wide = make_struct("wide", 4, false, {{"w", u, 0, 32, 0, false}});
    }

    // A variable of the type, declared at file scope.
    Symbol *var(const char *name, TypeNode *type, int sclass = sc_global)
    {
        Symbol *s = sym_alloc(name);
        s->sclass = (int8_t)sclass;
        typenode_store(&s->type, type);
        // Being in scope is what lets later initializer text name the variable, as "= &x;" does.
        // Symbols of class sc_auto go into the same global scope here.
        scopestack_add(s, SCOPE_global);
        return s;
    }

    // Runs the declaration entry over `text` (the initializer with its '=',
    // then ';'); keeps what the diagnostics printed.
    void init(Symbol *s, const std::string &text)
    {
        push(text);
        // Both error variables are global and are reset so that an error from an earlier call does
        // not carry over into this one.
        err_count = 0;
        err_last_line = -1;
        printed = testsupport::output_of([&] {
            // Loads the first token, '=' or ';', because init_declaration starts from the current
            // token.
            token_next();
            init_declaration(s);
        });
        // The declaration must stop on the ';' without consuming it. This is checked after
        // rejected initializers as well, so error recovery has to reach the end of the text.
        EXPECT_EQ(token_cur.code, tok_semi) << text;
    }

    // The static data as text: bytes in hex, "&name+offset" for addresses,
    // "C" for a common block.
    static std::string image(DataDef *d)
    {
        // A null list gives an empty string, so an expected "" in the tests means that no data was
        // built at all, which differs from data made of zeros.
        std::string out;
        char buf[64];
        auto byte = [&](unsigned b) {
            snprintf(buf, sizeof buf, "%s%02x", out.empty() ? "" : " ", b);
            out += buf;
        };
        for (; d; d = d->next) {
            switch (d->kind) {
            case DD_zeros:
                // A zero run keeps its length in data.count, whereas DD_bytes below is measured by
                // the item's size.
                for (uint32_t i = 0; i < d->data.count; i++)
                    byte(0);
                break;
            case DD_inline_bytes:
                // Short data lives in the item itself: inl[0] is the number of bytes and the bytes
                // start at inl[1].
                for (int i = 0; i < d->data.inl[0]; i++)
                    byte(d->data.inl[1 + i]);
                break;
            case DD_bytes:
                for (uint32_t i = 0; i < d->size; i++)
                    byte(d->data.bytes[i]);
                break;
            case DD_sym_addr:
                snprintf(buf, sizeof buf, "%s&%s+%u", out.empty() ? "" : " ", d->data.sym->name, d->offset);
                out += buf;
                break;
            case DD_string_addr:
                out += out.empty() ? "&\"" : " &\"";
                // The size includes the terminating zero, so "ok" has size 3 and two characters
                // are printed. The test for 0 keeps the unsigned subtraction from wrapping to a
                // huge length.
                out.append((const char *)d->data.bytes, d->size ? d->size - 1 : 0);
                out += "\"";
                break;
            case DD_common:
                out += out.empty() ? "C" : " C";
                break;
            default:
                // Leaves a mark that none of the expected strings contains, so an unforeseen kind
                // fails the comparison instead of being passed over.
                out += " ?";
                break;
            }
        }
        return out;
    }
};

TEST_F(InitTest, StaticDataOfInitializers)
{
    // The data column is the complete image, low byte first, including padding and the elements
    // that were not mentioned. In "union designated twice" the second designator replaces the
    // whole union: 0x0101 in i followed by 9 in c gives 09 00 00 00, with no 01 left over in the
    // second byte.
    const struct {
        const char *what;
        int type;          // index into the types below
        const char *text;
        const char *data;
        const char *message;   // expected in the diagnostics, or null for none
        // The highest index reached decides the dimension, not the number of values: "{ [5] = 1, 2
        // }" writes elements 5 and 6, giving 7. The rejected indexes of open arrays leave 1.
        uint32_t dim;      // the array's dimension afterwards, 0: not checked
    } cases[] = {
        {"int", 0, "= 3 * 4;", "0c 00 00 00", nullptr, 0},
        {"braced scalar", 0, "= { 7 };", "07 00 00 00", nullptr, 0},
        {"int array", 1, "= { 1, 2 };", "01 00 00 00 02 00 00 00", nullptr, 0},
        {"short array padded", 2, "= { 1 };", "01 00 00 00 00 00", nullptr, 0},
        {"int field and bit fields", 3, "= { 1, 2, 3 };", "01 00 00 00 1a 00 00 00", nullptr, 0},
        {"full-width bit field", 4, "= { 5 };", "05 00 00 00", nullptr, 0},
        {"full-width bit field all ones", 4, "= { 0xFFFFFFFF };", "ff ff ff ff", nullptr, 0},
        {"union first member", 5, "= { 7 };", "07 00 00 00", nullptr, 0},
        {"union designated member", 5, "= { .c = 9 };", "09 00 00 00", nullptr, 0},
        {"union designated twice", 5, "= { .i = 0x0101, .c = 9 };", "09 00 00 00", nullptr, 0},
        {"designators step back", 6, "= { .y = 2, .x = 1 };", "01 00 00 00 02 00 00 00", nullptr, 0},
        {"designator then positional", 6, "= { .x = 3, 4 };", "03 00 00 00 04 00 00 00", nullptr, 0},
        {"unknown member", 6, "= { .q = 1 };", "", "'q' is not a member of 'pair'", 0},
        {"nested struct without braces", 7, "= { 1, 2, 3 };", "01 00 00 00 02 00 00 00 03 00 00 00", nullptr, 0},
        {"nested struct with braces", 7, "= { { 5 }, 6 };", "05 00 00 00 00 00 00 00 06 00 00 00", nullptr, 0},
        {"string too long", 8, "= \"abc\";", "61 62", "too many initializers", 0},
        {"string fills without its zero", 9, "= \"abc\";", "61 62 63", nullptr, 0},
        {"string shorter than the array", 10, "= \"ab\";", "61 62 00 00 00", nullptr, 0},
        {"repeated index keeps the later value", 11, "= { [1] = 5, [1] = 6 };", "00 00 00 00 06 00 00 00 00 00 00 00",
         nullptr, 0},
        // A fixed array's list ends once the next index reaches the bound.
        {"index designator at the bound ends the list", 11, "= { [2] = 3, [0] = 1 };",
         "00 00 00 00 00 00 00 00 03 00 00 00", "'}' expected", 0},
        {"index designators stepping back", 11, "= { [1] = 2, [0] = 1 };", "01 00 00 00 02 00 00 00 00 00 00 00",
         nullptr, 0},
        {"too many elements", 1, "= { 1, 2, 3 };", "01 00 00 00 02 00 00 00", "'}' expected", 0},
        // After an error nothing more is written; a bad index stays inside
        // the array.
        {"index past the bound", 1, "= { [5] = 1 };", "00 00 00 00 00 00 00 00", "array dimension 5 must be > 0", 0},
        {"negative index", 1, "= { [-1] = 1 };", "00 00 00 00 00 00 00 00", "must be > 0", 0},
        {"open array with designators", 12, "= { [5] = 1, 2 };",
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00", nullptr, 7},
        {"open array of values", 12, "= { 4, 5, 6 };", "04 00 00 00 05 00 00 00 06 00 00 00", nullptr, 3},
        {"open array negative index", 12, "= { [-3] = 9 };", "", "must be > 0", 1},
        {"open array huge index", 12, "= { [0x7FFFFFFF] = 9 };", "", "must be > 0", 1},
        {"open char array from a string", 13, "= \"abc\";", "61 62 63 00", nullptr, 4},
        {"open char array from a braced string", 13, "= { \"hi\" };", "68 69 00", nullptr, 3},
        {"open array of one scalar", 12, "= 8;", "08 00 00 00", nullptr, 1},
        {"array of structs", 14, "= { { 1, 2 }, 3, 4 };",
         "01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00", nullptr, 0},
        {"struct in an array by index", 14, "= { [1] = { .y = 9 } };",
         "00 00 00 00 00 00 00 00 00 00 00 00 09 00 00 00", nullptr, 0},
        {"non-constant element", 0, "= g;", "", "constant initializer expected", 0},
    };
    for (bool cpp : {false, true})
    for (auto &c : cases) {
        // The C++ outcome for such a value is checked in CppStringsAndRunTimeInitializations.
        if (cpp && !strcmp(c.text, "= g;"))
            continue;   // a run-time initialization in C++
        // Runs for every row so that the types below are new each time. A dimension filled in for
        // an open array would otherwise still be there when the next row uses that type.
        lang(cpp);
        // The rows refer to these entries by position, so add new types at the end or renumber the
        // table.
        TypeNode *types[] = {
            basic(ty_int),                          // 0
            array_of(basic(ty_int), 2),             // 1
            array_of(basic(ty_short), 3),           // 2
            small->type,                            // 3
            wide->type,                             // 4
            onion->type,                            // 5
            pair->type,                             // 6
            outer->type,                            // 7
            array_of(basic(ty_char), 2),            // 8
            array_of(basic(ty_char), 3),            // 9
            array_of(basic(ty_char), 5),            // 10
            array_of(basic(ty_int), 3),             // 11
            array_of(basic(ty_int), 0),             // 12
            array_of(basic(ty_char), 0),            // 13
            array_of(pair->type, 2),                // 14
        };
        // An int without const, so in C its value is no constant expression and "= g;" must be
        // rejected.
        var("g", basic(ty_int));
        Symbol *s = var("v", types[c.type]);
        init(s, std::string(c.text));
        EXPECT_EQ(image(s->dt), c.data) << c.what << (cpp ? " (C++)" : " (C)");
        if (c.message) {
            EXPECT_NE(printed.find(c.message), std::string::npos) << c.what << "\n" << printed;
        } else {
            // Rows without a message demand complete silence, so a stray warning fails them too.
            EXPECT_EQ(printed, "") << c.what;
        }
        if (c.dim) {
            EXPECT_EQ(s->type->dim, c.dim) << c.what;
        }
        // Holds for the rejected rows as well: an initializer with errors still counts as the
        // definition.
        EXPECT_EQ(s->flags & SFL_defined, (uint32_t)SFL_defined) << c.what;
    }
}

// An address is not a number yet when the data is built, so the item records the symbol and an
// offset.
TEST_F(InitTest, AddressesOfStaticObjectsAreStoredAsSymbolAddresses)
{
    var("x", basic(ty_int));
    Symbol *p = var("p", typenode_new_with_next(ty_ptr, basic(ty_int)));
    init(p, "= &x;");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(image(p->dt), "&x+0");
    // With a pointer as the target the literal is stored elsewhere and the data holds its address.
    // The char arrays in the table above receive the characters themselves.
    Symbol *q = var("q", typenode_new_with_next(ty_ptr, basic(ty_char)));
    init(q, "= \"ok\";");
    EXPECT_EQ(image(q->dt), "&\"ok\"");
}

// A value is kept only for a const scalar with a constant initializer, with or without braces. The
// plain int and the const array show the two ways to miss that condition.
TEST_F(InitTest, ConstVariablesKeepTheirConstantValues)
{
    TypeNode *cint = typenode_new(ty_int | mTYconst);
    Symbol *k = var("k", cint);
    init(k, "= 3 * 4;");
    // An assertion rather than an expectation, because the next lines dereference k->value.
    ASSERT_TRUE(k->flags & SFL_has_value);
    EXPECT_EQ(k->value->op, op_const);
    EXPECT_EQ(expr_const_int_value(k->value), 12);

    Symbol *plain = var("plain", basic(ty_int));
    init(plain, "= 12;");
    EXPECT_FALSE(plain->flags & SFL_has_value);

    // Both the array and its elements are const here, so it is being an aggregate that keeps the
    // value from being recorded.
    TypeNode *carr = typenode_new_with_next(ty_array | mTYconst, cint);
    carr->dim = 2;
    Symbol *arr = var("arr", carr);
    init(arr, "= { 1, 2 };");
    EXPECT_FALSE(arr->flags & SFL_has_value);

    Symbol *braced = var("braced", cint);
    init(braced, "= { 5 };");
    ASSERT_TRUE(braced->flags & SFL_has_value);
    EXPECT_EQ(expr_const_int_value(braced->value), 5);

    // Local constants: the value converted to the variable's type.
    BasicBlock *b = bblock_new();
    // With a current block set, initializers of automatic variables can append their assignments
    // to its expression, which the last check of this test looks at.
    bblock_cur = b;
    Symbol *li = var("li", cint, sc_auto);
    init(li, "= 5;");
    ASSERT_TRUE(li->flags & SFL_has_value);
    EXPECT_EQ(expr_const_int_value(li->value), 5);
    Symbol *ld = var("ld", typenode_new(ty_double | mTYconst), sc_auto);
    init(ld, "= 1;");
    ASSERT_TRUE(ld->flags & SFL_has_value);
    // The initializer is the int 1, yet the stored constant must be a double, so later uses of ld
    // see the declared type.
    EXPECT_EQ(tybasic(ld->value->type->ty), (uint32_t)ty_double);
    EXPECT_EQ(expr_const_float_value(ld->value), 1.0L);
    ASSERT_NE(b->expr, nullptr) << "the assignments go to the current block";
}

TEST_F(InitTest, VariablesWithoutInitializers)
{
    // C: a file-scope static becomes a tentative definition.
    Symbol *t = var("t", basic(ty_int), sc_static);
    // A lone ';' is how these cases say that there is no initializer.
    init(t, ";");
    EXPECT_EQ(t->sclass, sc_extern);
    EXPECT_EQ(t->location, 10);
    EXPECT_TRUE(t->flags & SFL_tentative);
    // No data is attached yet, which leaves room for a later declaration to supply the real
    // definition.
    EXPECT_EQ(t->dt, nullptr);

    // A global gets a common block of its size.
    Symbol *g = var("gl", basic(ty_int));
    init(g, ";");
    EXPECT_EQ(image(g->dt), "C");
    // A common block adds nothing to the data size, so the result is 0 although the int itself
    // takes four bytes.
    EXPECT_EQ(datadef_size(g->dt), 0u);

    // An extern only gets its location.
    Symbol *e = var("ex", typenode_new(ty_int | mTYfar), sc_extern);
    init(e, ";");
    EXPECT_EQ(e->location, 24);

    // C++: a const needs an initializer, except a static one outside the
    // strict levels.
    lang(true);
    TypeNode *cint = typenode_new(ty_int | mTYconst);
    init(var("a", cint, sc_auto), ";");
    EXPECT_NE(printed.find("needs initializer"), std::string::npos) << printed;
    Symbol *fs = var("fs", cint, sc_static);
    init(fs, ";");
    EXPECT_EQ(printed, "");
    // The accepted const static takes the same route as the C static above and ends as extern.
    EXPECT_EQ(fs->sclass, sc_extern);
}

// The constants are laid out once as static data, and the automatic object is then filled by a
// single structure assignment instead of one store per member.
TEST_F(InitTest, AutomaticAggregatesAreBuiltInAStaticTemporary)
{
    BasicBlock *b = bblock_new();
    bblock_cur = b;
    Symbol *s = var("s", pair->type, sc_auto);
    init(s, "= { 1, 2 };");
    EXPECT_EQ(printed, "");
    ASSERT_NE(b->expr, nullptr);
    EXPECT_EQ(b->expr->op, op_streq);
    ASSERT_EQ(b->expr->right->op, op_var);
    // The right side of the copy is the temporary, and its data must match what a static pair with
    // the same initializer would get.
    Symbol *temp = b->expr->right->sym;
    EXPECT_EQ(temp->sclass, sc_static);
    EXPECT_EQ(image(temp->dt), "01 00 00 00 02 00 00 00");

    // A temporary whose data is only zeros is copied by a memset of the
    // object; adjacent zero runs count as one.
    Symbol *z = var("z", pair->type, sc_auto);
    Symbol *zt = var("zt", pair->type, sc_static);
    // The runs of 2 and 6 bytes together cover the 8 bytes of a pair. Looking at the first item
    // alone would clear only part of the object.
    datadef_append_zeros(&zt->dt, 2);
    datadef_append_zeros(&zt->dt, 6);
    ExprNode *copy = init_copy_from_temp(z, zt);
    ASSERT_EQ(copy->op, op_memset);
    ASSERT_EQ(copy->left->op, op_addr);
    // The memset is aimed at z itself, so the temporary is not read at all.
    EXPECT_EQ(copy->left->left->sym, z);
    EXPECT_EQ(expr_value_int(copy->right->left), 8);
    // This tree was never attached to a block, so the test has to release it.
    expr_free_tree(copy);
}

TEST_F(InitTest, DesignatorIndexAndElementSlots)
{
    // The slot vector grows to twice the index plus two and releases a slot
    // written again.
    InitSlots v{};
    init_slot_reserve(&v, 3);
    // For index 3 that is 2 * 3 + 2 = 8 slots.
    EXPECT_EQ(v.count, 8u);
    datadef_append_dword(&v.items[3], 7);
    // Reserving index 3 again drops the 7 stored there and leaves the slot empty. This is how the
    // later of two values for the same index wins.
    init_slot_reserve(&v, 3);
    EXPECT_EQ(v.items[3], nullptr);
    datadef_append_dword(&v.items[1], 1);
    datadef_append_dword(&v.items[3], 3);
    DataDef *list = nullptr;
    // Five elements of four bytes make 20 bytes. Slots 0, 2 and 4 were never filled and come out
    // as four zeros each, so the gaps keep the values 1 and 3 at their proper offsets.
    init_slots_flatten(&v, 0, 5, 4, &list);
    EXPECT_EQ(image(list), "00 00 00 00 01 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00");
    init_slots_free(&v);
    // The flattened list is released separately from the slot vector.
    datadef_free_list(list);

    // A designator after its '=' may not start another designator.
    push("[1] = [2] 5");
    printed = testsupport::output_of([&] {
        token_next();
        // The index 1 in front of the '=' is still returned although the second designator is
        // reported.
        EXPECT_EQ(init_designator_index(0, 4, 0), 1);
    });
    EXPECT_NE(printed.find("expression expected"), std::string::npos) << printed;

    // Strict levels refuse index 0.
    lang(false, 'c');
    // The table above accepts "[0] = 1" at the default level, so the strict level is what makes
    // the difference here.
    push("[0] 5");
    printed = testsupport::output_of([&] {
        token_next();
        init_designator_index(0, 4, 0);
    });
    EXPECT_NE(printed.find("must be > 0"), std::string::npos) << printed;
}

}  // namespace

namespace {

TEST_F(InitTest, DeeplyNestedBracesAreReportedNotRecursedWithoutBound)
{
    Symbol *s = var("deep", basic(ty_int));
    // The braces are balanced, so after the error the parser can still reach the ';' that init
    // checks for. A parser that recursed once per brace without a limit could exhaust the stack at
    // this depth.
    std::string text = "= " + std::string(5000, '{') + "1" + std::string(5000, '}') + ";";
    init(s, text);
    EXPECT_NE(printed.find("expression expected"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(InitTest, CppStringsAndRunTimeInitializations)
{
    // Non-strict C++ drops the terminating zero that does not fit; a strict
    // level keeps it and reports the literal as too long.
    lang(true);
    // Three elements hold the letters but leave no place for the terminating zero.
    Symbol *a = var("a", array_of(basic(ty_char), 3));
    init(a, "= \"abc\";");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(image(a->dt), "61 62 63");
    lang(true, 'c');
    Symbol *b = var("b", array_of(basic(ty_char), 3));
    init(b, "= \"abc\";");
    EXPECT_NE(printed.find("too many initializers"), std::string::npos) << printed;
    // The bytes are the same at both levels, and only the diagnostic differs.
    EXPECT_EQ(image(b->dt), "61 62 63");

    // A value known only at run time: zeros in the data, the assignment in
    // the dynamic-initializer list.
    lang(true);
    var("g", basic(ty_int));
    Symbol *v = var("v", basic(ty_int));
    // The list is global and may already have entries, so the checks compare against the length
    // taken just before the initializer runs.
    int before = list_length(init_dynamic_list);
    init(v, "= g + 1;");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(image(v->dt), "00 00 00 00");
    EXPECT_TRUE(v->flags & SFL_runtime_init);
    ASSERT_EQ(list_length(init_dynamic_list), before + 1);
    // New entries go to the end of the list, so the last cell belongs to v.
    ExprNode *e = (ExprNode *)list_last_cell(init_dynamic_list)->data;
    EXPECT_EQ(e->op, op_eq);
    EXPECT_EQ(e->left->sym, v);
    EXPECT_FALSE(sym_static_init) << "the flag is restored after the initializer";

    // A bit field's run-time value makes its whole unit a run-time
    // initialization; the constant members stay in the data.
    Symbol *w = var("w", small->type);
    before = list_length(init_dynamic_list);
    init(w, "= { 1, g, 3 };");
    EXPECT_EQ(printed, "");
    // Had c = 3 stayed in the data, the byte at offset 4 would read 18, which is 3 shifted left by
    // 3. The whole unit is zero instead, and one list entry covers both b and c, while a keeps its
    // 1.
    EXPECT_EQ(image(w->dt), "01 00 00 00 00 00 00 00");
    EXPECT_EQ(list_length(init_dynamic_list), before + 1);
}

}  // namespace

namespace {

// The length is known only when the block runs, so v is treated as a pointer that receives the
// result of a call.
TEST_F(InitTest, AVariableLengthArrayGetsItsStorageFromAlloca)
{
    BasicBlock *b = bblock_new();
    bblock_cur = b;
    Symbol *n = var("n", basic(ty_int), sc_auto);
    TypeNode *t = typenode_new_with_next(ty_array, basic(ty_int));
    t->tflags |= TF_vla;
    // The dimension is an expression reading n, not a number in dim.
    t->vla_expr = expr_make_var(n);
    Symbol *v = var("vla", t, sc_auto);
    init(v, ";");
    EXPECT_EQ(printed, "");
    // The block holds the saved dimension, then v = alloca(size).
    ASSERT_NE(b->expr, nullptr);
    // A comma expression evaluates its left side first, so the dimension is saved before the
    // allocation on the right computes its size.
    ASSERT_EQ(b->expr->op, op_comma);
    EXPECT_EQ(b->expr->left->op, op_eq);
    ExprNode *assign = b->expr->right;
    ASSERT_EQ(assign->op, op_eq);
    ExprNode *call = assign->right;
    // Steps through conversions wrapped around the call. Testing for op_call first makes the walk
    // stop at the call itself, whatever op_is_unary says about it.
    while (call->op != op_call && op_is_unary(call->op))
        call = call->left;
    ASSERT_EQ(call->op, op_call);
    ASSERT_EQ(call->left->op, op_var);
    EXPECT_STREQ(call->left->sym->name, "alloca");
    EXPECT_EQ(call->left->sym->sclass, sc_extern);
    EXPECT_EQ(tybasic(call->left->sym->type->ty), (uint32_t)ty_cfunc);
    EXPECT_EQ(call->right->op, op_mul) << "the size counts the elements at run time";

    // A declared alloca is used as it is.
    Symbol *declared = var("alloca", typenode_default_func, sc_extern);
    // The very same symbol must come back, not a second one with the same name.
    EXPECT_EQ(init_alloca_symbol(), declared);

    // A static one is refused.
    TypeNode *t2 = typenode_new_with_next(ty_array, basic(ty_int));
    t2->tflags |= TF_vla;
    // Only the storage class is at issue: the automatic array above, with the same element type
    // and flag, was accepted.
    init(var("svla", t2, sc_static), ";");
    EXPECT_NE(printed.find("variable length arrays are only for function prototypes and autos"),
              std::string::npos) << printed;
}

}  // namespace
