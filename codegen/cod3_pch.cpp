// Relocation of the pointers inside code lists loaded from a
// precompiled-header image.
#include "codegen/cod3.h"
#include "input/file.h"
#include "repr/el.h"
#include "repr/symbol.h"

namespace {

// Moves a pointer by the image's delta if it lies in the half-open range of the image and leaves
// others as they are. With a range of 0x1000 to 0x2000 and a delta of 0x200, 0x1800 becomes
// 0x1600, while 0x2000 stays.
template <typename T>
void relocate(T **slot)
{
    const Cod3State &st = cod3_state;
    uintptr_t p = (uintptr_t)*slot;
    if (p >= st.pch_start && p < st.pch_end)
        *slot = (T *)(p - st.pch_delta);
}

bool symbol_kind(unsigned k)
{
    return (k >= kind_func && k <= kind_extern) || k == kind_udata || k == kind_far_data || k == kind_cs_data ||
           k == kind_sym27 || k == kind_bp_rel;
}

bool constant_kind(unsigned k)
{
    switch (k) {
    case kind_const:
    case kind_cse:
    case kind_float_save:
    case kind_disp:
    case kind_seg_offset:
    case kind_x87_temp:
    case kind_local_size:
    case kind_position:
    case kind_alloca:
        return true;
    default:
        return false;
    }
}

// Symbol and constant-like kinds, common to both operands; false for the
// other kinds.
bool relocate_common(unsigned kind, OperandValue *v)
{
    if (symbol_kind(kind)) {
        // The kind lists above and the code_kind_has_symbol table must agree; a new kind has to be
        // entered in both.
        if (!code_kind_has_symbol[kind])
            cod3_assert(COD3_pch_symbol_kind);
        sym_fix_pch_pointers(&v->s.sym);
        return true;
    }
    if (constant_kind(kind)) {
        if (code_kind_has_symbol[kind])
            cod3_assert(COD3_pch_symbol_kind);
        return true;
    }
    // These kinds hold one pointer, which is moved through the code member whichever of them it
    // is.
    if (kind == kind_code || kind == kind_block || kind == kind_block_addr) {
        relocate(&v->code);
        return true;
    }
    return false;
}

bool has_displacement(const CodeItem *c)
{
    unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
    int ws = cod_word_size();
    bool addrsize = c->flags & ci_addrsize;
    // The address-size prefix switches between the 16- and 32-bit forms; in the 64-bit model the
    // 32-bit ModRM rules hold with or without it.
    bool addr32 = ws == 8 || (ws == 4 && !addrsize) || (ws == 2 && addrsize);
    if (mod == 1 || mod == 2)
        return true;
    if (mod != 0)
        return false;
    // Mod 0 has a displacement just in the direct forms: r/m 5 or SIB base 5 with 32-bit rules,
    // r/m 6 with 16-bit rules.
    return addr32 ? rm == 5 || (rm == 4 && (c->sib & 7) == 5) : rm == 6;
}

void relocate_record(CodeItem *c)
{
    // The pseudo opcodes are matched on the whole opcode field, which a VEX record uses for its
    // own encoding.
    if (!(c->flags & ci_vex)) {
        switch (c->opcode) {
        case ps_ctor:
        case ps_dtor:
            expr_fix_pch_pointers(&c->opnd1.expr);
            return;
        case ps_line:
            filetab_relocate_ptr((void **)&c->opnd1.pos.Sfilptr);
            return;
        case op_data:
            // Jump tables and byte data share one opcode, and the exact flags value tells which
            // pointer the operand holds.
            if (c->flags == op_jump_table_flags)
                relocate(&c->opnd1.block);
            else
                relocate(&c->opnd1.b.bytes);
            return;
        default:
            break;
        }
    }
    uint8_t prop = cod_opcode_prop(c);
    // Operand 1 is looked at only when the encoding has a displacement, so its kind is not checked
    // for register forms or a plain [reg].
    if ((prop & PROP_modrm) && (c->modrm >> 6) != 3 && has_displacement(c)) {
        unsigned k = c->kind1;
        if (!relocate_common(k, &c->opnd1)) {
            if (k == kind_ctor || k == kind_dtor)
                expr_fix_pch_pointers(&c->opnd1.expr);
            else if (k == kind_bytes)
                relocate(&c->opnd1.b.bytes);
            else
                cod3_assert(COD3_pch_kind);
        }
    }
    if (prop & PROP_imm_word) {
        if (!relocate_common(c->kind2, &c->opnd2))
            cod3_assert(COD3_pch_kind);
    }
}

}  // namespace

void cod_pch_relocate_code(CodeItem **head)
{
    if (!head)
        cod3_assert(COD3_pch_head);
    for (CodeItem **link = head; *link; link = &(*link)->next) {
        // The link must be moved before the record is touched, since it still holds the image's
        // address; the loop step then reads next from the moved record. An empty list does
        // nothing, but a null head is an error.
        relocate(link);
        relocate_record(*link);
    }
}
