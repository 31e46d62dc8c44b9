// The conditional jump taken when an expression is true: JNE after a value
// that sets the flags, JB after a bit test, and for a comparison the jump
// of its operator, signedness and zero operand.
#include "codegen/cod3_exit.h"
#include "codegen/cg87.h"
#include "codegen/cgelem.h"

#include <cstring>

#include "codegen/cgcod.h"
#include "codegen/cgcod_frame.h"
#include "codegen/cod3.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/symbol.h"
#include "include/tycodes.h"

namespace {

enum : uint32_t { JB = 0x72, JAE = 0x73, JE = 0x74, JNE = 0x75, JBE = 0x76, JA = 0x77, JP_JNE = 0x7A75 };

unsigned code_of(const ExprNode *e)
{
    return e->eflags & 0xFF;
}

bool floating(unsigned t)
{
    return t >= ty_float && t <= ty_cldouble;
}

// A floating result of a call comes back in the x87 or XMM registers
// except in the 16-bit models without the x87 convention.
bool fp_result_regs(unsigned t)
{
    if (cod_model64() || (settings.target_env & ENV_flat32))
        return true;
    return t == ty_ldouble || t == ty_ildouble || t >= ty_cfloat;
}

bool is_call(unsigned op)
{
    return op >= op_call && op <= op_ucall_pure;
}

bool zero_const(const ExprNode *e)
{
    if (e->op != op_const)
        return false;
    unsigned size = (unsigned)ty_size_table[code_of(e)];
    if (size > EXPR_VALUE_SIZE || size == 0)
        size = 8;
    static const unsigned char zeros[EXPR_VALUE_SIZE] = {};
    return memcmp(e->value, zeros, size) == 0;
}

// Jumps for <=, >, <, >=, ==, != by case: signed, signed against zero,
// unsigned, unsigned against zero.
const uint8_t int_jumps[4][6] = {
    {0x7E, 0x7F, 0x7C, 0x7D, 0x74, 0x75},
    {0x7E, 0x7F, 0x78, 0x79, 0x74, 0x75},
    {0x76, 0x77, 0x72, 0x73, 0x74, 0x75},
    {0x74, 0x75, 0x72, 0x73, 0x74, 0x75},
};

}  // namespace

uint32_t cod_cond_jump_opcode(ExprNode *e)
{
    while (e->op == op_comma || e->op == op_eq) {
        if (e->op == op_eq && !op_is_leaf(e->left->op))
            break;
        e = e->right;
    }
    if (e->count != e->pending)
        return JNE;
    unsigned op = e->op;
    if (!op_is_relational(op)) {
        unsigned t = code_of(e);
        if (floating(t) && settings.inline8087 &&
            (t == ty_ldouble || t == ty_ildouble || t >= ty_cfloat || op == op_ind ||
             (is_call(op) && fp_result_regs(t))))
            return JP_JNE;
        return (op >= op_bt && op <= op_bts) || op == op_btst ? (uint32_t)JB : (uint32_t)JNE;
    }
    unsigned lt = code_of(e->left), rt = code_of(e->right);
    if (floating(lt)) {
        // The x87 comparisons put the right operand (or a pushed zero) on
        // top in some forms; the flags then describe the operands swapped.
        // The run-time comparison helpers leave the flags of the operands
        // in their own order.
        if (settings.inline8087) {
            bool zero = zero_const(e->right), swap;
            if (rel_unord_invalid_table[op - OP_REL_FIRST] || (settings.flags4 & CFG4_fast_float))
                swap = cod_model64() || settings.sse || (!zero && x87_needs_stack_form(e->right));
            else
                swap = !(zero && settings.target_cpu <= 2);
            if (swap)
                op = cgelem_swap_rel_op(op);
        }
        static const uint16_t x87_jumps[OP_REL_COUNT] = {
            0x7B76, 0x77, 0x7B72, 0x73, 0x7B74, 0x7A75, 0x7A, 0x75, 0x7B, 0x76, 0x72, 0x7A73, 0x7A77,
            0x74, 0x76, 0x72, 0x7A73, 0x7A77, 0x7B, 0x74, 0x7A, 0x77, 0x73, 0x7B72, 0x7B76, 0x75};
        return x87_jumps[op - OP_REL_FIRST];
    }
    uint32_t jump;
    if (op <= op_ne) {
        uint32_t la = ty_attr_table[lt], ra = ty_attr_table[rt];
        bool uns = ((la | ra) & (TYA_unsigned | TYA_pointer)) != 0;
        if (!uns && !((la & ra) & TYA_integral))
            cod3_assert(COD3_condjump_type);
        int row = (uns ? 2 : 0) + (zero_const(e->right) ? 1 : 0);
        jump = int_jumps[row][op - op_le];
        // The generator compares such operands the other way round.
        if (uns && e->right->op != op_const && e->right->op != op_relconst) {
            if (jump == JA)
                jump = JB;
            else if (jump == JBE)
                jump = JAE;
        }
    } else {
        static const uint16_t unordered[] = {0x7A, 0x75, 0x7B, 0x76, 0x72, 0x7A73, 0x7A77, 0x74, 0x76, 0x72,
                                             0x7A73, 0x7A77, 0x7B, 0x74, 0x7A, 0x77, 0x73, 0x7B72, 0x7B76, 0x75};
        jump = unordered[op - op_unord];
    }
    if ((jump & 0xF0) != 0x70 || jump > 0xFFFF)
        cod3_assert(COD3_condjump_opcode);
    return jump;
}

uint32_t cod_frame_reg_free()
{
    Symbol *f = sym_current_function;
    uint32_t ty = f && f->type ? f->type->ty : 0;
    unsigned t = ty & 0xFF;
    if (cod_word_size() != 4 || (settings.flags1 & 0xC0) || cg_frame.has_inline_asm || (ty & 0x40000) ||
        (f && f->finfo && (f->finfo->fflags & 0x8000)) || t == ty_interrupt_func)
        return 0;
    cg_layout_locals(0);
    cg_frame.local_size = cg_layout.autos.size + cg_layout.home.size;
    bool free = (settings.flags4 & CMD4_opt_fa) && settings.target_cpu > 4 && !(ty_attr_table[t] & TYA_far_func) &&
                !(settings.flags1 & CFG1_stack_check) && cg_frame.local_size < 256 &&
                !(cgcod.eh_usage & ~0x80u) && !cgcod.alloca_state;
    return free ? 0x20 : 0;
}
