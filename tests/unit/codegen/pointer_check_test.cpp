// The run-time pointer check before a memory access: an address that is
// not a plain register indirection is loaded by LEA into a register outside
// the excluded ones, pushed (after its segment in the 16-bit model) for the
// check routine, and the access goes through that register.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codegen/cod1.h"
#include "codegen/cgcod.h"
#include "include/code.h"
#include "include/el.h"
#include "include/tycodes.h"
#include "include/settings.h"
#include "parser/rtlsym.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

class PointerCheckTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function(false);
        rtlsym_reset();
        rtlsym_build_table();
        cgcod.unsaved_preserved = cg_default_regsave;
        cgcod.alloc_regs = cod_alloc_regs;
        cg_reg_state = RegState{};
    }
    void TearDown() override
    {
        rtlsym_reset();
        leave_function();
        FunctionTest::TearDown();
    }

    // MOV EAX (AX), [base + index*scale + disp].
    static CodeItem load(int base, int index, int scale, int32_t disp)
    {
        CodeItem c{};
        c.opcode = 0x8B;
        cod_set_ea_base_index(&c, base, index, scale, disp);
        if (disp == 0 && index < 0 && (base & 7) != 5 && !cod_model16()) {
            c.modrm &= 0x3F;
            c.kind1 = kind_none;
        }
        return c;
    }
    std::string one(const CodeItem &c)
    {
        CodeItem copy = c;
        copy.next = nullptr;
        return listing(cgen_append_copy(nullptr, &copy));
    }
    std::string listing16(CodeItem *list)
    {
        return disasm_listing(encode(list, 0), DisasmMode::m16);
    }
};

TEST_F(PointerCheckTest, AddressIsCheckedThroughARegister)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    // Base, index and displacement: LEA into a register not excluded.
    CodeItem c = load(3, 6, 4, 8);
    CodeItem *code = nullptr;
    cod_gen_pointer_check((1u << 0) | (1u << 3) | (1u << 6), &c, &code);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->opcode, 0x8Du);
    unsigned r = (code->modrm >> 3) & 7;
    EXPECT_TRUE(r != 0 && r != 3 && r != 6 && r != 4 && r != 5) << r;
    static const char *const names[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
    std::string reg = names[r];
    ASSERT_NE(code->next, nullptr);
    CodeItem *call = code->next->next;
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->opnd2.s.sym, rtlsym_table[RTLSYM_ptrchk]);
    EXPECT_EQ(listing(code).substr(0, 37 + 2 * reg.size()),
              "lea " + reg + ", [ebx + esi*4 + 8]; push " + reg + "; call ");
    EXPECT_EQ(one(c), "mov eax, dword ptr [" + reg + "]");

    // A plain register indirection is pushed as it is.
    c = load(1, -1, 1, 0);
    code = nullptr;
    cod_gen_pointer_check(0, &c, &code);
    EXPECT_EQ(listing(code).substr(0, 16), "push ecx; call 6");
    EXPECT_EQ(one(c), "mov eax, dword ptr [ecx]");

    // A segment override in the 32-bit model is not checked.
    c = load(1, -1, 1, 0);
    c.flags |= ci_seg_fs;
    code = nullptr;
    cod_gen_pointer_check(0, &c, &code);
    EXPECT_EQ(code, nullptr);

    // An operand with an 8-bit displacement has no check.
    c = load(1, -1, 1, 0);
    c.modrm |= 0x40;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_gen_pointer_check(0, &c, &code)), ::testing::ExitedWithCode(1),
                "Internal error: cod1 41");
}

// The check routine may change any register: a value still needed in a
// register is stored to its spill slot before the call, not after it.
TEST_F(PointerCheckTest, NeededValuesAreStoredBeforeTheCall)
{
    ExprNode shared;
    memset(&shared, 0, sizeof shared);
    shared.op = op_add;
    shared.eflags = ty_int;
    shared.count = shared.pending = 1;
    for (bool plain : {false, true}) {
        cg_reg_state = RegState{};
        cgcod.cse_slots_used = 0;
        cg_reg_state.cse_value[reg_dx] = &shared;
        cg_reg_state.cse_valid = cg_reg_state.cse_needed = 1u << reg_dx;
        CodeItem c = plain ? load(1, -1, 1, 0) : load(3, 6, 4, 8);
        CodeItem *code = nullptr;
        cod_gen_pointer_check((1u << 0) | (1u << 3) | (1u << 6), &c, &code);
        int store = -1, call = -1, i = 0;
        for (CodeItem *x = code; x; x = x->next, i++) {
            if (x->opcode == 0x89 && x->kind1 == kind_cse && ((x->modrm >> 3) & 7) == reg_dx && store < 0)
                store = i;
            if (x->opcode == 0xE8)
                call = i;
        }
        EXPECT_GE(store, 0) << plain;
        EXPECT_GE(call, 0) << plain;
        EXPECT_LT(store, call) << plain;
        EXPECT_EQ(cg_reg_state.cse_needed, 0u) << plain;
        code_list_free(code);
    }
    free(cg_frame.cse_spill);
    cg_frame = CgFrame{};
    cgcod.cse_slots_used = 0;
}

TEST_F(PointerCheckTest, SixteenBitModelPushesTheSegment)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    target(2);
    settings.target_env = 0;
    CodeItem c = load(3, 6, 1, 4);   // [BX + SI + 4]
    CodeItem *code = nullptr;
    cod_gen_pointer_check((1u << 3) | (1u << 6), &c, &code);
    EXPECT_EQ(listing16(code).substr(0, 41), "lea di, [bx + si + 4]; push ds; push di; ");
    c = load(3, -1, 1, 0);
    c.modrm = 0x07;   // [BX]
    c.kind1 = kind_none;
    c.flags |= ci_seg_es;
    code = nullptr;
    cod_gen_pointer_check(0, &c, &code);
    EXPECT_EQ(listing16(code).substr(0, 18), "push es; push bx; ");
    target(8);
    EXPECT_EXIT((testsupport::stdout_to_stderr(), cod_gen_pointer_check(0, &c, &code)), ::testing::ExitedWithCode(1),
                "Internal error: cod1 41");
}

}  // namespace
