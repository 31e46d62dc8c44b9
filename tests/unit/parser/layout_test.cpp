// Member layout: offsets, sizes, alignment, bit-field units and positions
// under every packing, anonymous members, the errors of placement, and the
// C++ rules for bases, hidden pointers and empty classes.
#include <string>
#include <vector>

#include "foundation/err.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/struct.h"
#include "repr/backconfig.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::output_of;

// One member of a hand-made member list: an ordinary member (width -1), a
// named bit field (width >= 0) or an unnamed bit field (name null).
struct M {
    const char *name;
    TypeNode *type;
    // The default lets {"c", basic(ty_char)} describe an ordinary member. Zero cannot be the
    // marker, because a field of width 0 is a case of its own.
    int width = -1;
};

// The results depend on global state: the target, settings.pack, the C or C++ flag and the current
// scope level. Tests change settings.pack freely, and SetUp puts it back before the next one.
class LayoutTest : public testsupport::FrontEndTest {
protected:
    // Entered after the base SetUp and left before the base TearDown, so it lies wholly inside the
    // state that the base fixture provides.
    testsupport::NoSourcePosition no_position;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        // The expected numbers below are those of this 32-bit target, for instance a pointer of 4
        // bytes with alignment 4. The target is set before the type module starts up.
        backconfig_target32();
        typenode_module_init();
        // High enough that the errors which tests provoke on purpose do not reach the limit.
        settings.max_errors = 1 << 30;
        settings.pack = 7;
        settings.ansi = 0;
        // The plain fixture lays out C structs. CppLayoutTest turns C++ on again after calling
        // this.
        settings.flags3 &= ~CFG3_cplusplus;
        settings.ptr_type = ty_ptr;
        // Several tests expect a count of 0 at their end, so it has to start from 0 here.
        err_count = 0;
        no_position.enter();
        // Tags made by a test go into this level. TearDown pops exactly one level, so a derived
        // fixture that wants another kind must replace this one, not add to it.
        scopestack_push(nullptr, sym_tree_find, SCOPE_c_file_tags);
    }

    // Undoes SetUp in the opposite order, with the base fixture last.
    void TearDown() override
    {
        scopestack_pop();
        no_position.leave();
        err_count = 0;
        FrontEndTest::TearDown();
    }

    // Returns the shared table entry, not a copy, so callers must not modify it. Types with fields
    // of their own, such as arrays, get a new node.
    static TypeNode *basic(uint32_t code) { return typenode_basic_types[code]; }

    // The dimension counts elements: 9 of char take 9 bytes, 2 of short take 4. For an array
    // without a size, pass 0 and set TF_size_open on the result.
    static TypeNode *array_of(TypeNode *element, uint32_t dim)
    {
        TypeNode *a = typenode_new_with_next(ty_array, element);
        a->dim = dim;
        return a;
    }

    // The tag is still incomplete when returned. layout() and cls() complete it, while some tests
    // keep it open to drive the layout calls themselves or to use it as a type of unknown size.
    static Symbol *new_tag(const char *name, bool is_union)
    {
        return struct_new_tag(name, is_union ? (uint32_t)STR_union : 0u, 0, nullptr, nullptr, STRUCT_NEW_member);
    }

    // Lays out the members in a new tag and completes it as the member-list
    // parser does.
    static Symbol *layout(const char *name, const std::vector<M> &members, bool is_union = false)
    {
        // Each tag of a test gets a name of its own in the test's tag level.
        static int serial = 0;
        // A loop can ask for "S" many times within one scope level. The suffix keeps these from
        // meeting as the same tag, so the final name is not the one passed in.
        std::string unique = std::string(name) + "_" + std::to_string(++serial);
        Symbol *tag = new_tag(unique.c_str(), is_union);
        // Carries the running offset and the open bit-field unit from one member to the next, so
        // one object must serve all members of a tag, in declaration order.
        StructLayout lay;
        struct_layout_begin(&lay, tag);
        for (const M &m : members) {
            // An unnamed field gets no symbol and cannot be looked up afterwards. Tests see it
            // only through the offsets and positions of the fields that follow.
            if (!m.name) {
                // An entry without a name must give its width, as the default -1 would become
                // 4294967295 in this cast.
                struct_layout_unnamed_field(&lay, m.type, (uint32_t)m.width);
                continue;
            }
            // Width 0 with a name still makes an sc_field, which is how the error for a named
            // zero-width field is reached.
            Symbol *s = sym_create(m.name, m.width < 0 ? sc_member : sc_field, m.type);
            if (m.width >= 0)
                s->bit_width = (uint8_t)m.width;
            // The width has to be in the symbol before this call, which uses it to decide whether
            // the field fits into the open unit.
            struct_layout_member(&lay, s);
        }
        struct_layout_end(&lay);
        // Without this the type would still be marked as incomplete and could not serve as a
        // member of another struct, as the inner types in later tests do.
        tag->type->tflags &= ~(TF_forward | TF_size_open);
        return tag;
    }

    static Symbol *member(Symbol *tag, const char *name) { return testsupport::member_of(tag, name); }
};

// ---------------------------------------------------------------------------
// Data members under each packing

TEST_F(LayoutTest, OffsetsAndSizesUnderEachPacking)
{
    // Packing value is the #pragma pack number minus one.
    struct Case {
        const char *what;
        int pack;
        // The code ty_ptr stands for a pointer to int, which the loop builds. The other codes
        // index the basic types directly.
        std::vector<std::pair<const char *, uint32_t>> shape;  // member name and type code
        // Runs parallel to shape: entry i is the offset of member i.
        std::vector<uint32_t> offsets;
        uint32_t size;
        // The largest natural alignment among the members, which packing does not reduce: char and
        // double give 8 even under pack 1.
        uint32_t max_align;
    };
    const std::vector<std::pair<const char *, uint32_t>> cd = {{"c", ty_char}, {"d", ty_double}};
    // One byte of padding after the char is enough to align all the rest, so every packing from 2
    // up gives 0, 2, 4, 8.
    const std::vector<std::pair<const char *, uint32_t>> csil = {
        {"c", ty_char}, {"s", ty_short}, {"i", ty_int}, {"l", ty_llong}};
    // Shows the padding at the end: under pack 4 the last char ends at 9 and the size becomes 12,
    // under pack 2 it ends at 7 and the size becomes 8.
    const std::vector<std::pair<const char *, uint32_t>> cic = {{"c", ty_char}, {"i", ty_int}, {"e", ty_char}};
    const std::vector<std::pair<const char *, uint32_t>> cld = {{"c", ty_char}, {"x", ty_ldouble}};
    const std::vector<std::pair<const char *, uint32_t>> cp = {{"c", ty_char}, {"p", ty_ptr}};
    // The numbers follow one rule: a member goes to the next multiple of the smaller of its
    // alignment and the packing, and the size is rounded up by the same rule for the largest
    // alignment. For char and double under pack 4, the double goes to 4 and ends at 12, already a
    // multiple of 4.
    const Case cases[] = {
        {"char double, pack 1", 0, cd, {0, 1}, 9, 8},
        {"char double, pack 2", 1, cd, {0, 2}, 10, 8},
        {"char double, pack 4", 3, cd, {0, 4}, 12, 8},
        {"char double, pack 8", 7, cd, {0, 8}, 16, 8},
        // Alignments above 4 round to the packing itself.
        {"char double, pack 16", 15, cd, {0, 8}, 16, 8},
        {"char short int llong, pack 1", 0, csil, {0, 1, 3, 7}, 15, 8},
        {"char short int llong, pack 2", 1, csil, {0, 2, 4, 8}, 16, 8},
        {"char short int llong, pack 4", 3, csil, {0, 2, 4, 8}, 16, 8},
        {"char short int llong, pack 8", 7, csil, {0, 2, 4, 8}, 16, 8},
        {"char short int llong, pack 16", 15, csil, {0, 2, 4, 8}, 16, 8},
        {"char int char, pack 1", 0, cic, {0, 1, 5}, 6, 4},
        {"char int char, pack 2", 1, cic, {0, 2, 6}, 8, 4},
        {"char int char, pack 4", 3, cic, {0, 4, 8}, 12, 4},
        {"char int char, pack 8", 7, cic, {0, 4, 8}, 12, 4},
        {"char int char, pack 16", 15, cic, {0, 4, 8}, 12, 4},
        // The 10-byte long double has alignment 2.
        {"char long double, pack 8", 7, cld, {0, 2}, 12, 2},
        {"char long double, pack 1", 0, cld, {0, 1}, 11, 2},
        {"char pointer, pack 8", 7, cp, {0, 4}, 8, 4},
        {"char pointer, pack 2", 1, cp, {0, 2}, 6, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Must precede the layout, because the tag records the packing in force at that time.
        settings.pack = c.pack;
        std::vector<M> ms;
        for (auto &[n, code] : c.shape)
            ms.push_back({n, code == ty_ptr ? typenode_pointer_to(basic(ty_int)) : basic(code)});
        Symbol *tag = layout("S", ms);
        for (size_t i = 0; i < c.shape.size(); i++)
            EXPECT_EQ(member(tag, c.shape[i].first)->offset, c.offsets[i]) << c.shape[i].first;
        EXPECT_EQ(tag->sinfo->size, c.size);
        EXPECT_EQ(tag->sinfo->max_align, c.max_align);
        EXPECT_EQ(tag->sinfo->pack, c.pack);
        // The count is not reset between cases, so an error in one case also fails this check in
        // those after it.
        EXPECT_EQ(err_count, 0);
    }
}

TEST_F(LayoutTest, NestedStructKeepsItsOwnPacking)
{
    settings.pack = 0;
    Symbol *inner = layout("I", {{"c", basic(ty_char)}, {"i", basic(ty_int)}});
    // The int directly follows the char at 1 and ends at 5, with no padding at the end.
    EXPECT_EQ(inner->sinfo->size, 5u);
    settings.pack = 7;
    // The member of type I is placed by I's own packing (byte packed), so it
    // follows the char directly; the int after it is aligned by the outer
    // packing.
    Symbol *outer = layout("O", {{"c", basic(ty_char)}, {"in", inner->type}, {"x", basic(ty_int)}});
    EXPECT_EQ(member(outer, "in")->offset, 1u);
    // The inner struct covers bytes 1 to 5, and the int goes from 6 up to the next multiple of 4.
    EXPECT_EQ(member(outer, "x")->offset, 8u);
    EXPECT_EQ(outer->sinfo->size, 12u);
}

TEST_F(LayoutTest, ArraysAndTheFlexibleLastMember)
{
    Symbol *tag = layout("A", {{"c", array_of(basic(ty_char), 3)}, {"s", array_of(basic(ty_short), 2)},
                               {"d", basic(ty_double)}});
    // An array is aligned like its element: the 3 chars end at 3, and the shorts need only an even
    // offset, so they go to 4 and end at 8.
    EXPECT_EQ(member(tag, "s")->offset, 4u);
    EXPECT_EQ(member(tag, "d")->offset, 8u);
    EXPECT_EQ(tag->sinfo->size, 16u);

    // Together with TF_size_open this is the type of a member declared as int data[].
    TypeNode *open = array_of(basic(ty_int), 0);
    open->tflags |= TF_size_open;
    tag = layout("F", {{"n", basic(ty_char)}, {"data", open}});
    EXPECT_EQ(member(tag, "data")->offset, 4u);
    // The open array still aligns the end from 1 to 4 but adds no bytes of its own.
    EXPECT_EQ(tag->sinfo->size, 4u);
    EXPECT_EQ(err_count, 0);
}

// ---------------------------------------------------------------------------
// Bit fields

struct FieldCase {
    const char *what;
    std::vector<M> members;
    // The offset is that of the whole unit, so fields sharing a unit differ only in bit position.
    // A position of -1 marks an ordinary member, for which it is not checked.
    std::vector<std::tuple<const char *, uint32_t, int>> expect;  // name, offset, bit position
    uint32_t size;
};

TEST_F(LayoutTest, BitFieldUnits)
{
    TypeNode *i = basic(ty_int), *u = basic(ty_uint), *c = basic(ty_char);
    // A unit stays open as long as the next field has a type of the same size and its bits still
    // fit. With widths 16, 16 and 1 in int, the first two fill 32 bits and the third opens a unit
    // at 4. In the case of the unnamed char field, the change of size closes the int unit, so b
    // starts a new one at 4.
    const FieldCase cases[] = {
        {"two fields share a unit", {{"a", i, 3}, {"b", i, 5}}, {{"a", 0, 0}, {"b", 0, 3}}, 4},
        {"a full unit opens a new one", {{"a", i, 30}, {"b", i, 5}}, {{"a", 0, 0}, {"b", 4, 0}}, 8},
        {"the unit is aligned when it opens", {{"c", c}, {"a", i, 3}}, {{"c", 0, -1}, {"a", 4, 0}}, 8},
        {"a unit of another size opens a new unit", {{"a", i, 3}, {"b", c, 2}}, {{"a", 0, 0}, {"b", 4, 0}}, 8},
        {"zero width closes the unit", {{"a", i, 3}, {nullptr, i, 0}, {"b", i, 2}}, {{"a", 0, 0}, {"b", 4, 0}}, 8},
        {"an unnamed field of another size takes no space",
         {{"a", i, 3}, {nullptr, c, 4}, {"b", i, 2}}, {{"a", 0, 0}, {"b", 4, 0}}, 8},
        {"an unnamed field in its unit leaves a hole",
         {{"a", i, 3}, {nullptr, i, 4}, {"b", i, 2}}, {{"a", 0, 0}, {"b", 0, 7}}, 4},
        {"signedness is not compared", {{"a", u, 3}, {"b", i, 4}}, {{"a", 0, 0}, {"b", 0, 3}}, 4},
        {"an open unit at the end", {{"i", i}, {"c", c, 1}}, {{"i", 0, -1}, {"c", 4, 0}}, 8},
        {"an ordinary member closes the unit", {{"a", i, 1}, {"x", c}, {"b", i, 1}},
         {{"a", 0, 0}, {"x", 4, -1}, {"b", 8, 0}}, 12},
        {"exactly the unit's bits", {{"a", i, 16}, {"b", i, 16}, {"c", i, 1}},
         {{"a", 0, 0}, {"b", 0, 16}, {"c", 4, 0}}, 8},
    };
    for (const FieldCase &fc : cases) {
        SCOPED_TRACE(fc.what);
        Symbol *tag = layout("B", fc.members);
        for (auto &[n, off, pos] : fc.expect) {
            Symbol *m = member(tag, n);
            ASSERT_TRUE(m) << n;
            EXPECT_EQ(m->offset, off) << n;
            if (pos >= 0) {
                EXPECT_EQ(m->bit_pos, pos) << n;
            }
        }
        EXPECT_EQ(tag->sinfo->size, fc.size);
        EXPECT_TRUE(tag->sinfo->sflags & STR_bitfields);
    }
}

TEST_F(LayoutTest, BitFieldsOfEveryWidthAndBaseType)
{
    // For each base type and width: a field of width w and one that fills
    // the unit share it; one bit more opens a second unit.
    const uint32_t codes[] = {ty_bool, ty_char, ty_uchar, ty_short, ty_ushort, ty_int,
                              ty_uint, ty_long, ty_ulong, ty_llong, ty_ullong};
    for (uint32_t code : codes) {
        TypeNode *t = basic(code);
        uint32_t s = typenode_size(t);
        uint32_t bits = 8 * s;
        for (uint32_t w = 1; w <= bits; w++) {
            SCOPED_TRACE(std::string(ty_name_table[code]) + " width " + std::to_string(w));
            std::vector<M> ms = {{"a", t, (int)w}};
            // For a field that fills the unit the rest would be 0 bits wide, and a named field of
            // width 0 is an error.
            if (w < bits)
                ms.push_back({"b", t, (int)(bits - w)});
            Symbol *fit = layout("W", ms);
            EXPECT_EQ(member(fit, "a")->bit_width, w);
            if (w < bits) {
                EXPECT_EQ(member(fit, "b")->offset, 0u);
                EXPECT_EQ(member(fit, "b")->bit_pos, w);
                EXPECT_EQ(member(fit, "b")->bit_width, bits - w);
            }
            EXPECT_EQ(fit->sinfo->size, s);

            // The widths add up to one bit more than the unit holds: for a 32-bit type and w = 30
            // they are 30 and 3. The second width never exceeds the type, since w is at least 1.
            Symbol *spill = layout("X", {{"a", t, (int)w}, {"b", t, (int)(bits - w + 1)}});
            EXPECT_EQ(member(spill, "b")->offset, s);
            EXPECT_EQ(member(spill, "b")->bit_pos, 0);
            EXPECT_EQ(spill->sinfo->size, 2 * s);
        }
    }
    EXPECT_EQ(err_count, 0);
}

TEST_F(LayoutTest, BitFieldsUnderBytePacking)
{
    settings.pack = 0;
    Symbol *tag = layout("P", {{"c", basic(ty_char)}, {"a", basic(ty_int), 3}, {"b", basic(ty_short), 4}});
    // Under byte packing even a bit-field unit opens without alignment. The int unit takes bytes 1
    // to 4, and the short, being of another size, opens its own at 5 and ends at 7.
    EXPECT_EQ(member(tag, "a")->offset, 1u);
    EXPECT_EQ(member(tag, "b")->offset, 5u);
    EXPECT_EQ(tag->sinfo->size, 7u);
}

TEST_F(LayoutTest, UnionMembersAllStartAtTheUnitStart)
{
    TypeNode *i = basic(ty_int);
    Symbol *u = layout("U", {{"a", i, 3}, {"b", i, 5}, {"d", basic(ty_double)}, {"c", array_of(basic(ty_char), 9)}},
                       true);
    for (const char *n : {"a", "b", "d", "c"})
        EXPECT_EQ(member(u, n)->offset, 0u) << n;
    EXPECT_EQ(member(u, "a")->bit_pos, 0);
    // In a struct this field would follow a at bit 3; in a union each field starts again at bit 0.
    EXPECT_EQ(member(u, "b")->bit_pos, 0);
    EXPECT_EQ(member(u, "b")->bit_width, 5);
    // Largest member 9, rounded to the alignment 8.
    EXPECT_EQ(u->sinfo->size, 16u);
    // The flag separates the first member of a union, which lacks it, from the later ones checked
    // below.
    EXPECT_FALSE(member(u, "a")->flags & SFL_union_later);
    EXPECT_TRUE(member(u, "b")->flags & SFL_union_later);
    EXPECT_TRUE(member(u, "c")->flags & SFL_union_later);
}

// ---------------------------------------------------------------------------
// Anonymous members

TEST_F(LayoutTest, AnonymousUnionMembersMoveIntoTheEnclosingStruct)
{
    Symbol *inner = layout("_N1", {{"x", basic(ty_int)}, {"y", basic(ty_double)}}, true);
    Symbol *tag = new_tag("S", false);
    // The calls are made by hand because an M entry cannot describe an anonymous member.
    StructLayout lay;
    struct_layout_begin(&lay, tag);
    struct_layout_member(&lay, sym_create("c", sc_member, basic(ty_char)));
    struct_layout_anonymous(&lay, inner->type);
    struct_layout_member(&lay, sym_create("z", sc_member, basic(ty_short)));
    struct_layout_end(&lay);

    EXPECT_TRUE(inner->sinfo->sflags & STR_anon_member);
    // The symbols are moved, not copied: the inner union gives up its list, and x and y belong to
    // the enclosing struct.
    EXPECT_EQ(inner->sinfo->members, nullptr);
    // The union has alignment 8, so it goes from 1 to 8, and that is added to the offset 0 of both
    // its members. It ends at 16, where z follows, and 18 is rounded up to 24.
    EXPECT_EQ(member(tag, "x")->offset, 8u);
    EXPECT_EQ(member(tag, "y")->offset, 8u);
    EXPECT_EQ(member(tag, "z")->offset, 16u);
    EXPECT_EQ(tag->sinfo->size, 24u);
    EXPECT_EQ(struct_member_lookup(tag, "y"), member(tag, "y"));
}

TEST_F(LayoutTest, AnonymousMemberWhoseNameClashes)
{
    Symbol *inner = layout("_N2", {{"x", basic(ty_int)}});
    Symbol *tag = new_tag("S", false);
    StructLayout lay;
    struct_layout_begin(&lay, tag);
    struct_layout_member(&lay, sym_create("x", sc_member, basic(ty_char)));
    // The clash appears only as the inner members move out, since x is legal within each struct on
    // its own.
    std::string out = output_of([&] { struct_layout_anonymous(&lay, inner->type); });
    EXPECT_NE(out.find("'x' is already defined"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// Errors

TEST_F(LayoutTest, PlacementErrors)
{
    struct Case {
        const char *what;
        std::vector<M> members;
        const char *message;
    };
    // Never completed, so its size stays unknown for the "incomplete member" case.
    Symbol *self = new_tag("T", false);
    TypeNode *func = typenode_new_with_next(ty_cfunc, basic(ty_int));
    const Case cases[] = {
        {"zero-width named field", {{"a", basic(ty_int), 0}}, "declarator for 0 sized bit field"},
        {"field of floating type", {{"f", basic(ty_double), 3}}, "bit field 'f' must be of integral type"},
        {"void member", {{"v", basic(ty_void)}}, "illegal type for 'v' member"},
        {"function member", {{"g", func}}, "illegal type for 'g' member"},
        {"incomplete member", {{"t", self->type}}, "size of T is not known"},
        {"duplicate member", {{"a", basic(ty_int)}, {"a", basic(ty_char)}}, "'a' is already defined"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the line of the previous case's error, so that each case reports from the same
        // starting state.
        err_last_line = -1;
        std::string out = output_of([&] { layout("E", c.members); });
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

TEST_F(LayoutTest, MemberOfItsOwnTypeBecomesInt)
{
    Symbol *tag = new_tag("R", false);
    StructLayout lay;
    struct_layout_begin(&lay, tag);
    Symbol *m = sym_create("r", sc_member, tag->type);
    std::string out = output_of([&] { struct_layout_member(&lay, m); });
    EXPECT_NE(out.find("member 'r' can't be same type as struct 'R'"), std::string::npos) << out;
    // The replacement lets the layout carry on after the error with a member of known size, hence
    // the 4 bytes below.
    EXPECT_EQ(tybasic(m->type->ty), ty_int);
    struct_layout_end(&lay);
    EXPECT_EQ(tag->sinfo->size, 4u);
}

TEST_F(LayoutTest, UnnamedFieldInAUnion)
{
    Symbol *u = new_tag("U", true);
    StructLayout lay;
    struct_layout_begin(&lay, u);
    std::string out = output_of([&] { struct_layout_unnamed_field(&lay, basic(ty_int), 3); });
    EXPECT_NE(out.find("can't have unnamed bit fields in unions"), std::string::npos) << out;
}

TEST_F(LayoutTest, OffsetsPastTheTargetSizeTypeAreErrors)
{
    // Aligning past the 32-bit range, and adding a member's size past it,
    // are errors; no offset wraps to a small value.
    std::string out = output_of([&] {
        // The int would have to be aligned from 0xFFFFFFFE to 0x100000000, which is 0 in 32 bits.
        // The check on the offset catches such a wrap.
        Symbol *a = layout("Big", {{"a", array_of(basic(ty_char), 0xFFFFFFFEu)}, {"b", basic(ty_int)}});
        EXPECT_GE(member(a, "b")->offset, 0xFFFFFFFEu);
    });
    EXPECT_NE(out.find("is too large"), std::string::npos) << out;

    err_last_line = -1;
    out = output_of([&] {
        // Here no alignment is involved: adding 1 byte to 0xFFFFFFFF gives the 4294967296 named in
        // the message.
        Symbol *a = layout("Big2", {{"a", array_of(basic(ty_char), 0xFFFFFFFFu)}, {"b", basic(ty_char)}});
        EXPECT_GE(a->sinfo->size, 0xFFFFFFFFu);
    });
    EXPECT_NE(out.find("number 4294967296 is too large"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// C++ rules

class CppLayoutTest : public LayoutTest {
protected:
    // The base SetUp has to run first, since it clears the C++ flag and pushes the C tag level
    // that is replaced here.
    void SetUp() override
    {
        LayoutTest::SetUp();
        // Takes off the C level so that the depth stays at one push, matching the single pop of
        // the inherited TearDown.
        scopestack_pop();
        testsupport::set_cplusplus(true);
        scopestack_push(nullptr, sym_tree_find, SCOPE_global);
    }

    // A class with the members and bases, completed with the final layout.
    static Symbol *cls(const char *name, const std::vector<M> &members, std::vector<Symbol *> bases = {},
                       uint32_t base_flags = BC_public)
    {
        // Unlike layout(), this uses the name as given, so classes within one test need different
        // names.
        Symbol *tag = new_tag(name, false);
        // Points at the link to fill next, so the bases keep the order of the vector, which
        // decides their offsets.
        BaseClass **tail = &tag->sinfo->bases;
        for (Symbol *b : bases) {
            // The zeroed memory also ends the list, as the next link of the last entry stays null.
            BaseClass *bc = (BaseClass *)pool_calloc(sizeof(BaseClass));
            bc->base_sym = b;
            // The same flags go to all the bases, so one call cannot mix virtual and ordinary
            // bases.
            bc->bflags = base_flags;
            *tail = bc;
            tail = &bc->next;
        }
        StructLayout lay;
        // The bases are already linked at this point. Members must have names, and a width in M is
        // ignored, as each becomes an ordinary member.
        struct_layout_begin(&lay, tag);
        for (const M &m : members)
            struct_layout_member(&lay, sym_create(m.name, sc_member, m.type));
        struct_layout_end(&lay);
        // Comes after the members are placed and finishes the C++ part. In the result, ordinary
        // bases lie in front of the members and virtual bases behind them.
        struct_final_layout(tag);
        tag->type->tflags &= ~(TF_forward | TF_size_open);
        return tag;
    }
};

TEST_F(CppLayoutTest, EmptyClassesAndEmptyBases)
{
    Symbol *e = cls("E", {});
    EXPECT_EQ(e->sinfo->size, 1u);
    // An object of its own needs a byte, but as a base the class contributes nothing, which is why
    // i in D below can share offset 0 with it.
    EXPECT_EQ(e->sinfo->size_no_vbases, 0u);
    EXPECT_TRUE(e->sinfo->sflags & STR_empty);

    Symbol *f = cls("F", {});
    Symbol *d = cls("D", {{"i", basic(ty_int)}}, {e});
    EXPECT_EQ(d->sinfo->bases->offset, 0u);
    EXPECT_EQ(member(d, "i")->offset, 0u);
    EXPECT_EQ(d->sinfo->size, 4u);

    // Two empty bases in a row are a byte apart.
    Symbol *two = cls("Two", {}, {e, f});
    EXPECT_EQ(two->sinfo->bases->offset, 0u);
    EXPECT_EQ(two->sinfo->bases->next->offset, 1u);
    EXPECT_EQ(two->sinfo->size, 1u);
    EXPECT_FALSE(two->sinfo->sflags & STR_empty);

    // Under -Jb an empty class takes its byte as a base too, and a class of
    // empty bases only is empty as well.
    settings.flags4 |= CFG4_opt_Jb;
    Symbol *je = cls("JE", {});
    Symbol *jf = cls("JF", {});
    EXPECT_EQ(je->sinfo->size_no_vbases, 1u);
    Symbol *jtwo = cls("JTwo", {}, {je, jf});
    EXPECT_EQ(jtwo->sinfo->bases->next->offset, 1u);
    // Each base now counts its byte: 1 + 1 = 2, where the same shape had size 1 without the
    // option.
    EXPECT_EQ(jtwo->sinfo->size, 2u);
    EXPECT_TRUE(jtwo->sinfo->sflags & STR_empty);
}

TEST_F(CppLayoutTest, BasesComeBeforeTheMembers)
{
    Symbol *a = cls("A", {{"c", basic(ty_char)}, {"i", basic(ty_int)}});
    Symbol *b = cls("B", {{"d", basic(ty_double)}});
    Symbol *d = cls("D", {{"x", basic(ty_char)}}, {a, b});
    EXPECT_EQ(d->sinfo->bases->offset, 0u);
    // A is 8 bytes long, so B's double needs no padding. B ends at 16, where x goes, and 17 is
    // rounded up to 24 for alignment 8.
    EXPECT_EQ(d->sinfo->bases->next->offset, 8u);
    EXPECT_EQ(member(d, "x")->offset, 16u);
    EXPECT_EQ(d->sinfo->size, 24u);
    EXPECT_EQ(d->sinfo->max_align, 8u);
}

TEST_F(CppLayoutTest, VirtualTablePointerGoesInFront)
{
    Symbol *tag = new_tag("V", false);
    StructLayout lay;
    struct_layout_begin(&lay, tag);
    struct_layout_member(&lay, sym_create("c", sc_member, basic(ty_char)));
    struct_layout_member(&lay, sym_create("s", sc_member, basic(ty_short)));
    // Takes the running offset by address, because the members already placed move up and the next
    // one must follow their new end. Here c and s go from 0 and 2 to 4 and 6, and the offset from
    // 4 to 8.
    struct_insert_vptr(&lay.offset, tag);
    struct_insert_vptr(&lay.offset, tag);   // once only
    struct_layout_member(&lay, sym_create("i", sc_member, basic(ty_int)));
    struct_layout_end(&lay);
    struct_final_layout(tag);

    ASSERT_TRUE(tag->sinfo->vptr_sym);
    EXPECT_STREQ(tag->sinfo->vptr_sym->name, "__vptr");
    EXPECT_EQ(tag->sinfo->vptr_sym->offset, 0u);
    EXPECT_EQ(member(tag, "c")->offset, 4u);
    EXPECT_EQ(member(tag, "s")->offset, 6u);
    EXPECT_EQ(member(tag, "i")->offset, 8u);
    EXPECT_EQ(tag->sinfo->size, 12u);
}

TEST_F(CppLayoutTest, MemberOfAnAbstractClass)
{
    Symbol *a = cls("Abs", {{"i", basic(ty_int)}});
    // Set by hand, since cls() declares no functions that could make the class abstract.
    a->sinfo->sflags |= STR_abstract;
    std::string out = output_of([&] { cls("Holder", {{"a", a->type}}); });
    EXPECT_NE(out.find("cannot create instance of abstract class 'Abs'"), std::string::npos) << out;
}

TEST_F(CppLayoutTest, VirtualBasesFollowTheMembers)
{
    Symbol *v = cls("VB", {{"i", basic(ty_int)}});
    Symbol *d = cls("D", {{"c", basic(ty_char)}}, {v}, BC_public | BC_virtual);
    // The class gets its own "__vbptr" at 0, then its members, then the
    // virtual base.
    ASSERT_TRUE(d->sinfo->vbptr_sym);
    EXPECT_STREQ(d->sinfo->vbptr_sym->name, "__vbptr");
    EXPECT_EQ(member(d, "c")->offset, 4u);
    // The pointer takes 4 bytes and c ends at 5, rounded up to 8. This part excludes the virtual
    // base, which starts right after it and brings the full size to 12.
    EXPECT_EQ(d->sinfo->size_no_vbases, 8u);
    ASSERT_TRUE(d->sinfo->vbases);
    EXPECT_EQ(d->sinfo->vbases->base_sym, v);
    EXPECT_EQ(d->sinfo->vbases->offset, 8u);
    EXPECT_EQ(d->sinfo->vbases->vbtbl_index, 4);
    EXPECT_EQ(d->sinfo->size, 12u);

    // A derived class shares the base's "__vbptr" and keeps its slots.
    Symbol *e = cls("E2", {{"x", basic(ty_int)}}, {d});
    EXPECT_EQ(e->sinfo->vbptr_sym, d->sinfo->vbptr_sym);
    EXPECT_EQ(e->sinfo->vbptr_owner, d);
    ASSERT_TRUE(e->sinfo->vbases);
    EXPECT_EQ(e->sinfo->vbases->vbtbl_index, 4);
    // Only D's 8 bytes without its virtual base are laid down in front. The virtual base is placed
    // anew behind x, so it moves from 8 in D to 12 here.
    EXPECT_EQ(member(e, "x")->offset, 8u);
    EXPECT_EQ(e->sinfo->vbases->offset, 12u);
}

}  // namespace
