// x87 conversions of floating values to integers: through the machine
// stack with the truncating control word, through a 64-bit store in the
// scratch area, to unsigned 64 bits by comparison with 2^63, and rounding
// in the current mode; and the loading of a constant control word.
#include "codegen/cg87.h"
#include "codegen/cgcod.h"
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

constexpr uint32_t st0 = 1u << reg_x87_top;
// The two words differ only in the rounding control, bits 10 and 11: both set means truncation,
// both clear means round to nearest.
constexpr uint32_t cw_truncate = 0x0FBF;
constexpr uint32_t cw_nearest = 0x03BF;
// In a register pair the low half comes from this set and the high half from CX or DX, so one mask
// can name both halves without ambiguity.
constexpr uint32_t low_half_regs = 0xE9;    // AX BX BP SI DI
constexpr uint32_t high_half_regs = 0x06;   // CX DX
constexpr uint32_t mask_ax = 1u << reg_ax, mask_bx = 1u << reg_bx, mask_cx = 1u << reg_cx, mask_dx = 1u << reg_dx;

enum : unsigned { helper_dbllllng = 34, helper_dblint87 = 44, helper_dbllng87 = 45 };

// The pooled literals holding the two control words, made on first use.
struct Cg87ConvertState {
    // Null until first use, and null again after cg87_convert_reset, so that the next use makes a
    // new literal.
    Symbol *truncate_literal;
    Symbol *nearest_literal;
};
Cg87ConvertState cvt;

// When true, control words are written as immediates into stack or scratch memory; otherwise they
// are loaded from the pooled literals.
bool frame_control_words() { return (settings.flags4 & CFG4_opt_pragma) != 0; }

unsigned result_bytes(const ExprNode *e) { return (unsigned)ty_size_table[tybasic(e->eflags)]; }

// The operand evaluated onto ST(0).
CodeItem *operand_to_st0(ExprNode *e)
{
    // The value occupies one slot of the stack model; the caller must call x87_model_pop once its
    // code has consumed it.
    uint32_t m = st0;
    return cg_gen_expr(e->left, &m, 0);
}

// An instruction on [ESP+disp] (RSP in the 64-bit model).
CodeItem *stack_instr(CodeItem *list, uint32_t opcode, unsigned reg, int32_t disp)
{
    CodeItem t{};
    t.opcode = opcode;
    t.sib = 0x24;
    // An rm field of 4 calls for the SIB byte, and 0x24 there means ESP as base with no index.
    // Without a displacement mod is 0; otherwise mod is 2 with 32 bits of displacement, so reg 7
    // at [ESP+4] gets ModRM 0xBC.
    if (disp == 0) {
        t.modrm = (uint8_t)(0x04 | (reg & 7) << 3);
    } else {
        t.modrm = (uint8_t)(0x84 | (reg & 7) << 3);
        t.kind1 = kind_const;
        t.opnd1.value = disp;
    }
    if (opcode >= 0xD8 && opcode <= 0xDF)
        list = x87_fwait(list);
    return cgen_append_copy(list, &t);
}

CodeItem *with_immediate(CodeItem *list, int64_t value)
{
    // Patches the last instruction of the list, so it must be called directly after the
    // instruction that takes the immediate.
    CodeItem *c = cgen_code_last(list);
    c->kind2 = kind_const;
    c->opnd2.value = value;
    return list;
}

CodeItem *with_rex_w(CodeItem *list)
{
    if (cod_model64())
        cgen_code_last(list)->rex |= REX_W;
    return list;
}

// MOV dword [scratch+at], value.
CodeItem *scratch_store_imm(CodeItem *list, int32_t at, uint32_t value)
{
    return with_immediate(x87_gen_temp_operand(list, 0xC7, 0, at), (int64_t)value);
}

Symbol *control_word_literal(uint32_t cw)
{
    // Only the first request for a slot determines its bytes, and any value but cw_truncate shares
    // the nearest slot. Callers must therefore pass one of the two constants.
    Symbol **slot = cw == cw_truncate ? &cvt.truncate_literal : &cvt.nearest_literal;
    if (!*slot) {
        // Low byte first, as FLDCW reads it: 0x0FBF becomes BF 0F.
        char bytes[2] = {(char)(cw & 0xFF), (char)(cw >> 8)};
        *slot = out_string_literal(ty_short | 0x100, bytes, 2);
    }
    return *slot;
}

// The result registers: the wanted ones among `pool`, or all of `pool`.
uint32_t result_pool(uint32_t wanted, uint32_t pool)
{
    // The fallback is limited to cod_alloc_regs, but a wanted register needs only to be in `pool`.
    // This lets BP be used on request even where it is not generally allocatable.
    uint32_t m = wanted & pool;
    return m ? m : (pool & cod_alloc_regs);
}

}  // namespace

void cg87_convert_reset()
{
    cvt = Cg87ConvertState{};
}

CodeItem *x87_load_control_word(uint32_t cw, CodeItem *list)
{
    // Overwrites the word at scratch offset 0, so a caller must hold nothing there in this mode.
    // The operand-size flag makes the store 16 bits wide.
    if (frame_control_words()) {
        list = with_immediate(x87_gen_temp_operand(list, 0xC7, 0, 0), (int64_t)cw);
        cgen_code_last(list)->flags |= ci_opsize;
        return x87_gen_temp_operand(list, 0xD9, 5, 0);
    }
    // A temporary variable node lets the ordinary operand code address the literal in whichever
    // way the memory model requires.
    ExprNode v{};
    v.op = op_var;
    v.eflags = ty_short | 0x100;
    v.sym = control_word_literal(cw == cw_truncate ? cw_truncate : cw_nearest);
    CodeItem cs{};
    list = x87_fwait(list);
    CodeItem *load = cod_gen_ea_instr(&v, &cs, 0xD9, 5, 0, 0, 0);
    CodeItem *c = cgen_code_last(load);
    // FLDCW has a fixed 16-bit memory operand, so neither an operand-size prefix nor REX.W belongs
    // on it.
    c->flags &= ~ci_opsize;
    c->rex &= (uint8_t)~REX_W;
    return codelist_join(list, load);
}

CodeItem *x87_gen_to_int_stack(ExprNode *e, uint32_t *wanted)
{
    if (*wanted == 0)
        cg87_assert(CG87_x87_gen_to_int_stack);
    uint32_t store_op, store_reg;
    unsigned size;
    unsigned helper;
    switch (e->op) {
    case op_d2l: store_op = 0xDB; store_reg = 3; size = 4; helper = helper_dbllng87; break;
    case op_d2s: store_op = 0xDF; store_reg = 3; size = 2; helper = helper_dblint87; break;
    // An unsigned short such as 40000 does not fit a signed 16-bit store, so 32 bits are stored
    // and the low half is used.
    case op_d2us: store_op = 0xDB; store_reg = 3; size = 4; helper = helper_dbllng87; break;
    case op_d2ll: store_op = 0xDF; store_reg = 7; size = 8; helper = helper_dbllllng; break;
    default: cg87_assert(CG87_x87_gen_to_int_stack);
    }
    if (cod_model16()) {
        // This helper takes its operand in four general registers, so nothing is on the x87 stack
        // and no model pop follows, unlike the other helpers.
        if (e->op == op_d2ll) {
            uint32_t m = mask_ax | mask_bx | mask_cx | mask_dx;
            CodeItem *list = cg_gen_expr(e->left, &m, 0);
            return codelist_join(list, cod_gen_helper_call(e, helper, wanted, 0));
        }
        CodeItem *list = operand_to_st0(e);
        list = codelist_join(list, cod_gen_helper_call(e, helper, wanted, 0));
        x87_model_pop();
        return list;
    }
    int ws = cod_word_size();
    // Room for the integer, the saved control word and, in frame mode, the truncating one, rounded
    // up to whole words. In the 32-bit model a short needs 2+2 = 4 bytes, a long 4+2 = 6, hence 8,
    // and a 64-bit integer 10, hence 12.
    int n = (int)size + 2 + (frame_control_words() ? 2 : 0);
    n = (n + ws - 1) / ws * ws;
    CodeItem *list = operand_to_st0(e);
    // A single word is reserved by one push; the value pushed does not matter, as it is
    // overwritten.
    if (n == ws)
        list = cod_gen_push_reg(list, reg_ax);
    else
        list = cod_gen_sp_adjust(list, n);
    // The caller's control word is kept above the integer.
    list = stack_instr(list, 0xD9, 7, (int32_t)size);
    list = x87_fwait(list);
    if (frame_control_words()) {
        list = with_immediate(stack_instr(list, 0xC7, 0, (int32_t)size + 2), cw_truncate);
        cgen_code_last(list)->flags |= ci_opsize;
        list = stack_instr(list, 0xD9, 5, (int32_t)size + 2);
    } else {
        list = x87_load_control_word(cw_truncate, list);
    }
    x87_model_pop();
    list = x87_fwait(list);
    list = stack_instr(list, store_op, store_reg, 0);
    if (size == 8)
        list = with_rex_w(list);
    uint32_t m = result_pool(*wanted, cod_alloc_regs | mask_bp);
    unsigned r;
    list = codelist_join(list, cg_alloc_regs(&m, &r, size == 8 ? ty_llong : (size == 2 ? ty_short : ty_int)));
    m &= ~mask_flags;
    list = x87_fwait(list);
    list = with_rex_w(stack_instr(list, 0xD9, 5, (int32_t)size));
    int popped = 0;
    // The low half is at the lower address and so must be popped first; r is the high register of
    // the pair.
    if ((int)size > ws) {
        list = cod_gen_pop_reg(list, cg_lowest_reg(m & low_half_regs));
        popped += ws;
    }
    // The pop takes a whole word, so for a smaller integer the upper bits of r hold leftovers such
    // as the saved control word. Only the low `size` bytes count.
    list = cod_gen_pop_reg(list, r);
    popped += ws;
    // Releases what the pops did not: 12-8 = 4 bytes for a 64-bit integer in the 32-bit model.
    if (n > popped)
        list = cod_gen_sp_adjust(list, -(n - popped));
    return codelist_join(list, cod_move_result(e, m, wanted));
}

CodeItem *x87_gen_to_int(ExprNode *e, uint32_t *wanted)
{
    if (cod_model16())
        cg87_assert(CG87_x87_gen_to_int);
    CodeItem *list = operand_to_st0(e);
    uint32_t m = result_pool(*wanted, cod_alloc_regs);
    unsigned r;
    list = codelist_join(list, cg_alloc_regs(&m, &r, ty_int));
    // Scratch layout: the 64-bit integer at 0, the truncating control word at 10 (the upper half
    // of this dword) and the caller's at 12.
    list = scratch_store_imm(list, 8, 0x0FBF0000);
    list = x87_gen_temp_operand(list, 0xD9, 7, 12);
    list = x87_gen_temp_operand(list, 0xD9, 5, 10);
    // A 64-bit store also covers unsigned 32-bit values beyond the signed range: 3000000000 is
    // stored exactly and its low dword, 0xB2D05E00, is the result.
    list = x87_gen_temp_operand(list, 0xDF, 7, 0);
    list = x87_gen_temp_operand(list, 0xD9, 5, 12);
    list = x87_gen_temp_operand(list, 0x8B, r, 0);
    x87_model_pop();
    return codelist_join(list, cod_move_result(e, 1u << r, wanted));
}

CodeItem *x87_gen_to_uint64(ExprNode *e, uint32_t *wanted)
{
    if (*wanted == 0 || cod_model16())
        cg87_assert(CG87_x87_gen_to_uint64);
    bool m64 = cod_model64();
    CodeItem *list = operand_to_st0(e);
    uint32_t result;
    unsigned low, high, further;
    if (!m64) {
        result = *wanted & (low_half_regs | high_half_regs) & cod_alloc_regs;
        // Both halves need a register, so a request lacking either one is widened to the full
        // pools, and cod_move_result moves the value afterwards.
        if (!(result & low_half_regs) || !(result & high_half_regs))
            result = (low_half_regs | high_half_regs) & cod_alloc_regs;
        unsigned r;
        list = codelist_join(list, cg_alloc_regs(&result, &r, ty_ullong));
        result &= ~mask_flags;
        high = r;
        low = cg_lowest_reg(result & low_half_regs);
        further = high;
    } else {
        result = result_pool(*wanted, cod_alloc_regs);
        list = codelist_join(list, cg_alloc_regs(&result, &low, ty_ullong));
        result &= ~mask_flags;
        // `further` must outlive the status word read into AX and must not be the result register,
        // so both are excluded.
        uint32_t f = cod_alloc_regs & ~result & ~mask_ax;
        list = codelist_join(list, cg_alloc_regs(&f, &further, ty_int));
        high = low;
    }
    list = cod_load_const_reg(list, further, 0x80000000u, 0);
    list = codelist_join(list, cg_regs_clobbered((1u << further) | mask_ax));
    list = scratch_store_imm(list, 0, 0);
    list = x87_gen_temp_operand(list, 0x89, further, 4);
    // Completes the 80-bit constant 2^63: the mantissa at 0 has only its top bit set, and the
    // exponent 0x403E is 16383+63. The upper half of the same dword places the truncating control
    // word at offset 10.
    list = scratch_store_imm(list, 8, (cw_truncate << 16) | 0x403E);
    list = codelist_join(list, x87_model_push());
    list = x87_gen_temp_operand(list, 0xDB, 5, 0);
    // Compares 2^63 with the value below it and pops the constant. C0, which arrives as bit 0 of
    // AH, is set when 2^63 is the smaller.
    list = x87_gen_op2(list, 0xD8, 0xD9);
    x87_model_pop();
    list = x87_gen_op2(list, 0xDF, 0xE0);
    list = x87_gen_temp_operand(list, 0xD9, 7, 12);
    list = x87_gen_temp_operand(list, 0xD9, 5, 10);
    list = with_immediate(cgen_append_op_ea(list, 0xF6, 0xC4), 1);
    CodeItem *small = cgen_append_fixed_op(nullptr);
    CodeItem *end = cgen_append_fixed_op(nullptr);
    // A value of exactly 2^63 also jumps. It overflows the signed store, but the x87's masked
    // response is 0x8000000000000000, the very bits wanted.
    list = cod_gen_jump(list, 0x74, kind_code, small);

    // 2^63 is below the value: convert the difference and set the top bit.
    list = x87_gen_temp_operand(list, 0xDB, 5, 0);
    list = x87_gen_op2(list, 0xDE, 0xE9);
    list = x87_gen_temp_operand(list, 0xDF, 7, 0);
    if (!m64) {
        list = x87_gen_temp_operand(list, 0x8B, low, 0);
        // `high` still holds 0x80000000 and the difference is below 2^63, so the addition sets the
        // top bit without a carry. For 2^63+5 the difference is 5, giving low 5 and high
        // 0x80000000.
        list = x87_gen_temp_operand(list, 0x03, high, 4);
    } else {
        list = with_rex_w(x87_gen_temp_operand(list, 0x8B, low, 0));
        // Shifts 0x80000000 up to bit 63. The ModRM value selects SHL on `further`, with REX.B
        // added for R8 and above.
        list = with_rex_w(cgen_append_op_ea_val(list, 0xC1, 0xE0 | (further & 7) | (further & 8 ? (uint32_t)REX_B << 16 : 0u), 32));
        list = with_rex_w(cod_gen_reg_reg(list, 0x03, low, further));
    }
    list = x87_gen_temp_operand(list, 0xD9, 5, 12);
    list = cod_gen_jump(list, 0xE9, kind_code, end);

    list = codelist_join(list, small);
    list = x87_gen_temp_operand(list, 0xDF, 7, 0);
    if (!m64) {
        list = x87_gen_temp_operand(list, 0x8B, low, 0);
        list = x87_gen_temp_operand(list, 0x8B, high, 4);
    } else {
        list = with_rex_w(x87_gen_temp_operand(list, 0x8B, low, 0));
    }
    list = x87_gen_temp_operand(list, 0xD9, 5, 12);
    list = codelist_join(list, end);
    // Each path pops the operand once at run time, so the model drops it once, after they join.
    x87_model_pop();
    return codelist_join(list, cod_move_result(e, result, wanted));
}

CodeItem *x87_gen_round_to_int(ExprNode *e, uint32_t *wanted)
{
    // Without a wanted result the operand is still evaluated, for its side effects.
    if (*wanted == 0) {
        uint32_t none = 0;
        return cg_gen_expr(e->left, &none, 0);
    }
    unsigned size = result_bytes(e);
    uint32_t op, reg;
    switch (size) {
    case 2: op = 0xDF; reg = 3; break;
    case 4: op = 0xDB; reg = 3; break;
    case 8: op = 0xDF; reg = 7; break;
    default: cg87_assert(CG87_x87_gen_round_to_int);
    }
    CodeItem *list = operand_to_st0(e);
    // The control word is left alone, so the current rounding mode applies: under round to
    // nearest, 2.5 becomes 2.
    list = x87_gen_temp_operand(list, op, reg, 0);
    x87_model_pop();
    uint32_t m = result_pool(*wanted, cod_alloc_regs | mask_bp);
    unsigned r;
    list = codelist_join(list, cg_alloc_regs(&m, &r, size == 8 ? ty_llong : (size == 2 ? ty_short : ty_int)));
    m &= ~mask_flags;
    list = x87_fwait(list);
    int ws = cod_word_size();
    // In the 32-bit model a 64-bit result is read as two dwords, the high one at offset 4 into r
    // and the low one at 0 into the low-half register.
    if ((int)size > ws) {
        list = x87_gen_temp_operand(list, 0x8B, r, ws);
        list = x87_gen_temp_operand(list, 0x8B, cg_lowest_reg(m & low_half_regs), 0);
    } else {
        list = x87_gen_temp_operand(list, 0x8B, r, 0);
        if (size == 8)
            list = with_rex_w(list);
        if (size == 2)
            cgen_code_last(list)->flags |= ci_opsize;
    }
    return codelist_join(list, cod_move_result(e, m, wanted));
}
