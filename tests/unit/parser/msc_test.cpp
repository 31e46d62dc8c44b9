// The expression type helpers: member and datum alignment, array decay,
// reference pointers, the generated static symbol and the abstract check.
#include <string>

#include "include/dt.h"
#include "parser/msc.h"
#include "tests/unit/support/fold.h"

namespace {

using testsupport::FoldFixture;

// The fixture adds nothing of its own to FoldFixture. The tests share its settings, symbols and
// err_count, so they set the packing or the default pointer type just before the calls that depend
// on it.
class MscTest : public FoldFixture {};

TEST_F(MscTest, MemberOffsetsRoundByAlignmentUnderThePacking)
{
    // The packing is a mask, one less than the largest boundary allowed. With offset 5 and
    // alignment 8, a mask of 3 caps the boundary at 4 and gives 8, a mask of 1 caps it at 2 and
    // gives 6, and a mask of 0 leaves 5 alone. An alignment of 0 still rounds, so 9 goes to 16.
    const struct { int pack; uint32_t offset, alignment, want; } cases[] = {
        {7, 5, 8, 8}, {7, 5, 4, 8}, {7, 5, 2, 6}, {7, 5, 1, 5}, {7, 5, 3, 8}, {7, 9, 0, 16},
        {1, 5, 4, 6}, {1, 5, 8, 6}, {3, 5, 8, 8}, {0, 5, 8, 5}, {0, 5, 4, 5},
        // A packing wider than the type needs keeps the type's own alignment.
        {15, 5, 8, 8}, {15, 9, 16, 16}, {31, 9, 16, 16}, {15, 9, 0, 16},
    };
    for (auto &c : cases) {
        settings.pack = c.pack;
        EXPECT_EQ(msc_align_member(c.offset, c.alignment, basic(ty_int)), c.want)
            << "pack " << c.pack << " offset " << c.offset << " alignment " << c.alignment;
    }
}

TEST_F(MscTest, StructMemberUsesTheStructsOwnPacking)
{
    Symbol *tag = symbols.make("S", sc_struct);
    StructInfo info{};
    info.pack = 0;   // the struct was defined under byte packing
    tag->sinfo = &info;
    TypeNode *st = typenode_new(ty_struct);
    st->tag = tag;
    TypeNode *arr = typenode_new_with_next(ty_array, st);
    arr->dim = 2;
    arr->refcount++;
    // The current packing differs from the struct's on purpose: 7 would move offset 5 to 8, so a
    // result of 5 can come only from the struct behind the array.
    settings.pack = 7;
    EXPECT_EQ(msc_align_member(5, 8, arr), 5u);   // below the array too
    // Changing the packing after the type is built still takes effect, since it is read through
    // the tag at each call. Offset 5 now goes to the next multiple of 2, which is 6.
    info.pack = 1;
    EXPECT_EQ(msc_align_member(5, 4, arr), 6u);
    EXPECT_EQ(msc_align_member(5, 4, basic(ty_int)), 8u);   // others: the current packing
    typenode_release(arr);
    // The tag comes from the fixture, while info lives on this test's stack, so the link is cut
    // before info goes away.
    tag->sinfo = nullptr;
}

TEST_F(MscTest, DatumOffsetsRoundToTheSizeClass)
{
    // Sizes 1, 2, 4 and 8 round to their own multiple, so 9 with size 8 becomes 16, and an offset
    // already in place stays, as 8 does with size 4. Sizes 0 and 3 fall in no such class and still
    // take 5 to 8.
    const struct { uint32_t offset, size, want; } cases[] = {
        {5, 1, 5}, {5, 2, 6}, {5, 4, 8}, {5, 8, 8}, {9, 8, 16}, {5, 3, 8}, {5, 0, 8}, {8, 4, 8},
    };
    for (auto &c : cases)
        EXPECT_EQ(msc_align_for_type(c.offset, c.size), c.want) << c.offset << "," << c.size;
}

TEST_F(MscTest, ArrayDecayKeepsQualifiersAndReleasesTheArray)
{
    TypeNode *arr = typenode_new_with_next(ty_array, basic(ty_int));
    arr->dim = 3;
    arr->ty |= mTYconst;
    arr->refcount++;
    TypeNode *p = msc_array_decay(arr);   // the reference moves to the pointer
    ASSERT_NE(p, arr);
    EXPECT_EQ(p->refcount, 1u);
    EXPECT_EQ(tybasic(p->ty), (uint32_t)ty_ptr);
    EXPECT_TRUE(p->ty & mTYconst);
    EXPECT_EQ(p->next, basic(ty_int));
    // Only the pointer is released. The decay took over the reference held on the array, so
    // releasing the array here as well would count it down twice.
    typenode_release(p);

    // A far array gives a far pointer; a void array keeps the shared void *
    // unqualified.
    TypeNode *far_arr = typenode_new_with_next(ty_array, basic(ty_char));
    far_arr->ty |= mTYfar;
    far_arr->refcount++;
    p = msc_array_decay(far_arr);
    EXPECT_EQ(tybasic(p->ty), (uint32_t)ty_far_ptr);
    typenode_release(p);

    TypeNode *void_arr = typenode_new_with_next(ty_array, basic(ty_void));
    void_arr->ty |= mTYvolatile;
    void_arr->refcount++;
    p = msc_array_decay(void_arr);
    EXPECT_TRUE(p->ty & mTYvolatile);
    // The qualifier must land on a node other than the shared void pointer. Setting it there would
    // make each user of that node volatile.
    ASSERT_NE(typenode_void_ptr, nullptr);
    EXPECT_FALSE(typenode_void_ptr->ty & mTYvolatile);
    typenode_release(p);

    // A type that is no array comes back as the same node.
    EXPECT_EQ(msc_array_decay(basic(ty_int)), basic(ty_int));
}

TEST_F(MscTest, ReferencePointersFollowTheReferenceKind)
{
    const struct { uint32_t ref, ptr; } cases[] = {
        {ty_near_ref, ty_ptr}, {ty_far_ref, ty_far_ptr}, {ty_ref, ty_ptr},
    };
    for (auto &c : cases) {
        TypeNode *r = typenode_new_with_next(c.ref, basic(ty_int));
        r->refcount++;
        TypeNode *p = msc_reference_pointer(r);
        EXPECT_EQ(tybasic(p->ty), c.ptr);
        EXPECT_EQ(p->next, basic(ty_int));
        // Unlike the array decay, this call neither hands over a counted pointer nor uses up the
        // reference on its argument. The test therefore takes its own reference on the result and
        // releases both nodes.
        p->refcount++;
        typenode_release(p);
        typenode_release(r);
    }
    // A plain reference follows the model's default data pointer; a near
    // one stays near.
    settings.ptr_type = ty_far_ptr;
    for (auto [ref, ptr] : {std::pair{ty_ref, ty_far_ptr}, {ty_near_ref, ty_ptr}}) {
        TypeNode *fr = typenode_new_with_next(ref, basic(ty_int));
        fr->refcount++;
        TypeNode *fp = msc_reference_pointer(fr);
        EXPECT_EQ(tybasic(fp->ty), (uint32_t)ptr);
        fp->refcount++;
        typenode_release(fp);
        typenode_release(fr);
    }
    settings.ptr_type = ty_ptr;

    TypeNode *r = msc_reference_to(basic(ty_double));
    EXPECT_EQ(tybasic(r->ty), (uint32_t)ty_ref);
    EXPECT_EQ(r->next, basic(ty_double));
    r->refcount++;
    typenode_release(r);

    // The prebuilt pointer for a prebuilt type, a new one for any other.
    EXPECT_EQ(msc_pointer_to_cached(basic(ty_int)), typenode_basic_ptrs[ty_int]);
    // The const qualifier makes this a node apart from the prebuilt int, so the prebuilt pointer
    // to int would lose the const and cannot be used.
    TypeNode *c = typenode_new(ty_int | mTYconst);
    c->refcount++;
    TypeNode *p = msc_pointer_to_cached(c);
    EXPECT_NE(p, typenode_basic_ptrs[ty_int]);
    EXPECT_EQ(p->next, c);
    p->refcount++;
    typenode_release(p);
    typenode_release(c);
}

TEST_F(MscTest, StaticSymbolIsAGeneratedLocalStaticHoldingTheData)
{
    DataDef data{};
    data.kind = DD_bytes;
    Symbol *s = msc_make_static_symbol(ty_char, &data);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(std::string(s->name).rfind("_TMP", 0), 0u);
    EXPECT_EQ(s->sclass, sc_locstat);
    EXPECT_EQ(s->type, basic(ty_char));
    EXPECT_EQ(s->location, 4);
    // The symbol keeps the caller's pointer and not a copy, so the data must live as long as the
    // symbol is used.
    EXPECT_EQ(s->dt, &data);
    Symbol *t = msc_make_static_symbol(ty_char, nullptr);
    EXPECT_STRNE(s->name, t->name);
}

TEST_F(MscTest, AbstractClassCannotBeInstantiated)
{
    Symbol *tag = symbols.make("Shape", sc_struct);
    StructInfo info{};
    tag->sinfo = &info;
    TypeNode *st = typenode_new(ty_struct);
    st->tag = tag;
    // The struct is wrapped in an array to show that the check looks at the element type too.
    TypeNode *arr = typenode_new_with_next(ty_array, st);
    arr->refcount++;
    std::string out = testsupport::output_of([&] { msc_check_abstract(arr); });
    EXPECT_EQ(err_count, 0);
    info.sflags |= STR_abstract;
    out = testsupport::output_of([&] { msc_check_abstract(arr); });
    EXPECT_EQ(err_count, 1);
    EXPECT_NE(out.find("cannot create instance of abstract class 'Shape'"), std::string::npos) << out;
    typenode_release(arr);
    tag->sinfo = nullptr;
}

// A size asked of a type without one, a pointer to no type and an
// assignment without a typed left operand are faults of the caller.
TEST_F(MscTest, MisuseIsAnInternalErrorWithItsNumber)
{
    // A death test matches its pattern against stderr only, so the comma expression redirects
    // stdout first and then makes the failing call. Both run in the child process.
    EXPECT_EXIT((testsupport::stdout_to_stderr(), msc_type_size(ty_struct)), ::testing::ExitedWithCode(1),
                "^Internal error: msc 54\n$");
    EXPECT_EXIT((testsupport::stdout_to_stderr(), msc_pointer_to(nullptr)), ::testing::ExitedWithCode(1),
                "^Internal error: msc 84\n$");
    EXPECT_EXIT((testsupport::stdout_to_stderr(), msc_check_lvalue(nullptr)), ::testing::ExitedWithCode(1),
                "^Internal error: msc 418\n$");
}

TEST_F(MscTest, RelocationWalkVisitsEveryCellsData)
{
    int a = 1, b = 2;
    ListCell c2{nullptr, 1, &b}, c1{&c2, 1, &a};
    // A lambda without captures is needed to pass as a plain function pointer, so the sum lives in
    // a static, which the lambda can reach without capturing it.
    static int visited;
    visited = 0;
    // The callback receives the address of each cell's data slot, which would let it replace the
    // pointer. Reading the integer therefore takes two dereferences, and the cells add up to 1 + 2
    // = 3.
    msc_relocate_list(&c1, [](void **data) { visited += **(int **)data; });
    EXPECT_EQ(visited, 3);
}

}  // namespace
