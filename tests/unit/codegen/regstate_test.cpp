// The register state of the code generator: dispatch by operator code, the
// spill table of common subexpressions, leaf loads asked for no value, the
// rotation of allocations, the release of a value after its last use, and
// the merge of two states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;
using testsupport::stdout_to_stderr;

class RegStateTest : public BackEndTest {
protected:
    CgcodState saved_cgcod{};
    CgFrame saved_frame{};
    std::vector<Symbol *> symbols;

    void SetUp() override
    {
        BackEndTest::SetUp();
        saved_cgcod = cgcod;
        saved_frame = cg_frame;
        cgcod = CgcodState{};
        cg_frame = CgFrame{};
        cgcod.alloc_regs = cod_alloc_regs;
        cgcod.unsaved_preserved = cg_default_regsave;
        cg_reg_state.index_regs_plenty = 1;
    }

    void TearDown() override
    {
        free(cg_frame.cse_spill);
        cgcod = saved_cgcod;
        cg_frame = saved_frame;
        for (Symbol *s : symbols)
            free(s);
        BackEndTest::TearDown();
    }

    // An int node of operator `op` with `count` further users.
    static ExprNode node(uint8_t op, uint8_t count = 0)
    {
        ExprNode e;
        memset(&e, 0, sizeof e);
        e.op = op;
        e.count = count;
        e.pending = count;
        e.eflags = ty_int;
        return e;
    }

    // An automatic int variable.
    Symbol *local()
    {
        Symbol *s = (Symbol *)calloc(1, sizeof(Symbol) + 8);
        s->sclass = sc_auto;
        s->location = kind_auto;
        symbols.push_back(s);
        return s;
    }

    static unsigned length(CodeItem *list)
    {
        unsigned n = 0;
        for (; list; list = list->next)
            n++;
        return n;
    }
};

TEST_F(RegStateTest, AnOperatorCodePastTheTableIsAnInternalError)
{
    ExprNode e = node(186);
    uint32_t wanted = cod_alloc_regs;
    EXPECT_EXIT((stdout_to_stderr(), cg_gen_expr(&e, &wanted, 0)), ::testing::ExitedWithCode(1),
                "Internal error: cgcod 32");
}

// A value about to be overwritten gets one slot and one store; spilling
// it again finds the slot and stores nothing.
TEST_F(RegStateTest, ACseIsSpilledOnce)
{
    ExprNode e = node(op_add, 1);
    RegState &rs = cg_reg_state;
    rs.cse_value[0] = &e;
    rs.cse_valid = rs.cse_needed = 1;
    CodeItem *first = cg_spill_cses(1);
    ASSERT_EQ(length(first), 1u);
    EXPECT_EQ(first->opcode, 0x89u);
    EXPECT_EQ(first->kind1, kind_cse);
    EXPECT_EQ(cgcod.cse_slots_used, 1u);
    EXPECT_EQ(rs.cse_needed, 0u);
    rs.cse_needed = 1;
    EXPECT_EQ(cg_spill_cses(1), nullptr);
    EXPECT_EQ(cgcod.cse_slots_used, 1u);
    code_list_free(first);
    EXPECT_EXIT((stdout_to_stderr(), cg_spill_cses(2)), ::testing::ExitedWithCode(1), "Internal error: cgcod 38");
}

TEST_F(RegStateTest, TheSpillTableGrowsBy64Then160Then352)
{
    ExprNode e[3] = {node(op_add, 1), node(op_sub, 1), node(op_xor, 1)};
    RegState &rs = cg_reg_state;
    const unsigned in_use[3] = {0, 64, 160};
    const unsigned capacity[3] = {64, 160, 352};
    for (int i = 0; i < 3; i++) {
        cgcod.cse_slots_used = in_use[i];
        rs.cse_value[1] = &e[i];
        rs.cse_valid = rs.cse_needed = 2;
        code_list_free(cg_spill_cses(2));
        EXPECT_EQ(cg_frame.cse_slots, capacity[i]) << i;
        EXPECT_EQ(cg_frame.cse_spill[in_use[i]].expr, &e[i]) << i;
    }
}

// A leaf asked for no value is still loaded when it has three or more
// users (or is volatile); with two it generates nothing.
TEST_F(RegStateTest, ALeafWantedForNothingIsLoadedOnlyWhenUsedOften)
{
    Symbol *s = local();
    struct Case {
        uint8_t count;
        uint32_t volatile_bit;
        bool loads;
    } cases[] = {{3, 0, true}, {2, 0, false}, {0, mTYvolatile, true}, {0, 0, false}};
    for (const Case &c : cases) {
        ExprNode e = node(op_var, c.count);
        e.sym = s;
        e.eflags |= c.volatile_bit;
        e.pending = c.count;   // the first evaluation
        uint32_t wanted = 0;
        CodeItem *list = cg_gen_expr(&e, &wanted, 0);
        if (c.loads) {
            ASSERT_EQ(length(list), 1u) << (int)c.count;
            EXPECT_EQ(list->opcode, 0x8Bu);
            EXPECT_NE(wanted & cod_alloc_regs, 0u);
        } else {
            EXPECT_EQ(list, nullptr) << (int)c.count;
        }
        code_list_free(list);
        cg_reg_state = RegState{};
    }
}

TEST_F(RegStateTest, FinalModeAllocationsRotateThroughTheRegisters)
{
    cgcod.alloc_mode = 2;
    unsigned seen[3];
    for (unsigned &r : seen) {
        uint32_t wanted = cod_alloc_regs;
        code_list_free(cg_alloc_regs(&wanted, &r, ty_int));
        EXPECT_EQ(wanted, 1u << r);
    }
    EXPECT_EQ(seen[0], 0u);   // AX, CX, DX: the callee-saved ones are left while unwritten
    EXPECT_EQ(seen[1], 1u);
    EXPECT_EQ(seen[2], 2u);
    cgcod.alloc_mode = 0;
    uint32_t wanted = cod_alloc_regs;
    unsigned r;
    code_list_free(cg_alloc_regs(&wanted, &r, ty_int));
    EXPECT_EQ(r, 0u);
}

TEST_F(RegStateTest, APairTakesDxForTheHighWord)
{
    uint32_t wanted = cod_alloc_regs;
    unsigned r;
    code_list_free(cg_alloc_regs(&wanted, &r, ty_llong));
    EXPECT_EQ(r, 2u);
    EXPECT_EQ(wanted, 0x5u);
    EXPECT_EXIT((stdout_to_stderr(), [] {
                    uint32_t none = 0;
                    unsigned reg;
                    cg_alloc_regs(&none, &reg, ty_int);
                }()),
                ::testing::ExitedWithCode(1), "Internal error: cgcod 34");
}

// The pairs of two-word values: the high word in CX, DX or ES (DX when it
// is free), the low word in AX, BX, SI or DI, in the 16-bit model as in the
// 32-bit one; the register reported is the high one, or the low one when
// ES holds the high word.
TEST_F(RegStateTest, TwoWordValuesTakeTheirPairs)
{
    constexpr uint32_t ES = 1u << reg_es;
    struct Case {
        int word;
        uint32_t type, wanted;
        uint32_t cse_valid, keep, regvars;
        uint32_t mask;
        unsigned reg;
    } cases[] = {
        {2, ty_long, 0xCF, 0, 0, 0, 0x05, 2},        // DX:AX
        {2, ty_long, 0x05, 0, 0, 0, 0x05, 2},
        {2, ty_long, 0x0A, 0, 0, 0, 0x0A, 1},        // CX:BX
        {2, ty_long, ES | 0x08, 0, 0, 0, ES | 0x08, 3},   // ES:BX, reported as BX
        {2, ty_far_ptr, ES | 0x08, 0, 0, 0, ES | 0x08, 3},
        {2, ty_far_ptr, ES | 0xC8, 0, 0, 0, ES | 0x08, 3},
        {2, ty_long, 0xCF, 0x04, 0, 0, 0x03, 1},     // DX holds a CSE: CX:AX
        {2, ty_long, 0xCF, 0, 0x01, 0, 0x0C, 2},     // AX kept: DX:BX
        {2, ty_long, 0xCF, 0, 0, 0x04, 0x0A, 1},     // DX a register variable: DX:AX left, CX:BX
        {2, ty_long, 0x05, 0, 0, 0x04, 0x05, 2},     // unless DX:AX is wanted exactly
        {2, ty_long, 0xC6, 0, 0, 0, 0x44, 2},        // no AX or BX: DX:SI
        {4, ty_llong, ES | 0x08, 0, 0, 0, ES | 0x08, 3},
        {4, ty_llong, 0x0A, 0, 0, 0, 0x0A, 1},
        {4, ty_llong, 0xCF, 0x05, 0, 0, 0x0A, 1},
    };
    for (const Case &c : cases) {
        target(c.word);
        cgcod.alloc_regs = cod_alloc_regs;
        cg_reg_state = RegState{};
        cg_reg_state.index_regs_plenty = 1;
        cg_reg_state.cse_valid = c.cse_valid;
        cg_reg_state.regvar_regs = c.regvars;
        cgcod.keep_regs = c.keep;
        uint32_t wanted = c.wanted;
        unsigned r = no_reg;
        code_list_free(cg_alloc_regs(&wanted, &r, c.type));
        EXPECT_EQ(wanted, c.mask) << c.word << " " << std::hex << c.wanted;
        EXPECT_EQ(r, c.reg) << c.word << " " << std::hex << c.wanted;
    }
    cgcod.keep_regs = 0;
    cg_reg_state = RegState{};
}

// A wanted mask no pair fits in is an internal error, never a search
// without end; a 16-bit double takes AX, BX, CX and DX when wanted there
// exactly, and nothing else is wider than two words.
TEST_F(RegStateTest, WantedMasksNoPairFitsAreInternalErrors)
{
    target(2);
    cgcod.alloc_regs = cod_alloc_regs;
    uint32_t wanted = 0xF;
    unsigned r = no_reg;
    code_list_free(cg_alloc_regs(&wanted, &r, ty_double));
    EXPECT_EQ(wanted, 0xFu);
    EXPECT_EQ(r, 0u);
    struct Case {
        uint32_t type, wanted;
        const char *error;
    } cases[] = {
        {ty_long, 0x04, "Internal error: cgcod 34"},        // DX alone: no low word
        {ty_long, 0x02 | (1u << reg_es), "Internal error: cgcod 34"},   // CX, ES: high words only
        {ty_long, 0x48, "Internal error: cgcod 34"},        // BX, SI: no high word
        {ty_far_ptr, 0x08, "Internal error: cgcod 34"},
        {ty_double, 0xCF, "Internal error: cgcod 37"},
        {ty_llong, 0x0F, "Internal error: cgcod 37"},
    };
    for (const Case &c : cases)
        EXPECT_EXIT((stdout_to_stderr(), [&] {
                        uint32_t w = c.wanted;
                        unsigned reg;
                        cg_alloc_regs(&w, &reg, c.type);
                    }()),
                    ::testing::ExitedWithCode(1), c.error)
            << std::hex << c.wanted;
}

// Every wanted mask over AX CX DX BX SI DI and ES, with registers busy
// with CSEs or kept: a mask with a high-word and a low-word register gets
// a pair from it, whatever is busy, and any other mask is the internal
// error; none makes the allocator search without end.
TEST_F(RegStateTest, EveryWantedMaskSettles)
{
    const unsigned regs[7] = {reg_ax, reg_cx, reg_dx, reg_bx, reg_si, reg_di, reg_es};
    const uint32_t high = 0x1000006, low = 0xC9;
    const uint32_t busy[][2] = {{0, 0}, {0x04, 0}, {0x05, 0x08}, {0xCF, 0}, {0, 0x1000006}};
    for (int word : {2, 4}) {
        target(word);
        uint32_t type = word == 2 ? ty_long : ty_llong;
        for (unsigned bits = 1; bits < 128; bits++) {
            uint32_t wanted = 0;
            for (unsigned k = 0; k < 7; k++)
                if (bits & (1u << k))
                    wanted |= 1u << regs[k];
            if (!(wanted & high) || !(wanted & low)) {
                EXPECT_EXIT((stdout_to_stderr(), [&] {
                                uint32_t w = wanted;
                                unsigned reg;
                                cg_alloc_regs(&w, &reg, type);
                            }()),
                            ::testing::ExitedWithCode(1), "Internal error: cgcod 34")
                    << word << " " << std::hex << wanted;
                continue;
            }
            for (const auto &b : busy) {
                cgcod.alloc_regs = cod_alloc_regs;
                cg_reg_state = RegState{};
                cg_reg_state.index_regs_plenty = 1;
                cg_reg_state.cse_valid = b[0];
                cgcod.keep_regs = b[1];
                uint32_t w = wanted;
                unsigned r = no_reg;
                code_list_free(cg_alloc_regs(&w, &r, type));
                uint32_t h = w & high, l = w & low;
                ASSERT_TRUE(cg_bit_count(h) == 1 && cg_bit_count(l) == 1 && (w & ~(h | l)) == 0 &&
                            (w & ~wanted) == 0)
                    << word << " " << std::hex << wanted << " busy " << b[0] << " kept " << b[1] << " got " << w;
                EXPECT_EQ(r, h == (1u << reg_es) ? cg_lowest_reg(l) : cg_lowest_reg(h));
                // DX takes the high word whenever it is wanted and free.
                if ((wanted & (1u << reg_dx)) && !((b[0] | b[1]) & (1u << reg_dx))) {
                    EXPECT_EQ(h, 1u << reg_dx) << word << " " << std::hex << wanted;
                }
            }
        }
    }
    cgcod.keep_regs = 0;
    cg_reg_state = RegState{};
}

// A two-word CSE spilled from EDX:EAX and lost from its registers comes
// back half by half, each from the slot of its half, into the registers
// wanted for it.
TEST_F(RegStateTest, ATwoWordCseIsReloadedHalfByHalf)
{
    ExprNode e = node(op_add, 2);
    e.eflags = ty_llong;
    RegState &rs = cg_reg_state;
    rs.cse_value[0] = rs.cse_value[2] = &e;
    rs.cse_valid = rs.cse_needed = 0x5;
    code_list_free(cg_spill_cses(0x5));
    ASSERT_EQ(cgcod.cse_slots_used, 2u);   // AX in slot 0, DX in slot 1
    rs.cse_valid = 0;
    uint32_t wanted = (1u << 1) | (1u << 3);   // ECX:EBX
    CodeItem *list = cg_load_cse(&e, &wanted);
    EXPECT_EQ(wanted & ~mask_flags, (1u << 1) | (1u << 3));
    struct Load {
        unsigned reg;
        int64_t slot;
    };
    std::vector<Load> loads;
    for (CodeItem *c = list; c; c = c->next)
        if (c->opcode == 0x8B && c->kind1 == kind_cse)
            loads.push_back({(unsigned)((c->modrm >> 3) & 7), (int64_t)c->opnd1.value});
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].reg, 1u);   // the high word into ECX, from DX's slot
    EXPECT_EQ(loads[0].slot, 1);
    EXPECT_EQ(loads[1].reg, 3u);   // the low word into EBX, from AX's slot
    EXPECT_EQ(loads[1].slot, 0);
    EXPECT_TRUE(cg_frame.cse_spill[0].flags & CSE_reloaded);
    EXPECT_TRUE(cg_frame.cse_spill[1].flags & CSE_reloaded);
    EXPECT_EQ(rs.cse_valid & 0xA, 0xAu);
    code_list_free(list);
    // A half that no register and no slot holds is an internal error.
    ExprNode lost = node(op_add, 1);
    lost.eflags = ty_llong;
    EXPECT_EXIT((stdout_to_stderr(), [&] {
                    uint32_t w = 0x5;
                    cg_load_cse(&lost, &w);
                }()),
                ::testing::ExitedWithCode(1), "Internal error: cgcod");
}

// A spilled CSE wanted only for its flags is compared with 0 in its slot:
// no register is taken and the slot's store must stay.
TEST_F(RegStateTest, ACseWantedForFlagsIsComparedInItsSlot)
{
    ExprNode e = node(op_add, 2);
    RegState &rs = cg_reg_state;
    rs.cse_value[0] = &e;
    rs.cse_valid = rs.cse_needed = 1;
    code_list_free(cg_spill_cses(1));
    ASSERT_EQ(cgcod.cse_slots_used, 1u);
    rs.cse_valid = 0;
    uint32_t wanted = mask_flags;
    CodeItem *list = cg_load_cse(&e, &wanted);
    ASSERT_EQ(length(list), 1u);
    EXPECT_EQ(list->opcode, 0x81u);
    EXPECT_EQ((list->modrm >> 3) & 7, 7);   // CMP
    EXPECT_EQ(list->kind1, kind_cse);
    EXPECT_EQ(list->opnd1.value, 0);
    EXPECT_EQ(list->kind2, kind_const);
    EXPECT_EQ(list->opnd2.value, 0);
    EXPECT_TRUE(cg_frame.cse_spill[0].flags & CSE_reloaded);
    EXPECT_EQ(rs.cse_valid, 0u);
    code_list_free(list);
}

// A CSE that reads memory through a register variable is not stored when
// spilled: its reload reads through the register variable again.
TEST_F(RegStateTest, ACseThroughARegisterVariableIsFormedAgain)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(4);
    TypeNode ltype{};
    ltype.ty = ty_long;
    Symbol *p = local();
    p->type = &ltype;
    p->location = kind_reg;
    p->regsave = 1u << 6;
    p->cg_word4 = 6 | (29u << 8);   // ESI
    RegState &rs = cg_reg_state;
    rs.regvar_regs = 1u << 6;
    ExprNode v = node(op_var);
    v.eflags = ty_long;
    v.sym = p;
    ExprNode e = node(op_ind, 2);
    e.eflags = ty_long;
    e.type = &ltype;
    e.left = &v;
    rs.cse_value[0] = &e;
    rs.cse_valid = rs.cse_needed = 1;
    EXPECT_EQ(cg_spill_cses(1), nullptr);
    ASSERT_EQ(cgcod.cse_slots_used, 1u);
    EXPECT_TRUE(cg_frame.cse_spill[0].flags & CSE_reformed);
    rs.cse_valid = 0;
    uint32_t wanted = 1u << 1;
    CodeItem *list = cg_load_cse(&e, &wanted);
    ASSERT_NE(list, nullptr);
    std::vector<uint8_t> bytes = encode(list, 0);
    EXPECT_EQ(disasm(bytes).text, "mov ecx, dword ptr [esi]");
    EXPECT_FALSE(cg_frame.cse_spill[0].flags & CSE_reloaded);
    code_list_free(cg_frame.cse_spill[0].reform);
    cg_frame.cse_spill[0].reform = nullptr;
    p->type = nullptr;
    e.type = nullptr;
}

TEST_F(RegStateTest, TheLastUseReleasesRegistersAndSlots)
{
    ExprNode e = node(op_add, 1);
    RegState &rs = cg_reg_state;
    rs.cse_value[3] = &e;
    rs.cse_valid = rs.cse_needed = 1u << 3;
    e.pending = 1;
    cg_elem_used(&e);
    EXPECT_EQ(e.pending, 0u);
    EXPECT_EQ(rs.cse_valid, 1u << 3);
    code_list_free(cg_spill_cses(1u << 3));
    rs.cse_needed = 1u << 3;
    cg_elem_used(&e);
    EXPECT_EQ(e.pending, 255u);
    EXPECT_EQ(rs.cse_valid, 0u);
    EXPECT_EQ(rs.cse_needed, 0u);
    EXPECT_EQ(cg_frame.cse_spill[0].expr, nullptr);
}

TEST_F(RegStateTest, MergingForgetsWhatTheStatesDisagreeOn)
{
    ExprNode a = node(op_add, 1), b = node(op_sub, 1);
    RegState saved{};
    saved.cse_value[0] = &a;
    saved.cse_value[1] = &a;
    saved.cse_valid = 3;
    saved.const_value[2] = 7;
    saved.const_valid = 1u << 2;
    saved.used_regs = 1u << 6;
    RegState &rs = cg_reg_state;
    rs.cse_value[0] = &a;
    rs.cse_value[1] = &b;
    rs.cse_valid = rs.cse_needed = 3;
    rs.const_value[2] = 7;
    rs.const_valid = 1u << 2;
    cg_merge_reg_state(&saved);
    EXPECT_EQ(rs.cse_valid, 1u);
    EXPECT_EQ(rs.cse_needed, 1u);
    EXPECT_EQ(rs.const_valid, 1u << 2);
    EXPECT_EQ(rs.used_regs, 1u << 6);
    saved.const_value[2] = 8;
    cg_merge_reg_state(&saved);
    EXPECT_EQ(rs.const_valid, 0u);
}

}  // namespace
