// The encoder: a code list becomes machine-code bytes at the code
// segment's current offset, handed to the object writer with their fixups.
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "iasm/cgen.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "parser/eh.h"
#include "repr/symbol.h"

namespace {

enum : uint32_t { MODEL_win32 = 0x100 };

// These prefixes must come before REX, because REX counts only when it stands directly before the
// opcode bytes.
bool mandatory_prefix(unsigned b) { return b == 0x66 || b == 0xF2 || b == 0xF3; }

void write_rex(const CodeItem *c)
{
    if (c->rex)
        cod_write_byte((uint8_t)(c->rex | 0x40));
}

// The opcode bytes; returns the property byte.
uint8_t write_opcode(const CodeItem *c)
{
    uint32_t op = c->opcode;
    if (c->flags & ci_vex) {
        if (c->flags & ci_vex3) {
            cod_write_byte(0xC4);
            cod_write_byte((uint8_t)(op >> 16));
            cod_write_byte((uint8_t)(op >> 8));
        } else {
            // The two-byte VEX form keeps bit 23 and bits 8-14 of the opcode word; what it drops
            // can be expressed only by the three-byte form.
            cod_write_byte(0xC5);
            cod_write_byte((uint8_t)(((op >> 16) & 0x80) | ((op >> 8) & 0x7F)));
        }
        cod_write_byte((uint8_t)op);
        return cod_vex_prop(c);
    }
    if (op < 0x100) {
        write_rex(c);
        cod_write_byte((uint8_t)op);
        return cod_opcode_props[op];
    }
    if (op >> 24 || (op >> 16) & 0xFF) {
        // The highest nonzero byte is written first: 0x660F6F gives 66, any REX, 0F, 6F, while
        // 0x0F84 has no such byte and begins with any REX.
        unsigned top = op >> 24 ? op >> 24 : (op >> 16) & 0xFF;
        if (mandatory_prefix(top)) {
            cod_write_byte((uint8_t)top);
            write_rex(c);
        } else {
            write_rex(c);
            cod_write_byte((uint8_t)top);
        }
        if (op >> 24)
            cod_write_byte((uint8_t)(op >> 16));
    } else {
        write_rex(c);
    }
    cod_write_byte((uint8_t)(op >> 8));
    cod_write_byte((uint8_t)op);
    return cod_opcode_prop(c);
}

// Size of the immediate that follows the ModRM operand.
int immediate_size(const CodeItem *c, uint8_t prop)
{
    unsigned reg = (c->modrm >> 3) & 7;
    unsigned key = c->opcode & 0xFF;
    // F6 and F7 are shared by TEST and by operations without an immediate, so the reg field has to
    // decide.
    bool test = !(c->flags & ci_vex) && c->opcode < 0x100 && (key == 0xF6 || key == 0xF7) && reg <= 1;
    if ((prop & PROP_imm) == PROP_imm_byte || (test && key == 0xF6))
        return 1;
    if ((prop & PROP_imm) || test)
        return c->flags & ci_opsize ? 2 : 4;
    return 0;
}

void write_address(const CodeItem *c, uint8_t prop)
{
    cod_write_byte(c->modrm);
    unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
    int ws = cod_word_size();
    // The address-size prefix switches between 16-bit and 32-bit forms outside 64-bit mode, where
    // this test is always true. A 16-bit program with the prefix therefore uses the SIB forms
    // below.
    bool addr32 = ws == 8 || (ws == 4) != ((c->flags & ci_addrsize) != 0);
    if (addr32) {
        if (rm == 4 && mod != 3)
            cod_write_byte(c->sib);
        // Mod 1 has a byte displacement and mod 2 a full one. Mod 0 has one only where the base
        // encoding 5 means no base register.
        if (mod == 1) {
            cod_write_opnd8(c->kind1, &c->opnd1);
        } else if (mod == 2 || (mod == 0 && (rm == 5 || (rm == 4 && (c->sib & 7) == 5)))) {
            uint32_t flags = ci_fix_off;
            int32_t addend = 0;
            if (ws == 8 && mod == 0 && rm == 5) {
                flags = 0x80010;
                // A RIP-relative displacement counts from the end of the instruction, so an
                // immediate after the field must be subtracted: -4 for a 32-bit one. This has to
                // be known before the immediate is written.
                addend = -immediate_size(c, prop);
            }
            cod_write_opnd32(c->kind1, &c->opnd1, flags, addend);
        }
    } else {
        if (mod == 1)
            cod_write_opnd8(c->kind1, &c->opnd1);
        else if (mod == 2 || (mod == 0 && rm == 6))
            cod_write_opnd16(c->kind1, &c->opnd1, ci_fix_off);
    }
}

// The far pointer of CALL or JMP ptr16:off, the last field of the record
// that began at `start`: its room is what the record's size leaves after
// the bytes written so far (four bytes, or six for a 32-bit offset). A
// symbol's pointer takes the room the object writer says it wrote; a
// writer that wrote none (nothing is linked here) leaves the field's room,
// so the code keeps the size computed for its records.
void write_far_pointer(CodeItem *c, uint32_t flags, uint32_t start)
{
    // The writer is called directly, so buffered bytes must go out first; st.offset then marks the
    // field. For a seven-byte call starting at 0x100, it is 0x101 and the room is six.
    cod_flush_code_buffer();
    Cod3State &st = cod3_state;
    uint32_t field = start + cod_instr_size(c) - st.offset;
    if (c->kind2 == kind_seg_offset) {
        writer_hooks.obj.codegen_c(SEG_code, st.offset, c->opnd2.seg.offset, (uint32_t)c->opnd2.seg.seg, flags);
        st.offset += field;
    } else {
        int written = writer_hooks.obj.query_d(SEG_code, st.offset, 0, c->opnd2.s.sym, flags);
        st.offset += written ? (uint32_t)written : field;
    }
}

// Chooses the field's width from the property byte, opcode and prefixes. The widths must agree
// with cod_instr_size, since jump distances and far pointers are computed from it.
void write_immediate(CodeItem *c, uint8_t prop, uint32_t start)
{
    uint32_t flags = c->flags & (ci_self_rel | ci_fix_seg | ci_fix_off);
    int ws = cod_word_size();
    bool w = ws == 4 || ws == 8;
    bool opsize = c->flags & ci_opsize;
    bool addrsize = c->flags & ci_addrsize;
    bool vex = c->flags & ci_vex;
    // A VEX opcode word also holds prefix fields; zero keeps it from matching the plain opcodes
    // tested below.
    uint32_t op = vex ? 0 : c->opcode;
    unsigned reg = (c->modrm >> 3) & 7;

    if ((prop & PROP_imm) == PROP_imm_byte) {
        cod_write_opnd8(c->kind2, &c->opnd2);
        return;
    }
    if ((prop & PROP_imm) == PROP_imm_word) {
        // The accumulator moves A0-A3 carry an address in the first operand, so the address size
        // sets its width, not the operand size.
        bool acc_move = op >= 0xA0 && op <= 0xA3;
        // A pushed block needs its address, not a jump displacement. The record itself is changed.
        if (op == 0x68 && c->kind2 == kind_block)
            c->kind2 = kind_block_addr;
        if (ws == 2) {
            if (acc_move) {
                if (addrsize)
                    cod_write_opnd32(c->kind1, &c->opnd1, flags, 0);
                else
                    cod_write_opnd16(c->kind1, &c->opnd1, flags);
            } else if (op == 0x9A || op == 0xEA) {
                write_far_pointer(c, flags, start);
            } else if (op == 0xC2 || op == 0xCA) {
                cod_write_opnd16(c->kind2, &c->opnd2, flags);
            } else {
                // CALL and JMP count from the instruction's end, so their fixup must be
                // self-relative.
                if (op == 0xE8 || op == 0xE9)
                    flags |= ci_self_rel;
                if (opsize)
                    cod_write_opnd32(c->kind2, &c->opnd2, flags, 0);
                else
                    cod_write_opnd16(c->kind2, &c->opnd2, flags);
            }
            return;
        }
        // In 64-bit mode, a REX here selects the form with a full eight-byte address.
        if ((op == 0xA1 || op == 0xA3) && ws == 8 && c->rex) {
            cod_write_opnd64(c->kind1, &c->opnd1, flags);
        } else if (acc_move) {
            if (addrsize && ws != 8)
                cod_write_opnd16(c->kind1, &c->opnd1, flags);
            else
                cod_write_opnd32(c->kind1, &c->opnd1, flags, 0);
        } else if (op == 0x9A || op == 0xEA) {
            write_far_pointer(c, flags, start);
        } else if (op == 0xC2 || op == 0xCA) {
            cod_write_opnd16(c->kind2, &c->opnd2, flags);
        } else {
            if (op == 0xE8 || op == 0xE9 || (op >= 0x0F80 && op <= 0x0F8F))
                flags |= ci_self_rel;
            // MOV to a register with REX.W is the form that takes an eight-byte immediate; other
            // operations stay at four.
            if (op >= 0xB8 && op <= 0xBF && ws == 8 && (c->rex & REX_W))
                cod_write_opnd64(c->kind2, &c->opnd2, flags);
            else if (opsize)
                cod_write_opnd16(c->kind2, &c->opnd2, flags);
            else
                cod_write_opnd32(c->kind2, &c->opnd2, flags, 0);
        }
        return;
    }
    if (op == 0xF6 && reg == 0) {
        cod_write_opnd8(c->kind2, &c->opnd2);
    } else if (op == 0xF7 && reg == 0) {
        // The operand is 32 bits wide when exactly one of these holds: a 32-bit or 64-bit word
        // size, or the operand-size prefix.
        if (w != opsize)
            cod_write_opnd32(c->kind2, &c->opnd2, flags, 0);
        else
            cod_write_opnd16(c->kind2, &c->opnd2, flags);
    }
}

// Data records and markers; false for an instruction.
bool emit_pseudo(CodeItem *c)
{
    Cod3State &st = cod3_state;
    // VEX records leave first, because their opcode word could equal one of the special values by
    // chance.
    if (c->flags & ci_vex)
        return false;
    if (c->opcode == op_nop)
        return true;
    if (c->opcode == op_data) {
        // The data goes straight to the object writer, so earlier buffered instructions must be
        // flushed to keep the byte order.
        cod_flush_code_buffer();
        if (c->flags == op_jump_table_flags) {
            cod_write_opnd32(kind_block_addr, &c->opnd1, 0, 0);
        } else {
            st.offset += (uint32_t)writer_hooks.obj.query_c(SEG_code, st.offset, c->opnd1.b.length,
                                                            c->opnd1.b.bytes);
        }
        return true;
    }
    if (!code_is_marker(c))
        return false;
    // Markers write no code; they take the address the next byte will get, counting what is still
    // buffered.
    uint32_t here = st.offset + st.buffer_used;
    switch (c->opcode >> 8 & 0xFF) {
    case 1:
        writer_hooks.obj.codegen_a(c->opnd1.pos.Sfilptr, c->opnd1.pos.Slinnum, here);
        break;
    case 2:
    case 3:
    case 6:
        if (settings.target_env != MODEL_win32) {
            // The handler index is patched with an offset from the function's start, or from zero
            // when there is no current function.
            uint32_t start = sym_current_function ? sym_current_function->offset : 0;
            eh_patch_index(c, here - start);
        }
        break;
    default:
        break;
    }
    return true;
}

}  // namespace

// Emission starts at the segment's recorded offset and returns the new end. The list is not left
// as it was: long jumps are rewritten and may gain a record.
uint32_t cod_emit_code(CodeItem *list)
{
    Cod3State &st = cod3_state;
    st.buffer_used = 0;
    st.offset = out_segments[SEG_code].offset;
    int ws = cod_word_size();

    for (CodeItem *c = list; c; c = c->next) {
        if (emit_pseudo(c))
            continue;
        if (st.buffer_used > COD_BUFFER_FLUSH)
            cod_flush_code_buffer();
        // The start is taken before any prefix, because the size used for far pointers covers the
        // whole instruction.
        uint32_t start = st.offset + st.buffer_used;

        if (c->flags & ci_wait)
            cod_write_byte(0x9B);
        switch (c->flags & ci_seg_mask) {
        case ci_seg_es: cod_write_byte(0x26); break;
        case ci_seg_ss: cod_write_byte(0x36); break;
        case ci_seg_ds: cod_write_byte(0x3E); break;
        case ci_seg_cs: cod_write_byte(0x2E); break;
        case ci_seg_fs: cod_write_byte(0x64); break;
        case ci_seg_gs: cod_write_byte(0x65); break;
        default: break;
        }
        if (c->flags & ci_addrsize)
            cod_write_byte(0x67);
        if (c->flags & ci_opsize)
            cod_write_byte(0x66);

        if (!(c->flags & ci_vex) && c->opcode >= 0x70 && c->opcode <= 0x7F && (c->flags & ci_long_jump)) {
            // In 16-bit code the condition is inverted to skip a three-byte near jump: a long JE
            // becomes 75 03, then E9 with a 16-bit displacement. The new record is linked next, so
            // the loop emits it in turn.
            if (ws == 2) {
                CodeItem *jmp = code_item_alloc();
                jmp->opcode = 0xE9;
                jmp->kind2 = c->kind2;
                jmp->opnd2.value = 0;
                jmp->opnd2.code = c->opnd2.code;
                jmp->next = c->next;
                c->next = jmp;
                c->opcode ^= 1;
                c->kind2 = kind_const;
                c->opnd2.value = 3;
                c->flags &= ~ci_long_jump;
            } else {
                // Elsewhere the near form replaces the short one, so 0x74 becomes 0x0F84. This
                // must precede write_opcode, whose property byte then fits the wider field.
                c->opcode = 0x0F80 + (c->opcode & 0xF);
            }
        }

        uint8_t prop = write_opcode(c);
        // ENTER has no ModRM but two operands: its 16-bit frame size goes out here, before
        // write_immediate adds the rest.
        if (prop & PROP_modrm)
            write_address(c, prop);
        else if (!(c->flags & ci_vex) && c->opcode == 0xC8)
            cod_write_opnd16(c->kind1, &c->opnd1, 0);
        write_immediate(c, prop, start);
    }
    // The last bytes must be flushed before st.offset can stand as the segment's end.
    cod_flush_code_buffer();
    out_segments[SEG_code].offset = st.offset;
    return st.offset;
}
