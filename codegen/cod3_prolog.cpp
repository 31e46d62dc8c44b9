// The prolog pieces that build and reserve the frame and save registers,
// and the epilog that restores the registers, releases the frame and
// returns.
#include "codegen/cod3_prolog.h"

#include "codegen/cgcod.h"
#include "codegen/cgcod_frame.h"
#include "codegen/cgreg.h"
#include "codegen/cgxmm.h"
#include "codegen/cod1_call_regs.h"
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "foundation/err.h"
#include "include/msgnum.h"
#include "parser/nteh.h"
#include "iasm/cgen.h"
#include "include/block.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "repr/symbol.h"
#include "include/type.h"
#include "repr/type.h"
#include "include/tycodes.h"
#include "parser/rtlsym.h"

namespace {

// Register numbers as used in register masks and in calls that take a register.
enum : unsigned { AX = 0, CX = 1, DX = 2, SP = 4, BP = 5, R11 = 11 };
enum : uint32_t {
    ENV_no_enter = 0x3FE000,   // models in which ENTER is never used
    ENV_model4000 = 0x4000,    // parameters in 8-byte slots
    ENV_win32 = 0x100,
    FT_no_frame = 0x40000,     // type word: no prolog or epilog
    FT_loads_ds = 0x8000,      // type word: the function loads its data segment
};
enum : unsigned { T_interrupt = 46, T_member = 55, T_ret4 = 57 };

bool optimising() { return settings.flags4 & (CMD4_opt_fa | CMD4_opt_space); }
bool speed() { return settings.flags4 & CMD4_opt_fa; }
bool model16() { return !(settings.target_env & ENV_flat32); }
bool probing() { return settings.flags1 & CFG1_stack_check; }
bool cg_params_used() { return cgcod.params_used; }
// Any usage bit except 0x80, together with the settings flag, asks for the handler frame.
bool seh_frame() { return (cgcod.eh_usage & ~0x80u) && (settings.flags2 & 0x10000); }

// Without a current function or its type the result is 0, so none of the type-word flags is set.
uint32_t func_type_word()
{
    return sym_current_function && sym_current_function->type ? sym_current_function->type->ty : 0;
}

CodeItem *op(CodeItem *list, uint32_t opcode)
{
    return cgen_append_op(list, opcode);
}

// Marks the last instruction of the list alone, so it must be applied right after that instruction
// is appended.
CodeItem *with_rex_w64(CodeItem *list)
{
    if (cod_model64())
        cgen_code_last(list)->rex |= REX_W;
    return list;
}

// Pops in the reverse order of the pushes in cod_prolog_interrupt and ends with IRET. The older
// CPU list pops BX twice: the first pop discards the saved SP, the second restores the real BX.
// The byte lists here and there must be changed together.
CodeItem *interrupt_exit(CodeItem *list)
{
    static const uint8_t exit286[] = {0x07, 0x1F, 0x61, 0xCF};
    static const uint8_t exit86[] = {0x07, 0x1F, 0x5F, 0x5E, 0x5D, 0x5B, 0x5B, 0x5A, 0x59, 0x58, 0xCF};
    if (settings.target_cpu >= 2)
        for (uint8_t b : exit286)
            list = op(list, b);
    else
        for (uint8_t b : exit86)
            list = op(list, b);
    return list;
}

enum : int { RTL_chkstk = 16, RTL_trace_pro_n = 17, RTL_trace_pro_f = 18, RTL_trace_epi_n = 19 };

// CALL of a run-time library routine, made external first: far in the
// 16-bit model when `far_call`, else near and self-relative.
CodeItem *call_rtl(CodeItem *list, int index, bool far_call)
{
    Symbol *s = rtlsym_table[index];
    if (!s)
        cod3_assert(COD3_prolog_rtl_missing);
    cod_make_helper_extern(s);
    CodeItem t{};
    t.opcode = far_call ? 0x9A : 0xE8;
    t.kind2 = kind_func;
    t.opnd2.s.sym = s;
    if (!model16())
        t.flags = ci_self_rel | ci_fix_off;
    return cgen_append_copy(list, &t);
}

// The registers a call of the routine overwrites count as written.
void note_rtl_written(int index)
{
    cg_note_regs_written((cod_alloc_regs | mask_bp | mask_es) & ~rtlsym_table[index]->regsave);
}

// A negative modrm matches any ModRM byte, and a null record matches nothing.
bool is_op(const CodeItem *c, uint32_t opcode, int modrm = -1)
{
    return c && c->opcode == opcode && (modrm < 0 || c->modrm == modrm);
}

}  // namespace

int cod_frame_top()
{
    return cg_layout.pushed_bytes + cg_frame.local_size;
}

CodeItem *cod_zero()
{
    return nullptr;
}

// Saves all general registers, DS and ES, then sets BP before the locals are reserved. The epilog
// restores SP from BP, which drops the locals and whatever else was pushed later, so BP must point
// right at the saved ES.
CodeItem *cod_prolog_interrupt(uint32_t *type_word)
{
    static const uint8_t entry286[] = {0x60, 0x1E, 0x06};
    static const uint8_t entry86[] = {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x1E, 0x06};
    CodeItem *list = nullptr;
    if (settings.target_cpu >= 2)
        for (uint8_t b : entry286)
            list = op(list, b);
    else
        for (uint8_t b : entry86)
            list = op(list, b);
    list = cgen_append_op_ea(list, 0x8B, 0xEC);
    if (cg_frame.local_size)
        list = cod_gen_sp_adjust(list, cg_frame.local_size);
    *type_word |= FT_loads_ds;
    return list;
}

CodeItem *cod_prolog_windows_ds(uint32_t *type_word, int *ds_pushed)
{
    if (cgcod.alloca_state == 1)
        err_error(MSG_alloca_in_windows_function);
    uint32_t opts = settings.winflags;
    // When bit 0x40 is set and the type word lacks 0x10000, the three choices of a DS source are
    // cleared and the switch takes its first case.
    if ((opts & 0x40) && !(*type_word & 0x10000))
        opts &= ~0x2A0u;
    // AX carries the new DS value through this whole piece, so it must not hold anything the
    // function still needs.
    if (cg_regs_clobbered(1u << AX))
        cod3_assert(COD3_prolog_windows_ax);
    CodeItem *list = nullptr;
    // At most one of the three bits may be set; a combination ends in the assertion.
    switch (opts & 0x2A0) {
    case 0:
        break;
    case 0x20:
        list = cgen_append_op_ea(list, 0x8C, 0xD0);   // MOV AX, SS
        break;
    case 0x200:
        list = cgen_append_op_ea(list, 0x8C, 0xD8);   // MOV AX, DS
        list = op(list, 0x90);
        break;
    case 0x80: {
        // DS is loaded here, not again by the data-segment piece.
        if (opts & 0x40)
            *type_word &= ~FT_loads_ds;
        list = cgen_append_op_ea(list, 0xC7, 0xC0);   // MOV AX, the data segment
        CodeItem *mov = cgen_code_last(list);
        mov->kind2 = kind_seg_offset;
        mov->opnd2.seg.offset = 0;
        mov->opnd2.seg.seg = 0;
        mov->flags = ci_fix_seg;
        break;
    }
    default:
        cod3_assert(COD3_prolog_windows_ds);
    }
    if (opts & 0x4)
        list = op(list, 0x45);   // INC BP: a far frame
    list = op(list, 0x55);
    list = cod_gen_reg_move(list, BP, SP);
    // The old DS is pushed before the load below replaces it. Bit 0x2000 by itself saves DS
    // without loading a new one.
    if (opts & 0x22A0) {
        list = op(list, 0x1E);   // PUSH DS
        *ds_pushed = 1;
        // The pushed DS occupies the first word below BP, so the reserve and the frame adjustment
        // are one word downward, -2 in the 16-bit model.
        cg_frame.push_reserved = -cod_word_size();
        cg_layout.frame_adjust = cg_frame.push_reserved;
    }
    if (opts & 0x2A0)
        list = cgen_append_op_ea(list, 0x8E, 0xD8);   // MOV DS, AX
    return list;
}

// Builds the frame pointer or leaves that to ENTER. When use_enter comes back set, BP is not set
// up yet and cod_prolog_alloc_frame must be given the same flag, as it emits the ENTER.
CodeItem *cod_prolog_frame(int far_func, int32_t *local_size, int *use_enter)
{
    CodeItem *list = nullptr;
    if ((settings.winflags & 0x4) && far_func)
        list = op(list, 0x45);
    int32_t n = *local_size;
    // ENTER needs a CPU of level 2 or higher and holds its size in 16 bits, hence the limit of
    // 0x10000. It also touches no pages in between, so larger flat frames and stack checks go the
    // other way, as does a handler frame, which needs its own code after MOV BP, SP.
    if (settings.target_cpu >= 2 && !(settings.target_env & ENV_no_enter) && n != 0 && !probing() &&
        (n < 4096 || model16()) && n < 0x10000 && !seh_frame() && (settings.target_cpu < 3 || !speed())) {
        *use_enter = 1;
        return list;
    }
    list = op(list, 0x55);
    list = cod_gen_reg_move(list, BP, SP);
    if (seh_frame()) {
        list = codelist_join(list, seh_gen_prolog());
        // The handler record takes part of the space meant for locals, so its size comes off what
        // remains to be reserved.
        int32_t size = seh_frame_size();
        if (size == 0)
            cod3_assert(COD3_prolog_seh_size);
        *local_size -= size;
    }
    *use_enter = 0;
    return list;
}

// Reserves n bytes by the first way that fits: a probe, ENTER, a single PUSH, or an adjustment of
// SP. pushed is written only when the PUSH is chosen, so the caller must have cleared it.
CodeItem *cod_prolog_alloc_frame(unsigned t, int32_t n, int use_enter, int *pushed)
{
    int w = cod_word_size();
    // In the flat models a frame of a page or more is probed even without stack checking, because
    // the stack grows through a guard page that must not be jumped over.
    bool probe = (probing() && (w != 4 || n >= 4096)) || (n >= 4096 && (settings.target_env & ENV_flat32));
    CodeItem *list = nullptr;
    if (probe && model16()) {
        // AX carries the size to the probe routine.
        list = cod_load_const_reg(list, AX, (uint32_t)n, 0);
        list = call_rtl(list, RTL_chkstk, settings.model & (MODEL_far_code | MODEL_vcm));
        note_rtl_written(RTL_chkstk);
        return list;
    }
    if (probe) {
        unsigned r = cod_model64() ? R11 : DX;
        // The register counts whole pages: n = 10000 gives 2 rounds of 4096, and the remaining
        // 1808 bytes are reserved after the loop.
        list = cod_load_const_reg(list, r, (uint32_t)n >> 12, 0);
        CodeItem *loop = cod_gen_sp_adjust(nullptr, 4096);
        loop->flags |= ci_label;
        list = codelist_join(list, loop);
        // The access must follow each step of SP, so that pages are touched in order from the top
        // down.
        list = cgen_append_op_modrm_sib(list, 0x85, 0x24, 0x24);   // TEST [SP], SP: touch the page
        if (r == R11)
            list = cgen_append_op_ea(list, 0xFF, 0xCB | (REX_B << 16));
        else
            list = op(list, 0x4A);
        CodeItem *jne = op(nullptr, 0x75);
        jne->kind2 = kind_const;
        // The jump goes back over the loop by its encoded length: SUB 6, TEST 3, DEC 1 and JNE 2
        // make 12 bytes. In the 64-bit model SUB takes 7 and DEC R11 takes 3, which makes 15.
        // Changing an instruction in the loop means changing these numbers.
        jne->opnd2.value = cod_model64() ? -15 : -12;
        list = codelist_join(list, jne);
        cg_reg_state.const_value[r] = 0;
        cg_reg_state.const_valid |= 1u << r;
        list = cod_gen_sp_adjust(list, n % 4096);
        cg_note_regs_written(1u << r);
        return list;
    }
    if (use_enter) {
        list = op(list, 0xC8);
        CodeItem *c = cgen_code_last(list);
        // ENTER takes two immediates: operand 1 is the frame size and operand 2 the nesting level,
        // 0.
        c->kind1 = kind_const;
        c->opnd1.value = n;
        c->kind2 = kind_const;
        c->opnd2.value = 0;
        return list;
    }
    // One PUSH reserves a word in a single byte of code. It stores CX for a member function and AX
    // otherwise, and pushed tells cod_prolog_home_params that a parameter arriving in that
    // register is already in its slot.
    if (n == w && optimising()) {
        list = op(list, t == T_member ? 0x51 : 0x50);
        list->flags |= ci_volatile;
        *pushed = 1;
        return list;
    }
    return cod_gen_sp_adjust(list, n);
}

// Reserves one or two words with one-byte pushes and larger sizes by adjusting SP. With two words
// the same register is pushed twice, and pushed stays untouched when SP is adjusted.
CodeItem *cod_prolog_alloc_by_push(unsigned t, int32_t n, int *pushed)
{
    int w = cod_word_size();
    uint32_t push = t == T_member ? 0x51 : 0x50;
    if (n == w || n == 2 * w) {
        CodeItem *list = op(nullptr, push);
        if (n == 2 * w)
            list = op(list, push);
        *pushed = 1;
        return list;
    }
    return cod_gen_sp_adjust(nullptr, n);
}

CodeItem *cod_prolog_store_frame_imm()
{
    int32_t adjust = cg_layout.frame_adjust;
    CodeItem *list = cgen_append_op_ea(nullptr, 0xC7, 0x80 | (uint32_t)cod_frame_rm);
    CodeItem *c = cgen_code_last(list);
    c->kind1 = kind_const;
    c->opnd1.value = cg_frame.alloca_offset + adjust;
    c->kind2 = kind_const;
    // Subtracting a negative adjustment enlarges the size: with locals of 0x20 and an adjustment
    // of -2, the stored value is 0x22.
    c->opnd2.value = cg_frame.local_size - adjust;
    return with_rex_w64(list);
}

// Calls the trace routine and places the function's name directly behind the call in the code
// stream. preserved receives the registers this routine keeps, by its own mask.
CodeItem *cod_prolog_trace_call(int far_func, uint32_t *preserved)
{
    int index = far_func ? RTL_trace_pro_f : RTL_trace_pro_n;
    CodeItem *list = call_rtl(nullptr, index, model16());
    // The function's object-file name follows the call as data.
    char name[TRACE_NAME_MAX + 1];
    int n = writer_hooks.obj.query_a(sym_current_function, name);
    if (n > TRACE_NAME_MAX)
        cod3_assert(COD3_prolog_trace_name);
    if (n > 0)
        list = cgen_append_bytes(list, name, (size_t)n);
    *preserved = rtlsym_table[index]->regsave;
    return list;
}

bool cod_traced_function()
{
    if (!(settings.flags1 & CFG1_trace))
        return false;
    // With this option set, only certain storage classes are traced, some of them just under the
    // comdat setting. Without a current function the class is 0, which is not among them.
    if (!(settings.flags4 & CMD4_opt_Nc))
        return true;
    int c = sym_current_function ? sym_current_function->sclass : 0;
    return c == 7 || c == 8 || ((settings.flags2 & CFG2_comdat) && c >= 23 && c <= 25);
}

// Pushes in ascending register order; cod_gen_epilog pops in descending order, and the two must
// stay mirror images.
CodeItem *cod_prolog_push_regs(CodeItem *list, uint32_t mask)
{
    int w = cod_word_size();
    // ES and the pseudo registers have no PUSH here, as the epilog has no POP.
    if (mask & 0xFF000000u)
        cod3_assert(COD3_prolog_push_high);
    for (unsigned r = 0; r < 24; r++) {
        if (!(mask & (1u << r)))
            continue;
        if (r >= 16 && r < 24) {
            // There is no PUSH for XMM registers, so 16 bytes are reserved and the register is
            // stored at [SP].
            list = cod_gen_sp_adjust(list, 16);
            uint32_t ea = (0x84 | (((r - 16) & 7) << 3)) | (0x24u << 8);
            list = cgen_append_op_ea(list, 0x660F11, ea);
            cg_frame.depth += 16;
            cg_layout.pushed_bytes += 16;
        } else {
            list = cod_gen_push_reg(list, r);
            // Both counters must follow the pushes: frame_move uses the depth for addresses
            // relative to SP, and cod_frame_top adds the pushed bytes to the locals.
            cg_frame.depth += w;
            cg_layout.pushed_bytes += w;
        }
    }
    return list;
}

CodeItem *cod_prolog_load_ds(uint32_t type_word, unsigned t, int ds_pushed)
{
    CodeItem *list = nullptr;
    if (type_word & FT_loads_ds) {
        // The Windows piece may have pushed DS already; a second push would not be matched.
        if (!ds_pushed)
            list = op(list, 0x1E);
        cg_layout.pushed_bytes += ty_size_table[ty_int];
        // A segment register cannot be loaded from an immediate, so the segment value passes
        // through AX.
        list = cgen_append_op_ea(list, 0xC7, 0xC0);
        CodeItem *mov = cgen_code_last(list);
        mov->kind2 = kind_seg_offset;
        mov->opnd2.seg.offset = 0;
        mov->opnd2.seg.seg = 0;
        mov->flags = ci_fix_seg;
        list = cgen_append_op_ea(list, 0x8E, 0xD8);
        cg_note_regs_written(1u << AX);
    }
    // An interrupt can arrive with the direction flag set, so CLD gives the handler's string
    // instructions a known direction.
    if (t == T_interrupt)
        list = op(list, 0xFC);
    return list;
}

namespace {

// MOV between reg and [frame + d]: BP-relative with the frame pointer set
// up, else SP-relative over the distance from the frame base to SP.
CodeItem *frame_move(CodeItem *list, uint32_t opcode, unsigned reg, int32_t d)
{
    if (cg_frame.has_frame_pointer) {
        list = cgen_append_op_ea(list, opcode, 0x80 | ((reg & 7) << 3) | (uint32_t)cod_frame_rm);
    } else {
        // 16-bit addressing has no form based on SP.
        if (cod_model16())
            cod3_assert(COD3_prolog_sp16);
        list = cgen_append_op_ea(list, opcode, (0x84 | ((reg & 7) << 3)) | (0x24u << 8));
        // d counts from the frame base, so the bytes between it and SP are added: with d = 8 and a
        // depth of 24 the operand is [SP + 32].
        d += cg_frame.depth;
    }
    CodeItem *c = cgen_code_last(list);
    c->kind1 = kind_const;
    c->opnd1.value = d;
    if (reg & 8)
        c->rex |= REX_R;
    return list;
}

CodeItem *load_from_frame(CodeItem *list, uint32_t opcode, unsigned reg, int32_t d)
{
    return frame_move(list, opcode, reg, d);
}

// The registers a register parameter arrives in: the first, and the second
// unless it is none.
unsigned arrival_reg(const Symbol *s, int second)
{
    return s->arrival_regs[second ? 1 : 0];
}

bool reg_param(const Symbol *s)
{
    return s->sclass == sc_fastpar || s->sclass == sc_shadowreg;
}

bool xmm_reg(unsigned r)
{
    return r >= 16 && r < 24;
}

// The basic type code of the part of a register parameter that its k-th
// arrival register holds: a structure arrives in its eight-byte parts, each
// by the type recorded for it (in the 8-byte-slot model it arrives as one
// word in an integer register and has no XMM part).
unsigned param_part_type(const Symbol *s, int k)
{
    unsigned t = s->type ? tybasic(s->type->ty) : 0;
    if (t != ty_struct)
        return t;
    unsigned part = (settings.target_env & ENV_model4000) ? 0 : cod_struct_part_code(s->type, k);
    if (!part)
        cod3_assert(COD3_prolog_part_type);
    return part;
}

unsigned xmm_param_type(const Symbol *s, int k = 0) { return param_part_type(s, k); }

// Whether the k-th arrival register of a parameter carries a quadword: the
// parameter (or, for a structure, that part) is larger than 4 bytes.
bool quad_part(const Symbol *s, int k, uint32_t size)
{
    // In the 8-byte-slot model a structure counts as one word, so its full size decides there and
    // not the type of a part.
    if (s->type && tybasic(s->type->ty) == ty_struct && !(settings.target_env & ENV_model4000))
        return ty_size_table[param_part_type(s, k)] > 4;
    return size > 4;
}

// MOV of an XMM register to or from the frame at d, by the type's opcode.
CodeItem *xmm_frame_move(CodeItem *list, uint32_t opcode, unsigned reg, int32_t d)
{
    return frame_move(list, opcode, reg - 16, d);
}

}  // namespace

// Brings the parameters to where the function expects them. Stores to memory come first, while all
// arrival registers still hold their values. Moves between registers follow, and loads from the
// stack come last, since they may overwrite a register that another parameter arrived in.
CodeItem *cod_prolog_home_params(unsigned t, int pushed, uint32_t *arrival)
{
    CodeItem *list = nullptr;
    Symbol *f = sym_current_function;
    SymbolTable *table = f && f->finfo ? &f->finfo->locals : nullptr;
    int w = cod_word_size();
    uint32_t stored = 0;
    // Register parameters kept in memory are stored into their slots.
    for (uint32_t i = 0; table && i < table->count; i++) {
        Symbol *s = table->items[i];
        if (!reg_param(s) || s->location == kind_reg || sym_cg_flag_test(s, 0))
            continue;
        // A shadow register's slot lies in the parameter area above the return address; the other
        // register parameters are stored in the function's own frame, which the frame adjustment
        // shifts.
        int32_t d = (int32_t)s->offset +
                    (s->sclass == sc_shadowreg ? cg_frame.param_offset : cg_frame.home_offset + cg_layout.frame_adjust);
        uint32_t size = s->type ? typenode_size(s->type) : 0;
        for (int k = 0; k < 2; k++, d += w) {
            unsigned r = arrival_reg(s, k);
            if (r == CGREG_NO_REG)
                break;
            // Noted before the skip below, so that a parameter stored by the PUSH also counts as
            // stored for the variadic part.
            stored |= 1u << r;
            if (pushed && r == (t == T_member ? CX : AX) && s->sclass == sc_fastpar)
                continue;   // the PUSH that reserved the frame stored it
            if (xmm_reg(r)) {
                list = xmm_frame_move(list, xmm_store_opcode(xmm_param_type(s, k)), r, d);
                continue;
            }
            list = frame_move(list, 0x89, r, d);
            if (cod_model64() && quad_part(s, k, size))
                cgen_code_last(list)->rex |= REX_W;
        }
    }
    // A variadic function of the 8-byte-slot model stores every parameter
    // register into the slots above the return address.
    if ((settings.target_env & ENV_model4000) && f && f->type && (f->type->tflags & (TF_prototype | TF_fixed)) == TF_prototype) {
        static const unsigned regs[4] = {CX, DX, 8, 9};
        for (unsigned k = 0; k < 4; k++) {
            // Each position belongs to an integer register and an XMM register at once. If a named
            // parameter came in either, its slot is taken and must not be overwritten.
            if (stored & ((1u << regs[k]) | (1u << (16 + k))))
                continue;
            list = frame_move(list, 0x89, regs[k], cg_frame.param_offset + (int32_t)k * w);
            cgen_code_last(list)->rex |= REX_W;
        }
    }
    // Register parameters kept in registers move from the registers they
    // arrived in to the ones assigned to them. A move must not write a
    // register that a later parameter still arrives in.
    uint32_t overwritten = 0;
    for (uint32_t i = 0; table && i < table->count; i++) {
        Symbol *s = table->items[i];
        if (!reg_param(s))
            continue;
        for (int k = 0; k < 2; k++) {
            unsigned r = arrival_reg(s, k);
            // The caller receives the arrival registers of all register parameters, including
            // those that stay in memory, so this runs before the location test.
            if (r != CGREG_NO_REG && r < 32)
                *arrival |= 1u << r;
        }
        if (s->location != kind_reg)
            continue;
        for (int k = 0; k < 2; k++) {
            unsigned r = arrival_reg(s, k);
            if (r == CGREG_NO_REG)
                break;
            unsigned a = k ? cgreg_reg2(s) : cgreg_reg(s);
            // The source is checked before its own target is marked, so a parameter may stay in
            // the register it arrived in.
            if (r < 32 && (overwritten & (1u << r)))
                cod3_assert(COD3_prolog_arrival_overwritten);
            if (a < 32)
                overwritten |= 1u << a;
            if (xmm_reg(r)) {
                unsigned x = a - 16, y = r - 16;
                // Register form with the target in the reg field: XMM1 to XMM3 gives 0xC0 + 0x18 +
                // 1 = 0xD9.
                list = cgen_append_op_ea(list, xmm_load_opcode(xmm_param_type(s, k)), 0xC0 | (x & 7) << 3 | (y & 7));
                if (x & 8)
                    cgen_code_last(list)->rex |= REX_R;
                if (y & 8)
                    cgen_code_last(list)->rex |= REX_B;
                continue;
            }
            list = cod_gen_reg_move(list, a, r);
        }
    }
    // Stack parameters kept in registers are loaded from their slots.
    for (uint32_t i = 0; table && i < table->count; i++) {
        Symbol *s = table->items[i];
        if ((s->sclass != sc_parameter && s->sclass != sc_regpar) || s->location != kind_reg || !cg_params_used())
            continue;
        unsigned reg = cgreg_reg(s);
        uint32_t size = s->type ? typenode_size(s->type) : 0;
        int32_t d = (int32_t)s->offset + cg_frame.param_offset;
        if (xmm_reg(reg)) {
            list = xmm_frame_move(list, xmm_load_opcode(xmm_param_type(s)), reg, d);
            continue;
        }
        list = load_from_frame(list, size == 1 ? 0x8A : 0x8B, reg, d);
        CodeItem *c = cgen_code_last(list);
        // A byte load has its own opcode, but a 16-bit load differs from a 32-bit one by the
        // prefix alone.
        if (size == 2 && !cod_model16())
            c->flags |= ci_opsize;
        if (cod_model64() && size >= 8)
            c->rex |= REX_W;
        // Without a REX byte, register numbers 4 to 7 in a byte load would name AH to BH.
        if (cod_model64() && size == 1 && reg >= 4)
            c->rex |= REX_plain;
        // A value wider than a word has its upper part one word higher on the stack, and it goes
        // to the second assigned register.
        if (size > (uint32_t)w) {
            list = load_from_frame(list, 0x8B, cgreg_reg2(s), d + w);
            if (cod_model64())
                cgen_code_last(list)->rex |= REX_W;
        }
    }
    return list;
}

// Fills the register save area of a variadic function. Integer registers go to offsets 0 to 47,
// XMM0 to XMM7 to 48 to 175, and from 176 on come the two starting offsets, the stack argument
// address and the area's own address. The bits in mask are the registers of named parameters, and
// it is empty on return.
CodeItem *cod_prolog_save_reg_params(uint32_t *mask, Symbol *area)
{
    static const unsigned int_regs[6] = {7, 6, DX, CX, 8, 9};   // DI SI DX CX R8 R9
    int32_t a = (int32_t)area->offset + cg_layout.frame_adjust + cg_frame.auto_offset;
    CodeItem *list = nullptr;
    auto rex_w = [](CodeItem *l) {
        cgen_code_last(l)->rex |= REX_W;
        return l;
    };
    // The integer registers that carry no named parameter, into their slots.
    for (int i = 0; i < 6; i++)
        if (!(*mask & (1u << int_regs[i])))
            list = rex_w(frame_move(list, 0x89, int_regs[i], a + 8 * i));
    // AL holds the count of vector registers the caller used: the jump
    // enters the chain of XMM stores that many stores before its end.
    list = cgen_append_op_ea(list, 0x0FB6, 0xC0);   // MOVZX EAX, AL
    list = cgen_append_op_ea_val(list, 0xC1, 0xE0, 2);   // SHL EAX, 2
    // The distance from the end of this LEA to the end of the chain: SUB 3, LEA 4, JMP 2 and eight
    // stores of 4 make 41. A 32-bit displacement in the second LEA adds 3, and a SIB byte for SP
    // adds 1. Any change to these instructions must be counted here.
    int32_t k = (a + 175 < -127 ? 44 : 41) + (cg_frame.has_frame_pointer ? 0 : 1);
    list = rex_w(cgen_append_op_ea_fl(list, 0x8D, 0x15, kind_const, k));   // LEA RDX, [RIP + k]
    list = rex_w(cgen_append_op_ea(list, 0x29, 0xC2));                       // SUB RDX, RAX
    // RAX points at the area plus 175, so that the store displacements run from -15 to -127 and
    // fit one byte.
    list = rex_w(frame_move(list, 0x8D, AX, a + 175));                        // LEA RAX, [a + 175]
    list = cgen_append_op_ea(list, 0xFF, 0xE2);                               // JMP RDX
    for (int j = 0; j < 8; j++)
        list = cgen_append_op_ea_fl(list, 0x0F29, 0x80 | (uint32_t)(7 - j) << 3, kind_const, -15 - 16 * j);
    // The offsets of the first unused integer and vector slots.
    int32_t g = 0, fo = 48;
    for (unsigned r = 0; r < 32; r++) {
        if (!(*mask & (1u << r)))
            continue;
        *mask &= ~(1u << r);
        if (r == CX || r == DX || r == 6 || r == 7 || r == 8 || r == 9)
            g += 8;
        else if (r >= 16 && r < 24)
            fo += 16;
    }
    // RAX still points at the area plus 175, so displacements 1, 5 and 9 reach offsets 176, 180
    // and 184.
    list = cgen_append_op_ea_fl(list, 0xC7, 0x80, kind_const, 1);
    CodeItem *c = cgen_code_last(list);
    c->kind2 = kind_const;
    c->opnd2.value = g;
    list = cgen_append_op_ea_fl(list, 0xC7, 0x80, kind_const, 5);
    c = cgen_code_last(list);
    c->kind2 = kind_const;
    c->opnd2.value = fo;
    // The address of the first argument on the stack, and of the area.
    cg_layout.params.size = (cg_layout.params.size + 7) / 8 * 8;
    list = rex_w(frame_move(list, 0x8D, DX, cg_frame.param_offset + cg_layout.params.size));
    list = rex_w(cgen_append_op_ea_fl(list, 0x89, 0x90, kind_const, 9));   // MOV [RAX + 9], RDX
    list = rex_w(cgen_append_op(list, 0x2D));                              // SUB RAX, 175
    c = cgen_code_last(list);
    c->kind2 = kind_const;
    c->opnd2.value = 175;
    list = rex_w(cgen_append_op_ea_fl(list, 0x89, 0x80, kind_const, 192));   // MOV [RAX + 192], RAX
    // The instructions were built with wide displacements. This call brings the stores down to
    // four bytes, which the jump into the chain and the distance k rely on.
    cod_peephole(list, nullptr);
    cg_note_regs_written((1u << AX) | (1u << DX));
    return list;
}

// Appends the epilog to the block's code: first the frame release for blocks marked BF_epilog,
// undoing the prolog in reverse order, then the return instruction. The unsaved_preserved mask
// must be final for the register pops, and epilog_size restarts here before the new code is added
// to it.
CodeItem *cod_gen_epilog(BasicBlock *b)
{
    uint32_t ty = func_type_word();
    unsigned t = ty & 0xFF;
    int w = cod_word_size();
    bool far_func = ty_attr_table[t] & TYA_far_func;
    CodeItem *list = nullptr;
    if (b->bflags & BF_epilog) {
        cg_layout.epilog_size = 0;
        if (ty & FT_no_frame)
            return nullptr;
        if (t == T_interrupt) {
            // MOV SP, BP drops everything below the saved registers. The exit list has its own
            // IRET, so the ordinary return below is jumped over.
            list = cgen_append_op_ea(list, 0x8B, 0xE5);
            list = interrupt_exit(list);
            goto finish;
        }
        if (cod_traced_function())
            list = call_rtl(list, RTL_trace_epi_n, model16());
        if ((cgcod.eh_usage & ~0x80u) && (settings.target_env & ENV_win32))
            list = codelist_join(list, seh_gen_epilog());
        // DS is popped before the registers, so it must have been pushed after them.
        if (ty & FT_loads_ds)
            list = op(list, 0x1F);
        // What was saved is the set of preserved registers without those still marked as unsaved;
        // it must equal the mask given to the prolog's pushes.
        uint32_t saved = cg_default_regsave & ~cgcod.unsaved_preserved;
        if (saved & 0xFF000000u)
            cod3_assert(COD3_epilog_saved_high);
        for (int r = 23; r >= 0; r--) {
            if (!(saved & (1u << r)))
                continue;
            if (r >= 16) {
                uint32_t ea = (0x84 | (((unsigned)(r - 16) & 7) << 3)) | (0x24u << 8);
                list = cgen_append_op_ea(list, 0x660F10, ea);
                // The load comes before SP moves up, so the value is read while it is still inside
                // the stack.
                list = cod_gen_sp_adjust(list, -16);
            } else {
                list = cod_gen_pop_reg(list, (unsigned)r);
            }
        }
        if (cg_layout.needs_frame_pointer || (cg_frame.local_size && cg_frame.has_frame_pointer)) {
            if (!cg_frame.has_frame_pointer)
                cod3_assert(COD3_epilog_no_frame);
            // With neither locals nor alloca SP already equals BP here, and POP BP is enough.
            if (!cgcod.alloca_state && !cg_frame.local_size) {
                list = op(list, 0x5D);
            } else if (settings.flags2 & 0x20000) {
                // The released frame is overwritten with 0xBEAF, word by word.
                if (w != 4 && w != 8)
                    cod3_assert(COD3_epilog_fill16);
                // CX holds the fill value, so it can no longer count as an untouched register.
                cgcod.unsaved_preserved &= ~(1u << CX);
                list = with_rex_w64(cgen_append_op_ea_val(list, 0xC7, 0xC1, 0xBEAF));
                CodeItem *loop = with_rex_w64(cgen_append_op_modrm_sib(nullptr, 0x89, 0x0C, 0x24));
                list = codelist_join(list, loop);
                list = with_rex_w64(cgen_append_op_ea_val(list, 0x81, 0xC4, w));
                list = with_rex_w64(cgen_append_op_ea(list, 0x39, 0xE5));
                // The loop ends only when SP equals BP exactly, so the locals must be a whole
                // number of words. SP has then been released as well, and POP BP follows.
                list = cod_gen_jump(list, 0x75, kind_code, loop);
                list = op(list, 0x5D);
            } else if (settings.target_env & ENV_model4000) {
                list = cgen_append_op_ea(list, 0x8D, (uint32_t)(0xA0 + cod_frame_rm) | (REX_W << 16));
                CodeItem *lea = cgen_code_last(list);
                lea->kind1 = kind_const;
                lea->opnd1.value = 0;
                list = op(list, 0x5D);
            } else if (settings.target_cpu < 2 || (settings.target_cpu >= 3 && speed())) {
                list = with_rex_w64(cgen_append_op_ea(list, 0x8B, 0xE5));
                list = op(list, 0x5D);
            } else {
                list = op(list, 0xC9);
            }
        } else if (cg_frame.local_size == w && (!cod_model16() || b->kind == BK_ret)) {
            unsigned r = b->kind == BK_ret ? AX : CX;
            list = cod_gen_pop_reg(list, r);
            cgcod.unsaved_preserved &= ~(1u << r);
        } else if (cg_frame.local_size) {
            list = cod_gen_sp_adjust(list, -cg_frame.local_size);
        }
    }
    if (b->kind == BK_ret || b->kind == BK_retexp) {
        bool pops = (ty_attr_table[t] & TYA_callee_pops) && !(settings.target_env & ENV_model4000) &&
                    cg_layout.params.size;
        if (t == T_ret4 || pops) {
            // The callee removes whole words: parameters of 6 bytes with 4-byte words give (6 + 3)
            // / 4 * 4 = 8.
            int32_t n = t == T_ret4 ? 4 : (cg_layout.params.size + w - 1) / w * w;
            list = op(list, far_func && t != T_ret4 ? 0xCA : 0xC2);
            CodeItem *c = cgen_code_last(list);
            c->kind2 = kind_const;
            c->opnd2.value = n;
        } else {
            list = op(list, far_func ? 0xCB : 0xC3);
        }
    }
finish:
    // Merges the end of the block with the start of the epilog. An ADD to SP right before an
    // instruction that sets SP from BP has no effect left and becomes a no-op.
    if (list && !cod_model64()) {
        CodeItem *last = cgen_code_last(b->code);
        if (is_op(last, 0x81, 0xC4)) {
            if (is_op(list, 0xC9) || is_op(list, 0x8B, 0xE5) || is_op(list, 0x8D, 0x66)) {
                last->opcode = op_nop;
            } else if (is_op(list, 0x5D)) {
                // Before POP BP the ADD had to bring SP up to BP, so MOV SP, BP gives the same
                // result without the immediate.
                last->opcode = 0x8B;
                last->modrm = 0xE5;
                last->kind2 = kind_none;
                last->opnd2.value = 0;
            }
        }
    }
    // Added, not assigned: a block without BF_epilog has not reset the size and counts its return
    // on top.
    cg_layout.epilog_size += cod_code_size(list);
    b->code = codelist_join(b->code, list);
    return b->code;
}
