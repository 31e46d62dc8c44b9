// The SIMD operators: one SSE instruction, named by its opcode, applied to
// one or two operands with an optional 8-bit immediate, and the store of
// an XMM value by a given instruction.
#include <cstdio>
#include <cstdlib>

#include "codegen/cgxmm_internal.h"

#include "codegen/cod1.h"
#include "foundation/util.h"
#include "include/settings.h"
#include "repr/el.h"

using namespace cgxmm;

namespace {

// A register-shift opcode and the immediate form it has.
struct ShiftRow {
    // The opcode as the expression names it. PSRLDQ and PSLLDQ share the encoding 660F73, so a
    // leading 3 or 7 tells them apart here and is dropped from the emitted opcode.
    uint32_t given;
    uint32_t emitted;
    // Goes into the ModRM reg field as an opcode extension; the shifted register takes the rm
    // field.
    unsigned reg_field;
};

const ShiftRow shift_rows[] = {
    {0x660FD1, 0x660F71, 2},    // PSRLW
    {0x660FD2, 0x660F72, 2},    // PSRLD
    {0x660FD3, 0x660F73, 2},    // PSRLQ
    {0x660FE1, 0x660F71, 4},    // PSRAW
    {0x660FE2, 0x660F72, 4},    // PSRAD
    {0x660FF1, 0x660F71, 6},    // PSLLW
    {0x660FF2, 0x660F72, 6},    // PSLLD
    {0x660FF3, 0x660F73, 6},    // PSLLQ
    {0x3660F73, 0x660F73, 3},   // PSRLDQ
    {0x7660F73, 0x660F73, 7},   // PSLLDQ
};

// The instructions that take an 8-bit immediate.
const uint32_t immediate_ops[] = {
    0x0FC2,                                                     // CMPPS
    0x0FC6,                                                     // SHUFPS
    0x660F70,                                                   // PSHUFD
    0x660FC2,                                                   // CMPPD
    0x660FC6,                                                   // SHUFPD
    0xF20F70,                                                   // PSHUFLW
    0xF20FC2,                                                   // CMPSD
    0xF30F70,                                                   // PSHUFHW
    0xF30FC2,                                                   // CMPSS
    0x660F3A08, 0x660F3A09, 0x660F3A0A, 0x660F3A0B,             // ROUNDPS, ROUNDPD, ROUNDSS, ROUNDSD
    0x660F3A0C, 0x660F3A0D, 0x660F3A0E,                         // BLENDPS, BLENDPD, PBLENDW
    0x660F3A40, 0x660F3A41, 0x660F3A42,                         // DPPS, DPPD, MPSADBW
};

[[noreturn]] void bad_opcode(uint32_t c)
{
    // The opcode is printed first because the assertion carries only an error number.
    printf("op = x%x\n", c);
    cgxmm_assert(CGXMM_IE_simd_opcode);
}

// An operand read straight from memory: a variable, or an indirection
// that is not a common subexpression.
bool memory_operand(const ExprNode *e) { return e->op == op_var || (e->op == op_ind && e->count == 0); }

CodeItem *with_imm8(CodeItem *list, int64_t v)
{
    // The immediate is attached to the last instruction in the list, so this must run directly
    // after that instruction is appended.
    CodeItem *c = cgen_code_last(list);
    c->kind2 = kind_const;
    // Only the low byte is kept: -1 becomes 255 and 260 becomes 4.
    c->opnd2.value = v & 0xFF;
    return list;
}

}  // namespace

// Flattens the argument list into an array: the opcode, the first operand, then optionally a
// second operand or shift count, and an immediate. Two arguments form a one-operand instruction,
// three a shift by a constant or a two-operand instruction, and four add the immediate.
CodeItem *xmm_gen_simd_op(ExprNode *e, uint32_t *wanted)
{
    if (!settings.sse) {
        printf("SIMD operations not supported on this platform\n");
        fatal_exit(1);
    }
    int n = expr_count_args(e->left);
    // At least one slot is requested, because malloc of zero bytes may return null and would look
    // like a failure.
    ExprNode **args = (ExprNode **)malloc(sizeof(ExprNode *) * (size_t)(n ? n : 1));
    if (!args)
        cgxmm_assert(CGXMM_IE_simd_alloc);
    // The flattening gets the address of a separate cursor, so args keeps the start of the block
    // for the later free.
    ExprNode **cursor = args;
    expr_flatten_args_be(&cursor, e->left);
    e->left = nullptr;

    CodeItem *list = nullptr;
    // With no result wanted, the arguments are evaluated for their effects alone. This comes
    // before the count check, so any number of them is accepted here.
    if (*wanted == 0) {
        for (int i = 0; i < n; i++) {
            uint32_t none = 0;
            list = codelist_join(list, cg_gen_expr(args[i], &none, 0));
        }
        free(args);
        return list;
    }
    if (n < 2 || n > 4)
        cgxmm_assert(CGXMM_IE_simd_args);
    uint32_t c = (uint32_t)expr_value_int(args[0]);
    // The constant is read directly and no code is generated for it, so its use has to be recorded
    // by hand.
    cg_elem_used(args[0]);
    unsigned D;
    ExprNode *a1 = args[1];

    // An unsigned char constant marks a shift count; any other third argument is treated as an XMM
    // or memory operand.
    if (n == 3 && args[2]->op == op_const && ty_of(args[2]) == ty_uchar) {
        const ShiftRow *row = nullptr;
        for (const ShiftRow &s : shift_rows)
            if (s.given == c)
                row = &s;
        if (!row)
            bad_opcode(c);
        uint32_t vw = xmm_part(*wanted);
        list = cg_gen_expr(a1, &vw, 0);
        D = cg_lowest_reg(vw & mask_xmm);
        list = codelist_join(list, cg_regs_clobbered(bit(D)));
        // PSRLD by 5 on XMM1 arrives as 660FD2 and leaves as 660F72 with reg field 2, rm 1 and
        // immediate 5.
        list = xmm_reg_reg(list, row->emitted, row->reg_field, D);
        with_imm8(list, expr_value_int(args[2]));
        cg_elem_used(args[2]);
    } else if (n == 2) {
        CodeItem cs{};
        CodeItem *operand;
        if (memory_operand(a1)) {
            // Bit 30 is KEEP_arrival_reg: a register parameter may be read from the register it
            // arrived in.
            operand = cod_build_operand_ea(&cs, a1, 0x40000000u);
        } else {
            uint32_t aw = mask_xmm;
            operand = cg_gen_expr(a1, &aw, 0);
            unsigned A = cg_lowest_reg(aw & mask_xmm);
            // Mod 3 selects a register operand, so XMM3, number 19, gives 0xC3.
            cs.modrm = (uint8_t)(0xC0 | (A - xmm0));
        }
        uint32_t dw = xmm_part(*wanted);
        list = codelist_join(operand, cg_alloc_regs(&dw, &D, ty_of(e)));
        cs.opcode = c;
        // 0xC7 preserves the mod and rm fields while D fills the reg field: 0xC3 with D = 18
        // becomes 0xD3.
        cs.modrm = (uint8_t)((cs.modrm & 0xC7) | (D - xmm0) << 3);
        list = cgen_append_copy(list, &cs);
    } else {
        uint32_t vw = xmm_part(*wanted);
        list = cg_gen_expr(a1, &vw, 0);
        D = cg_lowest_reg(vw & mask_xmm);
        ExprNode *a2 = args[2];
        CodeItem cs{};
        if (memory_operand(a2)) {
            list = codelist_join(list, cod_build_operand_ea(&cs, a2, bit(D) | 0x40000000u));
        } else {
            uint32_t aw = mask_xmm & ~bit(D);
            // D holds the first operand until the instruction runs, so the second is generated
            // outside it and with D kept.
            list = codelist_join(list, cg_gen_expr_keep(a2, &aw, bit(D), 0));
            unsigned A = cg_lowest_reg(aw & mask_xmm);
            cs.modrm = (uint8_t)(0xC0 | (A - xmm0));
        }
        // D is both first source and destination, so its old contents are given up only after the
        // second operand is ready.
        list = codelist_join(list, cg_regs_clobbered(bit(D)));
        if (n == 4) {
            bool listed = false;
            // The four-argument form is limited to opcodes that encode an immediate byte;
            // appending one to another instruction would corrupt the code that follows.
            for (uint32_t op : immediate_ops)
                listed |= op == c;
            if (!listed)
                bad_opcode(c);
        }
        cs.opcode = c;
        cs.modrm = (uint8_t)((cs.modrm & 0xC7) | (D - xmm0) << 3);
        list = cgen_append_copy(list, &cs);
        if (n == 4) {
            with_imm8(list, expr_value_int(args[3]));
            cg_elem_used(args[3]);
        }
    }
    list = codelist_join(list, cod_move_result(e, bit(D), wanted));
    free(args);
    return list;
}

// The right side pairs a store opcode with the value. The opcode is read here and handed to
// xmm_gen_assign_op in place of op_eq, so it overrides the choice by type.
CodeItem *xmm_gen_simd_store(ExprNode *e, uint32_t *wanted)
{
    ExprNode *r = e->right;
    uint32_t opcode = (uint32_t)expr_value_int(r->left);
    // Neither the opcode constant nor the pairing node passes through expression generation, so
    // both are marked used here.
    cg_elem_used(r->left);
    cg_elem_used(r);
    return xmm_gen_assign_op(e, opcode, e->left, r->right, wanted);
}
