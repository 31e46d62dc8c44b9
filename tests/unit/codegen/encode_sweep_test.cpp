// A generated sweep of records over opcodes, addressing forms, prefixes
// and immediates: each encodes to as many bytes as its size says, and
// capstone reads those bytes as exactly one instruction of that length.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;

struct Template {
    uint32_t opcode;
    int reg;          // fixed ModRM reg field, or -1 for any
    bool memory_only; // the form needs a memory operand (mod not 3)
    bool integer;     // takes the operand- and address-size prefixes
};

const Template templates[] = {
    {0x01, -1, false, true},  {0x03, -1, false, true},  {0x2B, -1, false, true},  {0x88, -1, false, true},
    {0x8B, -1, false, true},  {0x8D, -1, true, true},   {0x80, 7, false, true},   {0x81, 0, false, true},
    {0x81, 5, false, true},   {0x83, 4, false, true},   {0xC6, 0, false, true},   {0xC7, 0, false, true},
    {0xF6, 0, false, true},   {0xF7, 0, false, true},   {0xF7, 3, false, true},   {0x69, -1, false, true},
    {0x6B, -1, false, true},  {0xC1, 4, false, true},   {0xD1, 7, false, true},   {0xFF, 6, false, true},
    {0x0FB6, -1, false, true}, {0x0FAF, -1, false, true}, {0x0F44, -1, false, true}, {0x0FBA, 4, false, true},
    {0x0FA4, -1, false, true}, {0x0F95, 0, false, true},
    {0xF20F58, -1, false, false}, {0x660F6F, -1, false, false}, {0xF30F10, -1, false, false},
    {0x660F70, -1, false, false}, {0x660F3800, -1, false, false}, {0x660F3A0F, -1, false, false},
    {0x0F28, -1, false, false},
};

const uint32_t prefix_sets[] = {0, ci_opsize, ci_addrsize, ci_seg_es, ci_seg_fs | ci_opsize,
                                ci_seg_gs | ci_addrsize, ci_opsize | ci_addrsize | ci_seg_ss};

class EncodeSweepTest : public BackEndTest {
protected:
    uint64_t seed = 0x9E3779B97F4A7C15u;
    uint64_t next()
    {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    }

    // The record's bytes are as many as its size says; capstone reads them
    // as one instruction of that length, after the WAIT byte (an
    // instruction of its own) when there is one.
    void check(CodeItem *c, DisasmMode mode, const std::string &why)
    {
        unsigned size = cod_instr_size(c);
        bool wait = c->flags & ci_wait;
        std::vector<uint8_t> bytes = encode(c);
        SCOPED_TRACE(hex_of(bytes));
        ASSERT_EQ(bytes.size(), size);
        if (!why.empty())
            return;
        Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (wait ? 1 : 0), bytes.end()), mode);
        EXPECT_EQ(d.count, 1u);
        EXPECT_EQ(d.length + (wait ? 1 : 0), size) << d.text;
    }
};

TEST_F(EncodeSweepTest, EncodedLengthIsTheSizeAndOneInstruction)
{
    std::string why = disasm_unavailable();
    for (int word_size : {4, 2}) {
        target(word_size);
        DisasmMode mode = word_size == 4 ? DisasmMode::m32 : DisasmMode::m16;
        for (const Template &t : templates) {
            for (uint32_t prefixes : prefix_sets) {
                if (prefixes & (ci_opsize | ci_addrsize)) {
                    if (!t.integer)
                        continue;
                }
                for (unsigned mod = 0; mod < 4; mod++) {
                    if (mod == 3 && (t.memory_only || (prefixes & ci_seg_mask)))
                        continue;
                    for (unsigned rm = 0; rm < 8; rm++) {
                        unsigned reg = t.reg >= 0 ? (unsigned)t.reg : (unsigned)(next() & 7);
                        uint8_t sib = (uint8_t)next();
                        CodeItem *c = item(t.opcode, prefixes, (uint8_t)(mod << 6 | reg << 3 | rm), sib);
                        with1(c, kind_const, (int64_t)(int32_t)next());
                        with2(c, kind_const, (int64_t)(int32_t)next());
                        unsigned size = cod_instr_size(c);
                        std::vector<uint8_t> bytes = encode(c);
                        SCOPED_TRACE(hex_of(bytes));
                        ASSERT_EQ(bytes.size(), size);
                        if (why.empty()) {
                            Decoded d = disasm(bytes, mode);
                            EXPECT_EQ(d.count, 1u);
                            EXPECT_EQ(d.length, size) << d.text;
                        }
                    }
                }
            }
        }
    }
    if (!why.empty())
        GTEST_SKIP() << "sizes checked, disassembly skipped: " << why;
}

}  // namespace

namespace {

// VEX records, each with its payload: the two-byte form (C5) and the
// three-byte form (C4) of each map, with and without an immediate. The
// payloads keep the inverted R and X (and the high bit of vvvv) set, as a
// VEX prefix needs outside the 64-bit model.
struct VexTemplate {
    uint32_t opcode;
    bool three;   // the three-byte form
};

const VexTemplate vex_templates[] = {
    {0xE17858, false},  // vaddps xmm, xmm0, xmm/m128
    {0xE17C10, false},  // vmovups ymm, ymm/m256
    {0xE17970, false},  // vpshufd xmm, xmm/m128, imm8
    {0xE170C6, false},  // vshufps xmm, xmm1, xmm/m128, imm8
    {0xE17DC2, false},  // vcmppd ymm, ymm0, ymm/m256, imm8
    {0xE17158, true},   // vaddpd xmm, xmm1, xmm/m128
    {0xE27900, true},   // vpshufb xmm, xmm0, xmm/m128
    {0xE3710F, true},   // vpalignr xmm, xmm1, xmm/m128, imm8
};

const uint32_t vex_prefix_sets[] = {
    0,           ci_seg_es,   ci_seg_cs,   ci_seg_ss,   ci_seg_ds,   ci_seg_fs,
    ci_seg_gs,   ci_addrsize, ci_opsize,   ci_wait,     ci_seg_es | ci_addrsize,
    ci_seg_gs | ci_addrsize,  ci_seg_ss | ci_addrsize | ci_opsize, ci_wait | ci_seg_fs | ci_addrsize,
};

// The prefixes before the VEX bytes count in the size, and the
// address-size prefix switches the addressing form (SIB byte and
// displacement width) as it does for any other record.
TEST_F(EncodeSweepTest, VexRecordsWithPrefixes)
{
    std::string why = disasm_unavailable();
    for (int word_size : {4, 2, 8}) {
        target(word_size);
        DisasmMode mode = word_size == 4 ? DisasmMode::m32 : word_size == 2 ? DisasmMode::m16 : DisasmMode::m64;
        for (const VexTemplate &t : vex_templates) {
            for (uint32_t prefixes : vex_prefix_sets) {
                for (unsigned mod = 0; mod < 4; mod++) {
                    if (mod == 3 && (prefixes & (ci_seg_mask | ci_addrsize)))
                        continue;
                    for (unsigned rm = 0; rm < 8; rm++) {
                        uint32_t flags = prefixes | ci_vex | (t.three ? (uint32_t)ci_vex3 : 0u);
                        // In the 64-bit model the payload carries the REX
                        // bits; the record's own (R, X, W) write nothing.
                        uint8_t rex = word_size == 8 ? (uint8_t)(next() & 0xE) : 0;
                        CodeItem *c = item(t.opcode, flags, (uint8_t)(mod << 6 | (next() & 7) << 3 | rm),
                                           (uint8_t)next(), rex);
                        with1(c, kind_const, (int64_t)(int32_t)next());
                        with2(c, kind_const, (int64_t)(next() & 0xFF));
                        check(c, mode, why);
                    }
                }
            }
        }
    }
    if (!why.empty())
        GTEST_SKIP() << "sizes checked, disassembly skipped: " << why;
}

// The accumulator moves with a 64-bit offset count their prefixes too.
TEST_F(EncodeSweepTest, SixtyFourBitOffsetMovesWithPrefixes)
{
    std::string why = disasm_unavailable();
    target(8);
    const uint32_t prefix_sets[] = {0, ci_seg_fs, ci_seg_gs, ci_seg_es, ci_opsize, ci_wait | ci_seg_fs,
                                    ci_seg_gs | ci_opsize};
    for (uint32_t op : {0xA1u, 0xA3u}) {
        for (uint32_t prefixes : prefix_sets) {
            CodeItem *c = item(op, prefixes, 0, 0, REX_W);
            with1(c, kind_const, (int64_t)next());
            check(c, DisasmMode::m64, why);
        }
    }
    if (!why.empty())
        GTEST_SKIP() << "sizes checked, disassembly skipped: " << why;
}

}  // namespace
