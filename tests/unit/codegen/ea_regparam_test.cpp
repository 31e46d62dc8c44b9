// A parameter that arrived in registers and still is in them: an access of
// one word reads its register when the caller's keep mask allows it (the
// second register for the second word); any other access goes to its slot
// and the registers no longer count as holding it.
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

class EaRegParamTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function(false);
        cg_reg_state = RegState{};
    }
    void TearDown() override
    {
        leave_function();
        FunctionTest::TearDown();
    }
};

TEST_F(EaRegParamTest, ReadFromTheArrivalRegister)
{
    TypeNode tll{};
    tll.ty = ty_llong;
    Symbol *p = syms.make("p", sc_fastpar);
    p->type = &tll;
    p->location = kind_regvar_frame;
    p->arrival_regs[0] = 1;   // ECX, then EDX
    p->arrival_regs[1] = 2;
    ExprNode e;
    memset(&e, 0, sizeof e);
    e.op = op_var;
    e.eflags = ty_long;
    e.sym = p;
    RegState &rs = cg_reg_state;
    struct Row {
        uint32_t offset;
        uint8_t modrm;   // reg field 0
    } rows[] = {{0, 0xC1}, {4, 0xC2}};
    for (const Row &row : rows) {
        rs.param_regs = 0x6;
        rs.used_regs = 0;
        e.offset = row.offset;
        CodeItem c{};
        EXPECT_EQ(cod_build_operand_ea(&c, &e, KEEP_arrival_reg), nullptr);
        EXPECT_EQ(c.modrm, row.modrm) << row.offset;
        EXPECT_EQ(c.kind1, kind_none);
        EXPECT_EQ(rs.used_regs, 1u << (row.modrm & 7));
        EXPECT_EQ(rs.param_regs, 0x6u);
    }
    // Without the permission the slot is addressed and the registers are
    // given up.
    e.offset = 0;
    CodeItem c{};
    cod_build_operand_ea(&c, &e, 0);
    EXPECT_EQ(c.modrm & 0xC0, 0x80);
    EXPECT_EQ(c.kind1, kind_regvar_frame);
    EXPECT_EQ(rs.param_regs, 0u);
    // Once given up, even the permission reads the slot.
    cod_build_operand_ea(&c, &e, KEEP_arrival_reg);
    EXPECT_EQ(c.modrm & 0xC0, 0x80);
    p->type = nullptr;
}

}  // namespace
