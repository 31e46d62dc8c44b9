// Conversions between every pair of integer widths compiled by the code
// generator and run in the emulator, compared with the host compiler's
// build of the same text under each setting; the extension forms by
// disassembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

namespace cvt {
#include "tests/cgrun/cases/convert.c"
}  // namespace cvt

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;
using runcase::setting_sets;

// A one-argument case whose result prints as an integer (the unary plus
// promotes the character types).
#define CVT(name, T) {#name, 1, [](const Args &a) { return decimal(+cvt::name(ARG(0, T))); }}

class RunConvert : public runcase::RunTest {};

// Each pair of widths, signed and unsigned, from a parameter.
TEST_P(RunConvert, EveryPairFromRegisters)
{
    check("convert.c",
          {
              CVT(s8_to_u8, int8_t),
              CVT(s8_to_s16, int8_t),
              CVT(s8_to_u16, int8_t),
              CVT(s8_to_s32, int8_t),
              CVT(s8_to_u32, int8_t),
              CVT(s8_to_s64, int8_t),
              CVT(s8_to_u64, int8_t),
              CVT(u8_to_s8, uint8_t),
              CVT(u8_to_s16, uint8_t),
              CVT(u8_to_u16, uint8_t),
              CVT(u8_to_s32, uint8_t),
              CVT(u8_to_u32, uint8_t),
              CVT(u8_to_s64, uint8_t),
              CVT(u8_to_u64, uint8_t),
              CVT(s16_to_s8, int16_t),
              CVT(s16_to_u8, int16_t),
              CVT(s16_to_u16, int16_t),
              CVT(s16_to_s32, int16_t),
              CVT(s16_to_u32, int16_t),
              CVT(s16_to_s64, int16_t),
              CVT(s16_to_u64, int16_t),
              CVT(u16_to_s8, uint16_t),
              CVT(u16_to_u8, uint16_t),
              CVT(u16_to_s16, uint16_t),
              CVT(u16_to_s32, uint16_t),
              CVT(u16_to_u32, uint16_t),
              CVT(u16_to_s64, uint16_t),
              CVT(u16_to_u64, uint16_t),
              CVT(s32_to_s8, int32_t),
              CVT(s32_to_u8, int32_t),
              CVT(s32_to_s16, int32_t),
              CVT(s32_to_u16, int32_t),
              CVT(s32_to_u32, int32_t),
              CVT(s32_to_s64, int32_t),
              CVT(s32_to_u64, int32_t),
              CVT(u32_to_s8, uint32_t),
              CVT(u32_to_u8, uint32_t),
              CVT(u32_to_s16, uint32_t),
              CVT(u32_to_u16, uint32_t),
              CVT(u32_to_s32, uint32_t),
              CVT(u32_to_s64, uint32_t),
              CVT(u32_to_u64, uint32_t),
              CVT(s64_to_s8, int64_t),
              CVT(s64_to_u8, int64_t),
              CVT(s64_to_s16, int64_t),
              CVT(s64_to_u16, int64_t),
              CVT(s64_to_s32, int64_t),
              CVT(s64_to_u32, int64_t),
              CVT(s64_to_u64, int64_t),
              CVT(u64_to_s8, uint64_t),
              CVT(u64_to_u8, uint64_t),
              CVT(u64_to_s16, uint64_t),
              CVT(u64_to_u16, uint64_t),
              CVT(u64_to_s32, uint64_t),
              CVT(u64_to_u32, uint64_t),
              CVT(u64_to_s64, uint64_t),
          });
}

// The same pairs read from memory, where the widenings address the operand
// directly.
TEST_P(RunConvert, EveryPairFromMemory)
{
    check("convert.c",
          {
              CVT(mem_s8_to_u8, int8_t),
              CVT(mem_s8_to_s16, int8_t),
              CVT(mem_s8_to_u16, int8_t),
              CVT(mem_s8_to_s32, int8_t),
              CVT(mem_s8_to_u32, int8_t),
              CVT(mem_s8_to_s64, int8_t),
              CVT(mem_s8_to_u64, int8_t),
              CVT(mem_u8_to_s8, uint8_t),
              CVT(mem_u8_to_s16, uint8_t),
              CVT(mem_u8_to_u16, uint8_t),
              CVT(mem_u8_to_s32, uint8_t),
              CVT(mem_u8_to_u32, uint8_t),
              CVT(mem_u8_to_s64, uint8_t),
              CVT(mem_u8_to_u64, uint8_t),
              CVT(mem_s16_to_s8, int16_t),
              CVT(mem_s16_to_u8, int16_t),
              CVT(mem_s16_to_u16, int16_t),
              CVT(mem_s16_to_s32, int16_t),
              CVT(mem_s16_to_u32, int16_t),
              CVT(mem_s16_to_s64, int16_t),
              CVT(mem_s16_to_u64, int16_t),
              CVT(mem_u16_to_s8, uint16_t),
              CVT(mem_u16_to_u8, uint16_t),
              CVT(mem_u16_to_s16, uint16_t),
              CVT(mem_u16_to_s32, uint16_t),
              CVT(mem_u16_to_u32, uint16_t),
              CVT(mem_u16_to_s64, uint16_t),
              CVT(mem_u16_to_u64, uint16_t),
              CVT(mem_s32_to_s8, int32_t),
              CVT(mem_s32_to_u8, int32_t),
              CVT(mem_s32_to_s16, int32_t),
              CVT(mem_s32_to_u16, int32_t),
              CVT(mem_s32_to_u32, int32_t),
              CVT(mem_s32_to_s64, int32_t),
              CVT(mem_s32_to_u64, int32_t),
              CVT(mem_u32_to_s8, uint32_t),
              CVT(mem_u32_to_u8, uint32_t),
              CVT(mem_u32_to_s16, uint32_t),
              CVT(mem_u32_to_u16, uint32_t),
              CVT(mem_u32_to_s32, uint32_t),
              CVT(mem_u32_to_s64, uint32_t),
              CVT(mem_u32_to_u64, uint32_t),
              CVT(mem_s64_to_s8, int64_t),
              CVT(mem_s64_to_u8, int64_t),
              CVT(mem_s64_to_s16, int64_t),
              CVT(mem_s64_to_u16, int64_t),
              CVT(mem_s64_to_s32, int64_t),
              CVT(mem_s64_to_u32, int64_t),
              CVT(mem_s64_to_u64, int64_t),
              CVT(mem_u64_to_s8, uint64_t),
              CVT(mem_u64_to_u8, uint64_t),
              CVT(mem_u64_to_s16, uint64_t),
              CVT(mem_u64_to_u16, uint64_t),
              CVT(mem_u64_to_s32, uint64_t),
              CVT(mem_u64_to_u32, uint64_t),
              CVT(mem_u64_to_s64, uint64_t),
          });
}

// Pointers narrowed to and widened from integer widths. The casts do not
// build as C++, so the host side is written out: a pointer is its 32-bit
// address, an integer becomes a pointer as int32_t does.
TEST_P(RunConvert, Pointers)
{
    check("convptr.c",
          {
              {"ptr_to_s16", 1, [](const Args &a) { return decimal((int)(int16_t)a[0]); }},
              {"ptr_to_u8", 1, [](const Args &a) { return decimal((unsigned)(uint8_t)a[0]); }},
              {"ptr_to_s64", 1, [](const Args &a) { return decimal((int64_t)(uint32_t)a[0]); }},
              {"ptr_to_u64", 1, [](const Args &a) { return decimal((uint64_t)(uint32_t)a[0]); }},
              {"s16_through_ptr", 1, [](const Args &a) { return decimal((uint32_t)(int32_t)(int16_t)a[0]); }},
              {"u8_through_ptr", 1, [](const Args &a) { return decimal((uint32_t)(uint8_t)a[0]); }},
              {"s64_through_ptr", 1, [](const Args &a) { return decimal((uint32_t)a[0]); }},
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunConvert, ::testing::ValuesIn(setting_sets));

// A short in memory is widened by MOVSX from memory; with speed preferred,
// an unsigned short is loaded and masked, and an unsigned char on a Pentium
// is loaded into a zeroed register; a 32-bit value is sign-extended into a
// pair by MOV and SAR and zero-extended by clearing the high word.
TEST(RunConvertShapes, ExtensionForms)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string plain = disassembly(case_path("convert.c"));
    EXPECT_TRUE(runcase::has_instruction_prefix(instructions_of(plain, "mem_s16_to_s32"), "movsx ecx, word ptr [")) << plain;
    EXPECT_TRUE(runcase::has_instruction_prefix(instructions_of(plain, "mem_u16_to_u32"), "movzx ecx, word ptr [")) << plain;
    std::vector<std::string> wide = instructions_of(plain, "s32_to_s64");
    EXPECT_TRUE(runcase::has_instruction_prefix(wide, "mov edx, eax") && runcase::has_instruction_prefix(wide, "sar edx, 0x1f")) << plain;
    EXPECT_TRUE(runcase::has_instruction_prefix(instructions_of(plain, "u32_to_u64"), "xor edx, edx")) << plain;

    std::string fast = disassembly(case_path("convert.c"), "-5 -o -fa");
    std::vector<std::string> u16 = instructions_of(fast, "mem_u16_to_u32");
    EXPECT_TRUE(runcase::has_instruction_prefix(u16, "and ecx, 0xffff")) << fast;
    EXPECT_FALSE(runcase::has_instruction_prefix(u16, "movzx")) << fast;
    std::vector<std::string> u8 = instructions_of(fast, "mem_u8_to_s32");
    EXPECT_TRUE(runcase::has_instruction_prefix(u8, "xor ecx, ecx") && runcase::has_instruction_prefix(u8, "mov cl, byte ptr [")) << fast;
}

}  // namespace
