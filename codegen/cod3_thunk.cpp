// The this-adjusting thunk: a small entry point that moves `this` from a
// base-class subobject to the derived object and continues in the real
// function, directly or through the virtual table. The thunk's code is
// built, optimised, encoded at the code segment's offset and freed here.
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "iasm/cgen.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"

namespace {

// These numbers go straight into ModRM and SIB fields. NO_REG (29) does not fit a 3-bit field, so
// it must be tested for before a register is encoded.
enum : unsigned { AX = 0, CX = 1, BX = 3, SP = 4, DI = 7, NO_REG = 29 };
enum : uint32_t { MODEL_8byte_slots = 0x4000 };

// A table entry whose low 16 bits are all ones asks for the direct jump.
bool direct_form(int table_entry) { return (table_entry & 0xFFFF) == 0xFFFF; }

// Model bit 4 counts as far for both code and data; bit 1 makes only the code far and bit 2 only
// the data.
bool far_code() { return (settings.model & 5) != 0; }
bool far_data() { return (settings.model & 6) != 0; }

// The stack-segment override of the 16-bit forms.
bool ss_override() { return (settings.winflags & 0x800) || ((settings.winflags & 0x20) && far_data()); }

// Packs the operand bytes into one word: ModRM in bits 0-7, SIB in bits 8-15, REX from bit 16. For
// example, ea(0x84, 0x24) gives 0x2484.
uint32_t ea(unsigned modrm, unsigned sib = 0, unsigned rex = 0)
{
    return modrm | sib << 8 | rex << 16;
}

// Offset of `this` on the stack: past the return address.
int stack_offset(Symbol *thunk, int this_base)
{
    int ws = cod_word_size();
    bool far_func = thunk->type && (ty_attr_table[thunk->type->ty & 0xFF] & TYA_far_func);
    if (!far_func)
        return this_base + ws;
    // A 32-bit far call pushes the selector in a full 4-byte slot, so the return address takes 8
    // bytes although a far pointer has only 6.
    return this_base + (ws == 4 ? 8 : ty_size_table[ty_far_ptr]);
}

// The register that brings `this`, or NO_REG when it is on the stack.
unsigned this_register(Symbol *thunk)
{
    unsigned code = thunk->type ? thunk->type->ty & 0xFF : 0;
    if (code == ty_member_func)
        return CX;
    if (code == ty_d_func || (cod_model64() && code == ty_cfunc)) {
        if (settings.target_env == MODEL_8byte_slots)
            return CX;
        return cod_model64() ? DI : AX;
    }
    return NO_REG;
}

CodeItem *adjust32(CodeItem *list, unsigned reg, int offset, int adjust)
{
    // The value is the reg field of opcode 81, which selects the operation: /0 is ADD, /5 is SUB.
    // An adjustment of -8 to CX becomes SUB CX, 8 with ModRM 0xC0 | 0x28 | 1 = 0xE9.
    unsigned op = adjust < 0 ? 5 : 0;   // SUB or ADD
    // Widened before the negation, since the most negative int has no positive counterpart in an
    // int.
    int64_t magnitude = adjust < 0 ? -(int64_t)adjust : adjust;
    unsigned rex = cod_model64() ? REX_W : 0;
    if (reg != NO_REG) {
        if (adjust == 0)
            return list;
        return cgen_append_op_ea_val(list, 0x81, ea(0xC0 | op << 3 | reg, 0, rex), magnitude);
    }
    // With rm = 4 a SIB byte follows, and SIB 0x24 means the stack pointer as base without an
    // index. The first constant is the displacement, the second the immediate.
    return cgen_append_op_2ea(list, 0x81, ea(0x80 | op << 3 | 4, 0x24, rex), kind_const, offset, kind_const,
                              (intptr_t)magnitude);
}

CodeItem *adjust16(CodeItem *list, int offset, int adjust)
{
    // SP cannot be a base in 16-bit addressing, so it is copied to BX. virtual_jump16 relies on BX
    // still holding that copy when it loads `this`.
    list = cgen_append_op_ea(list, 0x89, ea(0xC0 | SP << 3 | BX));
    list = cgen_append_op_2ea(list, 0x81, ea(0x87), kind_const, offset, kind_const, adjust);
    // BX addresses through DS by default, so the stack slot needs the override where the stack may
    // lie in another segment.
    if (ss_override())
        cgen_code_orflags(list, ci_seg_ss);
    return list;
}

CodeItem *direct_jump(CodeItem *list, Symbol *target)
{
    // The far jump holds a full address and needs a segment and an offset fixup; the near one
    // holds a distance and needs a self-relative fixup.
    if (far_code()) {
        list = cgen_append_op_ea_imm(list, 0xEA, 0, kind_func, target);
        cgen_code_orflags(list, ci_fix_seg | ci_fix_off);
    } else {
        list = cgen_append_op_ea_imm(list, 0xE9, 0, kind_func, target);
        cgen_code_orflags(list, ci_self_rel | ci_fix_off);
    }
    return list;
}

// Runs after adjust32, so the register or stack slot already holds the adjusted `this`. The table
// pointer is read from `this` + table_offset into AX, and the jump goes through AX + table_entry.
CodeItem *virtual_jump32(CodeItem *list, unsigned reg, int offset, int this_type, int table_entry,
                         int table_offset)
{
    int ws = cod_word_size();
    if (this_type == ty_handle_ptr)
        cod3_assert(COD3_thunk_handle);
    if (ty_size_table[this_type] > ws || far_code())
        cod3_assert(COD3_thunk_far);
    unsigned rex = cod_model64() ? REX_W : 0;
    // The adjusted pointer is only copied to AX; its stack slot keeps the value for the function
    // jumped to.
    if (reg == NO_REG) {
        list = cgen_append_op_ea_fl(list, 0x8B, ea(0x84, 0x24, rex), kind_const, offset);
        reg = AX;
    }
    list = cgen_append_op_ea_fl(list, 0x8B, ea(0x80 | AX << 3 | reg, 0, rex), kind_const, table_offset);
    return cgen_append_op_ea_fl(list, 0xFF, ea(0xA0), kind_const, table_entry);
}

CodeItem *virtual_jump16(CodeItem *list, int offset, int this_type, int table_entry, int table_offset)
{
    if (this_type == ty_handle_ptr)
        cod3_assert(COD3_thunk_handle);
    // A far `this` is loaded with LES, and so is the table pointer behind it. ES therefore holds
    // first the object's segment, then the table's, and both later accesses need the ES override.
    bool far_this = ty_size_table[this_type] > cod_word_size();
    uint32_t load = far_this ? 0xC4 : 0x8B;   // LES BX or MOV BX
    list = cgen_append_op_ea_fl(list, load, ea(0x9F), kind_const, offset);
    if (ss_override())
        cgen_code_orflags(list, ci_seg_ss);
    list = cgen_append_op_ea_fl(list, load, ea(0x9F), kind_const, table_offset);
    if (far_this)
        cgen_code_orflags(list, ci_seg_es);
    // ModRM 0xAF selects /5, the far indirect jump through a full far address; 0xA7 selects /4,
    // the near one.
    list = cgen_append_op_ea_fl(list, 0xFF, ea(far_code() ? 0xAF : 0xA7), kind_const, table_entry);
    if (far_this)
        cgen_code_orflags(list, ci_seg_es);
    return list;
}

}  // namespace

void cod_gen_thunk(Symbol *thunk, Symbol *target, int this_base, int this_type, int adjust, int table_entry,
                   int table_offset)
{
    cod_align_code16();
    int offset = stack_offset(thunk, this_base);
    CodeItem *list = nullptr;
    unsigned reg = NO_REG;
    if (cod_model16()) {
        list = adjust16(list, offset, adjust);
    } else {
        reg = this_register(thunk);
        list = adjust32(list, reg, offset, adjust);
    }

    if (direct_form(table_entry))
        list = direct_jump(list, target);
    else if (cod_model16())
        list = virtual_jump16(list, offset, this_type, table_entry, table_offset);
    else
        list = virtual_jump32(list, reg, offset, this_type, table_entry, table_offset);

    // Read after the alignment and before encoding, so that it is the thunk's entry point; the
    // size is the distance from here to the end that cod_emit_code returns.
    uint32_t start = out_segments[SEG_code].offset;
    cod_peephole(list, nullptr);
    uint32_t end = cod_emit_code(list);
    code_list_free(list);

    thunk->offset = start;
    thunk->code_size = end - start;
    thunk->segment = SEG_code;
    if (settings.target_env == MODEL_8byte_slots)
        writer_hooks.obj.data_a(SEG_code, thunk, thunk->offset);
    cgen_fixups_flush(thunk);
}
