// An instruction on a memory operand whose value is a common subexpression
// already in a register takes the register instead, except for the
// instructions that need the address; a two-word value takes the register
// of the addressed word.
#include <gtest/gtest.h>

#include <cstring>

#include "codegen/cod1.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

class EaCseTest : public FunctionTest {
protected:
    TypeNode tint{}, tll{};
    Symbol *g = nullptr;
    ExprNode e{};

    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function(false);
        target(4);
        cg_reg_state = RegState{};
        cgcod.alloc_regs = cod_alloc_regs;
        tint.ty = ty_long;
        tll.ty = ty_llong;
        g = syms.make("g", sc_global);
        g->type = &tint;
        g->location = kind_data;
        memset(&e, 0, sizeof e);
        e.op = op_var;
        e.eflags = ty_long;
        e.sym = g;
        e.count = 2;     // three uses,
        e.pending = 1;   // the first already generated
    }
    void TearDown() override
    {
        g->type = nullptr;
        leave_function();
        FunctionTest::TearDown();
    }
    void hold(unsigned r)
    {
        cg_reg_state.cse_valid |= 1u << r;
        cg_reg_state.cse_value[r] = &e;
    }
};

TEST_F(EaCseTest, RegisterReplacesTheMemoryOperand)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    hold(1);   // ECX
    CodeItem c{};
    EXPECT_EQ(listing(cod_gen_ea_instr(&e, &c, 0x03, 0, 0, 0, 0)), "add eax, ecx");
    // LEA needs the address.
    CodeItem *lea = cgen_code_last(cod_gen_ea_instr(&e, &c, 0x8D, 0, 0, 0, 0));
    EXPECT_EQ(lea->kind1, kind_data);
    EXPECT_EQ(lea->modrm, 0x05);
    // A move into the register that holds it is no instruction.
    CodeItem *same = cod_gen_ea_instr(&e, &c, 0x8B, 1, 0, 0, 0);
    EXPECT_EQ(cgen_code_last(same)->opcode, (uint32_t)op_nop);
    // DX is not the divisor of a division that destroys it.
    cg_reg_state = RegState{};
    hold(2);
    hold(3);
    EXPECT_EQ(listing(cod_gen_ea_instr(&e, &c, 0xF7, 7, 0, 0, 0x5)), "cdq; idiv ebx");
    // The word of a long long at offset 4 is in its high-word register.
    cg_reg_state = RegState{};
    e.eflags = ty_llong;
    g->type = &tll;
    hold(2);   // EDX: high word
    hold(0);   // EAX: low word
    EXPECT_EQ(listing(cod_gen_ea_instr(&e, &c, 0x03, 3, 4, 0, 0)), "add ebx, edx");
    EXPECT_EQ(listing(cod_gen_ea_instr(&e, &c, 0x03, 3, 0, 0, 0)), "add ebx, eax");
}

}  // namespace
