// Every addressing form of the ModRM and SIB bytes, with GNU as as the
// oracle: each record is stated as assembler text and must encode to the
// bytes the assembler gives for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;

// Indexed by the register number that the ModRM and SIB fields hold, so the order must not change.
const char *const reg32[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};

// One instruction stated twice, as Intel-syntax text for the assembler and as the record for the
// encoder. Both halves must mean the same form, since the bytes are compared exactly.
struct AddressCase {
    std::string text;
    CodeItem *record;
};

class EncodeAddressTest : public BackEndTest {
protected:
    // Assembles all the texts in one call, then encodes each record and compares it with the
    // assembler's bytes at the same index. The skip and the ASSERT return from this helper alone,
    // not from the calling test, so a caller should have nothing after it that relies on the
    // comparison.
    void compare(const std::vector<AddressCase> &cases)
    {
        std::string why = gas_unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        std::vector<std::string> lines;
        for (const AddressCase &c : cases)
            lines.push_back(c.text);
        std::string error;
        std::vector<std::vector<uint8_t>> expected = gas_assemble(lines, false, &error);
        // Fatal, because the loop below indexes expected by case number; with a different count it
        // would read past the end or pair the wrong rows.
        ASSERT_EQ(expected.size(), cases.size()) << error;
        for (size_t i = 0; i < cases.size(); i++) {
            unsigned size = cod_instr_size(cases[i].record);
            std::vector<uint8_t> got = encode(cases[i].record);
            EXPECT_EQ(hex_of(got), hex_of(expected[i])) << cases[i].text;
            EXPECT_EQ(size, got.size()) << cases[i].text;
        }
    }

    // MOV reg, [address] with the given ModRM, SIB and displacement.
    CodeItem *load(unsigned reg, unsigned mod, unsigned rm, uint8_t sib, int64_t disp, uint32_t flags = 0)
    {
        // Mod alone selects the displacement width, so the constant 0 set with mod 0 must add no
        // bytes. Example: reg 7, mod 1, rm 4 gives ModRM 0x7C, with a SIB byte and a one-byte
        // displacement after it.
        return with1(item(0x8B, flags, (uint8_t)(mod << 6 | reg << 3 | rm), sib), kind_const, disp);
    }
};

std::string disp_text(int64_t d)
{
    char buf[32];
    // The sign is written apart from the magnitude, so -0x12 becomes " - 0x12" and not a 64-bit
    // two's complement number.
    snprintf(buf, sizeof buf, d < 0 ? " - 0x%llx" : " + 0x%llx", (unsigned long long)(d < 0 ? -d : d));
    return buf;
}

TEST_F(EncodeAddressTest, EveryBaseIndexScaleAndDisplacementWidth)
{
    std::vector<AddressCase> cases;
    // The first two fit a signed byte, one on each side of zero; the third needs all four bytes.
    const int64_t disps[] = {0x12, -0x12, 0x12345678};
    // The two ends of the reg field, all bits clear and all bits set, show that it does not spill
    // into mod or rm.
    for (unsigned reg : {0u, 7u}) {
        std::string dst = std::string("mov ") + reg32[reg] + ", dword ptr [";
        for (unsigned base = 0; base < 8; base++) {
            for (int index = -1; index < 8; index++) {
                if (index == 4)
                    continue;   // no index: SIB index 4
                for (unsigned scale = 0; scale < 4; scale++) {
                    // Without an index the scale has no text form, so one pass is enough.
                    if (index < 0 && scale)
                        break;
                    // Rm 4 does not name ESP but announces a SIB byte, so ESP as a base needs one
                    // even without an index.
                    bool sib = index >= 0 || base == 4;
                    // Example: EBX + ESI*4 is scale 2, index 6, base 3, which gives 0xB3. ESP
                    // alone is index 4, base 4, which gives 0x24. Where sib is false the value is
                    // still passed and must not be encoded.
                    uint8_t s = (uint8_t)(scale << 6 | (index < 0 ? 4 : index) << 3 | base);
                    std::string addr = reg32[base];
                    if (index >= 0)
                        addr += std::string(" + ") + reg32[index] + "*" + std::to_string(1 << scale);
                    // No displacement (EBP as a base always takes one).
                    if (base != 5)
                        cases.push_back({dst + addr + "]", load(reg, 0, sib ? 4 : base, s, 0)});
                    for (int64_t d : disps) {
                        // Mod has to match the shortest form, which the assembler picks: 1 for the
                        // byte displacements, 2 for the four-byte one.
                        unsigned mod = d == 0x12345678 ? 2 : 1;
                        cases.push_back({dst + addr + disp_text(d) + "]", load(reg, mod, sib ? 4 : base, s, d)});
                    }
                }
            }
        }
        // No base: SIB base 5 with mod 0, a 32-bit displacement.
        for (int index = 0; index < 8; index++) {
            if (index == 4)
                continue;
            // Starts at a factor of 2: an index times 1 without a base is the same address as that
            // register used as a base, which the loop above covers.
            for (unsigned scale = 1; scale < 4; scale++) {
                // Example: ECX*4 is scale 2, index 1, base 5, which gives 0x8D.
                uint8_t s = (uint8_t)(scale << 6 | index << 3 | 5);
                cases.push_back({dst + reg32[index] + "*" + std::to_string(1 << scale) + " + 0x12345678]",
                                 load(reg, 0, 4, s, 0x12345678)});
            }
        }
        // The absolute address (the assembler gives EAX its accumulator form).
        if (reg != 0)
            cases.push_back({dst + "0x12345678]", load(reg, 0, 5, 0, 0x12345678)});
    }
    compare(cases);
}

TEST_F(EncodeAddressTest, SixteenBitAddressingUnderTheAddressSizePrefix)
{
    // In the order of the rm values of 16-bit addressing, which is not the order of the register
    // numbers.
    const char *const modes[] = {"bx + si", "bx + di", "bp + si", "bp + di", "si", "di", "bp", "bx"};
    std::vector<AddressCase> cases;
    for (unsigned rm = 0; rm < 8; rm++) {
        std::string addr = std::string("mov edx, dword ptr [") + modes[rm];
        // Mod 0 with rm 6 means a bare 16-bit address, so [bp] exists only with a displacement.
        if (rm != 6)
            cases.push_back({addr + "]", load(2, 0, rm, 0, 0, ci_addrsize)});
        cases.push_back({addr + " + 0x7f]", load(2, 1, rm, 0, 0x7F, ci_addrsize)});
        cases.push_back({addr + " + 0x1234]", load(2, 2, rm, 0, 0x1234, ci_addrsize)});
    }
    compare(cases);
}

// Immediates of each width, sign-extended byte forms and the prefixes,
// stated as assembler text.
TEST_F(EncodeAddressTest, ImmediatesAndPrefixes)
{
    // The first operand is the displacement and the second the immediate. For opcodes 0x80, 0x81
    // and 0x83 the reg field of the ModRM byte picks the operation: 0x46 is reg 0, ADD, and 0x7E
    // is reg 7, CMP, both on [esi + disp8]. For IMUL the same field is the destination register.
    auto alu = [&](uint32_t op, uint32_t flags, uint8_t modrm, int64_t disp, int64_t imm) {
        return with2(with1(item(op, flags, modrm), kind_const, disp), kind_const, imm);
    };
    // The byte immediates are given as raw bits, 0xFE for -2 and 0xFD for -3, and the processor
    // extends the sign. Rows for the wide opcode 0x81 use values that do not fit a signed byte,
    // since the assembler would otherwise choose 0x83.
    std::vector<AddressCase> cases = {
        {"add dword ptr [esi + 0x10], 0x12345678", alu(0x81, 0, 0x46, 0x10, 0x12345678)},
        {"or word ptr [esi + 0x10], 0x1234", alu(0x81, ci_opsize, 0x4E, 0x10, 0x1234)},
        {"adc byte ptr [esi + 0x10], 0x12", alu(0x80, 0, 0x56, 0x10, 0x12)},
        {"sbb dword ptr [esi + 0x10], -2", alu(0x83, 0, 0x5E, 0x10, 0xFE)},
        {"and word ptr [esi + 0x10], -2", alu(0x83, ci_opsize, 0x66, 0x10, 0xFE)},
        {"sub dword ptr es:[esi + 0x10], 0x1000", alu(0x81, ci_seg_es, 0x6E, 0x10, 0x1000)},
        {"xor dword ptr fs:[esi + 0x10], 0x1000", alu(0x81, ci_seg_fs, 0x76, 0x10, 0x1000)},
        {"cmp dword ptr gs:[esi + 0x10], 0x1000", alu(0x81, ci_seg_gs, 0x7E, 0x10, 0x1000)},
        {"mov word ptr [bx + 0x10], 0x1234", alu(0xC7, ci_opsize | ci_addrsize, 0x47, 0x10, 0x1234)},
        {"mov dword ptr [bx + 0x10], 0x12345678", alu(0xC7, ci_addrsize, 0x47, 0x10, 0x12345678)},
        {"imul ecx, dword ptr [esi + 0x10], 0x12345678", alu(0x69, 0, 0x4E, 0x10, 0x12345678)},
        {"imul cx, word ptr [esi + 0x10], -3", alu(0x6B, ci_opsize, 0x4E, 0x10, 0xFD)},
        {"test dword ptr ss:[esi + 0x10], 0x12345678", alu(0xF7, ci_seg_ss, 0x46, 0x10, 0x12345678)},
        {"test byte ptr cs:[esi + 0x10], 0x81", alu(0xF6, ci_seg_cs, 0x46, 0x10, 0x81)},
        {"shr dword ptr [esi + 0x10], 3", alu(0xC1, 0, 0x6E, 0x10, 3)},
        {"rol word ptr [esi + 0x10], 3", alu(0xC1, ci_opsize, 0x46, 0x10, 3)},
    };
    compare(cases);
}

// VEX records behind segment overrides (the assembler drops one that names
// the default segment) and the address-size prefix, which gives them
// 16-bit addressing: no SIB byte, two-byte displacements.
TEST_F(EncodeAddressTest, VexFormsWithPrefixes)
{
    // Each record gets a constant immediate, though of these instructions only VPALIGNR has one;
    // for the others the encoder must leave it out to match the assembler.
    auto vex = [&](uint32_t op, bool three, uint32_t flags, uint8_t modrm, uint8_t sib, int64_t disp,
                   int64_t imm = 0) {
        // The low byte of op is the opcode and the two above it are VEX payload. The three-byte
        // form copies both: 0xE27100 gives C4 E2 71 00. The two-byte form joins the top bit of
        // 0xE1 to the next byte: 0xE16858 gives C5 E8 58.
        uint32_t f = flags | ci_vex | (three ? (uint32_t)ci_vex3 : 0u);
        return with2(with1(item(op, f, modrm, sib), kind_const, disp), kind_const, imm);
    };
    // vaddps xmm1, xmm2 (C5 E8); vmovups ymm (C5 FC); vpshufb xmm0, xmm1
    // (C4 E2 71); vpalignr xmm0, xmm1 (C4 E3 71).
    const uint32_t vaddps = 0xE16858, vmovups = 0xE17C10, vpshufb = 0xE27100, vpalignr = 0xE3710F;
    // The row with the bare address 0x1234 spells out addr16, because no register in its text
    // tells the assembler that 16-bit addressing is meant.
    std::vector<AddressCase> cases = {
        {"vaddps xmm1, xmm2, es:[ebx]", vex(vaddps, false, ci_seg_es, 0x0B, 0, 0)},
        {"vaddps xmm1, xmm2, ds:[ebp + 0x10]", vex(vaddps, false, ci_seg_ds, 0x4D, 0, 0x10)},
        {"vaddps xmm1, xmm2, [bx + si]", vex(vaddps, false, ci_addrsize, 0x08, 0, 0)},
        {"vaddps xmm1, xmm2, [bx + si + 0x1234]", vex(vaddps, false, ci_addrsize, 0x88, 0, 0x1234)},
        {"addr16 vaddps xmm1, xmm2, [0x1234]", vex(vaddps, false, ci_addrsize, 0x0E, 0, 0x1234)},
        {"vaddps xmm1, xmm2, fs:[bp + 0x10]", vex(vaddps, false, ci_seg_fs | ci_addrsize, 0x4E, 0, 0x10)},
        {"vmovups ymm0, cs:[ebx + esi*4 + 0x12345678]", vex(vmovups, false, ci_seg_cs, 0x84, 0xB3, 0x12345678)},
        {"vmovups ymm2, ss:[eax]", vex(vmovups, false, ci_seg_ss, 0x10, 0, 0)},
        {"vmovups ymm2, gs:[di - 2]", vex(vmovups, false, ci_seg_gs | ci_addrsize, 0x55, 0, -2)},
        {"vpshufb xmm0, xmm1, gs:[bx + di + 0x7f]", vex(vpshufb, true, ci_seg_gs | ci_addrsize, 0x41, 0, 0x7F)},
        {"vpshufb xmm0, xmm1, es:[0x12345678]", vex(vpshufb, true, ci_seg_es, 0x05, 0, 0x12345678)},
        {"vpshufb xmm0, xmm1, [bp + di + 0x1234]", vex(vpshufb, true, ci_addrsize, 0x83, 0, 0x1234)},
        {"vpalignr xmm0, xmm1, ss:[si], 4", vex(vpalignr, true, ci_seg_ss | ci_addrsize, 0x04, 0, 0, 4)},
        {"vpalignr xmm0, xmm1, fs:[eax + ecx*2 - 0x80], 4", vex(vpalignr, true, ci_seg_fs, 0x44, 0x48, -0x80, 4)},
        {"vpalignr xmm0, xmm1, [bx + 0x1234], 0x7f", vex(vpalignr, true, ci_addrsize, 0x87, 0, 0x1234, 0x7F)},
    };
    compare(cases);
}

}  // namespace
