// Types and parameter lists: sizes and alignments with their messages,
// sharing and release, copy on write, template dependence, the permanent
// types and the Param list operations.
#include "tests/unit/support/fixtures.h"

#include "foundation/err.h"
#include "include/el.h"
#include "include/type.h"
#include "repr/backconfig.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

using testsupport::stdout_to_stderr;
using testsupport::output_of;

// The tables of the 32-bit target, made once by the rewrite and put back
// for every test; the tables the process had are restored afterwards.
struct TypeTables {
    // Entries are signed because a size can be stored as -1, as the open-enum test below does for
    // ty_enum.
    int8_t size[TY_TABLE_SIZE];
    int8_t align[TY_TABLE_SIZE];
    uint8_t relaxed[TY_COUNT];
    uint8_t samesize[TY_COUNT];

    // The byte counts come from the members, not from the global tables, so each member must keep
    // the same element type and extent as the table it mirrors. Changing one side alone would copy
    // too little or run past an end.
    void save()
    {
        memcpy(size, ty_size_table, sizeof size);
        memcpy(align, ty_align_table, sizeof align);
        memcpy(relaxed, ty_relaxed_table, sizeof relaxed);
        memcpy(samesize, ty_samesize_table, sizeof samesize);
    }
    // Being const lets restore() run on the shared object that target32_tables() hands out by
    // const reference.
    void restore() const
    {
        memcpy(ty_size_table, size, sizeof size);
        memcpy(ty_align_table, align, sizeof align);
        memcpy(ty_relaxed_table, relaxed, sizeof relaxed);
        memcpy(ty_samesize_table, samesize, sizeof samesize);
    }
};

// The first call runs the rewrite and later calls return the stored result. The order inside
// matters: the process tables are saved first, then rewritten, then the result is captured, and
// then the process tables go back. The call therefore leaves the global tables as it found them,
// and the caller must still call restore() to install the target's.
const TypeTables &target32_tables()
{
    static TypeTables tables;
    static bool made = false;
    if (!made) {
        TypeTables before;
        before.save();
        backconfig_target32();
        tables.save();
        before.restore();
        made = true;
    }
    return tables;
}

// Fixture that gives each test the 32-bit tables, fixed settings and freshly built permanent
// types. A test may freely overwrite table entries, settings or err_count, because SetUp() sets
// them again before the next one.
class TypeTest : public testsupport::FrontEndTest {
protected:
    // Holds the tables found at SetUp(), not the 32-bit ones. TearDown() writes them back, so a
    // test that patches a single entry needs no cleanup of its own.
    TypeTables saved_tables{};
    testsupport::NoSourcePosition no_position;
    testsupport::OwnedSymbols symbols;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        saved_tables.save();
        // Diagnostics without a source position: never suppressed.
        no_position.enter();
        // Must come after saved_tables.save(), or TearDown() would restore the target's tables
        // instead of the process's. It must also precede typenode_module_init(), which reads the
        // pointer size from ty_size_table.
        target32_tables().restore();
        settings.ptr_type = ty_ptr;
        settings.model = 0;
        settings.flags3 = 0;
        settings.flags4 = 0;
        settings.ansi = 0;
        settings.max_errors = 1000;
        settings.language = 0;
        err_count = 0;
        // Comes last because the permanent types are derived from the tables and settings above:
        // the pointer type, the plain char, the truth type and the size type all follow them. A
        // test that changes one of these has to call it again to see the effect.
        typenode_module_init();
    }

    void TearDown() override
    {
        saved_tables.restore();
        FrontEndTest::TearDown();
        // Drops the errors a test provoked on purpose, so that they do not stay in the global
        // count.
        err_count = 0;
        no_position.leave();
    }

    Symbol *sym(const char *name, int sclass = sc_none)
    {
        return symbols.make(name, sclass);
    }

    // A struct tag with its record and its own struct type.
    Symbol *struct_tag(const char *name, uint32_t size, uint32_t max_align, uint8_t pack, bool complete)
    {
        Symbol *s = sym(name, sc_struct);
        // Zeroed memory matters here: fields not set below, such as template_sym and
        // template_args, start out null, and the dependence test appends to template_args on that
        // basis.
        s->sinfo = (StructInfo *)pool_calloc(sizeof(StructInfo));
        s->sinfo->size = size;
        s->sinfo->max_align = max_align;
        s->sinfo->pack = pack;
        TypeNode *t = typenode_new(ty_struct);
        // The type points to its tag, and the store below makes the tag point back to the type.
        // The size and alignment of any ty_struct node are then found through tag->sinfo.
        t->tag = s;
        if (!complete)
            t->tflags = TF_forward | TF_size_open;
        typenode_store(&s->type, t);
        return s;
    }

    // Returns the shared permanent node, not a new one, and null for codes that have no permanent
    // type. Its refcount carries over from whatever else uses it, so tests compare it with a value
    // read beforehand instead of a fixed number.
    static TypeNode *basic(uint32_t code) { return typenode_basic_types[code]; }

    // Builds one array level around element and takes a reference on element. The result itself
    // has no owner yet. Nested calls read from the inside out: array_of(array_of(short, 5), 2) is
    // 2 rows of 5 shorts.
    static TypeNode *array_of(TypeNode *element, uint32_t dim, uint16_t tflags = 0)
    {
        TypeNode *a = typenode_new_with_next(ty_array, element);
        a->dim = dim;
        a->tflags = tflags;
        return a;
    }
};

// ---------------------------------------------------------------------------
// Sizes and alignments

TEST_F(TypeTest, SizesAndAlignmentsOfTheTargetTypes)
{
    // The base type is short, 2 bytes, yet 4 is expected below: a valid table entry for ty_enum
    // wins over the base type.
    TypeNode *e = typenode_new_with_next(ty_enum, basic(ty_short));
    // Array sizes multiply down the chain: 3 doubles give 3 * 8 = 24, and 2 rows of 5 shorts give
    // 2 * 5 * 2 = 20. Alignment does not multiply, so the nested array stays at the 2 of its
    // innermost short.
    struct Case {
        TypeNode *type;
        uint32_t size;
        int32_t align;
    } cases[] = {
        {basic(ty_int), 4, 4},
        {basic(ty_char), 1, 1},
        {basic(ty_ldouble), 10, 2},
        {basic(ty_cldouble), 20, 2},
        {typenode_basic(ty_near_ptr), 4, 4},
        {typenode_basic(ty_far_ptr), 6, 4},
        {typenode_basic(ty_ref), 4, 4},                              // as its pointer
        {typenode_new_with_next(ty_near_ref, basic(ty_int)), 4, 4},
        {e, 4, 4},                                                    // the rewritten table entry
        {array_of(basic(ty_double), 3), 24, 8},                       // alignment of the element
        {array_of(array_of(basic(ty_short), 5), 2), 20, 2},
        {typenode_new_member_ptr(struct_tag("M", 4, 4, 7, true), basic(ty_int)), 4, 4},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(typenode_size(c.type), c.size) << "code " << tybasic(c.type->ty);
        EXPECT_EQ(typenode_alignment(c.type), c.align) << "code " << tybasic(c.type->ty);
    }
    EXPECT_EQ(err_count, 0);
}

TEST_F(TypeTest, EnumSizeIsItsBaseTypeAndAnOpenListIsReported)
{
    ty_size_table[ty_enum] = -1;   // as stored for the 16-bit models
    Symbol *tag = sym("E", sc_enum);
    EnumInfo info{};
    // With -1 in the table the size has to come from the base type. llong is used because its 8
    // bytes cannot be confused with the 4 of the 32-bit entry.
    info.eflags = EN_incomplete;
    tag->einfo = &info;
    TypeNode *e = typenode_new_with_next(ty_enum, basic(ty_llong));
    e->tag = tag;
    // The open list is reported, but the base type's size is still returned, so the error does not
    // change the result.
    std::string out = output_of([&] { EXPECT_EQ(typenode_size(e), 8u); });
    EXPECT_EQ(out, "Error: size of E is not known\n");
    info.eflags = 0;
    EXPECT_EQ(output_of([&] { EXPECT_EQ(typenode_size(e), 8u); }), "");
}

TEST_F(TypeTest, IncompleteStructIsReportedOnceThenHasItsRecordedSize)
{
    Symbol *tag = struct_tag("S", 0, 0, 7, false);
    // A second node with the same tag. The three calls below go through both nodes and still give
    // one message, so the report is limited for the tag's other uses too and not just for the node
    // that was asked first.
    TypeNode *use = typenode_copy(tag->type);
    std::string out = output_of([&] {
        EXPECT_EQ(typenode_size(use), 0u);
        EXPECT_EQ(typenode_size(use), 0u);
        EXPECT_EQ(typenode_size(tag->type), 0u);
    });
    EXPECT_EQ(out, "Error: size of S is not known\n");
    EXPECT_EQ(err_count, 1);
}

TEST_F(TypeTest, StructAlignmentIsCappedByItsPack)
{
    // The alignment is the smaller of max_align and pack + 1, so pack holds the cap less one. For
    // example, max_align 8 with pack 3 gives 4, while max_align 2 with pack 7 stays at 2.
    struct Case {
        uint32_t max_align;
        uint8_t pack;
        int32_t align;
    } cases[] = {{8, 0, 1}, {8, 1, 2}, {8, 3, 4}, {8, 7, 8}, {2, 7, 2}};
    for (const Case &c : cases) {
        Symbol *tag = struct_tag("P", 16, c.max_align, c.pack, true);
        // The cast makes pack print as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(typenode_alignment(tag->type), c.align) << "pack " << int(c.pack);
        EXPECT_EQ(typenode_alignment(array_of(tag->type, 2)), c.align);
        // Pack limits the alignment but leaves the recorded size alone: 2 * 16 = 32 in every row.
        EXPECT_EQ(typenode_size(array_of(tag->type, 2)), 32u);
    }
}

TEST_F(TypeTest, ArrayOfUnknownSizeIsReportedOnceAndVlaIsPointerSized)
{
    TypeNode *open = array_of(basic(ty_int), 0, TF_size_open);
    std::string out = output_of([&] {
        EXPECT_EQ(typenode_size(open), 0u);
        EXPECT_EQ(typenode_size(open), 0u);
    });
    EXPECT_EQ(out, "Error: size of array is not known\n");

    // Neither the element nor the dimension counts for a variable-length array. Its size is that
    // of settings.ptr_type, read at the time of the call: 4 for the near pointer, then 6 once the
    // setting is far, on the same node.
    TypeNode *vla = array_of(basic(ty_double), 0, TF_vla);
    EXPECT_EQ(typenode_size(vla), 4u);
    settings.ptr_type = ty_far_ptr;
    EXPECT_EQ(typenode_size(vla), 6u);
}

TEST_F(TypeTest, ArraySizeBeyondThirtyTwoBitsIsAnErrorNotAWrappedSize)
{
    // The largest size that fits is accepted as it is.
    EXPECT_EQ(output_of([&] { EXPECT_EQ(typenode_size(array_of(basic(ty_char), 0xFFFFFFFFu)), 0xFFFFFFFFu); }),
              "");
    // 4 * 2^30 would wrap to 0; 65536 * 65536 * 2 to 0 at the outer level.
    std::string out = output_of([&] {
        // On overflow the size returned is 1, and the message carries the full product. In the
        // second case the inner array is 65536 * 2 = 131072 bytes, which fits, so the outer level
        // alone reports 65536 * 131072 = 8589934592.
        EXPECT_EQ(typenode_size(array_of(basic(ty_int), 0x40000000u)), 1u);
        EXPECT_EQ(typenode_size(array_of(array_of(basic(ty_short), 65536), 65536)), 1u);
    });
    EXPECT_EQ(out, "Error: number 4294967296 is too large\nError: number 8589934592 is too large\n");
}

TEST_F(TypeTest, SixteenBitModelsReportArraysAbove64k)
{
    // A 2-byte int is what puts typenode_size() under the 64k limit here; the other entries stay
    // those of the 32-bit target.
    ty_size_table[ty_int] = 2;
    std::string out = output_of([&] {
        // 0xFFFF bytes is the largest size accepted in silence. The next line gives 0x8000 * 2 =
        // 0x10000, one more, which is reported but still returned as it is, unlike the 32-bit
        // overflow that returns 1.
        EXPECT_EQ(typenode_size(array_of(basic(ty_char), 0xFFFF)), 0xFFFFu);
        EXPECT_EQ(typenode_size(array_of(basic(ty_short), 0x8000)), 0x10000u);
    });
    EXPECT_EQ(out, "Error: size of type exceeds 64k\n");
}

TEST_F(TypeTest, TypesWithoutASizeReportAndCountOne)
{
    TypeNode *ident = typenode_new(ty_ident);
    // The node owns its name, so it gets a heap copy and not the literal.
    ident->ident = mem_copy_string("T");
    TypeNode *func = typenode_basic(ty_cfunc);
    // A template-instance type whose arguments name template parameters.
    Symbol *templ_sym = sym("A", sc_template);
    TypeNode *templ = typenode_new_template_inst(templ_sym);
    // Six calls give five messages, since the first function call is silent. The expected text
    // follows the order of the calls, so moving a line here means moving its message too. Asking
    // for the alignment of void gives the same message as asking for its size.
    std::string out = output_of([&] {
        EXPECT_EQ(typenode_size(basic(ty_void)), 1u);
        EXPECT_EQ(typenode_size(func), 1u);           // silent outside strict mode
        settings.ansi = 'Y';
        EXPECT_EQ(typenode_size(func), 1u);
        EXPECT_EQ(typenode_size(ident), 1u);
        EXPECT_EQ(typenode_alignment(basic(ty_void)), 1);
        EXPECT_EQ(typenode_size(templ), 1u);
    });
    EXPECT_EQ(out,
              "Error: voids have no value; ctors, dtors and invariants have no return value\n"
              "Error: size of function is not known\n"
              "Error: size of T is not known\n"
              "Error: voids have no value; ctors, dtors and invariants have no return value\n"
              "Error: size of A is not known\n");
}

TEST_F(TypeTest, InternalErrors)
{
    TypeNode bad{};
    // TY_COUNT is one past the last type code, so it matches no known type.
    bad.ty = TY_COUNT;
    TypeNode released{};
    released.ty = ty_int;
    // A count that typenode_release() must refuse with an internal error instead of counting down.
    released.refcount = UINT32_MAX;
    Symbol *plain = sym("v", sc_auto);
    // The anchors make the pattern cover the whole output, so an extra message before or after the
    // internal error fails the test.
    auto internal = [](int number) { return "^Internal error: type " + std::to_string(number) + "\n$"; };
    // A death test matches what the child process writes to stderr, so the comma expression
    // redirects stdout there before the call under test. The exit happens in the child, and the
    // test carries on with the next statement.
    EXPECT_EXIT((stdout_to_stderr(), typenode_size(&bad)), ::testing::ExitedWithCode(1), internal(393));
    EXPECT_EXIT((stdout_to_stderr(), typenode_alignment(&bad)), ::testing::ExitedWithCode(1), internal(478));
    // The qualifier bit shows that the check looks at the basic type and not the whole word.
    // Template types are made with typenode_new_template_inst() instead.
    EXPECT_EXIT((stdout_to_stderr(), typenode_new(ty_template | mTYconst)), ::testing::ExitedWithCode(1),
                internal(101));
    EXPECT_EXIT((stdout_to_stderr(), typenode_new_with_next(ty_ptr, nullptr)), ::testing::ExitedWithCode(1),
                internal(127));
    // A member pointer needs a class tag; an sc_auto symbol is refused.
    EXPECT_EXIT((stdout_to_stderr(), typenode_new_member_ptr(plain, basic(ty_int))),
                ::testing::ExitedWithCode(1), internal(139));
    EXPECT_EXIT((stdout_to_stderr(), typenode_release(&released)), ::testing::ExitedWithCode(1),
                internal(161));
}

// ---------------------------------------------------------------------------
// Sharing, release and copy on write

TEST_F(TypeTest, ReleaseOfASharedNodeOnlyDropsACount)
{
    TypeNode *elem = typenode_new(ty_long);
    TypeNode *ptr = typenode_new_with_next(ty_ptr, elem);
    // The slot takes the reference, so the char node has a count of 1 and goes when ptr gives it
    // up.
    typenode_store(&ptr->aux_type, typenode_new(ty_char));
    TypeNode *aux = ptr->aux_type;
    ptr->refcount = 2;   // two owners
    EXPECT_EQ(elem->refcount, 1u);

    // While another owner remains, the nodes below ptr are not visited; elem keeps the single
    // reference that ptr holds on it.
    typenode_release(ptr);
    EXPECT_EQ(ptr->refcount, 1u);
    EXPECT_EQ(elem->refcount, 1u);

    typenode_release(ptr);   // the last owner: the chain and the extra type go too
    EXPECT_EQ(elem->refcount, 0u);
    EXPECT_EQ(aux->refcount, 0u);
    // Released nodes are handed out again, zeroed but for the type word.
    TypeNode *again[3] = {typenode_new(ty_float), typenode_new(ty_float), typenode_new(ty_float)};
    // Three nodes were released, so three allocations must return exactly those. The order in
    // which they come back is left open.
    for (TypeNode *n : again) {
        EXPECT_TRUE(n == elem || n == ptr || n == aux);
        EXPECT_EQ(n->ty, (uint32_t)ty_float);
        EXPECT_EQ(n->next, nullptr);
        EXPECT_EQ(n->refcount, 0u);
        EXPECT_EQ(n->tflags, 0);
    }
}

TEST_F(TypeTest, StoreTakesTheNewReferenceBeforeDroppingTheOld)
{
    TypeNode *slot = nullptr;
    TypeNode *t = typenode_new(ty_int);
    typenode_store(&slot, t);
    // The count goes 1, 2, 1. Dropping the old reference first would take it to 0 and release the
    // node that is about to be stored.
    typenode_store(&slot, t);   // storing the same type again keeps it alive
    EXPECT_EQ(slot, t);
    EXPECT_EQ(t->refcount, 1u);
    typenode_store(&slot, nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(t->refcount, 0u);
}

TEST_F(TypeTest, ChangingASharedTypeLeavesTheOtherOwnerUnchanged)
{
    TypeNode *shared = typenode_new_with_next(ty_ptr, typenode_new(ty_int));
    TypeNode *a = nullptr, *b = nullptr;
    typenode_store(&a, shared);
    typenode_store(&b, shared);

    // The setter takes the address of the slot because it may have to put a copy there. With a
    // count of 2 the change goes into a new node for a, and b keeps the old one. mTYfar is passed
    // to show that it is filtered out.
    typenode_set_modifiers(&a, mTYconst | mTYfar);   // only the qualifier bits are taken
    EXPECT_NE(a, b);
    EXPECT_EQ(a->ty, ty_ptr | mTYconst);
    EXPECT_EQ(b->ty, (uint32_t)ty_ptr);
    EXPECT_EQ(a->refcount, 1u);
    EXPECT_EQ(b->refcount, 1u);
    // The copy is shallow: both pointer nodes lead to the same int node, which now counts two
    // references.
    EXPECT_EQ(a->next, b->next);
    EXPECT_EQ(b->next->refcount, 2u);

    // A sole owner changes the node in place.
    TypeNode *before = a;
    // The qualifiers are replaced, not added to: the const set above is gone from the expected
    // word.
    typenode_set_modifiers(&a, mTYvolatile | mTYqual_b);
    EXPECT_EQ(a, before);
    EXPECT_EQ(a->ty, ty_ptr | mTYvolatile | mTYqual_b);
    typenode_set_mangling(&a, mangle_pascal);
    EXPECT_EQ(a, before);
    EXPECT_EQ(a->mangle, mangle_pascal);

    // Setting what is already there copies nothing.
    typenode_store(&b, a);
    typenode_set_word(&b, a->ty);
    EXPECT_EQ(b, a);
    typenode_set_mangling(&b, mangle_cpp);
    EXPECT_NE(b, a);
    EXPECT_EQ(a->mangle, mangle_pascal);
}

TEST_F(TypeTest, SetDimClearsTheOpenSizeOnAPrivateCopy)
{
    TypeNode *open = array_of(basic(ty_int), 0, TF_size_open);
    TypeNode *a = nullptr, *b = nullptr;
    typenode_store(&a, open);
    typenode_store(&b, open);
    typenode_set_dim(&a, 0);   // the same dimension, but the size becomes known
    EXPECT_NE(a, b);
    EXPECT_EQ(a->tflags & TF_size_open, 0);
    EXPECT_EQ(b->tflags & TF_size_open, TF_size_open);
    // a became sole owner through the copy above, so this changes its node in place and cannot
    // reach b.
    typenode_set_dim(&a, 7);
    EXPECT_EQ(a->dim, 7u);
    EXPECT_EQ(b->dim, 0u);
}

TEST_F(TypeTest, CopyOfAFunctionTypeHasItsOwnParametersAndSharesTheThrownTypes)
{
    TypeNode *f = typenode_basic(ty_cfunc);
    Param *p = paramlist_append(&f->params, basic(ty_int));
    p->name = mem_copy_string("x");
    paramlist_append(&f->params, basic(ty_char));
    TypeNode *thrown = typenode_new(ty_long);
    // Set by hand to stand for the reference that the exception list holds on its type.
    thrown->refcount = 1;
    list_add_last(thrown, &f->except_list);
    f->refcount = 1;
    // Read after f has its parameters, so that later differences come from the copy alone.
    uint32_t int_refs = basic(ty_int)->refcount;

    TypeNode *g = typenode_copy(f);
    g->refcount = 1;
    EXPECT_EQ(g->refcount, 1u);
    EXPECT_EQ(f->next->refcount, 2u);
    ASSERT_NE(g->params, f->params);
    EXPECT_EQ(g->params->type, basic(ty_int));
    EXPECT_NE(g->params->name, f->params->name);
    EXPECT_STREQ(g->params->name, "x");
    EXPECT_EQ(g->params->next->name, nullptr);
    EXPECT_EQ(basic(ty_int)->refcount, int_refs + 1);
    // The list itself is shared, not duplicated, so the count on thrown stays at 1 even with two
    // function types using it. Parameters work the other way: each copy has its own records and
    // adds its own reference to the types.
    EXPECT_EQ(g->except_list, f->except_list);

    // Whichever owner goes first, the thrown types are released once, with
    // the last of them.
    typenode_release(g);
    EXPECT_EQ(thrown->refcount, 1u);
    EXPECT_EQ(basic(ty_int)->refcount, int_refs);
    EXPECT_EQ(f->params->name[0], 'x');
    typenode_release(f);
    EXPECT_EQ(thrown->refcount, 0u);
}

TEST_F(TypeTest, CopiesOfOtherKindsOwnWhatTheyRelease)
{
    TypeNode *ident = typenode_new(ty_ident);
    ident->ident = mem_copy_string("T");
    TypeNode *c = typenode_copy(ident);
    EXPECT_NE(c->ident, ident->ident);
    EXPECT_STREQ(c->ident, "T");
    // A copy comes back with a count of 0. Giving it one owner makes the release below the last
    // one, which frees the copy's string and must leave the original's readable.
    c->refcount = 1;
    typenode_release(c);
    EXPECT_STREQ(ident->ident, "T");

    TypeNode *ptr = typenode_new_with_next(ty_ptr, basic(ty_int));
    typenode_store(&ptr->aux_type, typenode_new(ty_short));
    TypeNode *pc = typenode_copy(ptr);
    // The extra type is shared through its count, unlike the name of an identifier type, which is
    // duplicated.
    EXPECT_EQ(pc->aux_type, ptr->aux_type);
    EXPECT_EQ(ptr->aux_type->refcount, 2u);
    EXPECT_EQ(pc->refcount, 0u);

    TypeNode *templ = typenode_new_template_inst(sym("V", sc_template));
    TypeNode *tc = typenode_copy(templ);
    EXPECT_EQ(tc->template_sym, templ->template_sym);
}

TEST_F(TypeTest, CopyOfAFunctionKeepsItsDefaultArguments)
{
    TypeNode *f = typenode_basic(ty_cfunc);
    Param *p = paramlist_append(&f->params, basic(ty_int));
    bool saved = el_frontend_mode;
    // The default argument is built and copied in front-end mode, so the flag is on before the
    // expression is made and stays on through typenode_copy().
    el_frontend_mode = true;
    p->default_expr = expr_make_int_const(basic(ty_int), 7);
    TypeNode *c = typenode_copy(f);
    ASSERT_NE(c->params, nullptr);
    ASSERT_NE(c->params->default_expr, nullptr);
    EXPECT_NE(c->params->default_expr, p->default_expr) << "a copy of its own";
    EXPECT_EQ(expr_const_int_value(c->params->default_expr), 7);
    el_frontend_mode = saved;
}

TEST_F(TypeTest, TemplateInstanceNamesThePrimaryTemplate)
{
    Symbol *primary = sym("V", sc_template);
    Symbol *partial = sym("V", sc_template);
    TemplateInfo info{};
    info.primary = primary;
    partial->tinfo = &info;
    // The partial specialization is followed to its primary through tinfo. The symbol on the next
    // line has no primary recorded and stands for itself.
    EXPECT_EQ(typenode_new_template_inst(partial)->template_sym, primary);
    EXPECT_EQ(typenode_new_template_inst(primary)->template_sym, primary);
}

// ---------------------------------------------------------------------------
// Template dependence and chain queries

TEST_F(TypeTest, MarkDependentCopiesAReferencedNode)
{
    TypeNode *fresh = typenode_new(ty_int);
    // Marking takes the node and not a slot, so it cannot redirect an owner to a copy. It
    // therefore changes a node in place when nobody refers to it and copies it even for a single
    // owner, unlike the typenode_set_ functions. Callers must go on with the returned pointer.
    EXPECT_EQ(typenode_mark_dependent(fresh), fresh);
    EXPECT_TRUE(fresh->tflags & TF_dependent);

    TypeNode *held = nullptr;
    typenode_store(&held, typenode_new(ty_int));
    TypeNode *marked = typenode_mark_dependent(held);
    EXPECT_NE(marked, held);
    EXPECT_TRUE(marked->tflags & TF_dependent);
    EXPECT_FALSE(held->tflags & TF_dependent);
    EXPECT_EQ(typenode_mark_dependent(marked), marked);
}

TEST_F(TypeTest, DependenceIsFoundThroughChainsParametersAndInstanceArguments)
{
    TypeNode *dep = typenode_mark_dependent(typenode_new(ty_ident));
    TypeNode *plain_fn = typenode_basic(ty_cfunc);
    paramlist_append(&plain_fn->params, basic(ty_int));
    EXPECT_EQ(typenode_is_dependent(typenode_new_with_next(ty_ptr, plain_fn)), 0);

    TypeNode *fn = typenode_basic(ty_cfunc);
    paramlist_append(&fn->params, basic(ty_int));
    // The dependent type sits in the second parameter, behind a pointer, so the walk has to go
    // from ptr to fn, along the whole parameter list and down each parameter's own chain.
    paramlist_append(&fn->params, typenode_new_with_next(ty_ptr, dep));
    TypeNode *ptr = typenode_new_with_next(ty_ptr, fn);
    EXPECT_EQ(typenode_is_dependent(ptr), 1);
    EXPECT_TRUE(ptr->tflags & TF_dependent);   // the answer is kept on the first node

    // The struct type carries no dependent flag itself; the answer comes from the template
    // arguments recorded with its tag.
    Symbol *inst = struct_tag("V<T>", 0, 0, 7, false);
    inst->sinfo->template_sym = sym("V", sc_template);
    paramlist_append(&inst->sinfo->template_args, dep);
    TypeNode *use = typenode_new(ty_struct);
    use->tag = inst;
    EXPECT_EQ(typenode_is_dependent(use), 1);
}

TEST_F(TypeTest, ContainsAndVariableLengthQueries)
{
    TypeNode *needle = typenode_new(ty_short);
    TypeNode *fn = typenode_basic(ty_cfunc);
    paramlist_append(&fn->params, typenode_new_with_next(ty_ptr, needle));
    EXPECT_EQ(typenode_contains(typenode_new_with_next(ty_ptr, fn), needle), 1);
    // The search compares nodes, not type codes: needle is also a ty_short, but the permanent
    // short is a different node.
    EXPECT_EQ(typenode_contains(fn, basic(ty_short)), 0);
    EXPECT_EQ(typenode_contains(needle, needle), 1);

    // The variable level is the inner one, under a fixed array of 4, so looking at the first node
    // alone would miss it.
    TypeNode *inner_vla = array_of(array_of(basic(ty_int), 0, TF_vla), 4);
    EXPECT_EQ(typenode_has_vla(inner_vla), 1);
    EXPECT_EQ(typenode_has_vla(array_of(basic(ty_int), 4)), 0);
    // Only array levels count: a pointer ends the walk.
    EXPECT_EQ(typenode_has_vla(typenode_new_with_next(ty_ptr, array_of(basic(ty_int), 0, TF_vla))), 0);
}

TEST_F(TypeTest, VlaDimensionsMoveIntoTemporariesOnPrivateLevels)
{
    bool saved_mode = el_frontend_mode;
    bool saved_suppressed = sym_temps_suppressed;
    el_frontend_mode = true;
    sym_temps_suppressed = true;   // no symbol table needed for the temporaries

    Symbol *n = sym_create("n", sc_auto, basic(ty_int));
    Symbol *m = sym_create("m", sc_auto, basic(ty_int));
    // Together the three levels describe char[n][4][m], with a fixed level between two variable
    // ones.
    TypeNode *inner = array_of(basic(ty_char), 0, TF_vla);
    inner->vla_expr = expr_make_var(m);
    TypeNode *middle = array_of(inner, 4);
    TypeNode *outer = array_of(middle, 0, TF_vla);
    outer->vla_expr = expr_make_var(n);
    TypeNode *slot = nullptr, *other = nullptr;
    // Two owners are needed to see that the levels are copied before their dimension expressions
    // are replaced.
    typenode_store(&slot, outer);
    typenode_store(&other, outer);

    ExprNode *chain = typenode_save_vla_dims(&slot);
    // ((t0 = n), (t1 = m)): outermost level first, left-nested.
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->op, op_comma);
    ExprNode *first = chain->left, *second = chain->right;
    ASSERT_EQ(first->op, op_eq);
    ASSERT_EQ(second->op, op_eq);
    // Each assignment has the original dimension on its right and the temporary that replaces it
    // on its left, so evaluating the chain once fixes the sizes.
    EXPECT_EQ(first->right->sym, n);
    EXPECT_EQ(second->right->sym, m);
    EXPECT_EQ(tybasic(first->type->ty), (uint32_t)ty_uint);
    EXPECT_EQ(tybasic(first->left->sym->type->ty), (uint32_t)ty_uint);
    EXPECT_EQ(first->left->sym->sclass, sc_auto);

    // The slot's levels now read the temporaries; the other owner keeps its
    // own dimension expressions.
    EXPECT_NE(slot, other);
    EXPECT_EQ(slot->vla_expr->op, op_var);
    EXPECT_EQ(slot->vla_expr->sym, first->left->sym);
    // The two steps skip the fixed level, which gets no temporary and keeps its 4.
    EXPECT_EQ(slot->next->next->vla_expr->sym, second->left->sym);
    EXPECT_EQ(other->vla_expr->sym, n);
    EXPECT_EQ(other->next->next->vla_expr->sym, m);
    EXPECT_EQ(slot->next->dim, 4u);

    TypeNode *fixed = nullptr;
    typenode_store(&fixed, array_of(basic(ty_int), 3));
    // Without a variable level there is nothing to evaluate and the result is null, which callers
    // must allow for.
    EXPECT_EQ(typenode_save_vla_dims(&fixed), nullptr);
    expr_free_tree(chain);
    el_frontend_mode = saved_mode;
    sym_temps_suppressed = saved_suppressed;
}

// ---------------------------------------------------------------------------
// The permanent types

TEST_F(TypeTest, PermanentTypesFollowTheSettings)
{
    for (uint32_t code = 0; code < TY_COUNT; code++) {
        // Codes outside these ranges have no permanent type, and both tables must then hold null.
        // A new type code has to be placed in or out of this condition.
        bool made = (code <= ty_uchar) || (code >= ty_char16 && code <= ty_ushort) ||
                    (code >= ty_int && code <= ty_cldouble) || code == ty_nullptr || code == ty_void;
        // An assertion that stops the test, since the checks below dereference both entries.
        ASSERT_EQ(typenode_basic_types[code] != nullptr, made) << code;
        ASSERT_EQ(typenode_basic_ptrs[code] != nullptr, made) << code;
        if (!made)
            continue;
        EXPECT_EQ(typenode_basic_types[code]->ty, code);
        EXPECT_EQ(typenode_basic_types[code]->mangle, mangle_c);
        EXPECT_EQ(typenode_basic_ptrs[code]->ty, (uint32_t)ty_ptr);
        EXPECT_EQ(typenode_basic_ptrs[code]->next, typenode_basic_types[code]);
        EXPECT_EQ(typenode_basic_ptrs[code]->refcount, 1u);
    }
    EXPECT_EQ(typenode_default_func->ty, (uint32_t)ty_cfunc);
    EXPECT_EQ(typenode_default_func->next->ty, (uint32_t)ty_void);
    EXPECT_EQ(typenode_pascal_func->ty, (uint32_t)ty_pascal_func);
    EXPECT_EQ(typenode_d_func->ty, (uint32_t)ty_d_func);
    EXPECT_EQ(typenode_plain_char, typenode_basic_types[ty_char]);
    EXPECT_EQ(typenode_size_type, typenode_basic_types[ty_uint]);
    EXPECT_EQ(typenode_ptrdiff_type, typenode_basic_types[ty_int]);
    EXPECT_EQ(typenode_void_ptr, typenode_basic_ptrs[ty_void]);
    EXPECT_EQ(typenode_const_void->ty, ty_void | mTYconst);
    EXPECT_EQ(typenode_truth_type, typenode_basic_types[ty_int]);

    // These settings change together, so the checks that follow show the combined result and do
    // not tell which setting selects the far function types. Nothing takes effect until
    // typenode_module_init() runs again.
    settings.ptr_type = ty_far_ptr;
    settings.model = 4;
    settings.flags3 = CFG3_char_eq_uchar;
    settings.flags4 = CFG4_bool_kw;
    ty_size_table[ty_ptr] = 2;
    typenode_module_init();
    EXPECT_EQ(typenode_basic_ptrs[ty_int]->ty, (uint32_t)ty_far_ptr);
    EXPECT_EQ(typenode_default_func->ty, (uint32_t)ty_far_cfunc);
    EXPECT_EQ(typenode_pascal_func->ty, (uint32_t)ty_far_pascal_func);
    EXPECT_EQ(typenode_plain_char, typenode_basic_types[ty_uchar]);
    EXPECT_EQ(typenode_truth_type, typenode_basic_types[ty_bool]);

    // An 8-byte pointer widens the size and difference types to the 64-bit ones; with 4 bytes they
    // were uint and int.
    ty_size_table[ty_ptr] = 8;
    typenode_module_init();
    EXPECT_EQ(typenode_size_code, (uint32_t)ty_ullong);
    EXPECT_EQ(typenode_ptrdiff_type, typenode_basic_types[ty_llong]);
}

// ---------------------------------------------------------------------------
// Parameter lists

TEST_F(TypeTest, ParameterSearchCountsUnnamedParameters)
{
    Param *list = nullptr;
    paramlist_append(&list, basic(ty_int));
    paramlist_append(&list, basic(ty_char))->name = mem_copy_string("a");
    Param *b = paramlist_append(&list, basic(ty_long));
    b->name = mem_copy_string("b");
    EXPECT_EQ(paramlist_length(list), 3);
    // Positions start at 0 and the unnamed first parameter takes one, so b is at 2. A search must
    // also step over the null name.
    EXPECT_EQ(paramlist_index_of(list, "b"), 2);
    EXPECT_EQ(paramlist_index_of(list, "c"), -1);
    EXPECT_EQ(paramlist_find(list, "b"), b);
    EXPECT_EQ(paramlist_find(list, "z"), nullptr);
}

TEST_F(TypeTest, ParameterSymbolIsMadeOnceOnDemand)
{
    Param *list = nullptr;
    paramlist_append(&list, basic(ty_int));
    paramlist_append(&list, basic(ty_double))->name = mem_copy_string("d");
    uint32_t refs = basic(ty_double)->refcount;
    Symbol *s = paramlist_get_symbol("d", list);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "d");
    EXPECT_EQ(s->sclass, sc_parameter);
    EXPECT_EQ(s->type, basic(ty_double));
    EXPECT_EQ(basic(ty_double)->refcount, refs + 1);
    // The first lookup leaves its symbol with the parameter, so asking again gives the same one. A
    // name that is not in the list makes no symbol and returns null.
    EXPECT_EQ(paramlist_get_symbol("d", list), s);
    EXPECT_EQ(paramlist_get_symbol("e", list), nullptr);
}

TEST_F(TypeTest, FreedRecordsAreReusedZeroedAndReleaseWhatTheyHold)
{
    Param *list = nullptr;
    TypeNode *t = typenode_new(ty_int);
    TypeNode *def = typenode_new(ty_char);
    Param *p = paramlist_append(&list, t);
    p->name = mem_copy_string("n");
    typenode_store(&p->default_type, def);
    p->pflags = 5;
    // The same type is held by the outer record and by a nested template parameter, so its count
    // reaches 0 only if freeing also descends into tparams.
    Param *inner = paramlist_append(&p->tparams, t);
    EXPECT_EQ(t->refcount, 2u);

    paramlist_free(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(t->refcount, 0u);
    EXPECT_EQ(def->refcount, 0u);
    Param *again[2] = {paramlist_new_param(), paramlist_new_param()};
    for (Param *q : again) {
        EXPECT_TRUE(q == p || q == inner);
        EXPECT_EQ(q->name, nullptr);
        EXPECT_EQ(q->type, nullptr);
        EXPECT_EQ(q->next, nullptr);
        EXPECT_EQ(q->tparams, nullptr);
        EXPECT_EQ(q->pflags, 0u);
    }
}

TEST_F(TypeTest, CopyTakesNamesFromOneListAndTheRestFromTheOther)
{
    Param *names = nullptr;
    // Three names against two source records: the third copy has a name but no type. Where both
    // lists have a name, the first list wins, so "A" replaces "x".
    for (const char *n : {"A", "B", "C"})
        paramlist_append(&names, nullptr)->name = mem_copy_string(n);
    Param *source = nullptr;
    Param *s1 = paramlist_append(&source, basic(ty_int));
    s1->pflags = 3;
    s1->name = mem_copy_string("x");
    paramlist_append(&source, basic(ty_char));

    Param *copy = paramlist_copy(names, source);
    ASSERT_EQ(paramlist_length(copy), 3);
    EXPECT_STREQ(copy->name, "A");
    EXPECT_NE(copy->name, names->name);
    EXPECT_EQ(copy->type, basic(ty_int));
    EXPECT_EQ(copy->pflags, 3u);
    EXPECT_EQ(copy->next->type, basic(ty_char));
    EXPECT_STREQ(copy->next->next->name, "C");
    EXPECT_EQ(copy->next->next->type, nullptr);

    // A source record with nested template parameters is refused with an internal error, even when
    // the nested record is empty.
    paramlist_append(&source->tparams, nullptr);
    EXPECT_EXIT((stdout_to_stderr(), paramlist_copy(names, source)), ::testing::ExitedWithCode(1),
                "^Internal error: type 638\n$");
}

}  // namespace
