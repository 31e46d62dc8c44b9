// Frame layout: offsets aligned from the bias, parameters in their area,
// and automatic variables sharing slots when their live ranges do not meet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgcod_frame.h"
#include "codegen/cgreg.h"
#include "codegen/cod3_exit.h"
#include "foundation/tk.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/backconfig.h"
#include "repr/symbol.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

// Fixture for tests that build a function's symbol table by hand, run the layout over it and read
// the results back from the symbols' offsets and the global cg_layout. That layout state outlives
// a test, so it is reset both before and after each one.
class FrameTest : public FunctionTest {
public:
    TypeNode tint{}, tchar{}, tfloat{};
    std::vector<Symbol *> locals;

    void SetUp() override
    {
        FunctionTest::SetUp();
        backconfig_target32();   // the 32-bit type sizes
        enter_function();
        tint.ty = ty_int;
        tchar.ty = ty_char;
        tfloat.ty = ty_float;
        cg_layout_reset();
    }
    void TearDown() override
    {
        // The symbols' types point at the TypeNode members of this fixture, so the pointers are
        // cleared before those members go away. The bit vectors come from local() and are released
        // here.
        for (Symbol *s : locals) {
            s->type = nullptr;
            bitvec_free(s->cg_defs);
        }
        leave_function();
        cg_layout_reset();
        FunctionTest::TearDown();
    }
    // Makes a symbol placed on the stack and adds it to the function's locals. Each number in
    // `live` sets one bit in cg_defs, and two symbols with no bit in common can share a slot; with
    // an empty list cg_defs is left as it was.
    Symbol *local(const char *name, int sclass, TypeNode *type, std::vector<int> live = {}, int align = 0,
                  int weight = 0)
    {
        Symbol *s = syms.make(name, sclass);
        s->type = type;
        s->salign = align;
        s->location = kind_auto;
        s->cg_word3 = (uint32_t)weight;
        if (!live.empty()) {
            s->cg_defs = bitvec_alloc(4);
            for (int b : live)
                bitvec_set(s->cg_defs, (uint32_t)b);
        }
        locals.push_back(s);
        // push_back may move the vector's storage, so the pointer and the count are renewed after
        // each symbol.
        finfo.locals.items = locals.data();
        finfo.locals.count = (uint32_t)locals.size();
        return s;
    }
};

TEST_F(FrameTest, OffsetsAreAlignedFromTheBias)
{
    // The bias is added, the sum rounded down to the alignment, and the bias taken off again: -5 +
    // 8 = 3, down to 0, gives -8; -6 + 4 = -2, down to -4, gives -8. An alignment of 0 leaves the
    // offset alone.
    struct Row {
        int32_t offset, alignment, bias, result;
    } rows[] = {
        {-5, 4, 8, -8}, {-8, 4, 8, -8}, {-6, 4, 4, -8}, {0, 16, 8, 0},   // 16 is capped at the stack's 4
        {-1, 0, 8, -1}, {-3, 2, 9, -3}, {-2, 2, 9, -3},
    };
    for (const Row &r : rows)
        EXPECT_EQ(cg_align_frame_offset(r.offset, r.alignment, r.bias), r.result)
            << r.offset << " aligned " << r.alignment << " from " << r.bias;
}

TEST_F(FrameTest, DisjointLiveRangesShareASlotWhenOptimising)
{
    Symbol *a = local("a", sc_auto, &tint, {0});
    Symbol *b = local("b", sc_auto, &tint, {1});
    Symbol *c = local("c", sc_auto, &tint, {0, 1});
    cg_layout_locals(1);
    EXPECT_NE(a->offset, b->offset);
    EXPECT_EQ(cg_layout.autos.size, 12);
    // Sharing needs both this flag and the argument 1. The ranges of a and b are disjoint while c
    // meets both, so three 4-byte slots become two: 12 bytes shrink to 8.
    settings.flags4 = CMD4_opt_fa;
    cg_layout_locals(1);
    EXPECT_EQ(a->offset, b->offset);
    EXPECT_NE(c->offset, a->offset);
    EXPECT_EQ(cg_layout.autos.size, 8);
    // Without the share flag, nothing is shared.
    cg_layout_locals(0);
    EXPECT_EQ(cg_layout.autos.size, 12);
}

TEST_F(FrameTest, SharedSlotKeepsTheAlignment)
{
    settings.flags4 = CMD4_opt_fa;
    // Raised above 8, so that the symbols' own alignment of 8 is not capped by the stack's.
    cod_stack_align = 16;
    Symbol *y = local("y", sc_auto, &tint, {0, 1}, 8, 1);
    Symbol *z = local("z", sc_auto, &tint, {0}, 8, 2);
    Symbol *q = local("q", sc_auto, &tint, {1}, 8, 3);
    cg_layout_locals(1);
    EXPECT_EQ(y->offset, 0u);
    EXPECT_EQ(z->offset, 4u);     // a slot of its own, not a multiple of 8
    // The ranges of q and z do not meet, but z's slot at 4 would break q's alignment of 8, and y
    // is live along with q, so q can take neither slot.
    EXPECT_EQ(q->offset % 8, 0u);
    EXPECT_NE(q->offset, y->offset);
    EXPECT_EQ(cg_layout.autos.alignment, 8);
}

TEST_F(FrameTest, ParametersAndOtherClasses)
{
    Symbol *p1 = local("p1", sc_parameter, &tint);
    Symbol *p2 = local("p2", sc_parameter, &tchar);
    Symbol *p3 = local("p3", sc_parameter, &tfloat);
    p3->flags |= 0x2;   // passed in a slot of a double
    Symbol *p4 = local("p4", sc_parameter, &tint);
    p4->flags |= 0x800;   // unused, but a parameter keeps its slot
    Symbol *unused = local("u", sc_auto, &tint);
    unused->flags |= 0x800;
    Symbol *h = local("h", 11, &tchar);
    Symbol *r = local("r", sc_auto, &tint);
    r->location = kind_reg;
    cg_layout_locals(0);
    // The char p2 still fills a 4-byte slot, and the float p3 takes 8 bytes because of its flag,
    // which puts p4 at 16 and ends the area at 20.
    EXPECT_EQ(p1->offset, 0u);
    EXPECT_EQ(p2->offset, 4u);
    EXPECT_EQ(p3->offset, 8u);
    EXPECT_EQ(p4->offset, 16u);
    EXPECT_EQ(cg_layout.params.size, 20);
    EXPECT_EQ(cg_layout.autos.size, 0);   // the unused one and the one in a register take none
    EXPECT_EQ(h->offset, 0u);
    EXPECT_EQ(cg_layout.home.size, 4);    // at least a word
}

TEST_F(FrameTest, FramePointerGoesToTheAllocatorOnlyForSmallPlainFrames)
{
    local("a", sc_auto, &tint);
    struct Row {
        const char *what;
        // The lambdas capture nothing, so that they convert to plain function pointers; those that
        // change the function's type or flags reach them through the fixture pointer.
        void (*change)(FrameTest *);
        uint32_t result;
    } rows[] = {
        {"plain", [](FrameTest *) {}, 0x20},
        {"not for speed", [](FrameTest *) { settings.flags4 = CMD4_opt_space; }, 0},
        {"before the Pentium", [](FrameTest *) { settings.target_cpu = 4; }, 0},
        {"always a frame pointer", [](FrameTest *) { settings.flags1 |= 0x40; }, 0},
        {"BP kept out", [](FrameTest *) { settings.flags1 |= 0x80; }, 0},
        {"stack probes", [](FrameTest *) { settings.flags1 |= CFG1_stack_check; }, 0},
        {"inline assembler", [](FrameTest *) { cg_frame.has_inline_asm = 1; }, 0},
        {"alloca", [](FrameTest *) { cgcod.alloca_state = 2; }, 0},
        {"interrupt", [](FrameTest *t) { t->ftype.ty = ty_interrupt_func; }, 0},
        {"needs a frame pointer", [](FrameTest *t) { t->finfo.fflags |= 0x8000; }, 0},
        {"256 bytes of locals", [](FrameTest *) {}, 0},   // 64 words: see below
    };
    for (const Row &row : rows) {
        // The changes write to globals and to the fixture, so the plain case is set up again
        // before each row makes its one change.
        settings.flags4 = CMD4_opt_fa;
        settings.target_cpu = 7;
        settings.flags1 = 0;
        cg_frame_reset();
        cg_layout_reset();
        ftype.ty = ty_cfunc;
        finfo.fflags = 0;
        row.change(this);
        // With "a" from above, 63 more ints make 64 * 4 = 256 bytes. The added locals stay in the
        // table, so this row has to come last.
        if (std::string(row.what) == "256 bytes of locals")
            for (int i = 0; i < 63; i++)
                local("x", sc_auto, &tint);
        EXPECT_EQ(cod_frame_reg_free(), row.result) << row.what;
    }
    // Left by the last row's call; it confirms that the frame really reached 256 bytes.
    EXPECT_EQ(cg_frame.local_size, 256);
}

}  // namespace
