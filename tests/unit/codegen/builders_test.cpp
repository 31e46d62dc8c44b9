// The instruction builders and the constant loader, checked by the bytes
// their records encode to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/symbol.h"
#include "parser/rtlsym.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;
using testsupport::stdout_to_stderr;

// Calls the instruction builders and compares the records they return, or the bytes these encode
// to, with fixed expectations. The target word size, settings and known register constants are
// global state that the builders read, so each test sets them before the call. Where a builder
// must stop with an internal error, the call runs in a death-test child process and the test
// itself goes on. The register names carry their x86 encoding numbers, while ES has the separate
// number 24 and XMM registers are written as 16 plus their number.
enum : unsigned { AX, CX, DX, BX, SP, BP, SI, DI, R8, R9, R12 = 12, ES = 24 };

class BuildersTest : public BackEndTest {
protected:
    std::string bytes(CodeItem *list) { return hex_of(encode(list)); }
    // Returns an empty string when there is no disassembler, so a caller must check
    // disasm_unavailable() before it compares the text.
    std::string text(CodeItem *list, DisasmMode mode = DisasmMode::m32)
    {
        if (!disasm_unavailable().empty())
            return "";
        return disasm(encode(list), mode).text;
    }
    // Sets the value and its valid bit together, the same pair that TheLoaderRecordsWhatItLoaded
    // checks after a load.
    void known(unsigned reg, uint32_t value)
    {
        cg_reg_state.const_value[reg] = value;
        cg_reg_state.const_valid |= 1u << reg;
    }
};

TEST_F(BuildersTest, StackAdjustmentAlwaysTakesTheLongImmediate)
{
    // A positive amount lowers the stack pointer with SUB, a negative one raises it with ADD. 8
    // would fit the one-byte immediate of opcode 83, yet the four-byte form is expected.
    EXPECT_EQ(bytes(cod_gen_sp_adjust(nullptr, 8)), "81 EC 08 00 00 00");
    EXPECT_EQ(bytes(cod_gen_sp_adjust(nullptr, -8)), "81 C4 08 00 00 00");
    // Zero still yields an instruction, an ADD of 0, rather than an empty list.
    EXPECT_EQ(bytes(cod_gen_sp_adjust(nullptr, 0)), "81 C4 00 00 00 00");
    target(8);
    CodeItem *sub = cod_gen_sp_adjust(nullptr, 0x20);
    EXPECT_EQ(bytes(sub), "48 81 EC 20 00 00 00");
    if (disasm_unavailable().empty()) {
        EXPECT_EQ(text(sub, DisasmMode::m64), "sub rsp, 0x20");
    }
}

TEST_F(BuildersTest, RegisterFormsMovesPushesAndPops)
{
    // The builders run while the array is initialised, so the target must be set beforehand: the
    // first table is built for 32-bit code, the second after target(8). In 89 CA the ModRM byte is
    // 11 001 010: source ECX in the reg field, destination EDX in r/m.
    struct Case {
        CodeItem *list;
        const char *hex;
    } cases32[] = {
        {cod_gen_reg_move(nullptr, DX, CX), "89 CA"},
        {cod_gen_reg_move(nullptr, AX, ES), "8C C0"},
        {cod_gen_reg_move(nullptr, ES, BX), "8E C3"},
        {cod_gen_test_reg(nullptr, SI), "85 F6"},
        {cod_gen_push_reg(nullptr, BP), "55"},
        {cod_gen_pop_reg(nullptr, DI), "5F"},
        {cod_gen_reg_reg(nullptr, 0x31, AX, AX), "31 C0"},
        {cod_gen_mul_const(nullptr, AX, CX, 3), "69 C1 03 00 00 00"},
        {cod_gen_mul_const(nullptr, DX, CX, 1), "89 CA"},
    };
    for (const Case &k : cases32)
        EXPECT_EQ(bytes(k.list), k.hex);
    // TEST has no result but the flags, so its record must be marked as one whose flags are used.
    EXPECT_TRUE(cod_gen_test_reg(nullptr, AX)->flags & ci_flags_used);
    CodeItem *list = cod_gen_push_reg(nullptr, AX);
    // A move to the same register adds nothing: the list comes back unchanged and its one record
    // gets no successor. Multiplying a register by 1 into itself behaves alike.
    EXPECT_EQ(cod_gen_reg_move(list, BX, BX), list);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(cod_gen_mul_const(list, CX, CX, 1), list);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(cod_null_code(), nullptr);

    target(8);
    // The prefixes show the operand width: 4C is REX.W plus REX.R, a 64-bit move from R9, while 44
    // is REX.R alone and keeps the ADD at 32 bits. PUSH and POP need just REX.B to reach the upper
    // registers.
    Case cases64[] = {
        {cod_gen_reg_move(nullptr, AX, R9), "4C 89 C8"},
        {cod_gen_reg_reg(nullptr, 0x01, R9, DX), "44 01 CA"},
        {cod_gen_test_reg(nullptr, R8), "45 85 C0"},
        {cod_gen_push_reg(nullptr, R12), "41 54"},
        {cod_gen_pop_reg(nullptr, R8), "41 58"},
        {cod_gen_mul_const(nullptr, R8, CX, 3), "44 69 C1 03 00 00 00"},
    };
    for (const Case &k : cases64)
        EXPECT_EQ(bytes(k.list), k.hex);
    EXPECT_EXIT((stdout_to_stderr(), cod_gen_reg_move(nullptr, 25, AX)), ::testing::ExitedWithCode(1),
                "Internal error: cod3 10");
}

TEST_F(BuildersTest, FrameSlotsAddressTheFramePointer)
{
    CodeItem *st = cod_gen_store_cse_slot(CX, 3);
    EXPECT_EQ(st->opcode, 0x89u);
    EXPECT_EQ(st->modrm, 0x8D);   // mod 2, reg ECX, r/m EBP
    EXPECT_EQ(st->kind1, kind_cse);
    EXPECT_EQ(st->opnd1.slot, 3);
    // ES is stored with 8C, and its segment number 0 fills the reg field: 0x85 is 10 000 101.
    CodeItem *es = cod_gen_store_cse_slot(ES, 1);
    EXPECT_EQ(es->opcode, 0x8Cu);
    EXPECT_EQ(es->modrm, 0x85);
    CodeItem *ld = cod_gen_load_cse_slot(nullptr, DX, 2);
    EXPECT_EQ(ld->opcode, 0x8Bu);
    EXPECT_EQ(ld->modrm, 0x95);
    EXPECT_EQ(cod_gen_load_cse_slot(nullptr, ES, 2)->opcode, 0x8Eu);

    // The second argument is the operand size in bytes: 1 selects opcode 80, 2 selects 81 with the
    // operand-size flag, 4 selects 81 without it. ModRM 0xBD is 10 111 101, where the reg field 7
    // means CMP, and the compared immediate is 0.
    CodeItem *cmp1 = cod_gen_imm_to_frame_cmp(nullptr, 1, 4);
    EXPECT_EQ(cmp1->opcode, 0x80u);
    EXPECT_EQ(cmp1->modrm, 0xBD);
    EXPECT_EQ(cmp1->kind2, kind_const);
    EXPECT_EQ(cmp1->opnd2.value, 0);
    CodeItem *cmp2 = cod_gen_imm_to_frame_cmp(nullptr, 2, 4);
    EXPECT_EQ(cmp2->opcode, 0x81u);
    EXPECT_TRUE(cmp2->flags & ci_opsize);
    EXPECT_FALSE(cod_gen_imm_to_frame_cmp(nullptr, 4, 4)->flags & ci_opsize);

    target(8);
    CodeItem *st64 = cod_gen_store_cse_slot(R9, 0);
    // REX_W stores all eight bytes and REX_R supplies the high bit of register 9.
    EXPECT_EQ(st64->rex, REX_W | REX_R);
    target(2);   // BP plus a displacement is r/m 6 in 16-bit code
    EXPECT_EQ(cod_gen_store_cse_slot(AX, 0)->modrm, 0x86);
}

TEST_F(BuildersTest, RegisterSaveSlotsAlignForXmmRegisters)
{
    RegSaveArea area{};
    // Starts at -1 so that the expected offset 0 proves the builder wrote it.
    int32_t off = -1;
    CodeItem *list = cod_gen_xmm_spill(&area, &off, BX, nullptr);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(area.alignment, 4);
    EXPECT_EQ(area.size, 4);
    EXPECT_EQ(list->opcode, 0x89u);
    EXPECT_EQ(list->kind1, kind_reg_save);
    // The area holds 4 bytes, so the XMM slot is rounded up from 4 to 16; its 16 bytes bring the
    // size to 32, and the alignment of the whole area rises to 16.
    list = cod_gen_xmm_spill(&area, &off, 16 + 2, list);   // XMM2
    EXPECT_EQ(off, 16);
    EXPECT_EQ(area.alignment, 16);
    EXPECT_EQ(area.size, 32);
    EXPECT_EQ(area.high_water, 32u);
    CodeItem *x = cgen_code_last(list);
    // This aligned move faults on an address that is not a multiple of 16, which is why the slot
    // offset and area alignment matter.
    EXPECT_EQ(x->opcode, 0x660F29u);
    EXPECT_EQ(x->modrm, 0x95);   // mod 2, reg XMM2, r/m EBP
    EXPECT_EQ(x->opnd1.slot, 16);
    CodeItem *r = cod_gen_xmm_reload(&area, 16, 16 + 2, nullptr);
    EXPECT_EQ(r->opcode, 0x660F28u);
    EXPECT_EQ(cod_gen_xmm_reload(&area, 0, BX, nullptr)->opcode, 0x8Bu);
    // The high-water mark stays when a later pass hands out less.
    area.size = 0;
    // After this spill the size is small again, but the peak of 32 must remain.
    cod_gen_xmm_spill(&area, &off, AX, nullptr);
    EXPECT_EQ(area.high_water, 32u);

    RegSaveArea words{};
    // With just a general register spilled, the area never gained 16-byte alignment, and reloading
    // XMM0 (16) from it is an internal error.
    cod_gen_xmm_spill(&words, &off, AX, nullptr);
    EXPECT_EXIT((stdout_to_stderr(), cod_gen_xmm_reload(&words, 0, 16, nullptr)), ::testing::ExitedWithCode(1),
                "Internal error: cod3 11");
}

TEST_F(BuildersTest, TheHelperShiftLoadNamesTheRunTimeSymbol)
{
    testsupport::OwnedSymbols syms;
    // The table is global, so its entry is put back at the end, before syms goes out of scope.
    Symbol *saved = rtlsym_table[6];
    rtlsym_table[6] = syms.make("_AHSHIFT", sc_extern);
    CodeItem *head = cod_gen_push_reg(nullptr, AX);
    CodeItem *list = cod_gen_load_helper_cx(head);
    // The load is appended, so the head of the list stays the same and the new record follows it.
    EXPECT_EQ(list, head);
    CodeItem *mov = list->next;
    ASSERT_NE(mov, nullptr);
    EXPECT_EQ(mov->opcode, 0xC7u);
    // Register-direct ModRM with ECX in r/m; the immediate is the address of the symbol, not a
    // number.
    EXPECT_EQ(mov->modrm, 0xC1);
    EXPECT_EQ(mov->kind2, kind_func);
    EXPECT_EQ(mov->opnd2.s.sym, rtlsym_table[6]);
    EXPECT_TRUE(mov->flags & ci_fix_off);
    rtlsym_table[6] = saved;
}

TEST_F(BuildersTest, JumpsWithTheParityOfFloatingCompares)
{
    // A jump code holds the condition in its low byte and a parity jump in its high byte. An
    // unordered floating compare sets the parity flag: 7B (JNP) demands an ordered result, 7A (JP)
    // also accepts an unordered one.
    CodeItem *target_rec = item(0x90);
    // JA taken only when ordered: JP skip; JA target; skip.
    CodeItem *list = cod_gen_jump(nullptr, 0x7B77, kind_code, target_rec);
    ASSERT_NE(list, nullptr);
    CodeItem *jp = list, *ja = list->next, *skip = ja ? ja->next : nullptr;
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->next, nullptr);
    EXPECT_EQ(jp->opcode, 0x7Au);
    // JP is the inverse of the requested JNP: it leaps over the JA to the NOP, so an unordered
    // result falls through.
    EXPECT_EQ(jp->opnd2.code, skip);
    EXPECT_EQ(ja->opcode, 0x77u);
    EXPECT_EQ(ja->opnd2.code, target_rec);
    EXPECT_EQ(skip->opcode, op_nop);
    EXPECT_TRUE(skip->flags & ci_jump_target);
    EXPECT_TRUE(target_rec->flags & ci_jump_target);
    EXPECT_TRUE(ja->flags & ci_long_jump);

    // Also taken when unordered: the jump, then JP to the same target.
    list = cod_gen_jump(nullptr, 0x7A74, kind_code, target_rec);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->opcode, 0x74u);
    EXPECT_EQ(list->next->opcode, 0x7Au);
    EXPECT_EQ(list->next->opnd2.code, target_rec);

    // With this bit set, 0x7B77 shrinks to the plain JA, without the JP and the NOP.
    settings.flags4 |= 0x8;   // -ff: the parity byte is ignored
    list = cod_gen_jump(nullptr, 0x7B77, kind_code, target_rec);
    EXPECT_EQ(list->opcode, 0x77u);
    EXPECT_EQ(list->next, nullptr);
    settings.flags4 &= ~0x8u;

    CodeItem *call = cod_gen_jump(nullptr, 0xE8, kind_block, nullptr);
    // CALL has no short form to choose between, so it does not get the long-jump mark that JA got.
    EXPECT_FALSE(call->flags & ci_long_jump);
    // The high byte 0x55 is neither 7A nor 7B, and any other parity byte than the accepted ones
    // must not pass silently.
    EXPECT_EXIT((stdout_to_stderr(), cod_gen_jump(nullptr, 0x5574, kind_code, target_rec)),
                ::testing::ExitedWithCode(1), "Internal error: cod3 12");
    EXPECT_EXIT((stdout_to_stderr(), cod_gen_op162_error(nullptr, nullptr)), ::testing::ExitedWithCode(1),
                "Internal error: cod3 13");
}

// The constant loader: each case starts from the register contents given
// and must give exactly these bytes.
struct LoadCase {
    const char *what;
    int word_size;
    // Register contents assumed before the load, as pairs of register number and full 32-bit
    // value; an empty list means nothing is known.
    std::vector<std::pair<unsigned, uint32_t>> known;
    unsigned reg;
    uint32_t value, flags;
    // Copied to settings.flags4; the rows that ask for speed set it to 1.
    uint32_t flags4;
    uint8_t cpu;
    // An empty string means that no instruction at all is expected.
    const char *hex;
};

// Rows fill the fields by position, so a new field must be added to each. XOR then INC or DEC
// makes 1 or -1 with flags set, which MOV cannot do. In 64-bit code 40 is a REX prefix, so 4 to 5
// becomes a byte load instead of the one-byte INC. With EAX 0x1200 and ECX 0x5634, loading 0x1234
// needs just AL, and CL already holds 34. CWDE turns 0x8000 into 0xFFFF8000, and CDQ fills EDX
// with the sign of EAX.
const LoadCase load_cases[] = {
    {"known zero", 4, {{AX, 0}}, AX, 0, 0, 0, 7, ""},
    {"known zero, flags wanted", 4, {{AX, 0}}, AX, 0, LC_set_flags, 0, 7, "85 C0"},
    {"zero", 4, {}, CX, 0, 0, 0, 7, "31 C9"},
    {"zero keeping the flags", 4, {}, CX, 0, LC_keep_flags, 0, 7, "C7 C1 00 00 00 00"},
    {"one, flags wanted", 4, {}, AX, 1, LC_set_flags, 0, 7, "31 C0 40"},
    {"minus one, flags wanted", 4, {}, AX, 0xFFFFFFFF, LC_set_flags, 0, 7, "31 C0 48"},
    {"other value, flags wanted", 4, {}, BX, 9, LC_set_flags, 0, 7, "C7 C3 09 00 00 00 85 DB"},
    {"one more than known", 4, {{AX, 4}}, AX, 5, 0, 0, 7, "40"},
    {"one less than known", 4, {{SI, 4}}, SI, 3, 0, 0, 7, "4E"},
    {"one more, 64-bit: a byte load", 8, {{AX, 4}}, AX, 5, 0, 0, 7, "C6 C0 05"},
    {"one more, 64-bit, for speed", 8, {{AX, 4}}, AX, 5, 0, 1, 7, "C7 C0 05 00 00 00"},
    {"sign of AX into DX", 4, {{AX, 0x80000000}}, DX, 0xFFFFFFFF, 0, 0, 7, "99"},
    {"sign of AX, speed on a Pentium", 4, {{AX, 0x80000000}}, DX, 0xFFFFFFFF, 0, 1, 5, "C7 C2 FF FF FF FF"},
    {"AX widened from 16 bits", 4, {{AX, 0x8000}}, AX, 0xFFFF8000, 0, 0, 7, "98"},
    {"value held by another register", 4, {{BX, 7}}, CX, 7, 0, 0, 7, "89 D9"},
    {"only the low byte differs", 4, {{AX, 0x1200}}, AX, 0x1234, 0, 0, 7, "C6 C0 34"},
    {"low byte held by another register", 4, {{AX, 0x1200}, {CX, 0x5634}}, AX, 0x1234, 0, 0, 7, "8A C1"},
    {"only the second byte differs", 4, {{BX, 0x1234}}, BX, 0x5634, 0, 0, 7, "C6 C7 56"},
    {"byte forms avoided for speed", 4, {{AX, 0x1200}}, AX, 0x1234, 0, 1, 7, "C7 C0 34 12 00 00"},
    {"16-bit load", 4, {}, DX, 0x12345678, LC_word16, 0, 7, "66 C7 C2 78 56"},
    {"byte load", 4, {}, CX, 0x1FF, LC_byte, 0, 7, "C6 C1 FF"},
    {"byte zero keeping the rest", 4, {}, CX, 0, LC_byte | LC_keep_rest, 0, 7, "30 C9"},
    {"byte zero", 4, {}, CX, 0, LC_byte, 0, 7, "31 C9"},
    {"byte with flags", 4, {}, DX, 3, LC_byte | LC_set_flags, 0, 7, "C6 C2 03 84 D2"},
    {"byte from a high byte", 4, {{BX, 0x4400}}, CX, 0x44, LC_byte, 0, 7, "8A CF"},
    {"zero before the 486", 4, {}, AX, 0, 0, 0, 3, "31 C0"},
    {"16-bit model sign-extends", 2, {}, AX, 0xFFFF, LC_set_flags, 0, 7, "31 C0 48"},
};

TEST_F(BuildersTest, ConstantLoads)
{
    for (const LoadCase &k : load_cases) {
        SCOPED_TRACE(k.what);
        target(k.word_size);
        // The loader records what it loads, so without this reset one row's constants would
        // shorten the code of the next.
        cg_reg_state = RegState{};
        for (auto [reg, v] : k.known)
            known(reg, v);
        settings.flags4 = k.flags4;
        settings.target_cpu = k.cpu;
        CodeItem *list = cod_load_const_reg(nullptr, k.reg, k.value, k.flags);
        // A null list is compared as an empty string and is not passed to the encoder.
        EXPECT_EQ(list ? bytes(list) : "", k.hex);
    }
}

TEST_F(BuildersTest, TheLoaderRecordsWhatItLoaded)
{
    cod_load_const_reg(nullptr, CX, 0x12345678, 0);
    EXPECT_TRUE(cg_reg_state.const_valid & (1u << CX));
    EXPECT_EQ(cg_reg_state.const_value[CX], 0x12345678u);
    // 0x12345678 and 0x12345699 differ in the low byte alone, so the recorded value must merge 99
    // into the old upper 24 bits.
    cod_load_const_reg(nullptr, CX, 0x12345699, 0);   // a byte load keeps the rest
    EXPECT_EQ(cg_reg_state.const_value[CX], 0x12345699u);
    // In byte instructions number 5 is CH, so 0x11 replaces bits 8 to 15: 0x12345699 becomes
    // 0x12341199.
    cod_load_const_reg(nullptr, 4 + CX, 0x11, LC_byte | LC_high_byte);   // CH
    EXPECT_EQ(cg_reg_state.const_value[CX], 0x12341199u);
    // Nothing was known about EDX, and without LC_keep_rest the loader may clear the full register
    // although one byte was asked for.
    cod_load_const_reg(nullptr, DX, 0, LC_byte);   // XOR EDX, EDX: all of EDX is known
    EXPECT_TRUE(cg_reg_state.const_valid & (1u << DX));
    EXPECT_EQ(cg_reg_state.const_value[DX], 0u);
    // Nothing is loaded into a register already known to hold the value.
    EXPECT_EQ(cod_load_const_reg(nullptr, DX, 0, 0), nullptr);
}

}  // namespace
