// Operands of variables: the thread's slot array through FS (GS:[0x58] in
// the 64-bit model), and the object writer told once a floating value is
// addressed.
#include <gtest/gtest.h>

#include <cstring>

#include "codegen/cod1.h"
#include "dwriter/hooks.h"
#include "include/code.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

// A plain global, because the writer's hook is a bare function with no argument to carry state;
// the test sets it to 0 before it counts.
int float_notices = 0;
void count_float_notice() { float_notices++; }

class EaOperandTest : public FunctionTest {
protected:
    TypeNode tptr{};
    ExprNode e{};

    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function(false);
        cg_reg_state = RegState{};
        tptr.ty = ty_near_ptr;
        memset(&e, 0, sizeof e);
        e.op = op_var;
        e.eflags = ty_near_ptr;
    }
    void TearDown() override
    {
        leave_function();
        FunctionTest::TearDown();
    }
};

TEST_F(EaOperandTest, ThreadSlotArray)
{
    Symbol *tls = syms.make("_tls_array", sc_extern);
    tls->type = &tptr;
    tls->location = kind_extern;
    e.sym = tls;
    CodeItem c{};
    EXPECT_EQ(cod_build_operand_ea(&c, &e, 0), nullptr);
    EXPECT_EQ(c.flags & ci_seg_mask, (uint32_t)ci_seg_fs);
    // The mask drops the reg field (bits 3 to 5). What remains is mod 0 with rm 5, a 32-bit
    // displacement without a base.
    EXPECT_EQ(c.modrm & 0xC7, 0x05);
    EXPECT_EQ(c.opnd1.s.sym, tls);
    target(8);
    e.eflags = ty_llong;
    c = CodeItem{};
    cod_build_operand_ea(&c, &e, 0);
    EXPECT_EQ(c.flags & ci_seg_mask, (uint32_t)ci_seg_gs);
    // Mod 0 with rm 5 would be RIP-relative in 64-bit code, so the absolute 0x58 goes through a
    // SIB byte: 0x25 is index 4 (none) with base 5 (displacement alone).
    EXPECT_EQ(c.modrm, 0x04);
    EXPECT_EQ(c.sib, 0x25);
    EXPECT_EQ(c.kind1, kind_const);
    EXPECT_EQ(c.opnd1.value, 0x58);
    EXPECT_TRUE(c.rex & REX_W);
    // Another external is an absolute address.
    Symbol *other = syms.make("_other", sc_extern);
    other->type = &tptr;
    other->location = kind_extern;
    e.sym = other;
    c = CodeItem{};
    cod_build_operand_ea(&c, &e, 0);
    EXPECT_EQ(c.flags & ci_seg_mask, 0u);
    EXPECT_EQ(c.kind1, kind_extern);
    tls->type = other->type = nullptr;
}

TEST_F(EaOperandTest, FloatingValueIsNoticed)
{
    TypeNode tdbl{};
    tdbl.ty = ty_double;
    Symbol *d = syms.make("d", sc_global);
    d->type = &tdbl;
    d->location = kind_data;
    e.sym = d;
    auto saved = writer_hooks.obj.codegen_e;
    writer_hooks.obj.codegen_e = count_float_notice;
    float_notices = 0;
    CodeItem c{};
    // The symbol is a double in both calls. The type in the expression node decides, so a long
    // access to it gives no notice.
    e.eflags = ty_long;
    cod_build_operand_ea(&c, &e, 0);
    EXPECT_EQ(float_notices, 0);
    e.eflags = ty_double;
    cod_build_operand_ea(&c, &e, 0);
    EXPECT_EQ(float_notices, 1);
    // The hook table outlives the test, so the saved pointer must go back. A failed EXPECT does
    // not return early and cannot skip this line.
    writer_hooks.obj.codegen_e = saved;
    d->type = nullptr;
}

}  // namespace
