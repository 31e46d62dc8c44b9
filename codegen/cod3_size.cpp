// Property bytes and sizes of instruction records; these must agree byte
// for byte with the encoder.
#include "codegen/cod3.h"

namespace {

// Computes how many bytes an instruction record takes once encoded, without encoding it. A
// property byte, looked up by opcode form or adjusted for VEX, gives the base size and tells
// whether a ModRM byte and an immediate follow. cod_instr_size then adds prefixes, address bytes
// and REX, in an order that matters because the address-size prefix changes how the address is
// counted. Jump shortening builds its offsets on these results.
bool three_byte_form(uint32_t op) { return (op & 0xFFFD00) == 0x0F3800; }
bool two_byte_form(uint32_t op) { return ((op >> 8) & 0xFF) == 0x0F; }

}  // namespace

uint8_t cod_vex_prop(const CodeItem *c)
{
    if (!(c->flags & ci_vex))
        cod3_assert(COD3_vex_prop);
    uint8_t op = (uint8_t)c->opcode;
    // The table counts the 0F byte and the opcode. A two-byte VEX prefix replaces 0F, one byte
    // more; the three-byte prefix adds two, but only one for maps 2 and 3, whose 0F 38 or 0F 3A it
    // replaces.
    if (!(c->flags & ci_vex3))
        return (uint8_t)(cod_opcode_props_0f[op] + 1);
    switch ((c->opcode >> 16) & 0x1F) {
    case 0:
    case 1: return (uint8_t)(cod_opcode_props_0f[op] + 2);
    case 2: return (uint8_t)(cod_opcode_props_0f[0x38] + 1);
    case 3: return (uint8_t)(cod_opcode_props_0f[0x3A] + 1);
    default: cod3_assert(COD3_vex_map);
    }
}

// The property byte as the encoder takes it.
uint8_t cod_opcode_prop(const CodeItem *c)
{
    if (c->flags & ci_vex)
        return cod_vex_prop(c);
    uint32_t op = c->opcode;
    if (three_byte_form(op))
        return cod_opcode_props_0f[(op >> 8) & 0xFF];
    if (two_byte_form(op))
        return cod_opcode_props_0f[op & 0xFF];
    return cod_opcode_props[op & 0xFF];
}

uint8_t cod_opcode_prop_80(const CodeItem *c)
{
    if ((c->opcode & 0xFF) == op_pseudo)
        return 0;
    uint32_t op = c->opcode;
    uint8_t prop;
    if (three_byte_form(op))
        prop = cod_opcode_props_0f[(op >> 8) & 0xFF];
    else if (two_byte_form(op))
        prop = cod_opcode_props_0f[op & 0xFF];
    else
        prop = cod_opcode_props[op & 0xFF];
    return prop & PROP_modrm;
}

// Bytes of the ModRM byte's SIB byte and displacement.
static unsigned address_bytes(const CodeItem *c, bool addr32)
{
    // Example for 32-bit addressing: mod 2 with rm 4 has a SIB byte and a 4-byte displacement, 5
    // in all. With mod 0, a SIB base of 5 also means a 4-byte displacement.
    unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
    unsigned n = 0;
    if (addr32) {
        if (rm == 4 && mod != 3)
            n++;
        if (mod == 0) {
            // With mod 0, rm 5 means a bare displacement whatever REX_B says, so R13 cannot be a
            // base in this form.
            if (rm == 5 && (c->rex & REX_B))
                cod3_assert(COD3_rex_b_disp32);
            if (rm == 5 || (rm == 4 && (c->sib & 7) == 5))
                n += 4;
        } else if (mod == 1) {
            n += 1;
        } else if (mod == 2) {
            n += 4;
        }
    } else {
        if (mod == 1)
            n += 1;
        else if (mod == 2 || (mod == 0 && rm == 6))
            n += 2;
    }
    return n;
}

unsigned cod_instr_size(const CodeItem *c)
{
    int ws = cod_word_size();
    bool w = ws == 4 || ws == 8;
    bool m64 = ws == 8;
    uint32_t op = c->opcode;
    unsigned key = 0;
    unsigned size;
    uint8_t prop;

    if (c->flags & ci_vex) {
        // The VEX bytes, the opcode, ModRM and immediate. The prefixes that
        // the encoder writes before the VEX bytes are counted below as for
        // any record; the key 0 stands for none of the special opcodes.
        prop = cod_vex_prop(c);
        size = prop & PROP_size;
    } else {
        key = two_byte_form(op) || three_byte_form(op) ? 0x0F : (op & 0xFF);
        if (key == 0x0F) {
            if (three_byte_form(op)) {
                prop = cod_opcode_props_0f[(op >> 8) & 0xFF];
                size = (prop & PROP_size) + ((op >> 24) ? 1 : 0);
            } else {
                prop = cod_opcode_props_0f[op & 0xFF];
                // A nonzero byte above the 0F is a mandatory prefix: 0xF30F10 counts one more for
                // F3.
                size = (prop & PROP_size) + (((op >> 16) & 0xFF) ? 1 : 0);
            }
        } else {
            // These records emit nothing, which lets a jump be deleted by changing its opcode to
            // op_nop.
            if (key == op_nop || key == op_pseudo)
                return 0;
            if (key == op_data)
                return c->flags == op_jump_table_flags ? (unsigned)ws : c->opnd1.b.length;
            prop = cod_opcode_props[key];
            unsigned reg = (c->modrm >> 3) & 7;
            if ((key == 0xA1 || key == 0xA3) && c->rex) {
                // The opcode and an 8-byte offset; its prefixes count below.
                size = 9;
            } else {
                size = w ? cod_opcode_size32[key] : (unsigned)(prop & PROP_size);
                // Of the F6 and F7 groups, reg 0 is TEST, which carries an immediate that NOT or
                // NEG lack. For F7 it has 4 bytes in 32-bit operand size and 2 in 16-bit, and
                // ci_opsize swaps the two.
                if (key == 0xF6 && reg == 0)
                    size += 1;
                else if (key == 0xF7 && reg == 0)
                    size += w != ((c->flags & ci_opsize) != 0) ? 4 : 2;
            }
        }
    }

    // Prefixes; the address-size prefix also switches the addressing width.
    if (c->flags & (ci_wait | ci_seg_mask | ci_opsize | ci_addrsize)) {
        if (c->flags & ci_wait)
            size++;
        if (c->flags & ci_seg_mask)
            size++;
        if (c->flags & (ci_opsize | ci_addrsize)) {
            if ((prop & PROP_imm) == PROP_imm_word) {
                // The moves A0 to A3 hold a memory offset, so their length follows the address
                // size, not the operand size.
                if ((key & 0xAC) == 0xA0) {
                    if ((c->flags & ci_addrsize) && !m64)
                        size = ws == 4 ? size - 2 : size + 2;
                } else if (c->flags & ci_opsize) {
                    size = ws == 2 ? size + 2 : size - 2;
                }
            }
            if (c->flags & ci_addrsize) {
                size++;
                // From here w stands for the addressing width that address_bytes gets; the 64-bit
                // model keeps the 32-bit address forms even with the prefix.
                if (!m64)
                    w = !w;
            }
            if (c->flags & ci_opsize)
                size++;
        }
    }

    // Operand bytes.
    if (!(c->flags & ci_vex) && key >= 0x70 && key <= 0x7F && (c->flags & ci_long_jump))
        size += ws == 2 ? 3 : 4;
    else if (prop & PROP_modrm)
        size += address_bytes(c, w || m64);
    if (c->flags & ci_vex)
        return size;   // the encoder writes no REX byte for VEX

    if (c->rex) {
        size++;
        // MOV of a 64-bit constant: REX_W widens the 4-byte immediate of B8 to BF to 8, so 5 bytes
        // become 10 with the REX byte.
        if ((c->rex & REX_W) && key >= 0xB8 && key <= 0xBF)
            size += 4;
    }
    return size;
}

// An empty list has size 0.
unsigned cod_code_size(const CodeItem *list)
{
    unsigned n = 0;
    for (; list; list = list->next)
        n += cod_instr_size(list);
    return n;
}
