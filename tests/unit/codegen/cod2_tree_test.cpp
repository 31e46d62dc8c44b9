// Generators of this module on hand-built trees where the C front end does
// not make the form: memset with a constant count and value, the exception
// markers, halt and the pointer touch, the registers a memory operand
// reads, and the internal errors of values wanted from nodes without one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod2.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "tests/unit/codegen/support/function.h"

namespace {

// Each test builds a tree with node() and constant(), passes it to a cod_gen_ function with a mask
// of wanted registers, and checks the instructions as text or item by item. The generators work on
// the globals cgcod, cg_frame and cg_reg_state, so SetUp saves and clears the first two before
// entering a function, and TearDown leaves the function before putting them back. The memset and
// abs tests also clear cg_reg_state between listings, so that the second does not start from the
// registers of the first.
class Cod2TreeTest : public testsupport::FunctionTest {
protected:
    CgcodState saved_cgcod{};
    CgFrame saved_frame{};
    std::vector<std::unique_ptr<ExprNode>> nodes;

    void SetUp() override
    {
        FunctionTest::SetUp();
        saved_cgcod = cgcod;
        saved_frame = cg_frame;
        cgcod = CgcodState{};
        cg_frame = CgFrame{};
        // The cleared state holds an empty register mask, so the allocator's choices have to be
        // put back after the clearing, not before.
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.alloc_mode = 2;
        cg_reg_state.index_regs_plenty = 1;
        enter_function();
    }

    void TearDown() override
    {
        leave_function();
        // The spill array has to go before cg_frame is overwritten, or its only pointer here is
        // lost. SetUp started the frame from zero, so a test that spilled nothing frees null,
        // which does nothing.
        free(cg_frame.cse_spill);
        cgcod = saved_cgcod;
        cg_frame = saved_frame;
        FunctionTest::TearDown();
    }

    // Every byte is zeroed, so fields a test does not set read as 0. The nodes are allocated one
    // by one, so pointers between them stay valid when the vector grows.
    ExprNode *node(uint8_t op, uint32_t ty, ExprNode *l = nullptr, ExprNode *r = nullptr)
    {
        nodes.push_back(std::make_unique<ExprNode>());
        ExprNode *e = nodes.back().get();
        memset((void *)e, 0, sizeof *e);
        e->op = op;
        e->eflags = ty;
        if (l)
            e->left = l;
        if (r)
            e->right = r;
        return e;
    }

    ExprNode *constant(uint32_t ty, int64_t v)
    {
        ExprNode *e = node(op_const, ty);
        // All eight bytes are copied, so a long long constant gets its high word too: -5 is stored
        // as 0xfffffffb below 0xffffffff.
        memcpy(e->value, &v, sizeof v);
        return e;
    }

    // memset(0x1000, value, count) with both constant.
    std::string memset_listing(int value, int count, uint32_t wanted = 0)
    {
        // The count is the left operand of the parameter node and the value the right one; the
        // address stands apart as the left operand of the memset.
        ExprNode *args = node(op_param, ty_void, constant(ty_uint, count), constant(ty_char, value));
        ExprNode *e = node(op_memset, ty_near_ptr, constant(ty_near_ptr, 0x1000), args);
        return listing(cod_gen_memset(e, &wanted));
    }
};

// The destination register and the pattern register are the allocator's
// choice; the stores' widths and offsets are the point.
TEST_F(Cod2TreeTest, MemsetUnrolledStores)
{
    // 16 bytes make four dword stores, at 0, 4, 8 and 12. The back-references require the same
    // address and pattern registers throughout.
    std::string l = memset_listing(0, 16);
    EXPECT_TRUE(std::regex_match(l, std::regex("mov (e..), 0x1000; xor (e..), \\2; "
                                               "mov dword ptr \\[\\1\\], \\2; mov dword ptr \\[\\1 \\+ 4\\], \\2; "
                                               "mov dword ptr \\[\\1 \\+ 8\\], \\2; mov dword ptr \\[\\1 \\+ 0xc\\], \\2")))
        << l;
    cg_reg_state = RegState{};
    // 7 splits into 4 + 2 + 1, stored at offsets 0, 4 and 6. The second group captures just the
    // register's letter, so the dword, word and byte stores must use parts of one register.
    l = memset_listing(0xAB, 7);
    EXPECT_TRUE(std::regex_match(l, std::regex("mov (e..), 0x1000; mov e(.)x, 0xabababab; "
                                               "mov dword ptr \\[\\1\\], e\\2x; mov word ptr \\[\\1 \\+ 4\\], \\2x; "
                                               "mov byte ptr \\[\\1 \\+ 6\\], \\2l")))
        << l;
    cg_reg_state = RegState{};
    // A single word store takes the doubled byte as an immediate, with no pattern register loaded.
    l = memset_listing(0x5A, 2);
    EXPECT_TRUE(std::regex_match(l, std::regex("mov (e..), 0x1000; mov word ptr \\[\\1\\], 0x5a5a"))) << l;
}

TEST_F(Cod2TreeTest, MemsetRepStosd)
{
    // 100 / 4 is 25, or 0x19 dwords, and the byte 7 repeated four times prints as 0x7070707.
    std::string l = memset_listing(7, 100);
    EXPECT_NE(l.find("mov ecx, 0x19"), std::string::npos) << l;
    EXPECT_NE(l.find("mov eax, 0x7070707"), std::string::npos) << l;
    // Comparing the rest of the listing shows that nothing follows the string store when the count
    // divides by 4.
    EXPECT_EQ(l.substr(l.find("rep stosd")), "rep stosd dword ptr es:[edi], eax") << l;
    cg_reg_state = RegState{};
    // 103 is 25 dwords and 3 bytes over. REP STOSD has already advanced EDI past the dwords, so
    // the tail is stored at offsets 0 and 2 from it.
    l = memset_listing(7, 103);
    EXPECT_NE(l.find("eax; mov word ptr [edi], ax; mov byte ptr [edi + 2], al"), std::string::npos) << l;
}

// abs of a 4-byte value: t := r >> 31 (0 or -1), then (r ^ t) - t; of a long long:
// the pair negated when the high word is negative.
TEST_F(Cod2TreeTest, AbsoluteValue)
{
    uint32_t wanted = cod_alloc_regs;
    // For -5, t is -1: r ^ t gives 4, and 4 - (-1) gives 5.
    std::string l = listing(cod_gen_abs(node(op_abs, ty_long, constant(ty_long, -5)), &wanted));
    EXPECT_TRUE(std::regex_match(l, std::regex("mov (e..), 0xfffffffb; mov (e..), \\1; sar \\2, 0x1f; "
                                               "xor \\1, \\2; sub \\1, \\2")))
        << l;
    cg_reg_state = RegState{};
    wanted = cod_alloc_regs;
    l = listing(cod_gen_abs(node(op_abs, ty_llong, constant(ty_llong, -5)), &wanted));
    // The low word's NEG must come right before SBB, which takes its borrow. For -5 the high word
    // goes from -1 to 1, the low word to 5 with carry set, and SBB brings the high word to 0.
    EXPECT_TRUE(std::regex_search(l, std::regex("or edx, edx; jns 0x[0-9a-f]+; neg edx; neg eax; sbb edx, 0$"))) << l;
    uint32_t one = 1u << reg_ax;
    // The exit happens in a child process, and the death test matches only stderr, so stdout is
    // redirected there first.
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_gen_abs(node(op_abs, ty_char, constant(ty_char, 1)), &one)),
                ::testing::ExitedWithCode(1), "Internal error: cod2 4489");
}

TEST_F(Cod2TreeTest, MarkersAndHalt)
{
    uint32_t none = 0;
    ExprNode *ctor = node(op_dtor_mark, ty_void);
    CodeItem *c = cod_gen_eh_ctor(ctor, &none);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->opcode, (uint32_t)ps_ctor);
    EXPECT_EQ(c->kind1, kind_ctor);
    EXPECT_EQ(c->opnd1.expr, ctor);
    EXPECT_EQ(cgcod.eh_usage, 0x28u);   // the Win32 model adds 0x08
    // Clearing the earlier bits lets the next check show that the destructor marker sets 0x20 by
    // itself.
    cgcod.eh_usage = 0;
    settings.target_env = ENV_mf;
    CodeItem *d = cod_gen_eh_dtor(node(op_info, ty_void), &none);
    EXPECT_EQ(d->opcode, (uint32_t)ps_dtor);
    EXPECT_EQ(cgcod.eh_usage, 0x20u);

    // An exception list over marker 156 brackets its right operand, even
    // when that operand has no code.
    ExprNode *list = node(op_dtor_list, ty_int, node(op_leaf156, ty_void), node(op_leaf157, ty_void));
    CodeItem *b = cod_gen_eh_list(list, &none);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->opcode, (uint32_t)ps_begin4);
    ASSERT_NE(b->next, nullptr);
    EXPECT_EQ(b->next->opcode, (uint32_t)ps_end5);
    EXPECT_EQ(b->next->next, nullptr);

    EXPECT_EQ(listing(cod_gen_halt(node(op_leaf153, ty_void), &none)), "hlt");
    EXPECT_EQ(cod_gen_empty(node(op_leaf157, ty_void), &none), nullptr);
    EXPECT_EQ(cod_stub_zero(list), 0);
}

TEST_F(Cod2TreeTest, PointerTouchReadsThroughAndKeepsThePointer)
{
    uint32_t wanted = 1u << reg_bx;
    ExprNode *e = node(op_unary174, ty_near_ptr, constant(ty_near_ptr, 0x2000));
    std::string l = listing(cod_gen_ptr_touch(e, &wanted));
    // The value read goes to EAX, not EBX, because loading over EBX would destroy the pointer the
    // caller wants.
    EXPECT_EQ(l, "mov ebx, 0x2000; mov eax, dword ptr [ebx]") << l;
    EXPECT_EQ(wanted, 1u << reg_bx);
}

TEST_F(Cod2TreeTest, RegistersAMemoryOperandReads)
{
    // The expected mask has one bit per register number. An SIB index of 4 means no index, and
    // base 5 with mod 0 means a displacement instead of a base. REX_B and REX_X add 8 to the base
    // and index, so the last row names register 8 twice but sets one bit.
    struct Row {
        uint8_t modrm, sib, rex;
        uint32_t regs;
    } rows[] = {
        {0xC1, 0, 0, 0},                                  // a register operand
        {0x03, 0, 0, 1u << reg_bx},                       // [ebx]
        {0x45, 0, 0, 1u << reg_bp},                       // [ebp + d8]
        {0x05, 0, 0, 0},                                  // [disp32]
        {0x04, 0x8E, 0, (1u << reg_cx) | (1u << reg_si)}, // [esi + ecx*4]
        {0x04, 0x25, 0, 0},                               // [disp32] through SIB
        {0x04, 0x24, 0, 0},                               // [esp]
        {0x04, 0x0D, 0, 1u << reg_cx},                    // [ecx*1 + disp32]
        {0x80, 0, REX_B, 1u << 8},                        // [r8 + d32]
        {0x04, 0x00, REX_X | REX_B, (1u << 8) | (1u << 8)},
    };
    for (const Row &r : rows) {
        CodeItem c{};
        c.modrm = r.modrm;
        c.sib = r.sib;
        c.rex = r.rex;
        EXPECT_EQ(cod_ea_regs_used(&c), r.regs) << std::hex << (int)r.modrm << " " << (int)r.sib;
    }
}

TEST_F(Cod2TreeTest, ValuesWantedFromNodesWithoutOne)
{
    uint32_t ax = 1u << reg_ax;
    auto ie = [](const char *number) { return std::string("Internal error: cod2 ") + number; };
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_gen_halt(node(op_leaf153, ty_void), &ax)),
                ::testing::ExitedWithCode(1), ie("5194"));
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_gen_eh_ctor(node(op_dtor_mark, ty_void), &ax)),
                ::testing::ExitedWithCode(1), ie("5132"));
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_gen_unexpected_op(node(op_sizeof, ty_int), &ax)),
                ::testing::ExitedWithCode(1), ie("4960"));
    // Unlike the list in MarkersAndHalt, this one has a variable as its left operand, and a result
    // in AX is wanted.
    ExprNode *bad = node(op_dtor_list, ty_int, node(op_var, ty_int), node(op_leaf157, ty_void));
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_gen_eh_list(bad, &ax)), ::testing::ExitedWithCode(1),
                ie("5016"));
}

}  // namespace
