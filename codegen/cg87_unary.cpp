// x87 one-operand floating operators on ST(0), and negation of a floating
// lvalue in place by flipping its sign bit in memory.
#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"

namespace {

// Emits x87 code that leaves an operator's value in ST(0) and then has x87_fix_result deliver it
// where `wanted` asks. Operands come from cg_gen_expr, or straight from memory when an lvalue is
// negated in place. The pushes and pops made by the emitted code must be matched in the
// register-stack model, since spills and reloads are decided from it.
constexpr uint32_t st0 = 1u << reg_x87_top;

}  // namespace

// The instruction overwrites ST(0) with its result, so the model needs no push or pop here.
CodeItem *x87_gen_unary(ExprNode *e, uint32_t *wanted)
{
    if (*wanted == 0)
        cg87_assert(CG87_IE_unary_wanted);
    unsigned second;
    switch (e->op) {
    case op_neg: second = 0xE0; break;    // FCHS
    case op_abs: second = 0xE1; break;    // FABS
    case op_rint: second = 0xFC; break;   // FRNDINT
    case op_sqrt: second = 0xFA; break;   // FSQRT
    case op_sin: second = 0xFE; break;    // FSIN
    case op_cos: second = 0xFF; break;    // FCOS
    default: cg87_assert(CG87_IE_unary_op);
    }
    uint32_t m = st0;
    CodeItem *list = cg_gen_expr(e->left, &m, 0);
    list = x87_gen_op2(list, 0xD9, second);
    return codelist_join(list, x87_fix_result(e, st0, wanted));
}

CodeItem *x87_gen_negate_mem(ExprNode *e, uint32_t *wanted)
{
    ExprNode *x = e->left;
    uint32_t type = tybasic(x->eflags);
    int size = (int)ty_size_table[type];
    bool complex = (ty_attr_table[type] & TYA_complex) != 0;
    CodeItem cs{};
    // Opcode 0x80 with 6 in the reg field is XOR of a byte with an immediate; for an 8-byte double
    // it addresses byte 7, which holds the sign.
    CodeItem *list = cod_gen_ea_instr(x, &cs, 0x80, 6, size - 1, 0, 0);
    CodeItem *c = cgen_code_last(list);
    c->flags &= ~(ci_opsize | ci_wait);
    c->rex &= (uint8_t)~REX_W;
    c->kind2 = kind_const;
    c->opnd2.value = 0x80;
    CodeItem base = *c;
    base.next = nullptr;
    // Moves the copy back to the operand's first byte: 7 + (1 - 8) = 0.
    x87_ea_advance(&base, 1 - size);
    if ((cs.modrm & 0xC0) == 0xC0)
        list = codelist_join(list, cg_regs_clobbered(1u << (cs.modrm & 7)));
    // For a 16-byte complex value the first XOR hit byte 15; this one hits 16 / 2 - 1 = 7, the
    // other part's sign.
    if (complex) {
        CodeItem *d = cgen_append_copy(nullptr, &base);
        x87_ea_advance(d, size / 2 - 1);
        list = codelist_join(list, d);
    }
    if (x->op == op_var)
        x->sym->flags &= ~0x100u;
    if (*wanted == 0) {
        cg_elem_used(x);
        return list;
    }
    uint32_t opcode, reg = 0;
    switch (type) {
    case ty_float: case ty_ifloat: opcode = 0xD9; break;
    case ty_double: case ty_double_alias: case ty_idouble: opcode = 0xDD; break;
    case ty_ldouble: case ty_ildouble: opcode = 0xDB; reg = 5; break;
    default: cg87_assert(CG87_x87_gen_negate_mem);
    }
    // The load reuses the XOR's addressing, so the address is built once.
    CodeItem *l = cgen_append_copy(nullptr, &base);
    l->opcode = opcode;
    l->modrm = (uint8_t)((l->modrm & 0xC7) | reg << 3);
    l->kind2 = kind_none;
    l->opnd2.value = 0;
    if (settings.target_cpu < 3)
        l->flags |= ci_wait;
    // The push's code goes before the load, because it may have to spill the deepest register to
    // make space.
    list = codelist_join3(list, x87_model_push(), l);
    cg_elem_used(x);
    return codelist_join(list, x87_fix_result(e, st0, wanted));
}

CodeItem *x87_gen_scale_log(ExprNode *e, uint32_t *wanted)
{
    if (*wanted == 0)
        cg87_assert(CG87_x87_gen_scale_log);
    unsigned op = e->op;
    if (op != op_scale && op != op_yl2x && op != op_yl2xp1)
        cg87_assert(CG87_x87_gen_scale_log);
    uint32_t m = st0;
    CodeItem *list = cg_gen_expr(e->left, &m, 0);
    // Naming the slot lets the left value be spilled while the right operand is evaluated, and
    // found again afterwards.
    x87_model_set(e->left, 0, 0);
    m = st0;
    list = codelist_join(list, cg_gen_expr(e->right, &m, 0));
    // Now the right value is in ST(0) and the left in ST(1).
    list = codelist_join(list, x87_ensure_at(e->left, 0, 1, false));
    if (op == op_scale) {
        list = x87_gen_op2(list, 0xD9, 0xFD);   // FSCALE
        // FSCALE pops nothing, so this store drops the scale; the logarithm instructions pop by
        // themselves. Either way one model pop follows.
        list = x87_gen_op2(list, 0xDD, 0xD9);   // FSTP ST(1)
    } else {
        list = x87_gen_op2(list, 0xD9, op == op_yl2x ? 0xF1 : 0xF9);
    }
    x87_model_pop();
    return codelist_join(list, x87_fix_result(e, st0, wanted));
}
