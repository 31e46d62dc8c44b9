// The encoder against the instruction set: tables of records with the
// bytes they must give, each decoded by capstone (or assembled by GNU as)
// as the instruction the row names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;

// One row of a table: first the fields of the record, then the bytes it must give and the
// instruction those bytes must decode to. Rows are aggregate initializers, so the order of the
// members is the order of the columns, and a new member belongs at the end with a default.
struct Form {
    // Outside VEX the opcode holds its bytes with the first one highest: 0x0FB6 gives 0F B6 and
    // 0x660F3A0F gives 66 0F 3A 0F. A flag can change the form: 0x74 with ci_long_jump becomes 0F
    // 84 with a four-byte displacement.
    uint32_t opcode, flags;
    // Filled in even where the instruction has no such byte; PUSH EBP carries ModRM 0 and must
    // still give 55 alone. The REX bits join into one byte, W, R and B giving 4D, which goes after
    // a mandatory prefix and before 0F, as in F2 44 0F 10 C1.
    uint8_t modrm, sib, rex;
    // The first operand is the displacement or the memory offset. ENTER is the exception: its
    // frame size goes here, as two bytes, and its nesting level is the second operand.
    uint8_t kind1;
    // Signed, and cut to the width that the addressing form asks for: -8 with ModRM 0xAD (mod 2)
    // gives F8 FF FF FF, while -16 with 0x45 (mod 1) gives the single byte F0.
    int64_t v1;
    // The second operand is the immediate, or the displacement of a jump or call.
    uint8_t kind2;
    // The opcode, the prefixes and the model set how many bytes are written. A byte immediate is
    // stated as raw bits, so 0x80 behind opcode 0x83 decodes as -0x80.
    int64_t v2;
    // Compared as a string with what hex_of returns, so the capitals and the single spaces matter.
    const char *hex;
    // In capstone's spelling. Jump targets count from address 0 and include the length of the
    // instruction: EB 10 is two bytes long and goes to 0x12. An empty text leaves the row with its
    // byte checks alone.
    const char *text;
    // Two for the WAIT row, where 9B decodes as an instruction of its own and the text names just
    // that first one.
    size_t insns = 1;   // instructions capstone finds in the bytes
};

// N stands for no operand, which adds no bytes, while K with the value 0 still writes its zeros:
// storing 0 at [esp + 4] ends in four zero bytes.
constexpr uint8_t K = kind_const, N = kind_none;

// The 32-bit model.
const Form forms32[] = {
    // One-byte map, register and memory forms.
    {0x55, 0, 0, 0, 0, N, 0, N, 0, "55", "push ebp"},
    {0x89, 0, 0xE5, 0, 0, N, 0, N, 0, "89 E5", "mov ebp, esp"},
    {0x40, 0, 0, 0, 0, N, 0, N, 0, "40", "inc eax"},
    {0x05, 0, 0, 0, 0, N, 0, K, 0x12345678, "05 78 56 34 12", "add eax, 0x12345678"},
    {0x68, 0, 0, 0, 0, N, 0, K, 0x12345678, "68 78 56 34 12", "push 0x12345678"},
    {0xBB, 0, 0, 0, 0, N, 0, K, 0x12345678, "BB 78 56 34 12", "mov ebx, 0x12345678"},
    {0xB0, 0, 0, 0, 0, N, 0, K, 0x7F, "B0 7F", "mov al, 0x7f"},
    {0xB9, ci_opsize, 0, 0, 0, N, 0, K, 0x1234, "66 B9 34 12", "mov cx, 0x1234"},
    // The 0x81 forms, and the sign-extended byte immediates.
    {0x81, 0, 0xC1, 0, 0, N, 0, K, 0x1000, "81 C1 00 10 00 00", "add ecx, 0x1000"},
    {0x81, ci_opsize, 0xC1, 0, 0, N, 0, K, 0x1234, "66 81 C1 34 12", "add cx, 0x1234"},
    {0x81, 0, 0x3B, 0, 0, N, 0, K, 5, "81 3B 05 00 00 00", "cmp dword ptr [ebx], 5"},
    {0x81, 0, 0xAD, 0, 0, K, -8, K, 0x100, "81 AD F8 FF FF FF 00 01 00 00", "sub dword ptr [ebp - 8], 0x100"},
    {0x81, ci_opsize, 0x45, 0, 0, K, 8, K, 0x7FFF, "66 81 45 08 FF 7F", "add word ptr [ebp + 8], 0x7fff"},
    {0x83, 0, 0xC0, 0, 0, N, 0, K, 0x80, "83 C0 80", "add eax, -0x80"},
    {0x83, 0, 0xE4, 0, 0, N, 0, K, 0xF0, "83 E4 F0", "and esp, 0xfffffff0"},
    {0x6A, 0, 0, 0, 0, N, 0, K, 0x80, "6A 80", "push -0x80"},
    {0x80, 0, 0xF9, 0, 0, N, 0, K, 0x41, "80 F9 41", "cmp cl, 0x41"},
    {0xC6, 0, 0x00, 0, 0, N, 0, K, 0x12, "C6 00 12", "mov byte ptr [eax], 0x12"},
    {0xC7, 0, 0x44, 0x24, 0, K, 4, K, 0, "C7 44 24 04 00 00 00 00", "mov dword ptr [esp + 4], 0"},
    {0x69, 0, 0xC1, 0, 0, N, 0, K, 3, "69 C1 03 00 00 00", "imul eax, ecx, 3"},
    {0x6B, 0, 0xC1, 0, 0, N, 0, K, 3, "6B C1 03", "imul eax, ecx, 3"},
    {0xC1, 0, 0xE0, 0, 0, N, 0, K, 4, "C1 E0 04", "shl eax, 4"},
    // TEST carries an immediate that the table does not name.
    {0xF7, 0, 0xC0, 0, 0, N, 0, K, 0x100, "F7 C0 00 01 00 00", "test eax, 0x100"},
    {0xF7, ci_opsize, 0xC1, 0, 0, N, 0, K, 0x1234, "66 F7 C1 34 12", "test cx, 0x1234"},
    {0xF6, 0, 0x01, 0, 0, N, 0, K, 0x80, "F6 01 80", "test byte ptr [ecx], 0x80"},
    {0xF7, 0, 0xD8, 0, 0, N, 0, N, 0, "F7 D8", "neg eax"},
    {0xC2, 0, 0, 0, 0, N, 0, K, 8, "C2 08 00", "ret 8"},
    {0xC8, 0, 0, 0, 0, K, 0x10, K, 0, "C8 10 00 00", "enter 0x10, 0"},
    // The accumulator moves with a memory offset.
    {0xA1, 0, 0, 0, 0, K, 0x1000, N, 0, "A1 00 10 00 00", "mov eax, dword ptr [0x1000]"},
    {0xA3, ci_opsize, 0, 0, 0, K, 0x1000, N, 0, "66 A3 00 10 00 00", "mov word ptr [0x1000], ax"},
    {0xA2, ci_addrsize, 0, 0, 0, K, 0x1234, N, 0, "67 A2 34 12", "mov byte ptr [0x1234], al"},
    // ModRM and SIB: bases, index and scale, displacement widths.
    {0x8D, 0, 0x84, 0x51, 0, K, 0x100, N, 0, "8D 84 51 00 01 00 00", "lea eax, [ecx + edx*2 + 0x100]"},
    {0x8B, 0, 0x04, 0x8D, 0, K, 0x2000, N, 0, "8B 04 8D 00 20 00 00", "mov eax, dword ptr [ecx*4 + 0x2000]"},
    {0x8B, 0, 0x05, 0, 0, K, 0x12345678, N, 0, "8B 05 78 56 34 12", "mov eax, dword ptr [0x12345678]"},
    {0x8B, 0, 0x4C, 0xF3, 0, K, -1, N, 0, "8B 4C F3 FF", "mov ecx, dword ptr [ebx + esi*8 - 1]"},
    {0x89, 0, 0x14, 0x24, 0, N, 0, N, 0, "89 14 24", "mov dword ptr [esp], edx"},
    // Segment overrides and the WAIT prefix.
    {0x8B, ci_seg_es, 0x00, 0, 0, N, 0, N, 0, "26 8B 00", "mov eax, dword ptr es:[eax]"},
    {0x8B, ci_seg_ss, 0x03, 0, 0, N, 0, N, 0, "36 8B 03", "mov eax, dword ptr ss:[ebx]"},
    {0x8B, ci_seg_cs, 0x00, 0, 0, N, 0, N, 0, "2E 8B 00", "mov eax, dword ptr cs:[eax]"},
    {0x8B, ci_seg_ds, 0x00, 0, 0, N, 0, N, 0, "3E 8B 00", "mov eax, dword ptr ds:[eax]"},
    {0xA1, ci_seg_fs, 0, 0, 0, K, 0, N, 0, "64 A1 00 00 00 00", "mov eax, dword ptr fs:[0]"},
    {0x8B, ci_seg_gs, 0x00, 0, 0, N, 0, N, 0, "65 8B 00", "mov eax, dword ptr gs:[eax]"},
    {0xDB, ci_wait, 0xE3, 0, 0, N, 0, N, 0, "9B DB E3", "wait", 2},
    // Address- and operand-size prefixes: 16-bit addressing in 32-bit code.
    {0x8B, ci_addrsize, 0x07, 0, 0, N, 0, N, 0, "67 8B 07", "mov eax, dword ptr [bx]"},
    {0x8B, ci_addrsize, 0x46, 0, 0, K, 4, N, 0, "67 8B 46 04", "mov eax, dword ptr [bp + 4]"},
    {0x8B, ci_addrsize, 0x06, 0, 0, K, 0x1234, N, 0, "67 8B 06 34 12", "mov eax, dword ptr [0x1234]"},
    {0x8B, ci_addrsize, 0x80, 0, 0, K, 0x100, N, 0, "67 8B 80 00 01", "mov eax, dword ptr [bx + si + 0x100]"},
    {0x8B, ci_addrsize | ci_opsize, 0x07, 0, 0, N, 0, N, 0, "67 66 8B 07", "mov ax, word ptr [bx]"},
    // Two-byte map.
    {0x0FB6, 0, 0x01, 0, 0, N, 0, N, 0, "0F B6 01", "movzx eax, byte ptr [ecx]"},
    {0x0FAF, 0, 0xC1, 0, 0, N, 0, N, 0, "0F AF C1", "imul eax, ecx"},
    {0x0F95, 0, 0xC0, 0, 0, N, 0, N, 0, "0F 95 C0", "setne al"},
    {0x0F44, 0, 0xC1, 0, 0, N, 0, N, 0, "0F 44 C1", "cmove eax, ecx"},
    {0x0FBA, 0, 0xE0, 0, 0, N, 0, K, 3, "0F BA E0 03", "bt eax, 3"},
    {0x0FA4, 0, 0xC8, 0, 0, N, 0, K, 5, "0F A4 C8 05", "shld eax, ecx, 5"},
    {0x0FA2, 0, 0, 0, 0, N, 0, N, 0, "0F A2", "cpuid"},
    // Mandatory prefixes.
    {0xF20F10, 0, 0x00, 0, 0, N, 0, N, 0, "F2 0F 10 00", "movsd xmm0, qword ptr [eax]"},
    {0xF30F10, 0, 0xCA, 0, 0, N, 0, N, 0, "F3 0F 10 CA", "movss xmm1, xmm2"},
    {0x660F29, 0, 0x45, 0, 0, K, -16, N, 0, "66 0F 29 45 F0", "movapd xmmword ptr [ebp - 0x10], xmm0"},
    {0x660F70, 0, 0xC1, 0, 0, N, 0, K, 0x1B, "66 0F 70 C1 1B", "pshufd xmm0, xmm1, 0x1b"},
    {0xF20F2C, 0, 0xC1, 0, 0, N, 0, N, 0, "F2 0F 2C C1", "cvttsd2si eax, xmm1"},
    // Three-byte maps; 0x660F383E is an instruction, not a marker.
    {0x0F3800, 0, 0xC1, 0, 0, N, 0, N, 0, "0F 38 00 C1", "pshufb mm0, mm1"},
    {0x660F3800, 0, 0xC1, 0, 0, N, 0, N, 0, "66 0F 38 00 C1", "pshufb xmm0, xmm1"},
    {0x660F383E, 0, 0xC1, 0, 0, N, 0, N, 0, "66 0F 38 3E C1", "pmaxuw xmm0, xmm1"},
    {0x660F3A0F, 0, 0xC1, 0, 0, N, 0, K, 4, "66 0F 3A 0F C1 04", "palignr xmm0, xmm1, 4"},
    {0x660F3A16, 0, 0xC0, 0, 0, N, 0, K, 1, "66 0F 3A 16 C0 01", "pextrd eax, xmm0, 1"},
    // VEX: the two-byte form takes R from bit 23 and the rest of bits 8-14.
    {0xE17058, ci_vex, 0xC2, 0, 0, N, 0, N, 0, "C5 F0 58 C2", "vaddps xmm0, xmm1, xmm2"},
    {0xE17810, ci_vex, 0x40, 0, 0, K, 8, N, 0, "C5 F8 10 40 08", "vmovups xmm0, xmmword ptr [eax + 8]"},
    {0xE17158, ci_vex | ci_vex3, 0xC2, 0, 0, N, 0, N, 0, "C4 E1 71 58 C2", "vaddpd xmm0, xmm1, xmm2"},
    {0xE27100, ci_vex | ci_vex3, 0xC2, 0, 0, N, 0, N, 0, "C4 E2 71 00 C2", "vpshufb xmm0, xmm1, xmm2"},
    {0xE3710F, ci_vex | ci_vex3, 0xC2, 0, 0, N, 0, K, 4, "C4 E3 71 0F C2 04", "vpalignr xmm0, xmm1, xmm2, 4"},
    // A VEX record with 0x3E in its low byte is encoded, not taken for a
    // marker (the 0x0F table gives 0F 3E no ModRM byte).
    {0xE1793E, ci_vex, 0xC1, 0, 0, N, 0, N, 0, "C5 F9 3E", "", 0},
    // Jumps and calls with resolved displacements.
    {0xEB, 0, 0, 0, 0, N, 0, K, 0x10, "EB 10", "jmp 0x12"},
    {0xE8, 0, 0, 0, 0, N, 0, K, 0x100, "E8 00 01 00 00", "call 0x105"},
    {0xE9, ci_opsize, 0, 0, 0, N, 0, K, 0x10, "66 E9 10 00", "jmp 0x14"},
    {0x74, ci_long_jump, 0, 0, 0, N, 0, K, 0x20, "0F 84 20 00 00 00", "je 0x26"},
    {0x0F85, 0, 0, 0, 0, N, 0, K, 0x10, "0F 85 10 00 00 00", "jne 0x16"},
    {0xE3, 0, 0, 0, 0, N, 0, K, 0x10, "E3 10", "jecxz 0x12"},
};

// Turns table rows into records and holds them against the expected bytes and the disassembly. The
// three tests differ in the table, the target model and the decoding mode, and these have to
// agree.
class EncodeFormsTest : public BackEndTest {
protected:
    // Makes a new record at each call, so nothing that sizing or encoding may do to one row's
    // record reaches the next row.
    CodeItem *record(const Form &f)
    {
        CodeItem *c = item(f.opcode, f.flags, f.modrm, f.sib, f.rex);
        with1(c, f.kind1, f.v1);
        with2(c, f.kind2, f.v2);
        return c;
    }

    // The caller selects the target model first, and mode must name the same one. The bytes 05 34
    // 12 are a whole ADD in 16-bit code, but in 32-bit code the same opcode wants four immediate
    // bytes.
    void check(const Form *forms, size_t n, DisasmMode mode)
    {
        // Asked once and acted on at the end: without a disassembler the loop still compares the
        // bytes of each row.
        std::string why = disasm_unavailable();
        for (size_t i = 0; i < n; i++) {
            const Form &f = forms[i];
            CodeItem *c = record(f);
            // Taken before encoding and compared with the real byte count below, so the predicted
            // size is tested for each form; the long JE must report 6, not the 2 of its short
            // form.
            unsigned size = cod_instr_size(c);
            std::vector<uint8_t> bytes = encode(c);
            // Adds the row's bytes to the message of any failure up to the end of this pass, since
            // the checks below do not say which row they belong to.
            SCOPED_TRACE(f.hex);
            EXPECT_EQ(hex_of(bytes), f.hex);
            EXPECT_EQ(size, bytes.size());
            // Placed after the byte and size checks, so those run for each row, with or without a
            // disassembler.
            if (!why.empty() || !*f.text)
                continue;
            Decoded d = disasm(bytes, mode);
            EXPECT_EQ(d.text, f.text);
            EXPECT_EQ(d.count, f.insns);
            // For a single instruction the decoded length must cover all the bytes, which shows
            // that no stray byte follows it. The WAIT row is held to its text and count instead.
            if (f.insns == 1) {
                EXPECT_EQ(d.length, bytes.size());
            }
        }
        // Comes after the loop because a skip returns at once. Byte mismatches recorded before it
        // still make the test fail, as googletest ranks a failure above a skip.
        if (!why.empty())
            GTEST_SKIP() << "bytes checked, disassembly skipped: " << why;
    }
};

// Makes no target() call, so the rows depend on the fixture starting out in the 32-bit model.
TEST_F(EncodeFormsTest, ThirtyTwoBitForms)
{
    // The size comes from the array itself, so a new row is covered without a count to update.
    check(forms32, std::size(forms32), DisasmMode::m32);
}

// The 16-bit model: word immediates are two bytes and the operand-size
// prefix makes them four; 16-bit addressing unless the address-size prefix.
const Form forms16[] = {
    {0x05, 0, 0, 0, 0, N, 0, K, 0x1234, "05 34 12", "add ax, 0x1234"},
    {0x05, ci_opsize, 0, 0, 0, N, 0, K, 0x12345678, "66 05 78 56 34 12", "add eax, 0x12345678"},
    {0x81, 0, 0xC1, 0, 0, N, 0, K, 0x1000, "81 C1 00 10", "add cx, 0x1000"},
    {0x8B, 0, 0x46, 0, 0, K, -2, N, 0, "8B 46 FE", "mov ax, word ptr [bp - 2]"},
    {0x8B, 0, 0x87, 0, 0, K, 0x1000, N, 0, "8B 87 00 10", "mov ax, word ptr [bx + 0x1000]"},
    {0x8B, 0, 0x06, 0, 0, K, 0x1234, N, 0, "8B 06 34 12", "mov ax, word ptr [0x1234]"},
    {0x8B, ci_addrsize, 0x44, 0x24, 0, K, 4, N, 0, "67 8B 44 24 04", "mov ax, word ptr [esp + 4]"},
    {0xA1, 0, 0, 0, 0, K, 0x1234, N, 0, "A1 34 12", "mov ax, word ptr [0x1234]"},
    {0xA1, ci_addrsize, 0, 0, 0, K, 0x12345678, N, 0, "67 A1 78 56 34 12", "mov ax, word ptr [0x12345678]"},
    {0xF7, 0, 0xC0, 0, 0, N, 0, K, 0x100, "F7 C0 00 01", "test ax, 0x100"},
    {0xF7, ci_opsize, 0xC0, 0, 0, N, 0, K, 0x100, "66 F7 C0 00 01 00 00", "test eax, 0x100"},
    {0xE8, 0, 0, 0, 0, N, 0, K, 0x10, "E8 10 00", "call 0x13"},
    {0x0F84, 0, 0, 0, 0, N, 0, K, 0x10, "0F 84 10 00", "je 0x14"},
};

// The same records mean other widths here: opcode 0x05 without flags takes a two-byte immediate,
// where the 32-bit table expects four, and ci_opsize now widens it instead of narrowing it.
TEST_F(EncodeFormsTest, SixteenBitForms)
{
    // Must come before check, because both the size and the bytes of a record depend on the model.
    target(2);
    check(forms16, std::size(forms16), DisasmMode::m16);
}

// The 64-bit model: REX bytes, 64-bit immediates, and a plain REX for the
// byte registers SPL-DIL.
const Form forms64[] = {
    {0x50, 0, 0, 0, REX_B, N, 0, N, 0, "41 50", "push r8"},
    {0x8B, 0, 0xC1, 0, REX_W, N, 0, N, 0, "48 8B C1", "mov rax, rcx"},
    {0x8B, 0, 0xC1, 0, REX_W | REX_R | REX_B, N, 0, N, 0, "4D 8B C1", "mov r8, r9"},
    {0x8B, 0, 0x04, 0xC8, REX_X, N, 0, N, 0, "42 8B 04 C8", "mov eax, dword ptr [rax + r9*8]"},
    {0x88, 0, 0xC6, 0, REX_plain, N, 0, N, 0, "40 88 C6", "mov sil, al"},
    {0xB8, 0, 0, 0, REX_W, N, 0, K, 0x123456789, "48 B8 89 67 45 23 01 00 00 00", "movabs rax, 0x123456789"},
    {0xA1, 0, 0, 0, REX_W, K, 0x1122334455667788, N, 0, "48 A1 88 77 66 55 44 33 22 11",
     "movabs rax, qword ptr [0x1122334455667788]"},
    {0x8B, 0, 0x05, 0, 0, K, 0x10, N, 0, "8B 05 10 00 00 00", "mov eax, dword ptr [rip + 0x10]"},
    {0xF20F10, 0, 0xC1, 0, REX_R, N, 0, N, 0, "F2 44 0F 10 C1", "movsd xmm8, xmm1"},
    {0x660F3800, 0, 0xC1, 0, REX_B, N, 0, N, 0, "66 41 0F 38 00 C1", "pshufb xmm0, xmm9"},
    // A VEX record never gets a REX byte.
    {0xE27100, ci_vex | ci_vex3, 0xC2, 0, REX_B, N, 0, N, 0, "C4 E2 71 00 C2", "vpshufb xmm0, xmm1, xmm2"},
};

// Some bytes match the 32-bit table but mean something else: 8B 05 is an absolute address there
// and relative to RIP here. REX_W widens the immediate of opcode 0xB8 from four bytes to eight,
// and the memory offset of 0xA1 takes eight bytes as well.
TEST_F(EncodeFormsTest, SixtyFourBitForms)
{
    // As in the 16-bit test, the model has to be set before a record is sized or encoded.
    target(8);
    check(forms64, std::size(forms64), DisasmMode::m64);
}

}  // namespace
