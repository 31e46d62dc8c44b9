// The constant loader: makes a register hold a 32-bit value, reusing what
// the registers are known to hold, and records what it loaded.
#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/settings.h"

namespace {

uint32_t bit(unsigned r) { return 1u << r; }

// The B bit sits in bits 16-23 of the operand word, beside the ModRM byte that can hold only r &
// 7: register 9 becomes ModRM 0xC1 plus REX_B.
uint32_t rex_b(unsigned r) { return r >= 8 && r < 16 ? (uint32_t)REX_B << 16 : 0; }

bool speed() { return settings.flags4 & CMD4_opt_fa; }

void know(unsigned r, uint32_t v)
{
    cg_reg_state.const_value[r] = v;
    cg_reg_state.const_valid |= bit(r);
}

// MOV leaves the flags alone, so this form also serves LC_keep_flags. With REX.W the processor
// sign-extends the immediate, so 0xFFFFFFFF fills all 64 bits with ones.
CodeItem *mov_imm32(CodeItem *list, unsigned r, uint32_t v, uint32_t flags)
{
    list = cgen_append_op_ea_val(list, 0xC7, (0xC0 + (r & 7)) | rex_b(r), (int32_t)v);
    if (flags & LC_quad)
        cgen_code_orrex(list, REX_W);
    return list;
}

CodeItem *test_reg(CodeItem *list, unsigned r, uint32_t flags)
{
    list = cod_gen_test_reg(list, r);
    if (flags & LC_quad)
        cgen_code_orrex(list, REX_W);
    return list;
}

CodeItem *xor_reg(CodeItem *list, unsigned r, uint32_t flags)
{
    list = cod_gen_reg_reg(list, 0x31, r, r);
    if (flags & LC_quad)
        cgen_code_orrex(list, REX_W);
    return list;
}

// Tries a byte already in place, then a copy from a known register, then an immediate or XOR. With
// LC_high_byte, r from 4 to 7 names the second byte of register r - 4, whose known value is in
// bits 8-15 there.
CodeItem *load_byte(CodeItem *list, unsigned r, uint32_t v, uint32_t flags)
{
    RegState &rs = cg_reg_state;
    bool m64 = cod_model64();
    bool known = (rs.const_valid & bit(r) & cod_byte_regs) != 0;
    uint32_t kv = rs.const_value[r];
    v &= 0xFF;
    bool high = (flags & LC_high_byte) && r >= 4 && r <= 7;
    if (known && (kv & 0xFF) == v)
        return list;
    if (high && (rs.const_valid & bit(r & 3)) && ((rs.const_value[r & 3] >> 8) & 0xFF) == v)
        return list;

    bool matched = false;
    uint32_t sources = rs.const_valid & cod_byte_regs;
    for (unsigned i = 0; i < 16 && (sources >> i); i++) {
        if (!(sources & bit(i)))
            continue;
        uint32_t iv = rs.const_value[i];
        if ((iv & 0xFF) == v) {
            list = cod_gen_reg_reg(list, 0x8A, r, i);
            if ((m64 && r >= 4) || i >= 4)
                cgen_code_orrex(list, REX_plain);
            matched = true;
            break;
        }
        // A REX prefix changes encodings 4-7 from AH-BH to SPL-DIL, so a high byte can be the
        // source only when neither register needs one. If register 0 holds 0x1234, loading 0x12
        // into CL copies AH.
        if (!((m64 && r >= 4) || i >= 4) && ((iv >> 8) & 0xFF) == v) {
            list = cod_gen_reg_reg(list, 0x8A, r, i + 4);
            matched = true;
            break;
        }
    }
    if (!matched) {
        if (v != 0 || (flags & LC_keep_flags)) {
            list = cgen_append_op_ea_val(list, 0xC6, (0xC0 + (r & 7)) | rex_b(r), v);
            if (m64 && r >= 4)
                cgen_code_orrex(list, REX_plain);
        } else if ((flags & LC_keep_rest) || high) {
            // The byte-sized XOR clears only this byte; the full-width one below would destroy the
            // rest of the register. It sets the flags itself, so no TEST is needed.
            list = cod_gen_reg_reg(list, 0x30, r, r);
            flags &= ~LC_set_flags;
        } else {
            list = cod_gen_reg_reg(list, 0x31, r, r);
            know(r, 0);
            known = true;
            kv = 0;
            flags &= ~LC_set_flags;
        }
    }
    if (flags & LC_set_flags)
        list = cod_gen_reg_reg(list, 0x84, r, r);
    // Only the written byte changes in the record: 0x11223344 loaded with 0x55 becomes 0x11223355.
    // A register that was unknown stays unknown, since its other bytes still are.
    if (known)
        rs.const_value[r] = (kv & ~0xFFu) | v;
    else if (high && (rs.const_valid & bit(r & 3)))
        rs.const_value[r & 3] = (rs.const_value[r & 3] & ~0xFF00u) | v << 8;
    return list;
}

}  // namespace

// The cases run from cheapest to most general and each returns at once, so their order decides the
// encoding. Whatever writes the register must also update its known value, because later loads
// rely on it.
CodeItem *cod_load_const_reg(CodeItem *list, unsigned r, uint32_t v, uint32_t flags)
{
    RegState &rs = cg_reg_state;
    int ws = cod_word_size();
    bool m64 = ws == 8, m16 = ws == 2;
    unsigned cpu = settings.target_cpu;

    if (flags & LC_byte) {
        if (!(speed() && cpu >= 7 && !(flags & LC_keep_rest)))
            return load_byte(list, r, v, flags);
        v &= 0xFF;
        flags &= ~(LC_byte | LC_high_byte);
    }

    bool known = (rs.const_valid & bit(r)) != 0;
    uint32_t kv = rs.const_value[r];
    if (m16) {
        // Sign extension gives each 16-bit value one form, so 0xFFFF and 0xFFFFFFFF compare equal
        // against the known values.
        v = (uint32_t)(int32_t)(int16_t)v;
    } else if (flags & LC_word16) {
        v &= 0xFFFF;
        // A 16-bit move keeps the upper half: 0x12345678 loaded with 0xABCD is recorded as
        // 0x1234ABCD. Zero, or a request for flags, goes on to the full-width forms with the upper
        // half cleared.
        if (v != 0 && !(flags & LC_set_flags)) {
            list = cgen_append_op_ea_val(list, 0xC7, (0xC0 + (r & 7)) | rex_b(r), v);
            cgen_code_orflags(list, ci_opsize);
            if (known)
                rs.const_value[r] = (kv & 0xFFFF0000u) | v;
            return list;
        }
    }

    if (known && kv == v) {
        if (flags & LC_set_flags)
            list = test_reg(list, r, flags);
        return list;
    }

    if (flags & LC_set_flags) {
        if (v == 0) {
            // XOR, INC and DEC leave the zero and sign flags describing the result, so only the
            // MOV form needs a TEST. In 64-bit mode the one-byte INC and DEC encodings are REX
            // prefixes, hence the !m64 tests.
            list = xor_reg(list, r, flags);
        } else if (!m64 && v == 1) {
            list = xor_reg(list, r, flags);
            list = cgen_append_op(list, 0x40 + r);
        } else if (!m64 && v == 0xFFFFFFFFu) {
            list = xor_reg(list, r, flags);
            list = cgen_append_op(list, 0x48 + r);
        } else {
            list = mov_imm32(list, r, v, flags);
            list = test_reg(list, r, flags);
        }
        know(r, v);
        return list;
    }

    if (rs.const_valid & bit(0)) {
        uint32_t a = rs.const_value[0];
        bool no_cdq = speed() && cpu >= 5;
        if (ws == 4) {
            // CWDE suits a register 0 whose low half already extends to the value: 0x00018000
            // becomes 0xFFFF8000.
            if (r == 0 && v == (uint32_t)(int32_t)(int16_t)a) {
                list = cgen_append_op(list, 0x98);
                know(r, v);
                return list;
            }
            // CDQ fills register 2 with the sign of register 0, so it can produce only 0 or
            // 0xFFFFFFFF.
            if (r == 2 && v == ((int32_t)a < 0 ? 0xFFFFFFFFu : 0) && !no_cdq) {
                list = cgen_append_op(list, 0x99);
                know(r, v);
                return list;
            }
        } else if (ws == 2) {
            if (r == 0 && (int16_t)v == (int16_t)(int8_t)a) {
                list = cgen_append_op(list, 0x98);
                know(r, v);
                return list;
            }
            if (r == 2 && (v & 0xFFFF) == ((a & 0x8000) ? 0xFFFFu : 0) && !no_cdq) {
                list = cgen_append_op(list, 0x99);
                know(r, v);
                return list;
            }
        }
    }

    bool keep_flags = flags & LC_keep_flags;
    if (v == 0 && !keep_flags && cpu >= 4) {
        list = xor_reg(list, r, flags);
        know(r, v);
        return list;
    }
    if (!m64 && known && !keep_flags) {
        // The masked comparison covers the 16-bit wrap: 0x7FFF + 1 is 0x8000, while v was extended
        // to 0xFFFF8000.
        if (kv + 1 == v || (m16 && ((kv + 1) & 0xFFFF) == (v & 0xFFFF))) {
            list = cgen_append_op(list, 0x40 + r);
            know(r, v);
            return list;
        }
        if (kv - 1 == v) {
            list = cgen_append_op(list, 0x48 + r);
            know(r, v);
            return list;
        }
    }
    for (unsigned i = 0; i < 16 && (rs.const_valid >> i); i++) {
        if ((rs.const_valid & bit(i)) && rs.const_value[i] == v) {
            list = cod_gen_reg_move(list, r, i);
            know(r, v);
            return list;
        }
    }
    // Older targets come here only after the increment, decrement and copy forms have failed to
    // give zero.
    if (v == 0 && !keep_flags) {
        list = xor_reg(list, r, flags);
        know(r, v);
        return list;
    }
    // When one byte differs, only that byte is loaded: 0x12345678 to 0x12345699 needs just 0x99.
    // LC_keep_rest is essential, as it stops the nested call from widening the load or clearing
    // the whole register.
    if (known && (cod_byte_regs & bit(r)) && !(speed() && cpu >= 7)) {
        if (((kv ^ v) & ~0xFFu) == 0)
            return cod_load_const_reg(list, r, v, LC_byte | LC_keep_rest | (flags & LC_keep_flags));
        if (r <= 3 && ((kv ^ v) & ~0xFF00u) == 0 && !m64)
            return cod_load_const_reg(list, r + 4, v >> 8,
                                      LC_byte | LC_keep_rest | LC_high_byte | (flags & LC_keep_flags));
    }
    list = mov_imm32(list, r, v, flags);
    know(r, v);
    return list;
}
