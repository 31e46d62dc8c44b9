// Function calls: the arguments flattened, pushed or loaded into the
// registers of the calling convention, the call instruction and the
// removal of the arguments; and the address of an argument slot.
#include <cstring>
#include <vector>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cgcod_frame.h"
#include "codegen/cgreg.h"
#include "codegen/cgxmm.h"
#include "codegen/cod1.h"
#include "codegen/cod1_call_far.h"
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/rtlsym.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

struct CallArgEntry {
    ExprNode *e;
    unsigned reg1, reg2;   // no_reg: on the stack
    unsigned padding;
};

struct CallConvRegs {
    uint32_t func_code;
    unsigned examined;
    unsigned next_int, next_xmm;
    unsigned n_int, n_xmm;
    const unsigned *int_regs;
    const unsigned *xmm_regs;
};

unsigned type_size(uint32_t ty) { return (unsigned)ty_size_table[tybasic(ty)]; }

// The 64-bit model whose parameters take 8-byte slots, with a home area.
bool slot_model() { return cod_model64() && (settings.target_env & 0x4000); }

void cod_flatten_args(ExprNode *e, std::vector<CallArgEntry> &out)
{
    while (e->op == op_param) {
        cod_flatten_args(e->left, out);
        cg_elem_used(e);
        e = e->right;
    }
    out.push_back({e, no_reg, no_reg, 0});
}

void cod_callconv_init(CallConvRegs *d, uint32_t code)
{
    static const unsigned ax[] = {reg_ax}, cx[] = {reg_cx};
    *d = CallConvRegs{};
    d->func_code = code;
    int ws = cod_word_size();
    if (ws == 2)
        return;
    if (ws == 4) {
        if (code == ty_d_func) {
            d->int_regs = ax;
            d->n_int = 1;
        } else if (code == ty_member_func) {
            d->int_regs = cx;
            d->n_int = 1;
        }
        return;
    }
    if (ws != 8)
        cod1_assert(COD1_call_form);
    static const unsigned win_int[] = {reg_cx, reg_dx, 8, 9}, win_xmm[] = {16, 17, 18, 19};
    static const unsigned sys_int[] = {reg_di, reg_si, reg_dx, reg_cx, 8, 9},
                          sys_xmm[] = {16, 17, 18, 19, 20, 21, 22, 23};
    if (slot_model()) {
        d->int_regs = win_int;
        d->xmm_regs = win_xmm;
        d->n_int = d->n_xmm = 4;
    } else {
        d->int_regs = sys_int;
        d->xmm_regs = sys_xmm;
        d->n_int = 6;
        d->n_xmm = 8;
    }
}

bool cod_arg_fits_reg(uint32_t ty)
{
    unsigned code = tybasic(ty);
    uint32_t attr = ty_attr_table[code];
    if (attr & (TYA_real | TYA_complex | TYA_imaginary))
        return false;
    unsigned size = type_size(ty);
    if (code == ty_struct || code == 39)
        return false;   // (their sizes are the struct's; cod_arg_regs keeps them on the stack)
    return (int)size <= cod_word_size();
}

// A register for one part of an argument, by the part's type code; no_reg
// when none is left for it. In the 8-byte-slot model the positions of both
// kinds of register advance together.
unsigned take_reg(CallConvRegs *d, unsigned part, bool wide)
{
    if (d->next_int < d->n_int && cod_arg_fits_reg(part) &&
        (wide || (d->examined == 1 && (d->func_code == ty_d_func || d->func_code == ty_member_func)))) {
        unsigned r = d->int_regs[d->next_int++];
        if (slot_model())
            d->next_xmm++;
        return r;
    }
    if (d->next_xmm < d->n_xmm && (ty_attr_table[part] & TYA_xmm)) {
        unsigned r = d->xmm_regs[d->next_xmm++];
        if (slot_model())
            d->next_int++;
        return r;
    }
    return no_reg;
}

// Whether the argument travels in registers; the registers in `first` and,
// for a value in two, `second`.
bool cod_arg_regs(CallConvRegs *d, uint32_t ty, unsigned *first, unsigned *second)
{
    d->examined++;
    *first = *second = no_reg;
    unsigned code = tybasic(ty);
    bool wide = cod_model64();
    unsigned part1 = code, part2 = 0;   // 0: no second part
    if (wide) {
        // Structs by value stay on the stack (their eight-byte parts are
        // not recorded).
        if (code == ty_struct || code == ty_array)
            return false;
        if (slot_model()) {
            // (A complex float travels as a pointer-sized value: the
            // generators have no form that leaves one in an integer
            // register.)
            if (code == ty_cfloat)
                cod1_assert(COD1_call_form);
        } else if ((code == ty_cent || code == ty_ucent) && d->next_int + 2 <= d->n_int) {
            *first = d->int_regs[d->next_int++];
            *second = d->int_regs[d->next_int++];
            return true;
        } else if (code == ty_cdouble && d->next_xmm + 2 <= d->n_xmm) {
            *first = d->xmm_regs[d->next_xmm++];
            *second = d->xmm_regs[d->next_xmm++];
            return true;
        }
    }
    unsigned saved_int = d->next_int, saved_xmm = d->next_xmm;
    *first = take_reg(d, part1, wide);
    if (*first == no_reg)
        return false;
    if (part2 && (*second = take_reg(d, part2, wide)) == no_reg) {
        d->next_int = saved_int;
        d->next_xmm = saved_xmm;
        *first = no_reg;
        return false;
    }
    return true;
}

// The bytes of a struct or array value: its full size.
unsigned aggregate_size(ExprNode *e)
{
    if (e->op == op_unary142 && e->left && e->left->type)
        return typenode_size(e->left->type);
    if (!e->type)
        cod1_assert(COD1_struct_arg);
    return typenode_size(e->type);
}

bool is_aggregate(ExprNode *e)
{
    unsigned code = tybasic(e->eflags);
    return code == ty_struct || code == ty_array || e->op == op_unary142;
}

// The alignment of an argument's value: a struct's or array's by its type.
unsigned arg_alignment(ExprNode *e)
{
    if (!is_aggregate(e))
        return (unsigned)ty_align_table[tybasic(e->eflags)];
    TypeNode *t = e->op == op_unary142 && e->left && e->left->type ? e->left->type : e->type;
    if (!t)
        cod1_assert(COD1_struct_arg);
    return (unsigned)typenode_alignment(t);
}

unsigned cod_arg_size(ExprNode *e, unsigned slot)
{
    unsigned size = is_aggregate(e) ? aggregate_size(e) : type_size(e->eflags);
    return (size + slot - 1) / slot * slot;
}

// SUB SI, n.
CodeItem *op_sub_si(CodeItem *list, int n)
{
    list = cgen_append_op_ea_val(list, 0x81, 0xC0 | 5 << 3 | reg_si, n);
    if (cod_model64())
        cgen_code_orrex(cgen_code_last(list), REX_W);
    return list;
}

// Pushes a struct passed by value, highest word first: a small variable
// straight from memory, anything else through its address in SI, by one
// push per word or, from five words on, by a loop counted in CX.
CodeItem *push_struct(ExprNode *e, unsigned size)
{
    int ws = cod_word_size();
    CodeItem *list = cg_gen_comma_prefix(&e->left);
    ExprNode *a = e->left;
    unsigned bytes = aggregate_size(e);
    unsigned words = size / (unsigned)ws;
    if (bytes == 0 || words == 0) {
        cg_elem_used(a);
        cg_elem_used(e);
        return list;
    }
    if (a->op == op_var && words <= 4 && bytes % 4 == 0) {
        // The 16-bit model from the 386 on pushes doublewords.
        int step = cod_push_dwords(size) ? 4 : ws;
        for (int at = (int)size - step; at >= 0; at -= step) {
            CodeItem c{};
            list = codelist_join(list, cod_gen_ea_instr(a, &c, 0xFF, 6, at, 0, 0));
            if (step != ws)
                cgen_code_last(list)->flags |= ci_opsize;
            list = cgen_append_special_value(list, step);
            cgcod.pushed_bytes += step;
        }
        cg_elem_used(a);
        cg_elem_used(e);
        return list;
    }
    uint32_t si = 1u << reg_si;
    uint32_t override = 0;   // the segment the pushes through SI read
    if (cod_model16()) {
        list = codelist_join(list, cod_struct_arg_address16(a, &override));
    } else if (a->op == op_ind) {
        uint32_t m = si;
        list = codelist_join(list, cg_gen_expr(a->left, &m, 0));
        if (m != si)
            cod1_assert(COD1_struct_arg);
        cg_elem_used(a);
    } else if (a->op == op_var) {
        CodeItem c{};
        list = codelist_join(list, cod_gen_ea_instr(a, &c, 0x8D, reg_si, 0, 0, si));
        if (cod_model64())
            cgen_code_orrex(cgen_code_last(list), REX_W);
        cg_elem_used(a);
    } else {
        cod1_assert(COD1_struct_arg);
    }
    int32_t top = (int32_t)((words - 1) * (unsigned)ws);
    auto push_at = [&](CodeItem *to, int32_t disp) {
        CodeItem c{};
        c.opcode = 0xFF;
        c.flags = override;
        cod_set_ea_base_index(&c, reg_si, -1, 1, disp);
        c.modrm = (uint8_t)((c.modrm & 0xC7) | 6 << 3);
        if (disp == 0)
            c.modrm &= 0x3F;
        return cgen_append_copy(to, &c);
    };
    if (words < 5) {
        for (unsigned w = words; w-- > 0;) {
            list = push_at(list, (int32_t)(w * (unsigned)ws));
            list = cgen_append_special_value(list, ws);
        }
    } else {
        list = codelist_join(list, cg_regs_clobbered(1u << reg_cx | si));
        list = cod_load_const_reg(list, reg_cx, words, 0);
        list = push_at(list, top);
        CodeItem *target = cgen_code_last(list);
        list = cgen_append_special_value(list, ws);
        list = op_sub_si(list, ws);
        list = cod_gen_jump(list, 0xE2, kind_code, target);
        // The pushes inside the loop are recorded once; the rest of them.
        list = cgen_append_special_value(list, (int32_t)size - ws);
        cg_reg_state.const_valid |= 1u << reg_cx;
        cg_reg_state.const_value[reg_cx] = 0;
    }
    cgcod.pushed_bytes += (int32_t)size;
    cg_elem_used(e);
    return list;
}

constexpr uint32_t x87_top = 1u << reg_x87_top;
constexpr uint32_t x87_pair = 1u << reg_x87_pair;

bool is_floating(unsigned code) { return (ty_attr_table[code] & (TYA_real | TYA_complex | TYA_imaginary)) != 0; }
bool is_complex(unsigned code) { return code == ty_cfloat || code == ty_cdouble || code == ty_cldouble; }
bool is_vector(unsigned code) { return code >= ty_float4 && code <= ty_ullong2; }

// An instruction on [SP + disp]: the reg field in `reg`.
// The store of a vector argument at [SP]: the type's aligned store where
// the stack is kept 16-aligned, else the unaligned store of the same width
// (MOVUPS, MOVUPD, MOVDQU), since SP is then only word-aligned and the
// aligned forms fault on such an address.
uint32_t vector_arg_store(unsigned code)
{
    if (cod_stack_align >= 16)
        return xmm_store_opcode(code);
    if (code == ty_float4)
        return 0x0F11;
    if (code == ty_double2)
        return 0x660F11;
    return 0xF30F7F;
}

CodeItem *at_sp(CodeItem *list, uint32_t opcode, unsigned reg, int32_t disp)
{
    CodeItem c{};
    c.opcode = opcode;
    unsigned base = reg_sp;
    if (cod_model16()) {
        // The 16-bit forms have no SP base: BX holds SP, and the stack is
        // reached through SS where SS is not DS.
        base = reg_bx;
        if (settings.flags1 & 0x800)
            c.flags |= ci_seg_ss;
        if (opcode >= 0xD8 && opcode <= 0xDF)
            list = x87_fwait(list);
    }
    cod_set_ea_base_index(&c, base, -1, 1, disp);
    c.modrm = (uint8_t)((c.modrm & 0xC7) | reg << 3);
    if (disp == 0)
        c.modrm &= 0x3F;
    return cgen_append_copy(list, &c);
}

// The popping store of ST(0) by a floating type: FSTP m32, m64 or m80.
CodeItem *store_st0_at_sp(CodeItem *list, unsigned code, int32_t disp)
{
    switch (code) {
    case ty_float: case ty_ifloat: case ty_cfloat:
        return at_sp(list, 0xD9, 3, disp);
    case ty_double: case ty_double_alias: case ty_idouble: case ty_cdouble:
        return at_sp(list, 0xDD, 3, disp);
    default:
        return at_sp(list, 0xDB, 7, disp);
    }
}

// A floating argument computed on the x87 stack (the pair for a complex
// value) and stored into the room made for it below SP, the imaginary
// half above the real one.
CodeItem *push_floating(ExprNode *e, unsigned size)
{
    unsigned code = tybasic(e->eflags);
    bool pair = is_complex(code);
    uint32_t m = pair ? x87_pair : x87_top;
    CodeItem *list = cg_gen_expr(e, &m, 0);
    list = cod_gen_sp_adjust(list, (int)size);
    list = cgen_append_special_value(list, (int32_t)size);
    if (cod_model16()) {
        list = codelist_join(list, cg_regs_clobbered(1u << reg_bx));
        list = cod_gen_reg_reg(list, 0x89, reg_sp, reg_bx);   // MOV BX, SP
    }
    if (pair) {
        list = store_st0_at_sp(list, code, (int32_t)(type_size(e->eflags) / 2));
        x87_model_pop();
    }
    list = store_st0_at_sp(list, code, 0);
    x87_model_pop();
    cgcod.pushed_bytes += (int32_t)size;
    return list;
}

// A value in memory wider than a word, pushed word by word from the
// highest down; the address is computed once.
CodeItem *push_from_memory(ExprNode *e, unsigned size, bool dwords)
{
    int ws = cod_word_size();
    CodeItem c{};
    if (dwords && cod_push_dwords(size)) {
        // Doublewords in the 16-bit model from the 386 on.
        CodeItem *list = cod_gen_ea_instr(e, &c, 0xFF, 6, (int32_t)size - 4, 0, 0);
        cgen_code_last(list)->flags |= ci_opsize;
        c.flags |= ci_opsize;
        list = cgen_append_special_value(list, 4);
        for (int at = (int)size - 8; at >= 0; at -= 4) {
            cod_ea_add_offset(&c, -4);
            list = cgen_append_copy(list, &c);
            list = cgen_append_special_value(list, 4);
        }
        cgcod.pushed_bytes += (int32_t)size;
        cg_elem_used(e);
        return list;
    }
    CodeItem *list = cod_gen_ea_instr(e, &c, 0xFF, 6, (int32_t)size - ws, 0, 0);
    list = cgen_append_special_value(list, ws);
    for (int at = (int)size - 2 * ws; at >= 0; at -= ws) {
        if (at + ws == ws)
            cod_ea_prev_word(&c);
        else if (c.kind1 == kind_const || c.kind1 == kind_disp)
            c.opnd1.value -= ws;
        else
            c.opnd1.s.offset -= (uint32_t)ws;
        list = cgen_append_copy(list, &c);
        list = cgen_append_special_value(list, ws);
    }
    cgcod.pushed_bytes += (int32_t)size;
    cg_elem_used(e);
    return list;
}

// The 32-bit word at byte `at` of a constant's value, zero past its size.
uint32_t const_word(const ExprNode *e, unsigned at)
{
    unsigned size = type_size(e->eflags);
    uint32_t v = 0;
    if (at < size)
        memcpy(&v, e->value + at, size - at < 4 ? size - at : 4);
    return v;
}

// PUSH of a word: from a register known to hold it, else as an immediate.
CodeItem *push_word(CodeItem *list, int32_t v)
{
    unsigned r;
    if (cgen_reg_with_value(cod_alloc_regs, (uint32_t)v, &r))
        list = cod_gen_push_reg(list, r);
    else if (v >= -128 && v <= 127)
        list = cgen_append_op_ea_val(list, 0x6A, 0, v);
    else
        list = cgen_append_op_ea_val(list, 0x68, 0, v);
    return cgen_append_special_value(list, cod_word_size());
}

// Pushes one argument.
CodeItem *cod_gen_call(ExprNode *e, unsigned slot)
{
    int ws = cod_word_size();
    unsigned code = tybasic(e->eflags);
    if (e->op == op_unary142)
        return push_struct(e, cod_arg_size(e, slot));
    if (e->op == op_unary140) {
        // Built in place: the room is made first, and the construction's
        // argument-slot addresses count it among the pushed bytes.
        unsigned size = cod_arg_size(e, slot);
        CodeItem *list = cg_gen_comma_prefix(&e->left);
        list = cod_gen_sp_adjust(list, (int)size);
        list = cgen_append_special_value(list, (int32_t)size);
        cgcod.pushed_bytes += (int32_t)size;
        uint32_t none = 0;
        list = codelist_join(list, cg_gen_expr(e->left, &none, 0));
        cg_elem_used(e);
        return list;
    }
    if (code == ty_struct || code == ty_array)
        cod1_assert(COD1_struct_arg);
    if (is_floating(code))
        writer_hooks.obj.codegen_e();   // the object file notes floating point in use
    unsigned size = cod_arg_size(e, slot);
    if (size % (unsigned)ws)
        cod1_assert(COD1_arg_bytes);
    CodeItem *list = nullptr;
    if (e->op == op_ind && !e->count && (int)type_size(e->eflags) > ws && code != ty_ldouble &&
        code != ty_ildouble && !is_complex(code)) {
        bool via_regs = (settings.flags4 & CMD4_opt_fa) && settings.target_cpu >= 4 && settings.target_cpu <= 6 &&
                        !is_floating(code) && (int)size <= 2 * ws;
        if (!via_regs) {
            if (ws == 4 && type_size(e->eflags) < 8)
                cod1_assert(COD1_arg_bytes);
            return push_from_memory(e, size, true);
        }
    }
    if (e->op == op_const && is_floating(code)) {
        if (cod_model64())
            cod1_assert(COD1_call_form);   // the 64-bit forms load them into registers
        for (int at = (int)size - ws; at >= 0; at -= ws)
            list = push_word(list, (int32_t)const_word(e, (unsigned)at));
        cgcod.pushed_bytes += (int32_t)size;
        cg_elem_used(e);
        return list;
    }
    if (e->op == op_const) {
        for (int at = (int)size - ws; at >= 0; at -= ws) {
            int64_t all = expr_value_int(e);
            int32_t v = (int32_t)(uint32_t)((uint64_t)all >> (8 * at));
            if (type_size(e->eflags) < 4 && at == 0) {
                unsigned bits = 8 * type_size(e->eflags);
                uint32_t mask = (1u << bits) - 1;
                v = (ty_attr_table[code] & TYA_unsigned) ? (int32_t)((uint32_t)v & mask)
                                                         : (int32_t)((uint32_t)v << (32 - bits)) >> (32 - bits);
            }
            list = push_word(list, v);
        }
        cgcod.pushed_bytes += (int32_t)size;
        cg_elem_used(e);
        return list;
    }
    if (e->op == op_near2far && !e->count) {
        // The segment of the near pointer's kind first (0x66 for a 2-byte
        // slot of a 32-bit call), then the near pointer.
        unsigned pt = tybasic(e->left->eflags);
        list = cgen_append_op(nullptr, pt == ty_cs_ptr ? 0x0E : pt == ty_ss_ptr ? 0x16 : 0x1E);
        int bytes = ws;
        if (ws == 4 && slot == 2) {
            cgen_code_last(list)->flags |= ci_opsize;
            bytes = 2;
        }
        list = cgen_append_special_value(list, bytes);
        cgcod.pushed_bytes += bytes;
        list = codelist_join(list, cod_gen_call(e->left, slot));
        cg_elem_used(e);
        return list;
    }
    // The 8086 has no PUSH imm: there the address takes the register path.
    bool push_imm = !cod_model16() || settings.target_cpu >= 2;
    if (e->op == op_relconst && (int)type_size(e->eflags) == ws && !e->count && push_imm) {
        list = cod_gen_lea_symbol(e, reg_stack);
        cg_elem_used(e);
        return list;
    }
    if (e->op == op_relconst) {
        bool done;
        list = cod_push_far_symbol(e, &done);
        if (done) {
            cg_elem_used(e);
            return list;
        }
    }
    if (e->op == op_leaf141) {
        uint32_t m = cod_alloc_regs;
        unsigned r;
        list = cg_alloc_regs(&m, &r, ty_int);
        list = cod_gen_reg_reg(list, 0x89, reg_sp, r);
        list = cgen_append_op_ea_val(list, 0x81, 0xC0 | r, cgcod.pushed_bytes - (int32_t)e->offset);
        list = cod_gen_push_reg(list, r);
        list = cgen_append_special_value(list, ws);
        cgcod.pushed_bytes += ws;
        cg_elem_used(e);
        return list;
    }
    if (is_vector(code)) {
        // Computed into an XMM register and stored below SP by the type's
        // store move.
        if (!settings.sse)
            cod1_assert(COD1_xmm);
        uint32_t m = mask_xmm;
        list = cg_gen_expr(e, &m, 0);
        list = cod_gen_sp_adjust(list, (int)size);
        list = cgen_append_special_value(list, (int32_t)size);
        list = at_sp(list, vector_arg_store(code), cg_lowest_reg(m & mask_xmm) - 16, 0);
        cgcod.pushed_bytes += (int32_t)size;
        return list;
    }
    if (is_floating(code) && settings.inline8087)
        return push_floating(e, size);
    if (cod_model16() && (int)type_size(e->eflags) == 4 * ws) {
        // An eight-byte value: a variable is pushed from memory word by
        // word; a computed one arrives in AX (the highest word), BX, CX and
        // DX (the lowest) and is pushed in that order.
        if (e->op == op_var)
            return push_from_memory(e, size, false);
        uint32_t q = cod_quad_regs;
        list = cg_gen_expr(e, &q, 1);
        if (q != cod_quad_regs)
            cod1_assert(COD1_call_form);
        for (unsigned r : {reg_ax, reg_bx, reg_cx, reg_dx}) {
            list = cod_gen_push_reg(list, r);
            list = cgen_append_special_value(list, ws);
        }
        cgcod.pushed_bytes += (int32_t)size;
        return list;
    }
    uint32_t m = type_size(e->eflags) == 1 ? cod_byte_regs : cod_alloc_regs;
    list = cg_gen_expr(e, &m, 1);
    if ((int)size <= ws) {
        list = cod_gen_push_reg(list, cg_lowest_reg(m & (cod_alloc_regs | mask_bp)));
        list = cgen_append_special_value(list, ws);
    } else {
        uint32_t hi_mask = cod_pair_high(m);
        list = cod_gen_push_reg(list, cg_lowest_reg(m & hi_mask));
        list = cgen_append_special_value(list, ws);
        list = cod_gen_push_reg(list, cg_lowest_reg(m & ~hi_mask & (cod_alloc_regs | mask_bp)));
        list = cgen_append_special_value(list, ws);
    }
    cgcod.pushed_bytes += (int32_t)size;
    return list;
}

// The registers a direct callee preserves: its own record when optimising.
uint32_t optimising_regsave(Symbol *s)
{
    if (settings.flags4 & (CMD4_opt_fa | CMD4_opt_space))
        return s->regsave ? s->regsave : cg_default_regsave;
    return cg_default_regsave;
}

bool is_function_type(uint32_t ty) { return (ty_attr_table[tybasic(ty)] & TYA_function) != 0; }

CodeItem *cod_gen_call_insn(ExprNode *e, int32_t arg_bytes, int32_t padding, uint32_t *wanted, uint32_t keep)
{
    cgcod.called_function = 1;
    // Under target system 4 a far function that calls needs a frame pointer.
    if (settings.target_env == 4 && sym_current_function && sym_current_function->type &&
        (ty_attr_table[tybasic(sym_current_function->type->ty)] & TYA_far_func))
        cgcod.frame_needs_bp = 1;
    ExprNode *f = e->left;
    CodeItem *list = nullptr;
    uint32_t ftype;
    if (f->op == op_var || f->op == op_relconst) {
        Symbol *s = f->sym;
        ftype = s->type->ty;
        if (!is_function_type(ftype))
            cod1_assert(COD1_call_form);
        if (!((s->flags & 0x10) && sym_is_function(s)))
            list = x87_spill_all();
        uint32_t preserved = optimising_regsave(s);
        uint32_t destroyed = ~preserved & (cod_alloc_regs | mask_xmm | mask_es);
        if (destroyed & cg_reg_state.regvar_regs)
            cgreg_regvars_clobbered(destroyed & cg_reg_state.regvar_regs);
        list = codelist_join(list, cg_regs_clobbered(destroyed));
        if (!strcmp(s->name, "alloca") && rtlsym_table[RTLSYM_alloca]) {
            // The run time's routine takes the address of the frame's
            // alloca slot in CX (DX in the 8-byte-slot model).
            s = rtlsym_table[RTLSYM_alloca];
            cod_make_helper_extern(s);
            unsigned r = (settings.target_env & 0x4000) ? reg_dx : reg_cx;
            list = codelist_join(list, cg_regs_clobbered(1u << r));
            CodeItem *lea =
                cgen_append_op_ea_fl(nullptr, 0x8D, 0x80u | r << 3 | (uint32_t)cod_frame_rm, kind_alloca, 0);
            if (cod_model64())
                cgen_code_orrex(lea, REX_W);
            list = codelist_join(list, lea);
            cgcod.alloca_state = 2;
        }
        if (sclass_attributes[s->sclass] & SCA_stack) {
            // Code held in the frame is called through a register that its
            // address is loaded into.
            s->flags = (s->flags & ~0x100u) | 0x40000u;
            uint32_t m = cod_alloc_regs & ~keep;
            if (cod_far_callee(ftype)) {
                // A far one: its segment and offset go to a frame temporary
                // that CALL FAR reads.
                list = codelist_join(list, cod_gen_symbol_address(f, &m));
                if (tybasic(ftype) == ty_interrupt_func)
                    list = cgen_append_op(list, 0x9C);
                list = cod_call_far_via_temp(list, m);
            } else {
                unsigned r;
                list = codelist_join(list, cg_alloc_regs(&m, &r, ty_near_ptr));
                list = codelist_join(list, cod_gen_lea_symbol(f, r));
                CodeItem *call = cod_gen_reg_reg(nullptr, 0xFF, 2, r);
                if (cod_model64())
                    cgen_code_orrex(call, REX_W);
                list = codelist_join(list, call);
            }
        } else {
            if (tybasic(ftype) == ty_interrupt_func)
                list = cgen_append_op(list, 0x9C);
            // A far or interrupt function is reached by CALL ptr16:16,
            // its segment and offset both relocated.
            bool far = cod_far_callee(ftype);
            CodeItem t{};
            t.opcode = far ? 0x9A : 0xE8;
            t.kind2 = kind_func;
            t.opnd2.s.sym = s;
            t.flags = far ? (ci_fix_seg | ci_fix_off) : (ci_self_rel | ci_fix_off);
            list = cgen_append_copy(list, &t);
        }
    } else {
        if (f->op != op_ind)
            cod1_assert(COD1_call_form);
        ftype = f->eflags;
        ExprNode *p = f->left;
        cod_check_call_pointer(p->eflags, ftype);
        list = x87_spill_all();
        uint32_t destroyed = ~cg_default_regsave & (cod_alloc_regs | mask_xmm | mask_es);
        if (destroyed & cg_reg_state.regvar_regs)
            cgreg_regvars_clobbered(destroyed & cg_reg_state.regvar_regs);
        CodeItem *clob = cg_regs_clobbered(destroyed);
        if (!op_is_leaf(p->op) || p->op == op_const || f->count) {
            cgcod.stack_clean++;
            uint32_t m = cod_alloc_regs & ~keep;
            list = codelist_join(list, cg_gen_expr(p, &m, 1));
            cgcod.stack_clean--;
            list = codelist_join(list, clob);
            if (tybasic(ftype) == ty_interrupt_func)
                list = cgen_append_op(list, 0x9C);
            if (cod_far_callee(ftype))
                list = cod_call_far_via_temp(list, m);
            else
                list = cod_gen_reg_reg(list, 0xFF, 2, cg_lowest_reg(m & cod_alloc_regs));
        } else {
            list = codelist_join(list, clob);
            if (tybasic(ftype) == ty_interrupt_func)
                list = cgen_append_op(list, 0x9C);
            // CALL [memory]: /3 takes a far pointer, /2 a near one.
            unsigned rf = cod_far_callee(ftype) ? 3 : 2;
            CodeItem cs{};
            list = codelist_join(list, cod_gen_ea_instr(p, &cs, 0xFF, rf, 0, keep, 0));
        }
    }
    cg_elem_used(f);
    uint32_t result = cod_result_regs(e->eflags);

    bool no_args = e->op == op_ucall || e->op == op_ucall_pure;
    bool callee_pops = (ty_attr_table[tybasic(ftype)] & TYA_callee_pops) != 0;
    Symbol *callee = (f->op == op_var || f->op == op_relconst) ? f->sym : nullptr;
    bool noreturn = callee && (callee->flags & 0x10) && sym_is_function(callee);
    if (no_args || callee_pops || noreturn) {
        list = cgen_append_special_value(list, -arg_bytes);
        cgcod.pushed_bytes -= arg_bytes;
        list = cod_gen_pop_args(list, padding, keep);
    } else if (tybasic(ftype) == ty_cfunc57) {
        int ws = cod_word_size();
        list = cgen_append_special_value(list, -ws);
        cgcod.pushed_bytes -= ws;
        list = cod_gen_pop_args(list, padding + arg_bytes - ws, keep);
    } else {
        list = cod_gen_pop_args(list, padding + arg_bytes, keep);
    }
    if (result & (x87_top | x87_pair)) {
        // The callee leaves its value in ST(0), or a complex value in
        // ST(0) and ST(1): the model takes it, or it is popped unused.
        int n = (result & x87_pair) ? 2 : 1;
        list = cgen_append_special_value2(list, n);
        if (*wanted == 0) {
            for (int i = 0; i < n; i++)
                list = x87_gen_op2(list, 0xDD, 0xD8);
            return list;
        }
        for (int i = 0; i < n; i++)
            list = codelist_join(list, x87_model_push());
        if (n == 2)
            return codelist_join(list, x87_fix_complex_result(e, x87_pair, wanted));
        return codelist_join(list, x87_fix_result(e, x87_top, wanted));
    }
    if (!result) {
        if (*wanted & ~mask_flags)
            cod1_assert(COD1_call_form);
        *wanted = 0;
        return list;
    }
    return codelist_join(list, cod_move_result(e, result, wanted));
}

// A register of an earlier argument stored while a later argument needed
// it, and its register-save slot.
struct SpilledReg {
    unsigned reg;
    int32_t slot;
};

// An argument in two registers: generated into the natural pair (XMM0 and
// XMM1 for XMM registers; else the first register when it can hold a low
// word, AX otherwise, and the second when it can hold a high word, DX
// otherwise), the registers of earlier arguments in the way stored first,
// then moved into its own registers.
constexpr uint32_t pair_low_regs = 0xC9;   // AX BX SI DI
constexpr uint32_t pair_high_regs = 0x6;   // CX DX

CodeItem *gen_pair_arg(const CallArgEntry &a, uint32_t kept, std::vector<SpilledReg> &spilled)
{
    if (a.e->op == op_leaf141)
        cod1_assert(COD1_call_form);
    bool xmm = a.reg2 >= 16;
    unsigned lo = xmm ? 16 : (pair_low_regs >> a.reg1 & 1) ? a.reg1 : reg_ax;
    unsigned hi = xmm ? 17 : (pair_high_regs >> a.reg2 & 1) ? a.reg2 : reg_dx;
    uint32_t m = 1u << lo | 1u << hi;
    CodeItem *list = nullptr;
    for (unsigned r = 0; r < 32; r++) {
        if (!(kept & m & 1u << r))
            continue;
        if (r > 23)
            cod1_assert(COD1_call_form);
        int32_t slot = 0;
        list = cod_gen_xmm_spill(&cg_layout.regsave, &slot, r, list);
        spilled.push_back({r, slot});
    }
    list = codelist_join(list, cg_gen_expr_keep(a.e, &m, kept & ~m, 1));
    const unsigned from[2] = {lo, hi}, to[2] = {a.reg1, a.reg2};
    // The high half moves first when the low half's target is its source.
    for (int k = 0; k < 2; k++) {
        int i = to[0] == from[1] ? 1 - k : k;
        if (from[i] == to[i])
            continue;
        list = codelist_join(list, cg_regs_clobbered(1u << to[i]));
        if (xmm) {
            unsigned d = to[i] - 16, s = from[i] - 16;
            CodeItem *mv = cgen_append_op_ea(nullptr, xmm_load_opcode(ty_double), 0xC0u | (d & 7) << 3 | (s & 7));
            if ((d | s) & 8)
                cgen_code_orrex(mv, (uint8_t)((d & 8 ? REX_R : 0) | (s & 8 ? REX_B : 0)));
            list = codelist_join(list, mv);
        } else {
            list = cod_gen_reg_move(list, to[i], from[i]);
        }
    }
    return list;
}

}  // namespace

CodeItem *cod_gen_call_op(ExprNode *e, uint32_t *wanted)
{
    if (!e)
        cod1_assert(COD1_null_expr);
    cgcod.stack_clean++;
    int32_t pushed_before = cgcod.pushed_bytes;
    int ws = cod_word_size();
    std::vector<CallArgEntry> args;
    if (e->op == op_call || e->op == op_call_pure)
        cod_flatten_args(e->right, args);
    uint32_t ftype = (e->left->op == op_ind) ? e->left->eflags : e->left->sym->type->ty;
    unsigned slot = tybasic(ftype) == ty_far16_pascal_func ? 2 : (unsigned)ws;
    CallConvRegs cc;
    cod_callconv_init(&cc, tybasic(ftype));
    int32_t arg_bytes = 0;
    for (size_t i = args.size(); i-- > 0;) {
        CallArgEntry &a = args[i];
        unsigned size = cod_arg_size(a.e, slot);
        if (slot_model() && (int)size > ws)
            cod1_assert(COD1_arg_bytes);
        if (!cod_arg_regs(&cc, a.e->eflags, &a.reg1, &a.reg2)) {
            // A 64-bit stack argument aligned beyond its slot gets padding
            // below it, so that its offset from the argument area's bottom
            // (the bytes counted so far) is a multiple of its alignment.
            unsigned align = cod_model64() ? arg_alignment(a.e) : slot;
            if (align > slot) {
                if (slot_model())
                    cod1_assert(COD1_arg_bytes);
                a.padding = (align - (unsigned)arg_bytes % align) % align;
                arg_bytes += (int32_t)a.padding;
            }
            arg_bytes += (int32_t)size;
        } else if (slot_model()) {
            arg_bytes += ws;   // its home slot
        }
    }
    if (slot_model() && arg_bytes < 4 * ws)
        arg_bytes = 4 * ws;
    if (arg_bytes % ws || cgcod.pushed_bytes % ws)
        cod1_assert(COD1_arg_bytes);
    CodeItem *list = nullptr;
    int32_t padding = 0;
    if (cod_stack_align == 16 && (arg_bytes + cgcod.pushed_bytes) % 16) {
        padding = 16 - (arg_bytes + cgcod.pushed_bytes) % 16;
        list = cod_gen_sp_adjust(list, padding);
        list = cgen_append_special_value(list, padding);
        cgcod.pushed_bytes += padding;
    }
    uint32_t kept = 0;
    std::vector<SpilledReg> spilled;
    for (CallArgEntry &a : args) {
        if (a.reg1 == no_reg) {
            uint32_t added = kept & ~cgcod.keep_regs;
            cgcod.keep_regs |= added;
            list = codelist_join(list, cod_gen_call(a.e, slot));
            if (kept & ~cgcod.keep_regs)
                cod1_assert(COD1_call_form);   // saving argument registers around a push
            cgcod.keep_regs &= ~added;
            if (a.padding) {
                list = cod_gen_sp_adjust(list, (int)a.padding);
                list = cgen_append_special_value(list, (int32_t)a.padding);
                cgcod.pushed_bytes += (int32_t)a.padding;
            }
        } else if (a.reg2 != no_reg) {
            list = codelist_join(list, gen_pair_arg(a, kept, spilled));
            kept |= 1u << a.reg1 | 1u << a.reg2;
        } else {
            uint32_t m = 1u << a.reg1;
            if (a.e->op == op_leaf141) {
                list = codelist_join(list, cg_regs_clobbered(m));
                CodeItem t{};
                t.opcode = 0x8D;
                t.modrm = (uint8_t)(0x84 | (a.reg1 & 7) << 3);
                t.sib = 0x24;
                t.kind1 = kind_const;
                t.opnd1.value = cgcod.pushed_bytes - (int32_t)a.e->offset;
                if (cod_model64())
                    t.rex = (uint8_t)(REX_W | (a.reg1 & 8 ? REX_R : 0));
                list = cgen_append_copy(list, &t);
                cg_elem_used(a.e);
            } else if (!(slot_model() && type_size(a.e->eflags) == 0)) {
                list = codelist_join(list, cg_gen_expr_keep(a.e, &m, kept, 1));
            }
            kept |= 1u << a.reg1;
        }
    }
    if (slot_model()) {
        // The home area of the register arguments; an argument in XMM0-XMM3
        // also goes into the integer register of its position.
        list = cod_gen_sp_adjust(list, 4 * ws);
        list = cgen_append_special_value(list, 4 * ws);
        cgcod.pushed_bytes += 4 * ws;
        static const unsigned position_int[] = {reg_cx, reg_dx, 8, 9};
        for (const CallArgEntry &a : args) {
            if (a.reg1 < 16 || a.reg1 > 19)
                continue;
            unsigned r = position_int[a.reg1 - 16];
            CodeItem *movq = cgen_append_op_ea(nullptr, 0x660F7E, 0xC0u | ((a.reg1 - 16) & 7) << 3 | (r & 7));
            cgen_code_orrex(movq, (uint8_t)(REX_W | (r & 8 ? REX_B : 0)));
            list = codelist_join(list, codelist_join(cg_regs_clobbered(1u << r), movq));
            kept |= 1u << r;
        }
    } else if (cod_model64() && (e->nflags & 0x1)) {
        // A variadic callee learns how many arguments came in XMM registers.
        unsigned n = 0;
        for (const CallArgEntry &a : args)
            n += a.reg1 >= 16 && a.reg1 < 24;
        list = codelist_join(list, cg_regs_clobbered(1u << reg_ax));
        list = cgen_append_op_ea_val(list, 0xC7, 0xC0 | reg_ax, (int32_t)n);
        kept |= 1u << reg_ax;
    }
    // The registers of earlier arguments that a later one needed come back.
    for (const SpilledReg &sr : spilled) {
        list = codelist_join(list, cg_regs_clobbered(1u << sr.reg));
        list = cod_gen_xmm_reload(&cg_layout.regsave, sr.slot, sr.reg, list);
    }
    cgcod.stack_clean--;
    if (cgcod.pushed_bytes != pushed_before + arg_bytes + padding)
        cod1_assert(COD1_arg_bytes);
    // Only the bits added here are taken back: a register of an enclosing
    // keep that the call clobbers must stay out of `keep_regs`, so that
    // the enclosing keep saves it.
    uint32_t added = kept & ~cgcod.keep_regs;
    cgcod.keep_regs |= added;
    list = codelist_join(list, cod_gen_call_insn(e, arg_bytes, padding, wanted, kept));
    cgcod.keep_regs &= ~added;
    return list;
}

CodeItem *cod_gen_arg_addr(ExprNode *e, uint32_t *wanted)
{
    if ((int)type_size(e->eflags) != cod_word_size())
        cod1_assert(COD1_call_form);
    uint32_t m = *wanted & cod_alloc_regs;
    if (!m)
        m = cod_alloc_regs;
    unsigned r = cg_lowest_reg(m);
    CodeItem *list = cg_regs_clobbered(1u << r);
    CodeItem t{};
    t.opcode = 0x8D;
    t.modrm = (uint8_t)(0x84 | (r & 7) << 3);
    t.sib = 0x24;
    t.kind1 = kind_const;
    t.opnd1.value = cgcod.pushed_bytes - (int32_t)e->offset;
    list = cgen_append_copy(list, &t);
    return codelist_join(list, cod_move_result(e, 1u << r, wanted));
}
