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

class EncodeSweepTest : public BackEndTest {};

TEST_F(EncodeSweepTest, EncodedLengthIsTheSizeAndOneInstruction)
{
    std::string why = disasm_unavailable();
    uint64_t seed = 0x9E3779B97F4A7C15u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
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
