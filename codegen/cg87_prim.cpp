// The x87 instruction primitives: the FWAIT rule, register forms, the
// scratch-area operand, the status word into the flags, the remainder
// loop, the zero test and the choice of a built-in constant load.
#include <cstring>

#include "codegen/cg87.h"
#include "codegen/cg87_consts.h"
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "include/type.h"

namespace {

// Builds single x87 instructions and the short sequences that larger x87 operations are made of.
// The emitters take an instruction list, append to it and return it, so calls chain in program
// order. In the 64-bit model or with SSE on, a compare sets the processor flags directly;
// otherwise its outcome stays in the status word and x87_status_to_flags carries it over through
// AH. x87_test_zero also keeps the stack model in step with its pushes and pops.
bool flags_via_fcomi() { return cod_model64() || settings.sse; }

enum : unsigned { helper_ftest = 48 };

}  // namespace

CodeItem *x87_fwait(CodeItem *list)
{
    if (settings.target_cpu <= 2)
        list = cgen_append_op(list, 0x9B);
    return list;
}

CodeItem *x87_gen_op2(CodeItem *list, unsigned opcode, unsigned second)
{
    list = x87_fwait(list);
    return cgen_append_op_ea(list, opcode, second);
}

CodeItem *x87_gen_temp_operand(CodeItem *list, uint32_t opcode, unsigned reg, int32_t offset)
{
    cgcod.needs_scratch = 1;
    if (opcode >= 0xD8 && opcode <= 0xDF)
        list = x87_fwait(list);
    // 80 selects a base with a full displacement. For reg 3 the byte is 80 | 18 = 98, plus
    // cod_frame_rm; the field has three bits, so bit 3 of a register number goes to REX.R.
    uint32_t ea = 0x80u | (reg & 7) << 3 | (uint32_t)cod_frame_rm;
    if (reg & 8)
        ea |= (uint32_t)REX_R << 16;
    return cgen_append_op_ea_fl(list, opcode, ea, kind_float_save, offset);
}

void x87_ea_advance(CodeItem *c, int32_t offset)
{
    cod_ea_add_offset(c, offset);
}

CodeItem *x87_gen_at_offset(CodeItem *list, const CodeItem &base, uint32_t opcode, unsigned reg, int32_t offset)
{
    CodeItem c = base;
    c.next = nullptr;
    c.opcode = opcode;
    c.modrm = (uint8_t)((c.modrm & 0xC7) | (reg & 7) << 3);
    c.kind2 = kind_none;
    c.opnd2.value = 0;
    if (settings.target_cpu <= 2 && opcode >= 0xD8 && opcode <= 0xDF)
        c.flags |= ci_wait;
    if (!cod_model16())
        c.flags &= ~ci_opsize;
    if (cod_model64())
        c.rex &= (uint8_t)~REX_W;
    x87_ea_advance(&c, offset);
    return cgen_append_copy(list, &c);
}

CodeItem *x87_status_to_flags(CodeItem *list)
{
    if (flags_via_fcomi())
        cg87_assert(CG87_IE_status_model);
    list = codelist_join(list, cg_regs_clobbered(1u << reg_ax));
    if (settings.target_cpu >= 2) {
        list = x87_gen_op2(list, 0xDF, 0xE0);
    } else {
        // Here the word goes through memory: DD /7 stores it, the wait lets the store finish, and
        // MOV AH,[S+1] takes its high byte, from which SAHF copies C0 to CF, C2 to PF and C3 to
        // ZF.
        list = x87_gen_temp_operand(list, 0xDD, 7, 0);
        list = x87_fwait(list);
        list = x87_gen_temp_operand(list, 0x8A, 4, 1);
    }
    list = cgen_append_op(list, 0x9E);
    cgen_code_last(list)->flags |= ci_flags_used;
    return list;
}

CodeItem *x87_gen_jump_c2(CodeItem *list, CodeItem *target)
{
    if (flags_via_fcomi()) {
        list = codelist_join(list, cg_regs_clobbered(1u << reg_ax));
        list = cgen_append_op_ea(list, 0xDF, 0xE0);
        // TEST AH,4 looks at bit 10 of the status word, C2, which FPREM leaves set while the
        // remainder is incomplete. JNZ here and JP after SAHF below ask the same question.
        list = cgen_append_op_ea(list, 0xF6, 0xC4);
        CodeItem *test = cgen_code_last(list);
        test->kind2 = kind_const;
        test->opnd2.value = 4;
        return cod_gen_jump(list, 0x75, kind_code, target);
    }
    list = x87_status_to_flags(list);
    return cod_gen_jump(list, 0x7A, kind_code, target);
}

CodeItem *x87_test_zero(CodeItem *list, ExprNode *e, bool pop)
{
    if (flags_via_fcomi()) {
        list = codelist_join(list, x87_model_push());
        list = x87_gen_op2(list, 0xD9, 0xEE);
        list = x87_gen_op2(list, 0xDF, 0xE9);
        x87_model_pop();
    } else if (settings.flags4 & CFG4_fast_float) {
        list = x87_gen_op2(list, 0xD9, 0xE4);
        list = x87_status_to_flags(list);
    } else if (settings.target_cpu >= 3) {
        list = codelist_join(list, x87_model_push());
        list = x87_gen_op2(list, 0xD9, 0xEE);
        // FUCOMPP removes both zero and value, FUCOMP just the zero. The early return keeps the
        // FSTP at the end from popping a second time.
        list = pop ? x87_gen_op2(list, 0xDA, 0xE9) : x87_gen_op2(list, 0xDD, 0xE9);
        x87_model_pop();
        if (pop)
            x87_model_pop();
        return x87_status_to_flags(list);
    } else {
        uint32_t none = 0;
        list = codelist_join(list, cod_gen_helper_call(e, helper_ftest, &none, 0));
    }
    if (pop) {
        // FSTP leaves the processor flags alone, so the test survives the pop.
        list = x87_gen_op2(list, 0xDD, 0xD8);
        x87_model_pop();
    }
    return list;
}

unsigned x87_const_load_byte(const ExprNode *e, bool imaginary_part)
{
    uint32_t type = tybasic(e->eflags);
    if (type < ty_float || type > ty_cldouble)
        cg87_assert(CG87_IE_const_type);
    bool complex = type >= ty_cfloat;
    if (imaginary_part && !complex)
        cg87_assert(CG87_IE_const_type);
    unsigned width = 0;
    switch (type) {
    case ty_float: case ty_ifloat: case ty_cfloat: width = 4; break;
    case ty_double: case ty_double_alias: case ty_idouble: case ty_cdouble: width = 8; break;
    default: width = 10; break;
    }
    const unsigned char *bytes = e->value + (imaginary_part ? width : 0);
    static const unsigned char zeros[10] = {};
    // Comparing bytes keeps -0.0 apart from +0.0: its sign bit makes the match fail, and FLDZ
    // would lose that sign.
    bool zero = memcmp(bytes, zeros, width) == 0;
    if (zero && settings.target_cpu == 7)
        return 0xEE;
    // Under this option 0 is returned even for a value with a built-in load; zero on cpu 7 was
    // already answered above.
    if ((settings.flags4 & CMD4_opt_fa) && settings.target_cpu >= 5)
        return 0;
    if (zero)
        return 0xEE;
    for (int i = 1; i < 7; i++) {
        // The table is chosen by width because a constant rounded to float can differ from the
        // same one rounded to double. A NaN matches no entry and ends in 0.
        bool equal;
        if (width == 4) {
            float f;
            memcpy(&f, bytes, 4);
            equal = (long double)f == (long double)x87_consts_float[i];
        } else if (width == 8) {
            double d;
            memcpy(&d, bytes, 8);
            equal = (long double)d == (long double)x87_consts_double[i];
        } else {
            long double x = 0;
            memcpy(&x, bytes, 10);
            equal = x == x87_consts_ldouble[i];
        }
        if (equal)
            return x87_const_second_byte[i];
    }
    return 0;
}
