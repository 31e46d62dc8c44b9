// x87 complex values: a complex value lives on the stack as a pair, the
// imaginary part in ST(0) and the real part in ST(1). Loading a pair,
// moving it to and from the other places a caller may want it, testing it
// against zero, negating it, taking one of its parts and storing it.
#include <cstring>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cgelem.h"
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

// The single-value bit and the pair bit are separate requests: st0 asks for one value in ST(0),
// pair for both parts in ST(0) and ST(1).
constexpr uint32_t st0 = 1u << reg_x87_top;
constexpr uint32_t pair = 1u << reg_x87_pair;
constexpr uint32_t ax_dx = (1u << reg_ax) | (1u << reg_dx);
// Bits 16 and 17. The moves below put the real part in XMM0 and the imaginary part in XMM1.
constexpr uint32_t xmm01 = 0x30000;

uint32_t type_of(const ExprNode *e) { return tybasic(e->eflags); }
bool is_complex(uint32_t t) { return t >= ty_cfloat && t <= ty_cldouble; }
// Half the complex size, which is both the distance of the imaginary part in memory and its key in
// the stack model. A 16-byte complex double gives 8.
int32_t part_of(const ExprNode *e) { return (int32_t)(ty_size_table[type_of(e)] / 2); }
bool float_parts(uint32_t t) { return t == ty_cfloat; }

// The popping store and the load of one part by the complex type.
struct PartOps {
    // The store and the load share one opcode and differ in the reg field. The 80-bit forms are DB
    // /7 and DB /5, the smaller ones /3 and /0.
    uint32_t opcode;
    unsigned store, load;
};
PartOps part_ops(uint32_t t)
{
    switch (t) {
    case ty_cfloat: return {0xD9, 3, 0};
    case ty_cdouble: return {0xDD, 3, 0};
    case ty_cldouble: return {0xDB, 7, 5};
    default: cg87_assert(CG87_IE_complex_type);
    }
}

// An instruction on the memory operand `base` at `offset` bytes further,
// with the flags of the x87 complex records: FWAIT on old processors and,
// outside the 16-bit model, no operand-size prefix.
CodeItem *at_offset(CodeItem *list, const CodeItem &base, uint32_t opcode, unsigned reg, int32_t offset)
{
    return x87_gen_at_offset(list, base, opcode, reg, offset);
}

// MOV of a zero immediate into the destination at byte `at`.
CodeItem *zero_bytes(CodeItem *list, const CodeItem &dest, int32_t at, bool word)
{
    list = at_offset(list, dest, 0xC7, 0, at);
    CodeItem *c = cgen_code_last(list);
    // The operand was prepared as for an x87 instruction; a MOV needs no FWAIT.
    c->flags &= ~ci_wait;
    if (word)
        c->flags |= ci_opsize;
    c->kind2 = kind_const;
    c->opnd2.value = 0;
    return list;
}

// Makes the listed parts available at positions 0, 1, ... in order; each
// reload of a spilled part leaves the model to the caller, so the model is
// described again after each position.
CodeItem *arrange(const X87Slot *want, int n)
{
    // For the pair of e the list is {e, part} and {e, 0}. Position 0 is settled first, and
    // describing positions 0 to i again after each step keeps the parts already placed from being
    // mistaken for others.
    CodeItem *list = nullptr;
    for (int i = 0; i < n; i++) {
        list = codelist_join(list, x87_ensure_at(want[i].expr, want[i].offset, i, false));
        for (int j = 0; j <= i; j++)
            x87_model_set(want[j].expr, want[j].offset, j);
    }
    return list;
}

CodeItem *eval_onto_stack(ExprNode *e)
{
    uint32_t m = st0;
    CodeItem *list = cg_gen_expr(e, &m, 0);
    x87_model_set(e, 0, 0);
    return list;
}

// FPREM repeated while the partial-remainder bit C2 is set.
CodeItem *fprem_loop(CodeItem *list)
{
    CodeItem *fprem = x87_gen_op2(nullptr, 0xD9, 0xF8);
    CodeItem *target = cgen_code_last(fprem);
    list = codelist_join(list, fprem);
    return x87_gen_jump_c2(list, target);
}

// A complex constant one of whose parts has no built-in load becomes, in
// place, a const variable of a pooled literal holding both parts.
void complex_const_to_literal(ExprNode *x)
{
    uint32_t type = type_of(x);
    unsigned size = (unsigned)ty_size_table[type];
    // The constant keeps its parts back to back at their real width, while memory spaces them by
    // half the type's size. With 16-byte long doubles the imaginary part moves from byte 10 to
    // byte 16, and the gaps stay zero.
    unsigned width = type == ty_cfloat ? 4 : type == ty_cdouble ? 8 : 10;
    unsigned part = size / 2;
    if (size > 32 || part < width || 2 * width > EXPR_VALUE_SIZE)
        cg87_assert(CG87_IE_no_builtin);
    char bytes[32] = {};
    memcpy(bytes, x->value, width);
    memcpy(bytes + part, x->value + width, width);
    // The literal is made from the copied bytes before the node is overwritten; from here on the
    // node loads like any other variable.
    Symbol *s = out_string_literal(x->eflags | 0x100, bytes, (int)size);
    memset(x->value, 0, sizeof x->value);
    x->op = op_var;
    x->eflags |= 0x100;
    x->sym = s;
    x->offset = 0;
}

enum : unsigned { helper_cmul = 51, helper_cdiv = 52, helper_ccmp = 53 };

}  // namespace

// Loads a conversion, a constant or a memory operand as a pair. The real part is pushed first so
// that the imaginary part ends on top, and x87_fix_complex_result then delivers the pair where it
// is wanted.
CodeItem *x87_load_complex(ExprNode *e, uint32_t *wanted)
{
    uint32_t type = type_of(e);
    if (!is_complex(type))
        cg87_assert(CG87_IE_complex_type);
    int32_t part = part_of(e);
    CodeItem *list = nullptr;
    switch (e->op) {
    case op_d2f: case op_f2d: case op_ld2d: case op_d2ld: {
        // The stack holds every precision: only the operand is loaded.
        uint32_t m = pair;
        list = x87_load_complex(e->left, &m);
        cg_elem_used(e);
        break;
    }
    case op_const:
        // A load byte of zero means that no single instruction loads that part. The node is turned
        // into a variable, so the repeated call takes the memory branch and goes no deeper.
        if (!x87_const_load_byte(e, false) || !x87_const_load_byte(e, true)) {
            complex_const_to_literal(e);
            return x87_load_complex(e, wanted);
        }
        // Each push right before its own load, so that a spill made by a
        // push never takes the register of a value not loaded yet.
        list = x87_model_push();
        list = x87_gen_op2(list, 0xD9, x87_const_load_byte(e, false));
        x87_model_set(e, 0, 0);
        list = codelist_join(list, x87_model_push());
        list = x87_gen_op2(list, 0xD9, x87_const_load_byte(e, true));
        x87_model_set(e, part, 0);
        cg_elem_used(e);
        break;
    case op_var:
    case op_ind: {
        if (e->op == op_var)
            e->sym->flags &= ~0x100u;
        PartOps ops = part_ops(type);
        CodeItem cs{};
        // The address is built once, before either push, and serves both loads.
        list = cod_build_operand_ea(&cs, e, 0);
        list = codelist_join(list, x87_model_push());
        list = at_offset(list, cs, ops.opcode, ops.load, 0);
        x87_model_set(e, 0, 0);
        list = codelist_join(list, x87_model_push());
        list = at_offset(list, cs, ops.opcode, ops.load, part);
        x87_model_set(e, part, 0);
        cg_elem_used(e);
        break;
    }
    default:
        cg87_assert(CG87_IE_complex_operand);
    }
    return codelist_join(list, x87_fix_complex_result(e, pair, wanted));
}

// Turns a value of any class into a pair, adding a zero for the part it lacks. This lets mixed
// operands share the code for two complex ones.
CodeItem *x87_load_pair(ExprNode *e)
{
    uint32_t type = type_of(e);
    if (type == ty_double_alias)
        cg87_assert(CG87_IE_pair_alias);
    if (is_complex(type)) {
        uint32_t m = pair;
        CodeItem *list = cg_gen_expr(e, &m, 0);
        // The evaluation left the imaginary part on top, so the real part is named at position 1.
        x87_model_set(e, 0, 1);
        x87_model_set(e, part_of(e), 0);
        return list;
    }
    // The zero needs a key of its own in the model. The full size of the real type equals half the
    // matching complex size: for a double 3.0, ST(0) is the zero at offset 8 and ST(1) is 3.0 at
    // offset 0.
    int32_t size = (int32_t)ty_size_table[type];
    CodeItem *list = eval_onto_stack(e);
    list = codelist_join(list, x87_model_push());
    list = x87_gen_op2(list, 0xD9, 0xEE);
    if (type >= ty_ifloat && type <= ty_ildouble) {
        // The zero goes below the imaginary value as its real part.
        list = x87_gen_op2(list, 0xD9, 0xC9);
        x87_model_set(e, 0, 1);
        x87_model_set(e, size, 0);
    } else {
        x87_model_set(e, size, 0);
    }
    return list;
}

// Sets the flags to "zero" only if both parts equal zero. Once the imaginary part is found nonzero
// the flags already hold the answer, so the jumps skip the real part. With pop set both parts
// leave the stack, otherwise the pair stays.
CodeItem *x87_complex_test_zero(ExprNode *, bool pop)
{
    CodeItem *label = cgen_append_fixed_op(nullptr);
    CodeItem *list = x87_model_push();
    list = x87_gen_op2(list, 0xD9, 0xEE);
    if (cod_model64() || settings.sse) {
        list = x87_gen_op2(list, 0xDF, 0xE9);
        x87_model_pop();
        // JNE leaves for a nonzero part. A NaN compares as unordered, which sets the zero flag as
        // well as the parity flag, so JP is needed to catch it.
        list = cod_gen_jump(list, 0x75, kind_code, label);
        list = cod_gen_jump(list, 0x7A, kind_code, label);
        // The first comparison's pop left room: this push never spills,
        // so both ways to the label see the same stack.
        list = codelist_join(list, x87_model_push());
        list = x87_gen_op2(list, 0xD9, 0xEE);
        // With a fresh zero on top the real part is in ST(2), which is where FUCOMIP compares.
        list = x87_gen_op2(list, 0xDF, 0xEA);
        x87_model_pop();
        list = codelist_join(list, label);
        // The pops come after the label so that both ways run them, and FSTP keeps the flags.
        if (pop) {
            list = x87_gen_op2(list, 0xDD, 0xD8);
            list = x87_gen_op2(list, 0xDD, 0xD8);
            x87_model_pop();
            x87_model_pop();
        }
        return list;
    }
    // The imaginary part is compared first; the real part's comparison
    // runs before the jumps, which FUCOM leaves alone, and its status
    // reaches the flags only when the imaginary part is zero.
    if (pop) {
        // FUCOMPP drops the zero and the imaginary part, which leaves the real part in ST(0) for
        // the second comparison.
        list = x87_gen_op2(list, 0xDA, 0xE9);
        x87_model_pop();
        x87_model_pop();
        list = x87_status_to_flags(list);
        list = codelist_join(list, x87_model_push());
        list = x87_gen_op2(list, 0xD9, 0xEE);
        list = x87_gen_op2(list, 0xDA, 0xE9);
        x87_model_pop();
    } else {
        // FUCOM ST(1) keeps the zero for a second use; FUCOMP ST(2) compares it with the real part
        // and pops it, leaving the pair in place.
        list = x87_gen_op2(list, 0xDD, 0xE1);
        list = x87_status_to_flags(list);
        list = x87_gen_op2(list, 0xDD, 0xEA);
    }
    // The last pop of both ways: the real part's if the pair is dropped, the zero's if it is kept.
    x87_model_pop();
    list = cod_gen_jump(list, 0x75, kind_code, label);
    list = cod_gen_jump(list, 0x7A, kind_code, label);
    list = x87_status_to_flags(list);
    return codelist_join(list, label);
}

// Moves a complex value from where it is to where the caller wants it: the stack pair, EDX:EAX, or
// XMM1 and XMM0. It makes the flags from the value if they are wanted and missing, and returns in
// *wanted what was delivered.
CodeItem *x87_fix_complex_result(ExprNode *e, uint32_t have, uint32_t *wanted)
{
    uint32_t want = *wanted;
    uint32_t type = type_of(e);
    uint32_t general = cod_alloc_regs | mask_bp;
    bool flags_needed = (want & mask_flags) && !(have & mask_flags);
    CodeItem *list = nullptr;
    uint32_t result;
    if (want && !have)
        cg87_assert(CG87_IE_complex_nothing);
    // A value nobody wants must still leave the stack, or its two registers would stay occupied.
    if (!want && have == pair) {
        list = x87_gen_op2(list, 0xDD, 0xD8);
        list = x87_gen_op2(list, 0xDD, 0xD8);
        x87_model_pop();
        x87_model_pop();
        *wanted = 0;
        return list;
    }
    bool xmm_type = type == ty_cfloat || type == ty_cdouble;
    if ((want & general) && (have & pair)) {
        // Two general registers of 4 bytes hold a complex float and nothing larger.
        if (type != ty_cfloat)
            cg87_assert(CG87_IE_wide_regs);
        // The imaginary part on top goes to EDX first, then the real part
        // to EAX.
        if (flags_needed)
            list = x87_complex_test_zero(e, false);
        x87_model_pop();
        // Both parts pass through offset 0 of the scratch area one after the other. That works
        // because each is read back before the next is stored, with FWAIT in between to complete
        // the store.
        list = x87_gen_temp_operand(list, 0xD9, 3, 0);
        list = x87_fwait(list);
        list = codelist_join(list, cg_regs_clobbered(ax_dx));
        list = x87_gen_temp_operand(list, 0x8B, reg_dx, 0);
        x87_model_pop();
        list = x87_gen_temp_operand(list, 0xD9, 3, 0);
        list = x87_fwait(list);
        list = x87_gen_temp_operand(list, 0x8B, reg_ax, 0);
        result = ax_dx | (want & mask_flags);
    } else if ((want & pair) && (have & general)) {
        if (type != ty_cfloat)
            cg87_assert(CG87_IE_wide_regs);
        // The real part in EAX is pushed first, so that the imaginary part from EDX ends on top.
        list = x87_gen_temp_operand(list, 0x89, reg_ax, 0);
        list = codelist_join(list, x87_model_push());
        list = x87_gen_temp_operand(list, 0xD9, 0, 0);
        x87_model_set(e, 0, 0);
        list = x87_gen_temp_operand(list, 0x89, reg_dx, 0);
        list = codelist_join(list, x87_model_push());
        list = x87_gen_temp_operand(list, 0xD9, 0, 0);
        x87_model_set(e, part_of(e), 0);
        if (want & mask_flags)
            list = codelist_join(list, x87_complex_test_zero(e, false));
        result = pair | (want & mask_flags);
    } else if (xmm_type && (want & xmm01) && (have & pair)) {
        bool f = float_parts(type);
        // MOVSS for float parts, MOVSD for double parts.
        uint32_t load = f ? 0xF30F10 : 0xF20F10;
        // The test needs the pair on the stack, so it comes before the stores that pop it.
        if (flags_needed)
            list = x87_complex_test_zero(e, false);
        x87_model_pop();
        list = x87_gen_temp_operand(list, f ? 0xD9 : 0xDD, 3, 0);
        list = x87_fwait(list);
        list = codelist_join(list, cg_regs_clobbered(xmm01));
        list = x87_gen_temp_operand(list, load, 1, 0);
        x87_model_pop();
        list = x87_gen_temp_operand(list, f ? 0xD9 : 0xDD, 3, 0);
        list = x87_fwait(list);
        list = x87_gen_temp_operand(list, load, 0, 0);
        result = xmm01 | (want & mask_flags);
    } else if (xmm_type && (want & pair) && (have & xmm01)) {
        bool f = float_parts(type);
        uint32_t store = f ? 0xF30F11 : 0xF20F11;
        list = x87_gen_temp_operand(list, store, 0, 0);
        list = codelist_join(list, x87_model_push());
        list = x87_gen_temp_operand(list, f ? 0xD9 : 0xDD, 0, 0);
        x87_model_set(e, 0, 0);
        list = x87_gen_temp_operand(list, store, 1, 0);
        list = codelist_join(list, x87_model_push());
        list = x87_gen_temp_operand(list, f ? 0xD9 : 0xDD, 0, 0);
        x87_model_set(e, part_of(e), 0);
        if (want & mask_flags)
            list = codelist_join(list, x87_complex_test_zero(e, false));
        result = pair | (want & mask_flags);
    } else {
        result = have;
        if (flags_needed) {
            if (!(have & pair))
                cg87_assert(CG87_IE_flags_source);
            // If only the flags are wanted, the test itself removes the pair; otherwise it leaves
            // the pair for the caller.
            bool keep = (want & pair) != 0;
            list = x87_complex_test_zero(e, !keep);
            result = (keep ? pair : 0) | mask_flags;
        }
        if ((want & pair) && !(result & pair))
            cg87_assert(CG87_IE_complex_missing);
        if ((result & pair) && !(want & pair))
            cg87_assert(CG87_IE_result_dropped);
        // Drops what is available but not asked for, such as flags the caller ignores.
        result &= want | pair;
    }
    // Names the two registers after this node. A conversion relies on this, since its pair was
    // loaded under the name of its operand.
    if (want & pair & result) {
        x87_model_set(e, 0, 1);
        x87_model_set(e, part_of(e), 0);
    }
    *wanted = result;
    return list;
}

CodeItem *x87_gen_complex_negate(ExprNode *e, uint32_t *wanted)
{
    if (e->op != op_neg)
        cg87_assert(CG87_IE_complex_negate);
    uint32_t m = pair;
    CodeItem *list = cg_gen_expr(e->left, &m, 0);
    // FCHS reaches only ST(0), so the parts change places around the second one. For 3 + 4i the
    // stack, top first, goes 4, 3, then -4, 3, then 3, -4, then -3, -4, and finally -4, -3.
    list = x87_gen_op2(list, 0xD9, 0xE0);
    list = x87_gen_op2(list, 0xD9, 0xC9);
    list = x87_gen_op2(list, 0xD9, 0xE0);
    list = x87_gen_op2(list, 0xD9, 0xC9);
    return codelist_join(list, x87_fix_complex_result(e, pair, wanted));
}

CodeItem *x87_gen_complex_part(ExprNode *e, uint32_t *wanted)
{
    if (e->op != op_creal && e->op != op_cimag)
        cg87_assert(CG87_x87_gen_complex_part);
    uint32_t m = pair;
    CodeItem *list = cg_gen_expr(e->left, &m, 0);
    // The real part is below the imaginary part on top.
    list = x87_gen_op2(list, 0xDD, e->op == op_creal ? 0xD8 : 0xD9);
    // Either form of the FSTP removed one register: ST(0) drops the imaginary part, ST(1)
    // overwrites the real part with it. The survivor becomes this node's value.
    x87_model_pop();
    x87_model_set(e, 0, 0);
    return codelist_join(list, x87_fix_result(e, st0, wanted));
}

// Evaluates the right side as a pair and stores both parts. When the value is wanted afterwards,
// float and double parts use the non-popping FST, while long double parts are stored from a copy.
CodeItem *x87_gen_complex_assign(ExprNode *e, uint32_t *wanted)
{
    if (e->op != op_eq)
        cg87_assert(CG87_IE_assign_node);
    ExprNode *dest = e->left, *right = e->right;
    uint32_t type = type_of(dest);
    PartOps ops = part_ops(type);
    int32_t part = part_of(dest);
    uint32_t flags = *wanted & mask_flags;
    bool value_wanted = (*wanted & (pair | xmm01)) != 0;

    uint32_t m = pair | flags;
    CodeItem *list = cg_gen_expr(right, &m, 0);
    ExprNode *r = right;
    while (r->op == op_comma)
        r = r->right;
    // The pair is named after the last operand of a comma chain, so that it can be found again if
    // building the address displaces it.
    x87_model_set(r, 0, 1);
    x87_model_set(r, part_of(r), 0);
    CodeItem cs{};
    CodeItem *addr = cod_build_operand_ea(&cs, dest, 0);
    if (!value_wanted || type == ty_cldouble) {
        if (value_wanted) {
            // No FST to 80 bits: the stores take a copy of the pair.
            list = codelist_join(list, x87_model_push());
            // FLD ST(1) run twice copies a pair in order: from im, re it makes re, im, re and then
            // im, re, im, re.
            list = x87_gen_op2(list, 0xD9, 0xC1);
            list = codelist_join(list, x87_model_push());
            list = x87_gen_op2(list, 0xD9, 0xC1);
        }
        // These pops stand for the two popping stores emitted below, whether they consume the copy
        // or the pair itself.
        x87_model_pop();
        x87_model_pop();
        list = codelist_join(list, addr);
        // The imaginary part is on top and is stored first, which brings the real part up for the
        // store at offset 0.
        list = at_offset(list, cs, ops.opcode, ops.store, part);
        list = at_offset(list, cs, ops.opcode, ops.store, 0);
    } else {
        X87Slot layout[2] = {{r, part_of(r)}, {r, 0}};
        list = codelist_join(list, arrange(layout, 2));
        list = codelist_join(list, addr);
        // FST writes only from ST(0), so the exchange brings the real part up for its store and
        // the second exchange restores the pair's order.
        list = at_offset(list, cs, ops.opcode, 2, part);
        list = x87_gen_op2(list, 0xD9, 0xC9);
        list = at_offset(list, cs, ops.opcode, 2, 0);
        list = x87_gen_op2(list, 0xD9, 0xC9);
    }
    if (type == ty_cldouble) {
        // Each part has 10 bytes of value. In 12-byte slots the padding is at 10 and 22, in
        // 16-byte slots at 10 to 15 and 26 to 31.
        unsigned ld = (unsigned)ty_size_table[ty_ldouble];
        if (ld == 12) {
            list = zero_bytes(list, cs, 10, true);
            list = zero_bytes(list, cs, 22, true);
        } else if (ld == 16) {
            list = zero_bytes(list, cs, 10, true);
            list = zero_bytes(list, cs, 12, false);
            list = zero_bytes(list, cs, 26, true);
            list = zero_bytes(list, cs, 28, false);
        }
    }
    if (dest->op == op_var)
        dest->sym->flags &= ~0x100u;
    list = x87_fwait(list);
    cg_elem_used(dest);
    uint32_t have = (value_wanted ? pair : 0) | (m & mask_flags);
    if (!have) {
        *wanted = 0;
        return list;
    }
    return codelist_join(list, x87_fix_complex_result(e, have, wanted));
}

namespace {

enum Class { real_class, imaginary_class, complex_class, other_class };

Class class_of(uint32_t t)
{
    if (t >= ty_float && t <= ty_ldouble)
        return real_class;
    if (t >= ty_ifloat && t <= ty_ildouble)
        return imaginary_class;
    if (is_complex(t))
        return complex_class;
    return other_class;
}

int32_t pair_part(const ExprNode *e)
{
    // Must agree with the offsets x87_load_pair gives: half of a complex type, but the whole size
    // of a real or imaginary one.
    uint32_t t = type_of(e);
    return is_complex(t) ? part_of(e) : (int32_t)ty_size_table[t];
}

// Both operands as pairs, the right pair on top: ST(0)..ST(3) hold the
// right imaginary, right real, left imaginary and left real parts.
CodeItem *four_values(ExprNode *l, ExprNode *r)
{
    // Loading the right pair may push out parts of the left one. The final arrangement brings them
    // back, so callers can rely on fixed positions.
    CodeItem *list = x87_load_pair(l);
    list = codelist_join(list, x87_load_pair(r));
    X87Slot layout[4] = {{r, pair_part(r)}, {r, 0}, {l, pair_part(l)}, {l, 0}};
    return codelist_join(list, arrange(layout, 4));
}

CodeItem *helper(ExprNode *e, unsigned which, uint32_t result, CodeItem *list)
{
    uint32_t m = result;
    return codelist_join(list, cod_gen_helper_call(e, which, &m, 0));
}

}  // namespace

// Chooses a sequence by the operator and the classes of the operands, using as few registers as
// the case allows. Apart from comparisons, a sequence ends with the imaginary part over the real
// part, for the shared x87_fix_complex_result.
CodeItem *x87_gen_complex_binary(ExprNode *e, uint32_t *wanted)
{
    ExprNode *l = e->left, *r = e->right;
    Class lc = class_of(type_of(l)), rc = class_of(type_of(r));
    bool add = e->op == op_add, sub = e->op == op_sub;
    CodeItem *list = nullptr;
    if (e->op >= op_le && e->op <= op_not_ue) {
        list = four_values(l, r);
        // The helper leaves its answer in the flags: nothing is moved.
        list = helper(e, helper_ccmp, 0, list);
        *wanted = mask_flags;
        return list;
    }
    if ((add || sub) && lc != complex_class && rc != complex_class) {
        // A real and an imaginary value make a complex one.
        list = eval_onto_stack(l);
        list = codelist_join(list, eval_onto_stack(r));
        X87Slot layout[2] = {{r, 0}, {l, 0}};
        list = codelist_join(list, arrange(layout, 2));
        // The right value is on top, so FCHS makes the difference. For 5i - 2 the stack becomes -2
        // over 5, and the exchange below puts the imaginary 5 on top.
        if (sub)
            list = x87_gen_op2(list, 0xD9, 0xE0);
        if (lc == imaginary_class)
            list = x87_gen_op2(list, 0xD9, 0xC9);
    } else if ((add || sub) && lc == imaginary_class) {
        list = eval_onto_stack(l);
        list = codelist_join(list, x87_load_pair(r));
        X87Slot layout[3] = {{r, pair_part(r)}, {r, 0}, {l, 0}};
        list = codelist_join(list, arrange(layout, 3));
        // Combines the two imaginary parts in ST(2) and pops. For 5i - (2 + 3i) that gives 5 - 3 =
        // 2; the real part 2, now on top, is negated, and the exchange leaves 2 over -2, which is
        // -2 + 2i.
        list = x87_gen_op2(list, 0xDE, add ? 0xC2 : 0xEA);
        x87_model_pop();
        if (sub)
            list = x87_gen_op2(list, 0xD9, 0xE0);
        list = x87_gen_op2(list, 0xD9, 0xC9);
    } else if ((add || sub) && lc == complex_class && rc == imaginary_class) {
        list = x87_load_pair(l);
        uint32_t m = st0;
        // Only the imaginary part in ST(0) takes part; the real part passes through unchanged.
        // Operation 4 is the subtraction.
        list = codelist_join(list, x87_gen_load_op(r, &m, part_of(l), l, add ? 0 : 4));
        x87_model_set(l, part_of(l), 0);
        // The load may have spilled the real part, so it is fetched back below the new imaginary
        // part.
        list = codelist_join(list, x87_ensure_at(l, 0, 1, false));
        x87_model_set(l, part_of(l), 0);
        x87_model_set(l, 0, 1);
    } else if (add || sub || (e->op == op_mul && lc == complex_class && rc == complex_class) ||
               (e->op == op_div && rc == complex_class)) {
        list = four_values(l, r);
        if (add || sub) {
            unsigned second = add ? 0xC2 : 0xEA;
            // The same instruction serves twice. First ST(2) is the left imaginary part; after the
            // pop the right real part is on top and ST(2) is the left real part. The two results
            // end as a pair.
            list = x87_gen_op2(list, 0xDE, second);
            x87_model_pop();
            list = x87_gen_op2(list, 0xDE, second);
            x87_model_pop();
        } else {
            list = helper(e, e->op == op_mul ? helper_cmul : helper_cdiv, pair, list);
        }
    } else if ((e->op == op_mul || e->op == op_div) && lc == complex_class) {
        list = x87_load_pair(l);
        int32_t pl = part_of(l);
        bool divide = e->op == op_div;
        if (rc == imaginary_class) {
            if (divide) {
                // Division by ci turns a + bi into b/c - (a/c)i, so the parts change places and a
                // changes sign. For (6 + 4i) / 2i the divisions below give 4 / 2 = 2 and -6 / 2 =
                // -3, that is 2 - 3i.
                list = x87_gen_op2(list, 0xD9, 0xC9);
                x87_model_exchange(0, 1);
                list = x87_gen_op2(list, 0xD9, 0xE0);
            } else {
                // Times i: the parts change places and the new real part
                // changes sign. The model keeps listing the parts where
                // they were, which is what the products below need.
                list = x87_gen_op2(list, 0xD9, 0xE0);
                list = x87_gen_op2(list, 0xD9, 0xC9);
                // Multiplying by exactly i is finished after the exchange, so the factor is never
                // loaded and only its use is recorded.
                if (cgelem_is_const_one(r)) {
                    cg_elem_used(r);
                    return codelist_join(list, x87_fix_complex_result(e, pair, wanted));
                }
            }
        }
        list = codelist_join(list, eval_onto_stack(r));
        // In the division the model followed the exchange, so the old real part is now listed
        // above the old imaginary part. The multiplication asks for the usual order.
        if (rc == imaginary_class && divide) {
            X87Slot layout[3] = {{r, 0}, {l, 0}, {l, pl}};
            list = codelist_join(list, arrange(layout, 3));
        } else {
            X87Slot layout[3] = {{r, 0}, {l, pl}, {l, 0}};
            list = codelist_join(list, arrange(layout, 3));
        }
        // The factor or divisor in ST(0) is applied to ST(2) first without popping, then to ST(1)
        // with a pop. For (1 + 2i) * 3 this leaves 6 over 3.
        list = x87_gen_op2(list, 0xDC, divide ? 0xFA : 0xCA);
        list = x87_gen_op2(list, 0xDE, divide ? 0xF9 : 0xC9);
        x87_model_pop();
    } else if (e->op == op_mul && rc == complex_class) {
        list = eval_onto_stack(l);
        list = codelist_join(list, x87_load_pair(r));
        X87Slot layout[3] = {{r, pair_part(r)}, {r, 0}, {l, 0}};
        list = codelist_join(list, arrange(layout, 3));
        // The stack is im, re, factor. A real factor needs the parts exchanged; an imaginary one
        // needs the imaginary part negated, because it becomes the real result. For 2i * (3 + 4i)
        // the products are -4 * 2 = -8 and 3 * 2 = 6, that is -8 + 6i.
        list = x87_gen_op2(list, 0xD9, lc == imaginary_class ? 0xE0 : 0xC9);
        list = x87_gen_op2(list, 0xD9, 0xCA);
        list = x87_gen_op2(list, 0xDC, 0xCA);
        list = x87_gen_op2(list, 0xDE, 0xC9);
        x87_model_pop();
    } else if (e->op == op_mod && lc == complex_class) {
        list = x87_load_pair(l);
        list = codelist_join(list, eval_onto_stack(r));
        X87Slot layout[3] = {{r, 0}, {l, part_of(l)}, {l, 0}};
        list = codelist_join(list, arrange(layout, 3));
        // From divisor, im, re this brings the imaginary part over the divisor for the first loop.
        // FXCH ST(2) then brings up the real part while the divisor stays in ST(1). For (7 + 5i)
        // mod 3 the loops leave 2 and 1, that is 1 + 2i.
        list = x87_gen_op2(list, 0xD9, 0xC9);
        list = fprem_loop(list);
        list = x87_gen_op2(list, 0xD9, 0xCA);
        list = fprem_loop(list);
        // Drops the divisor, which leaves the real remainder on top; the exchange restores the
        // pair's order.
        list = x87_gen_op2(list, 0xDD, 0xD9);
        list = x87_gen_op2(list, 0xD9, 0xC9);
        x87_model_pop();
    } else {
        cg87_assert(CG87_IE_binary_types);
    }
    return codelist_join(list, x87_fix_complex_result(e, pair, wanted));
}
