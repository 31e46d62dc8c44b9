// x87 result moves and operand loading: delivering a value where the
// caller wants it, and bringing an operand onto the stack in its cheapest
// form, optionally combined at once with the value below it.
#include <cstdio>
#include <cstring>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cgxmm.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "dwriter/out.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"

namespace {

// Emits the code that brings an operand onto the x87 stack and delivers a computed value where the
// caller wants it. x87_gen_load_op strips the comma prefix, picks a form by node kind and leaves
// the value on ST(0), either just loaded or combined with `first`; x87_fix_result then moves it to
// the wanted registers or flags. The emitted instructions and the stack model (x87_model_push,
// x87_model_pop, x87_model_set) have to advance together, because x87_ensure_at relies on the
// model to find `first` again. Values cross between register files through the scratch area.
constexpr uint32_t st0 = 1u << reg_x87_top;
constexpr uint32_t pair = 1u << reg_x87_pair;
// A value too wide for one register sits in two, one from each mask. Masking the allocated set
// with either constant tells which register holds the low half and which the high.
constexpr uint32_t low_half_regs = 0xE9;        // AX BX BP SI DI
constexpr uint32_t high_half_regs = 0x1000006;  // CX DX and bit 24

enum : unsigned { helper_flt_to_87 = 42, helper_dbl_to_87 = 43 };

uint32_t type_of(const ExprNode *e) { return tybasic(e->eflags); }
unsigned size_of(const ExprNode *e) { return (unsigned)ty_size_table[type_of(e)]; }
bool float_class(uint32_t t) { return t == ty_float || t == ty_ifloat || t == ty_cfloat; }
bool long_double(uint32_t t) { return t == ty_ldouble || t == ty_ildouble; }
bool memory_leaf(const ExprNode *e) { return e->op == op_var || e->op == op_ind; }
bool is_cse(const ExprNode *e) { return e->count != 0; }
uint32_t general_regs() { return cod_alloc_regs | mask_bp; }

// Operations are numbered as in the reg field of the x87 opcodes: 0 add, 1 multiply, 2 compare, 3
// compare and pop, 4 subtract, 5 reversed subtract, 6 divide, 7 reversed divide. The table swaps 4
// with 5 and 6 with 7 for operands that lie in the opposite order.
const unsigned reversed_op[8] = {0, 1, 2, 3, 5, 4, 7, 6};
// Second byte after D8 for ST = ST op ST(i), before i is added: divide (6) by ST(2) gives F0 + 2 =
// F2.
const unsigned register_form[8] = {0xC0, 0xC8, 0xD0, 0xD8, 0xE0, 0xE8, 0xF0, 0xF8};

// The flags of an x87 memory record: FWAIT on old processors, and outside
// the 16-bit model no operand-size prefix.
void memory_flags(CodeItem *list)
{
    CodeItem *c = cgen_code_last(list);
    if (settings.target_cpu < 3)
        c->flags |= ci_wait;
    if (!cod_model16())
        c->flags &= ~ci_opsize;
}

// An x87 instruction on the memory operand of a variable or indirection;
// the variable can no longer live in a register, and one use is counted.
CodeItem *memory_instr(ExprNode *x, uint32_t opcode, unsigned reg)
{
    CodeItem cs{};
    CodeItem *list = cod_gen_ea_instr(x, &cs, opcode, reg, 0, 0, 0);
    memory_flags(list);
    if (cod_model64())
        cgen_code_last(list)->rex &= (uint8_t)~REX_W;
    if (x->op == op_var)
        x->sym->flags &= ~0x100u;
    cg_elem_used(x);
    return list;
}

// FLD of a variable or indirection by its type.
CodeItem *load_by_type(ExprNode *x)
{
    switch (type_of(x)) {
    case ty_float: case ty_ifloat: case ty_cfloat:
        return memory_instr(x, 0xD9, 0);
    case ty_double: case ty_double_alias: case ty_idouble: case ty_cdouble:
        return memory_instr(x, 0xDD, 0);
    case ty_ldouble: case ty_ildouble: case ty_cldouble:
        return memory_instr(x, 0xDB, 5);
    default:
        printf("ty = x%x\n", (unsigned)type_of(x));
        cg87_assert(CG87_IE_lvalue_type);
    }
}

// MOV [S+at],reg, the whole register in the 64-bit model with `wide`.
CodeItem *store_reg(CodeItem *list, unsigned reg, int32_t at, bool wide)
{
    list = x87_gen_temp_operand(list, 0x89, reg, at);
    if (wide)
        cgen_code_orrex(cgen_code_last(list), REX_W);
    return list;
}

// Combines the operand just pushed on ST(0) with `first`, brought to
// ST(1): the popping register form DE (C1 + 8 * reversed operation).
CodeItem *combine_popping(CodeItem *list, ExprNode *first, int offset, int op)
{
    // The operand is on top and `first` below it, so the popping form has to compute ST(1) op
    // ST(0). For subtract (4) the table gives 5 and the byte is C1 + 28 hex = E9, FSUBP ST(1),ST,
    // that is first - operand. The last argument is true just for add and multiply, where the
    // order of the two does not matter.
    list = codelist_join(list, x87_ensure_at(first, offset, 1, op == 0 || op == 1));
    // One entry goes here; for op 3, DE D9 pops both and x87_gen_load_op records the second pop.
    x87_model_pop();
    return x87_gen_op2(list, 0xDE, 0xC1 + 8 * reversed_op[op]);
}

// A memory operand of width class g (0 float, 1 int32, 2 double, 3 int16).
CodeItem *memory_operand(ExprNode *m, unsigned g, ExprNode *first, int offset, int op)
{
    // The even opcode is arithmetic and the odd one after it a load: int32 (1) gives DA, so
    // subtract is DA /4 and a plain load DB /0; int16 (3) gives DE and DF.
    uint32_t opcode = 0xD8 + 2 * g;
    if (op < 0)
        return codelist_join(x87_model_push(), memory_instr(m, opcode + 1, 0));
    CodeItem *list = x87_ensure_at(first, offset, 0, false);
    return codelist_join(list, memory_instr(m, opcode, (unsigned)op));
}

// An integer in general registers through the scratch area.
CodeItem *integer_in_regs(ExprNode *x, unsigned g, ExprNode *first, int offset, int op)
{
    ExprNode *v = x->left;
    uint32_t m = cod_alloc_regs;
    CodeItem *list = cg_gen_expr(v, &m, 0);
    if (x->op == op_us2d) {
        // An unsigned word is zero-extended: a register holding 0 gives
        // the high word of the 32-bit integer that FILD loads.
        unsigned zero;
        // The zero register is picked outside m so that loading it cannot overwrite the word just
        // evaluated. With zero stored at offset 2, the word FFFF reads back as 0000FFFF, 65535; a
        // 16-bit FILD would read -1.
        list = cgen_append_reg_value(list, cod_alloc_regs & ~m, 0, &zero, 0);
        list = store_reg(list, zero, 2, false);
    } else if (cod_model16() && g == 1 && x->op != op_s2d) {
        list = store_reg(list, cg_lowest_reg(m & high_half_regs), 2, false);
    }
    unsigned reg = cod_model16() ? cg_lowest_reg(m & low_half_regs) : cg_lowest_reg(m);
    list = store_reg(list, reg, 0, false);
    uint32_t opcode = g == 1 ? 0xDA : 0xDE;
    if (op < 0) {
        list = codelist_join(list, x87_model_push());
        return x87_gen_temp_operand(list, opcode + 1, 0, 0);
    }
    list = codelist_join(list, x87_ensure_at(first, offset, 0, false));
    return x87_gen_temp_operand(list, opcode, (unsigned)op, 0);
}

// The 64-bit integer conversion: FILD m64 from memory or the scratch area.
CodeItem *long_long_to_double(ExprNode *x, ExprNode *first, int offset, int op)
{
    ExprNode *v = x->left;
    CodeItem *list;
    // x87 arithmetic takes integer memory operands of 16 and 32 bits but not 64, so the value is
    // loaded as an entry of its own and combined afterwards.
    if (memory_leaf(v) && !is_cse(v)) {
        list = codelist_join(x87_model_push(), memory_instr(v, 0xDF, 5));
    } else {
        uint32_t m = cod_model64() ? cod_alloc_regs : cod_quad_regs;
        list = cg_gen_expr(v, &m, 0);
        if (cod_model64()) {
            list = store_reg(list, cg_lowest_reg(m), 0, true);
        } else {
            list = store_reg(list, cg_lowest_reg(m & low_half_regs), 0, false);
            list = store_reg(list, cg_lowest_reg(m & high_half_regs), 4, false);
        }
        list = codelist_join(list, x87_model_push());
        list = x87_gen_temp_operand(list, 0xDF, 5, 0);
    }
    if (op >= 0)
        list = combine_popping(list, first, offset, op);
    return list;
}

// A real or imaginary constant without a built-in load becomes, in place,
// a const variable of a pooled literal holding its bytes (a long double in
// a zeroed area of the type's size), which loads like any variable.
void const_to_literal(ExprNode *x)
{
    uint32_t type = type_of(x);
    unsigned size = (unsigned)ty_size_table[type];
    unsigned width = float_class(type) ? 4 : long_double(type) ? 10 : 8;
    if (size > 32 || size < width || type > ty_ildouble)
        cg87_assert(CG87_IE_no_builtin);
    char bytes[32] = {};
    memcpy(bytes, x->value, width);
    Symbol *s = out_string_literal(x->eflags | 0x100, bytes, (int)size);
    memset(x->value, 0, sizeof x->value);
    x->op = op_var;
    x->eflags |= 0x100;
    x->sym = s;
    x->offset = 0;
}

// The general form: x evaluated onto ST(0) by the operator table.
CodeItem *general_form(ExprNode *x, ExprNode *first, int offset, int op)
{
    uint32_t m = st0;
    CodeItem *list = cg_gen_expr(x, &m, 0);
    if (op < 0)
        return list;
    list = codelist_join(list, x87_ensure_at(first, offset, 1, op == 0 || op == 1));
    x87_model_pop();
    unsigned use = reversed_op[op];
    // With the exchange, first - operand is ST(1) - ST(0), FSUBP (E9). Without it `first` is still
    // on top, and C1 + 8 * 4 = E1, FSUBRP, computes ST(0) - ST(1), the same difference.
    if (op == 4 || op == 6) {
        // An exchange that only brought first to ST(1) is dropped and the
        // operation taken the other way round.
        CodeItem *last = cgen_code_last(list);
        if (last && last->opcode == 0xD9 && last->modrm == 0xC9 && last->kind1 == kind_none) {
            last->opcode = op_nop;
            use = (unsigned)op;
        }
    }
    return x87_gen_op2(list, 0xDE, 0xC1 + 8 * use);
}

}  // namespace

// Moves the value of e from the registers in `have` to those in *wanted, and writes back to
// *wanted where it ends up. Transfers between ST(0) and general registers are tried first and
// settle the flags themselves, since the later flags branch is then not reached.
CodeItem *x87_fix_result(ExprNode *e, uint32_t have, uint32_t *wanted)
{
    uint32_t want = *wanted;
    if (want & pair)
        return x87_fix_complex_result(e, have, wanted);
    unsigned size = size_of(e);
    bool gen_wanted = (want & general_regs()) != 0, gen_have = (have & general_regs()) != 0;
    if ((gen_wanted || gen_have) && size > 8 && ((want & st0 && gen_have) || (gen_wanted && have & st0)))
        cg87_assert(CG87_IE_wide_regs);
    CodeItem *list = nullptr;
    uint32_t result = have;
    if ((want & st0) && gen_have) {
        if (cod_model16()) {
            uint32_t m = (size == 4 ? 0x5u : 0xFu) | (want & mask_flags);
            list = cod_move_result(e, have, &m);
            uint32_t none = 0;
            list = codelist_join(list, cod_gen_helper_call(e, size == 4 ? helper_flt_to_87 : helper_dbl_to_87, &none, 0));
        } else {
            // The flags are set from the general registers first; the MOV and FLD that follow
            // leave the processor flags unchanged.
            if (want & mask_flags) {
                uint32_t m = have | mask_flags;
                list = cod_move_result(e, have, &m);
            }
            list = codelist_join(list, x87_model_push());
            if (size == 4) {
                list = store_reg(list, cg_lowest_reg(have & general_regs()), 0, false);
                list = x87_gen_temp_operand(list, 0xD9, 0, 0);
            } else if (!cod_model64()) {
                list = store_reg(list, cg_lowest_reg(have & low_half_regs), 0, false);
                list = store_reg(list, cg_lowest_reg(have & high_half_regs), 4, false);
                list = x87_gen_temp_operand(list, 0xDD, 0, 0);
            } else {
                list = store_reg(list, cg_lowest_reg(have & general_regs()), 0, true);
                list = x87_gen_temp_operand(list, 0xDD, 0, 0);
            }
        }
        result = st0 | (want & mask_flags);
    } else if (gen_wanted && (have & st0)) {
        // The test needs the value still in ST(0), so it comes before the popping store; the moves
        // after it do not disturb the flags.
        if ((want & mask_flags) && !(have & mask_flags))
            list = x87_test_zero(list, e, false);
        x87_model_pop();
        list = x87_gen_temp_operand(list, size == 4 ? 0xD9 : 0xDD, 3, 0);
        // On old processors the FPU runs alongside the CPU, so the wait keeps the MOVs below from
        // reading the scratch area before the store has finished.
        list = x87_fwait(list);
        uint32_t m = want & general_regs();
        unsigned r;
        list = codelist_join(list, cg_alloc_regs(&m, &r, size == 4 ? ty_float : ty_double));
        if (size == 4) {
            if (cod_model16()) {
                list = x87_gen_temp_operand(list, 0x8B, cg_lowest_reg(m & high_half_regs), 2);
                list = x87_gen_temp_operand(list, 0x8B, cg_lowest_reg(m & low_half_regs), 0);
            } else {
                list = x87_gen_temp_operand(list, 0x8B, cg_lowest_reg(m), 0);
            }
        } else if (cod_model16()) {
            // A double in the 16-bit model takes four fixed registers, from the most significant
            // word in AX (offset 6) down to the least in DX (offset 0).
            list = x87_gen_temp_operand(list, 0x8B, reg_ax, 6);
            list = x87_gen_temp_operand(list, 0x8B, reg_bx, 4);
            list = x87_gen_temp_operand(list, 0x8B, reg_cx, 2);
            list = x87_gen_temp_operand(list, 0x8B, reg_dx, 0);
        } else if (!cod_model64()) {
            list = x87_gen_temp_operand(list, 0x8B, cg_lowest_reg(m & high_half_regs), 4);
            list = x87_gen_temp_operand(list, 0x8B, cg_lowest_reg(m & low_half_regs), 0);
        } else {
            list = x87_gen_temp_operand(list, 0x8B, cg_lowest_reg(m), 0);
            cgen_code_orrex(cgen_code_last(list), REX_W);
        }
        result = m | (want & mask_flags);
    } else if (want == 0 && have == st0) {
        list = x87_gen_op2(list, 0xDD, 0xD8);
        x87_model_pop();
        result = 0;
    } else if ((want & mask_flags) && !(have & mask_flags)) {
        if (!(have & st0))
            cg87_assert(CG87_IE_flags_source);
        // With flags alone wanted the test also pops the value; with st0 and flags wanted it stays
        // and both are reported.
        bool pop = !(want & (st0 | mask_xmm));
        list = x87_test_zero(list, e, pop);
        result = (pop ? 0 : st0) | mask_flags;
    } else if (((want & st0) && (have & mask_xmm)) || ((want & mask_xmm) && (have & st0))) {
        // Through the scratch area, by the SSE move of the type.
        if (size > 8)
            cg87_assert(CG87_IE_xmm_transfer);
        unsigned ty = tybasic(e->eflags);
        if (want & st0) {
            list = x87_gen_temp_operand(list, xmm_store_opcode(ty), cg_lowest_reg(have & mask_xmm) - 16, 0);
            list = codelist_join(list, x87_model_push());
            list = x87_gen_temp_operand(list, size == 4 ? 0xD9 : 0xDD, 0, 0);
            result = st0;
        } else {
            x87_model_pop();
            list = x87_gen_temp_operand(list, size == 4 ? 0xD9 : 0xDD, 3, 0);
            list = x87_fwait(list);
            uint32_t m = want & mask_xmm;
            unsigned r;
            list = codelist_join(list, cg_alloc_regs(&m, &r, ty));
            list = x87_gen_temp_operand(list, xmm_load_opcode(ty), r - 16, 0);
            result = 1u << r;
        }
    } else {
        if ((have & st0) && !(want & st0))
            cg87_assert(CG87_IE_result_dropped);
        result = have & (want | st0);
    }
    if (want & st0 & result)
        x87_model_set(e, 0, 0);
    *wanted = result;
    return list;
}

// True when x87_gen_load_op gives the operand a stack entry of its own before combining it. A long
// double variable answers true, since x87 arithmetic has no 80-bit memory operand; a double
// constant without a built-in load answers false, since it becomes a literal in memory. A comma
// expression is judged by its right operand.
bool x87_needs_stack_form(ExprNode *e)
{
    while (e->op == op_comma)
        e = e->right;
    switch (e->op) {
    case op_var: case op_ind:
        return long_double(type_of(e));
    case op_l2d: case op_s2d: case op_us2d:
        return false;
    case op_d2f: case op_f2d: case op_d2ld:
        return !memory_leaf(e->left);
    case op_const:
        return x87_const_load_byte(e, false) != 0 || long_double(type_of(e));
    default:
        return true;
    }
}

// A negative op loads x alone; otherwise op is applied to `first` and x, where `first`, the part
// at `offset`, is already on the stack.
CodeItem *x87_gen_load_op(ExprNode *x, uint32_t *wanted, int offset, ExprNode *first, int op)
{
    if (op == 3 && (cod_model64() || settings.sse))
        cg87_assert(CG87_IE_fcomp_model);
    CodeItem *pre = cg_gen_comma_prefix(&x);
    CodeItem *code = nullptr;
    // The rewrite turns the node into an op_var, so from here on it is handled as a variable, and
    // a constant that reaches its own case has a built-in load.
    if (x->op == op_const && !x87_const_load_byte(x, false))
        const_to_literal(x);
    uint32_t type = type_of(x);
    // Without 80-bit memory arithmetic, a long double operand is evaluated onto the stack. op_d2ld
    // stays out because its operand may be a narrower one in memory.
    if (long_double(type) && op >= 0 && x->op != op_d2ld && x->op != op_const) {
        code = general_form(x, first, offset, op);
    } else {
        switch (x->op) {
        case op_ll2d:
            code = long_long_to_double(x, first, offset, op);
            cg_elem_used(x);
            break;
        case op_const: {
            unsigned b = x87_const_load_byte(x, false);
            if (!b)
                cg87_assert(CG87_IE_no_builtin);
            code = x87_model_push();
            code = x87_gen_op2(code, 0xD9, b);
            if (op >= 0)
                code = combine_popping(code, first, offset, op);
            cg_elem_used(x);
            break;
        }
        case op_var:
        case op_ind:
            if (op < 0) {
                code = codelist_join(x87_model_push(), load_by_type(x));
                x87_model_set(x, 0, 0);
                break;
            }
            code = x87_ensure_at(first, offset, 0, false);
            // The search runs after x87_ensure_at, whose exchange can shift positions. Position 0
            // is `first` itself, so a hit must lie deeper; the register form then saves the memory
            // access.
            if (is_cse(x) && x87_model_find(x, 0) > 0) {
                int i = x87_model_find(x, 0);
                code = x87_gen_op2(code, 0xD8, register_form[op] + (unsigned)i);
                cg_elem_used(x);
            } else {
                code = codelist_join(code, memory_instr(x, float_class(type) ? 0xD8 : 0xDC, (unsigned)op));
            }
            break;
        case op_f2d:
        case op_d2f:
        case op_d2ld: {
            // ST(0) is labelled as `first` before v is evaluated, because that can push entries
            // above it and x87_ensure_at has to find it afterwards.
            if (op >= 0 && cg87.depth > 0)
                x87_model_set(first, offset, 0);
            ExprNode *v = x->left;
            // Loading a float or double widens it to 80 bits, so widening needs no instruction of
            // its own and the narrower memory operand is used directly.
            if (memory_leaf(v) && !long_double(type_of(v))) {
                code = memory_operand(v, float_class(type_of(v)) ? 0 : 2, first, offset, op);
            } else {
                uint32_t m = st0;
                code = cg_gen_expr(v, &m, 0);
                if (op >= 0)
                    code = combine_popping(code, first, offset, op);
            }
            cg_elem_used(x);
            break;
        }
        case op_l2d:
        case op_s2d:
        case op_us2d: {
            if (x->op == op_us2d && !cod_model16())
                cg87_assert(CG87_IE_us2d_model);
            if (op >= 0)
                x87_model_set(first, offset, 0);
            unsigned g = x->op == op_s2d ? 3 : 1;
            ExprNode *v = x->left;
            // op_us2d does not come straight from memory: the word there has no zero word above it
            // to complete the 32 bits that group 1 reads.
            if (x->op != op_us2d && (v->op == op_var || (v->op == op_ind && !is_cse(v))))
                code = memory_operand(v, g, first, offset, op);
            else
                code = integer_in_regs(x, g, first, offset, op);
            cg_elem_used(x);
            break;
        }
        default:
            code = general_form(x, first, offset, op);
            break;
        }
    }
    code = codelist_join(pre, code);
    // The compare popped `first`, which is recorded here. Nothing is left on the stack to deliver,
    // so the flags are the whole result and x87_fix_result is skipped.
    if (op == 3) {
        x87_model_pop();
        code = x87_status_to_flags(code);
        *wanted = mask_flags;
        return code;
    }
    return codelist_join(code, x87_fix_result(x, st0, wanted));
}

CodeItem *x87_gen_typed_lvalue(ExprNode *e, uint32_t *wanted)
{
    CodeItem cs{};
    // With nothing wanted, just the operand's address is built, with whatever code that takes, and
    // no load follows.
    if (!*wanted)
        return cod_build_operand_ea(&cs, e, 0);
    uint32_t opcode, reg = 0;
    switch (type_of(e)) {
    case ty_float: case ty_ifloat: opcode = 0xD9; break;
    case ty_double: case ty_double_alias: case ty_idouble: opcode = 0xDD; break;
    case ty_ldouble: case ty_ildouble: opcode = 0xDB; reg = 5; break;
    default:
        printf("ty = x%x\n", (unsigned)type_of(e));
        cg87_assert(CG87_IE_lvalue_type);
    }
    CodeItem *list = x87_model_push();
    list = codelist_join(list, cod_gen_ea_instr(e, &cs, opcode, reg, 0, 0, 0));
    memory_flags(list);
    return codelist_join(list, x87_fix_result(e, st0, wanted));
}
