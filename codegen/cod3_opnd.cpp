// The encoder's output buffer and its operand writers: each appends one
// field for an operand of a given kind, or hands a reference to the object
// writer.
#include <cstdio>

#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "foundation/util.h"
#include "include/block.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"

// Collects encoded bytes in a buffer and turns each operand into either finished bytes or a
// reference for the object writer. The state in cod3_state is shared: the next byte lies at the
// handed-over offset plus the bytes still in the buffer. Values known now go through the buffer,
// which counts them by itself. A reference needs the buffer handed over first, so that the offset
// names the field exactly, and the offset is then advanced by the field's size. The writers for 1,
// 2, 4 and 8 bytes choose between the two ways by operand kind.
void cod_flush_code_buffer()
{
    Cod3State &st = cod3_state;
    if (st.buffer_used) {
        // The offset advances by what the object writer returns, not by buffer_used.
        st.offset += (uint32_t)writer_hooks.obj.query_c(SEG_code, st.offset, st.buffer_used, st.buffer);
        st.buffer_used = 0;
    }
}

// A full buffer is handed over before the next byte, so no record can
// overrun it.
void cod_write_byte(uint8_t b)
{
    Cod3State &st = cod3_state;
    if (st.buffer_used == COD_BUFFER_SIZE)
        cod_flush_code_buffer();
    st.buffer[st.buffer_used++] = b;
}

namespace {

// Writes the low n bytes of v, lowest first: 0x1234 with n = 2 gives 34 12. A negative
// displacement is cut to the field's width and keeps its two's complement form.
void write_le(uint64_t v, int n)
{
    for (int i = 0; i < n; i++)
        cod_write_byte((uint8_t)(v >> (8 * i)));
}

// The position of the next byte, after handing the buffer over.
uint32_t reference_position()
{
    cod_flush_code_buffer();
    return cod3_state.offset;
}

// The same position as reference_position gives, but without handing the buffer over, for fields
// whose value is computed here.
uint32_t position_now()
{
    return cod3_state.offset + cod3_state.buffer_used;
}

int symbol_ref(uint32_t pos, uint32_t value, Symbol *s, uint32_t flags)
{
    return writer_hooks.obj.query_d(SEG_code, pos, value, s, flags);
}

// A symbol without a type counts as near.
bool far_function(const Symbol *s)
{
    return s->type && (ty_attr_table[s->type->ty & 0xFF] & TYA_far_func);
}

// A near function already placed in the code segment, and a self-relative
// field: its displacement is known now.
bool placed_near_function(const Symbol *s, uint32_t flags)
{
    return s->segment == SEG_code && (s->sclass == sc_static || s->sclass == sc_global) && s->objnum == 0 &&
           (flags & ci_self_rel);
}

uint32_t block_offset(const BasicBlock *b)
{
    return b->code_offset;
}

// The switch-table operand of the 4-, 2- and 8-byte writers.
void write_switch(const OperandValue *v, int size, bool allow64)
{
    BasicBlock *b = v->block;
    uint32_t pos = reference_position();
    // With this flag the table is addressed in the code segment, otherwise in the data segment. Of
    // the callers, the 4-byte writer alone allows the 64-bit form, which stores a distance instead
    // of an address.
    if (settings.flags1 & CFG1_opt_R) {
        if (allow64 && cod_model64()) {
            uint32_t after = pos + (uint32_t)size;
            b->cg_words[0] = after;   // the position the table is measured from
            write_le(b->switch_offset - after, size);
            // write_le has already counted these bytes in the buffer, so the addition to the
            // offset below must not run as well.
            return;
        }
        writer_hooks.obj.codegen_d(SEG_code, pos, b->switch_offset);
    } else {
        writer_hooks.obj.codegen_c(SEG_code, pos, b->switch_offset, SEG_data, ci_fix_off);
    }
    cod3_state.offset += (uint32_t)size;
}

void write_block_addr(const OperandValue *v, int size)
{
    if (!v->block)
        cod3_assert(COD3_null_block);
    uint32_t pos = reference_position();
    writer_hooks.obj.codegen_d(SEG_code, pos, block_offset(v->block));
    cod3_state.offset += (uint32_t)size;
}

void write_seg_offset(const OperandValue *v, int size, uint32_t flags)
{
    uint32_t pos = reference_position();
    writer_hooks.obj.codegen_c(SEG_code, pos, v->seg.offset, (uint32_t)v->seg.seg, flags);
    // The field went to the object writer and not through the buffer, so its size is added by
    // hand; otherwise later bytes would land on top of it.
    cod3_state.offset += (uint32_t)size;
}

}  // namespace

void cod_write_opnd8(unsigned kind, const OperandValue *v)
{
    switch (kind) {
    case kind_const:
        cod_write_byte((uint8_t)v->value);
        return;
    case kind_block: {
        // A displacement counts from the end of its field, here one byte on: a field at 0x10 and a
        // target at 0x20 give 0x20 - 1 - 0x10 = 0x0F. The 64-bit arithmetic keeps a backward
        // distance negative for the range check.
        int64_t d = (int64_t)block_offset(v->block) - 1 - (int64_t)position_now();
        // The instruction's length is already fixed at this point, so a distance that does not fit
        // one byte ends the run instead of being cut.
        if (d < -128 || d > 127) {
            fflush(stdout);
            fprintf(stderr, "block displacement of %lld exceeds the maximum offset of -128 to 127.\n",
                    (long long)d);
            fatal_exit(1);
        }
        cod_write_byte((uint8_t)d);
        return;
    }
    default:
        cod3_assert(COD3_operand_kind);
    }
}

// A function operand of `size` bytes: a far function's reference, whose
// size the object writer tells (a writer that wrote nothing leaves the
// field's room); the displacement of a near function already placed;
// otherwise a reference to the function plus `addend`.
static void write_function(Symbol *s, int size, uint32_t flags, uint32_t addend)
{
    if (far_function(s)) {
        uint32_t pos = reference_position();
        int written = symbol_ref(pos, 0, s, flags);
        cod3_state.offset += written ? (uint32_t)written : (uint32_t)size;
    } else if (placed_near_function(s, flags)) {
        // The distance is taken from the end of the field: a function at 0x100 and a 4-byte field
        // at 0x20 give 0x100 - 4 - 0x20 = 0xDC.
        write_le(s->offset - size - position_now(), size);
    } else {
        uint32_t pos = reference_position();
        symbol_ref(pos, addend, s, flags);
        cod3_state.offset += size;
    }
}

void cod_write_opnd16(unsigned kind, const OperandValue *v, uint32_t flags)
{
    switch (kind) {
    case kind_const:
        write_le((uint64_t)v->value, 2);
        return;
    case kind_func:
        write_function(v->s.sym, 2, flags, 0);
        return;
    case kind_extern:
    case kind_far_data:
    case kind_cs_data:
    case kind_sym27: {
        uint32_t pos = reference_position();
        symbol_ref(pos, v->s.offset, v->s.sym, flags);
        cod3_state.offset += 2;
        return;
    }
    case kind_block:
        // Relative to the end of the two-byte field; write_le keeps the low 16 bits.
        write_le(block_offset(v->block) - 2 - position_now(), 2);
        return;
    case kind_switch:
        write_switch(v, 2, false);
        return;
    case kind_seg_offset:
        write_seg_offset(v, 2, flags);
        return;
    case kind_block_addr:
        write_block_addr(v, 2);
        return;
    default:
        cod3_assert(COD3_operand_kind);
    }
}

void cod_write_opnd32(unsigned kind, const OperandValue *v, uint32_t flags, int32_t addend)
{
    switch (kind) {
    case kind_const:
        write_le((uint64_t)v->value, 4);
        return;
    case kind_func:
        write_function(v->s.sym, 4, flags, (uint32_t)addend);
        return;
    case kind_extern:
    case kind_far_data:
    case kind_cs_data:
    case kind_sym27: {
        uint32_t pos = reference_position();
        uint32_t value = v->s.offset + (uint32_t)addend;
        // In this form the addend travels in the flags and not in the value: an addend of -4 puts
        // 4 into the bits from 24 up, and the value is the symbol offset alone.
        if (cod_model64() && (flags & 0x80000)) {
            // The negated addend must be a small non-negative number, since it is ORed into the
            // flags and a wider one would spill over the other bits.
            if (addend < -5 || addend > 0)
                cod3_assert(COD3_addend);
            flags |= (uint32_t)(-addend) << 24;
            value = v->s.offset;
        }
        symbol_ref(pos, value, v->s.sym, flags);
        cod3_state.offset += 4;
        return;
    }
    case kind_block:
        write_le(block_offset(v->block) - 4 - position_now(), 4);
        return;
    case kind_switch:
        write_switch(v, 4, true);
        return;
    case kind_seg_offset:
        write_seg_offset(v, 4, flags);
        return;
    case kind_position:
        // Remembers where the field starts and leaves zeros in it. The bytes still in the buffer
        // are part of the position, so it must be read before write_le adds the four zeros.
        cod3_state.position = position_now();
        write_le(0, 4);
        return;
    case kind_block_addr:
        write_block_addr(v, 4);
        return;
    default:
        cod3_assert(COD3_operand_kind);
    }
}

void cod_write_opnd64(unsigned kind, const OperandValue *v, uint32_t flags)
{
    // Eight-byte operands exist in the 64-bit model alone.
    if (!cod_model64())
        cod3_assert(COD3_opnd64);
    switch (kind) {
    case kind_const:
        write_le((uint64_t)v->value, 8);
        return;
    case kind_func: {
        uint32_t pos = reference_position();
        symbol_ref(pos, 0, v->s.sym, flags | 0x40000);
        cod3_state.offset += 8;
        return;
    }
    case kind_extern:
    case kind_far_data:
    case kind_cs_data:
    case kind_sym27: {
        uint32_t pos = reference_position();
        symbol_ref(pos, v->s.offset, v->s.sym, flags | 0x40000);
        cod3_state.offset += 8;
        return;
    }
    case kind_block:
        // The difference is formed in 32 bits, so the cast to int32_t is what carries its sign
        // into the upper four bytes; without it a backward distance would become a large positive
        // one.
        write_le((uint64_t)(int64_t)(int32_t)(block_offset(v->block) - 4 - position_now()), 8);
        return;
    case kind_switch:
        write_switch(v, 8, false);
        return;
    case kind_seg_offset:
        write_seg_offset(v, 8, flags | 0x40000);
        return;
    case kind_position:
        cod3_state.position = position_now();
        write_le(0, 8);
        return;
    case kind_block_addr:
        write_block_addr(v, 8);
        return;
    default:
        cod3_assert(COD3_operand_kind);
    }
}
