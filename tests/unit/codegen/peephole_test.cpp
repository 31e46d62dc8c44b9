// The peephole pass: each rule as a record before and after, checked by
// the bytes the record encodes to and by capstone's reading of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/block.h"
#include "include/settings.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;
using testsupport::stdout_to_stderr;

// Each case puts one of these, or 0 for neither, into settings.flags4. Neighbouring cases repeat a
// record with only this value changed to show that it decides the result: at cpu 7, AND EAX,
// 0xFFFFFF0F shrinks to AND AL, 0x0F under SPACE and keeps its 32-bit immediate under SPEED.
enum : uint32_t { SPEED = 0x1, SPACE = 0x2 };
// F says that later code reads the flags the instruction sets, so a rewrite that would leave them
// different has to be refused. O switches to the other operand size: a 16-bit operation in 32-bit
// code, a 32-bit one in 16-bit code.
enum : uint32_t { F = ci_flags_used, O = ci_opsize };

// The tables fill these fields by position, so their order must not change. For example {0x81, 0,
// 0x63, 0, 0, kind_const, 8, 0xFFFF0FFF} is AND [EBX+8], 0xFFFF0FFF: modrm 0x63 is mod 1, reg 4
// (the AND of opcode 0x81) and rm 3 (EBX), with v1 as the displacement.
struct Before {
    uint32_t opcode, flags;
    uint8_t modrm, sib, rex;
    uint8_t kind1;
    int64_t v1;
    int64_t imm;   // a constant immediate; NO_IMM for none
};
// Zero and -1 are real immediates in the tables, so the marker for "none" is a number wider than
// 32 bits that no case uses as an operand.
constexpr int64_t NO_IMM = 0x7FFFFFFFFFFF;

// One record and what the pass must make of it. The bytes in hex are compared on every run, text
// only where the disassembler is available, so hex has to be sufficient on its own.
struct Case {
    const char *what;
    int word_size;
    uint32_t opt;      // the fifth settings word
    int cpu;
    bool asm_block;
    Before before;
    const char *hex;   // the record after, encoded; empty when it became a NOP
    const char *text;
};

class PeepholeTest : public BackEndTest {
protected:
    // Builds a single unlinked record, which the caller frees. The second operand is set only for
    // a real immediate, so that instructions such as INC or POP reach the pass without one.
    static CodeItem *make(const Before &b)
    {
        CodeItem *c = item(b.opcode, b.flags, b.modrm, b.sib, b.rex);
        c->kind1 = b.kind1;
        c->opnd1.value = b.v1;
        if (b.imm != NO_IMM)
            with2(c, kind_const, b.imm);
        return c;
    }

    // The cases use word sizes 2, 4 and 8; whatever is neither 2 nor 4 is read as 64-bit code.
    static DisasmMode mode(int ws) { return ws == 2 ? DisasmMode::m16 : ws == 4 ? DisasmMode::m32 : DisasmMode::m64; }

    // Takes one case through the pass and checks the encoded result. The target, optimisation word
    // and processor are set anew each time because one table mixes them, and a value left from the
    // previous case would change which rules apply.
    void run(const Case &k)
    {
        target(k.word_size);
        settings.flags4 = k.opt;
        settings.target_cpu = (uint8_t)k.cpu;
        BasicBlock block{};
        block.kind = k.asm_block ? BK_asm : BK_goto;
        CodeItem *c = make(k.before);
        // The pass gets a block only for the inline assembler cases, where it must leave the
        // programmer's choice of instruction alone; the other cases pass null.
        cod_peephole(c, k.asm_block ? &block : nullptr);
        std::vector<uint8_t> bytes = encode(c);
        EXPECT_EQ(hex_of(bytes), k.hex) << k.what;
        if (disasm_unavailable().empty()) {
            // A record that became a NOP encodes to no bytes; its case expects empty text and a
            // decoded length of 0.
            Decoded d = disasm(bytes, mode(k.word_size));
            EXPECT_EQ(d.text, k.text) << k.what;
            // The text describes just the first instruction decoded, so the length check is what
            // catches stray bytes after it, such as an immediate left at its old width.
            EXPECT_EQ(d.length, bytes.size()) << k.what;
        }
        code_list_free(c);
    }
};

// Many cases come in pairs that differ in one condition. Flags are the usual reason to refuse:
// TEST ECX, 0x8234 has bit 31 of its result clear, but as a 16-bit TEST bit 15 would become the
// sign, so it is narrowed only when the flags are unused. With 0x1234 bit 15 is clear too, both
// widths give the same sign and zero flags, and narrowing is allowed either way.
TEST_F(PeepholeTest, ImmediateRules)
{
    // AND can be narrowed when the bytes left out of the mask are all ones. 0xFFFF0FFF changes
    // only the second byte, so ECX becomes CH with 0x0F, and [EBX+8] becomes the byte at EBX+9.
    // ESI has no such byte in 32-bit code, where byte register number 6 is DH, so it falls back to
    // SI; in 64 bits a REX prefix makes 6 mean SIL. The short immediate is sign-extended, so 100
    // fits in a byte, but 200 (0xC8) would turn into -56.
    const Case cases[] = {
        // Comparison and AND with 0 and -1.
        {"CMP ECX, 0", 4, 0, 7, false, {0x81, 0, 0xF9, 0, 0, 0, 0, 0}, "85 C9", "test ecx, ecx"},
        {"CMP DL, 0", 4, 0, 7, false, {0x80, 0, 0xFA, 0, 0, 0, 0, 0}, "84 D2", "test dl, dl"},
        {"CMP [EBX], 0 is not a register", 4, 0, 7, false, {0x81, 0, 0x3B, 0, 0, 0, 0, 0}, "83 3B 00",
         "cmp dword ptr [ebx], 0"},
        {"AND EBX, 0", 4, 0, 7, false, {0x81, F, 0xE3, 0, 0, 0, 0, 0}, "31 DB", "xor ebx, ebx"},
        {"AND EAX, -1", 4, 0, 7, false, {0x81, 0, 0xE0, 0, 0, 0, 0, -1}, "", ""},
        {"AND EAX, -1, flags used", 4, 0, 7, false, {0x81, F, 0xE0, 0, 0, 0, 0, -1}, "25 FF FF FF FF",
         "and eax, 0xffffffff"},
        // AND narrowed to a byte.
        {"AND EAX, 0xFFFFFF0F for space", 4, SPACE, 7, false, {0x81, 0, 0xE0, 0, 0, 0, 0, 0xFFFFFF0F}, "24 0F",
         "and al, 0xf"},
        {"AND EAX, 0xFFFFFF0F for speed", 4, SPEED, 7, false, {0x81, 0, 0xE0, 0, 0, 0, 0, 0xFFFFFF0F},
         "25 0F FF FF FF", "and eax, 0xffffff0f"},
        {"AND EAX, 0xFFFFFF0F on an older processor", 4, 0, 6, false, {0x81, 0, 0xE0, 0, 0, 0, 0, 0xFFFFFF0F},
         "24 0F", "and al, 0xf"},
        {"AND EAX, 0xFFFFFF0F, flags used", 4, SPACE, 7, false, {0x81, F, 0xE0, 0, 0, 0, 0, 0xFFFFFF0F},
         "25 0F FF FF FF", "and eax, 0xffffff0f"},
        {"AND ESI, 0xFFFFFF0F: ESI has no byte form, but a word form", 4, SPACE, 7, false,
         {0x81, 0, 0xE6, 0, 0, 0, 0, 0xFFFFFF0F}, "66 81 E6 0F FF", "and si, 0xff0f"},
        {"AND ESI, 0xFFFFFF0F in 64 bits takes SIL", 8, SPACE, 7, false, {0x81, 0, 0xE6, 0, 0, 0, 0, 0xFFFFFF0F},
         "40 80 E6 0F", "and sil, 0xf"},
        {"AND ECX, 0xFFFF0FFF: the second byte", 4, SPACE, 7, false, {0x81, 0, 0xE1, 0, 0, 0, 0, 0xFFFF0FFF},
         "80 E5 0F", "and ch, 0xf"},
        {"AND [EBX+8], 0xFFFF0FFF: the next byte", 4, SPACE, 7, false,
         {0x81, 0, 0x63, 0, 0, kind_const, 8, 0xFFFF0FFF}, "80 63 09 0F", "and byte ptr [ebx + 9], 0xf"},
        // AND narrowed to 16 bits (H) and the zero extensions.
        {"AND EDX, 0xFFFF1234 for space", 4, SPACE, 7, false, {0x81, 0, 0xE2, 0, 0, 0, 0, 0xFFFF1234},
         "66 81 E2 34 12", "and dx, 0x1234"},
        {"AND EDX, 0xFFFF1234 for speed", 4, SPEED, 7, false, {0x81, 0, 0xE2, 0, 0, 0, 0, 0xFFFF1234},
         "81 E2 34 12 FF FF", "and edx, 0xffff1234"},
        {"AND [ESI], 0x1234FFFF: the upper half", 4, SPACE, 7, false, {0x81, 0, 0x26, 0, 0, 0, 0, 0x1234FFFF},
         "66 81 66 02 34 12", "and word ptr [esi + 2], 0x1234"},
        {"AND EAX, 0xFF", 4, SPACE, 7, false, {0x81, 0, 0xE0, 0, 0, 0, 0, 0xFF}, "0F B6 C0", "movzx eax, al"},
        {"AND ESI, 0xFFFF", 4, SPACE, 7, false, {0x81, 0, 0xE6, 0, 0, 0, 0, 0xFFFF}, "0F B7 F6", "movzx esi, si"},
        {"AND EAX, 0xFF, flags used", 4, SPACE, 7, false, {0x81, F, 0xE0, 0, 0, 0, 0, 0xFF}, "25 FF 00 00 00",
         "and eax, 0xff"},
        {"AND RAX, 0xFFFF1234 stays 64 bits", 8, SPACE, 7, false, {0x81, 0, 0xE0, 0, REX_W, 0, 0, 0xFFFF1234},
         "48 25 34 12 FF FF", "and rax, 0xffffffffffff1234"},
        // Operations with 0 and XOR with -1.
        {"ADD EAX, 0", 4, 0, 7, false, {0x81, 0, 0xC0, 0, 0, 0, 0, 0}, "", ""},
        {"ADD EAX, 0, flags used", 4, 0, 7, false, {0x81, F, 0xC0, 0, 0, 0, 0, 0}, "83 C0 00", "add eax, 0"},
        {"SUB [EBP-4], 0", 4, 0, 7, false, {0x81, 0, 0x6D, 0, 0, kind_const, -4, 0}, "", ""},
        {"XOR EDI, -1", 4, 0, 7, false, {0x81, 0, 0xF7, 0, 0, 0, 0, -1}, "F7 D7", "not edi"},
        {"XOR BL, -1", 4, 0, 7, false, {0x80, 0, 0xF3, 0, 0, 0, 0, 0xFF}, "F6 D3", "not bl"},
        {"XOR EDI, -1, flags used", 4, 0, 7, false, {0x81, F, 0xF7, 0, 0, 0, 0, -1}, "81 F7 FF FF FF FF",
         "xor edi, 0xffffffff"},
        // OR, XOR and TEST narrowed to 16 and 8 bits.
        {"XOR ECX, 0x1234 for space", 4, SPACE, 7, false, {0x81, 0, 0xF1, 0, 0, 0, 0, 0x1234}, "66 81 F1 34 12",
         "xor cx, 0x1234"},
        {"XOR ECX, 0x1234 in inline assembler", 4, SPACE, 7, true, {0x81, 0, 0xF1, 0, 0, 0, 0, 0x1234},
         "81 F1 34 12 00 00", "xor ecx, 0x1234"},
        {"XOR ECX, 0x1234 in 16-bit code", 2, 0, 7, false, {0x81, O, 0xF1, 0, 0, 0, 0, 0x1234}, "81 F1 34 12",
         "xor cx, 0x1234"},
        {"TEST ECX, 0x1234 for space", 4, SPACE, 7, false, {0xF7, 0, 0xC1, 0, 0, 0, 0, 0x1234}, "66 F7 C1 34 12",
         "test cx, 0x1234"},
        {"TEST ECX, 0x1234, flags used", 4, SPACE, 7, false, {0xF7, F, 0xC1, 0, 0, 0, 0, 0x1234},
         "66 F7 C1 34 12", "test cx, 0x1234"},
        {"TEST ECX, 0x8234", 4, SPACE, 7, false, {0xF7, 0, 0xC1, 0, 0, 0, 0, 0x8234}, "66 F7 C1 34 82",
         "test cx, 0x8234"},
        {"TEST ECX, 0x8234, flags used: the sign would change", 4, SPACE, 7, false,
         {0xF7, F, 0xC1, 0, 0, 0, 0, 0x8234}, "F7 C1 34 82 00 00", "test ecx, 0x8234"},
        {"OR ECX, 0x8001, flags used: the sign would change", 4, SPACE, 7, false,
         {0x81, F, 0xC9, 0, 0, 0, 0, 0x8001}, "81 C9 01 80 00 00", "or ecx, 0x8001"},
        {"OR ECX, 0x8001", 4, SPACE, 7, false, {0x81, 0, 0xC9, 0, 0, 0, 0, 0x8001}, "66 81 C9 01 80",
         "or cx, 0x8001"},
        {"TEST [EBX+4], 0x12340000: the upper half", 4, SPACE, 7, false,
         {0xF7, 0, 0x83, 0, 0, kind_const, 4, 0x12340000}, "66 F7 43 06 34 12", "test word ptr [ebx + 6], 0x1234"},
        {"OR EAX, 0x40 for space", 4, SPACE, 7, false, {0x81, 0, 0xC8, 0, 0, 0, 0, 0x40}, "0C 40", "or al, 0x40"},
        {"TEST EDX, 0x40 on an older processor", 4, 0, 6, false, {0xF7, 0, 0xC2, 0, 0, 0, 0, 0x40}, "F6 C2 40",
         "test dl, 0x40"},
        {"TEST EBX, 0x4000 on an older processor", 4, 0, 6, false, {0xF7, 0, 0xC3, 0, 0, 0, 0, 0x4000}, "F6 C7 40",
         "test bh, 0x40"},
        {"TEST EDX, 0x40 for speed", 4, SPEED, 7, false, {0xF7, 0, 0xC2, 0, 0, 0, 0, 0x40}, "F7 C2 40 00 00 00",
         "test edx, 0x40"},
        // TEST with all bits of a byte register.
        {"TEST CL, 0xFF", 4, 0, 7, false, {0xF6, 0, 0xC1, 0, 0, 0, 0, 0xFF}, "84 C9", "test cl, cl"},
        {"TEST EDX, 0xFF", 4, SPEED, 7, false, {0xF7, 0, 0xC2, 0, 0, 0, 0, 0xFF}, "84 D2", "test dl, dl"},
        {"TEST DX, 0xFF00", 4, SPEED, 7, false, {0xF7, O, 0xC2, 0, 0, 0, 0, 0xFF00}, "84 F6", "test dh, dh"},
        // The short immediate forms.
        {"SUB EBX, 100", 4, 0, 7, false, {0x81, 0, 0xEB, 0, 0, 0, 0, 100}, "83 EB 64", "sub ebx, 0x64"},
        {"SUB EBX, 200", 4, 0, 7, false, {0x81, 0, 0xEB, 0, 0, 0, 0, 200}, "81 EB C8 00 00 00", "sub ebx, 0xc8"},
        {"ADD word [BX+2], -8 in 16 bits", 2, 0, 7, false, {0x81, 0, 0x87, 0, 0, kind_const, 2, 0xFFF8},
         "83 47 02 F8", "add word ptr [bx + 2], -8"},
        {"IMUL EAX, ECX, 10", 4, 0, 7, false, {0x69, 0, 0xC1, 0, 0, 0, 0, 10}, "6B C1 0A", "imul eax, ecx, 0xa"},
        {"SAR EDX, 1", 4, 0, 7, false, {0xC1, 0, 0xFA, 0, 0, 0, 0, 1}, "D1 FA", "sar edx, 1"},
        {"SAR EDX, 2", 4, 0, 7, false, {0xC1, 0, 0xFA, 0, 0, 0, 0, 2}, "C1 FA 02", "sar edx, 2"},
    };
    // A mismatch is reported with the case's description and the loop goes on, so one run shows
    // all the failing rules.
    for (const Case &k : cases)
        run(k);
}

// Covers rewrites that depend on the addressing byte: shorter opcodes for the accumulator or a
// register, smaller displacements, and LEA turned into MOV. Dropping the 16-bit prefix from MOV
// AX, CX or SHL DX, 1 also changes the upper half of the register; that is accepted outside inline
// assembler, but the shift keeps its prefix when the flags are used, since they must come from the
// 16-bit result.
TEST_F(PeepholeTest, ModRMRules)
{
    constexpr int64_t N = NO_IMM;
    // Several results follow from encodings with a second meaning. With mod 0, rm 5 or a SIB base
    // of 5 means a bare 32-bit displacement, so [EBP+0] keeps a zero byte, as does [R13], whose
    // low three bits are also 5. In 64-bit code 40 to 4F are REX prefixes, so INC ECX stays FF C1.
    // In 16-bit addressing rm is not the register number: rm 4 is [SI], register 6, and rm 7 is
    // [BX], register 3, hence 8B C6 and 8B C3 for the two LEA cases.
    const Case cases[] = {
        // The accumulator and register forms.
        {"MOV EAX, [0x1000]", 4, 0, 7, false, {0x8B, 0, 0x05, 0, 0, kind_const, 0x1000, N}, "A1 00 10 00 00",
         "mov eax, dword ptr [0x1000]"},
        {"MOV [0x1000], AL", 4, 0, 7, false, {0x88, 0, 0x05, 0, 0, kind_const, 0x1000, N}, "A2 00 10 00 00",
         "mov byte ptr [0x1000], al"},
        {"MOV ECX, [0x1000] has no accumulator form", 4, 0, 7, false, {0x8B, 0, 0x0D, 0, 0, kind_const, 0x1000, N},
         "8B 0D 00 10 00 00", "mov ecx, dword ptr [0x1000]"},
        {"MOV AX, [0x20] in 16 bits", 2, 0, 7, false, {0x8B, 0, 0x06, 0, 0, kind_const, 0x20, N}, "A1 20 00",
         "mov ax, word ptr [0x20]"},
        {"MOV AX, CX", 4, 0, 7, false, {0x89, O, 0xC8, 0, 0, 0, 0, N}, "89 C8", "mov eax, ecx"},
        {"MOV AX, CX in inline assembler", 4, 0, 7, true, {0x89, O, 0xC8, 0, 0, 0, 0, N}, "66 89 C8",
         "mov ax, cx"},
        {"ADD EAX, 0x1000", 4, 0, 7, false, {0x81, 0, 0xC0, 0, 0, 0, 0, 0x1000}, "05 00 10 00 00",
         "add eax, 0x1000"},
        {"CMP AL, 0x41", 4, 0, 7, false, {0x80, 0, 0xF8, 0, 0, 0, 0, 0x41}, "3C 41", "cmp al, 0x41"},
        {"TEST EAX, 0x1234", 4, 0, 7, false, {0xF7, 0, 0xC0, 0, 0, 0, 0, 0x1234}, "A9 34 12 00 00",
         "test eax, 0x1234"},
        {"XCHG EDX, EAX", 4, 0, 7, false, {0x87, 0, 0xD0, 0, 0, 0, 0, N}, "92", "xchg eax, edx"},
        {"XCHG EAX, EBX", 4, 0, 7, false, {0x87, 0, 0xC3, 0, 0, 0, 0, N}, "93", "xchg eax, ebx"},
        {"MOV ECX, imm", 4, 0, 7, false, {0xC7, 0, 0xC1, 0, 0, 0, 0, 0x12345678}, "B9 78 56 34 12",
         "mov ecx, 0x12345678"},
        {"MOV RAX, -1 keeps its value in the long form", 8, 0, 7, false,
         {0xC7, 0, 0xC0, 0, REX_W, 0, 0, 0xFFFFFFFF}, "48 B8 FF FF FF FF FF FF FF FF",
         "movabs rax, 0xffffffffffffffff"},
        {"POP ESI", 4, 0, 7, false, {0x8F, 0, 0xC6, 0, 0, 0, 0, N}, "5E", "pop esi"},
        {"INC EDI", 4, 0, 7, false, {0xFF, 0, 0xC7, 0, 0, 0, 0, N}, "47", "inc edi"},
        {"DEC EDI", 4, 0, 7, false, {0xFF, 0, 0xCF, 0, 0, 0, 0, N}, "4F", "dec edi"},
        {"INC ECX in 64 bits", 8, 0, 7, false, {0xFF, 0, 0xC1, 0, 0, 0, 0, N}, "FF C1", "inc ecx"},
        {"PUSH EBX", 4, 0, 7, false, {0xFF, 0, 0xF3, 0, 0, 0, 0, N}, "53", "push ebx"},
        {"PUSH R9", 8, 0, 7, false, {0xFF, 0, 0xF1, 0, REX_B, 0, 0, N}, "41 51", "push r9"},
        // SHL by one.
        {"SHL EDX, 2 by one", 4, 0, 7, false, {0xC1, 0, 0xE2, 0, 0, 0, 0, 1}, "01 D2", "add edx, edx"},
        {"SHL DX, 1 with flags", 4, 0, 7, false, {0xD1, O | F, 0xE2, 0, 0, 0, 0, N}, "66 01 D2", "add dx, dx"},
        {"SHL DX, 1 without flags", 4, 0, 7, false, {0xD1, O, 0xE2, 0, 0, 0, 0, N}, "01 D2", "add edx, edx"},
        {"SHL EDX, 1 on a 386", 4, 0, 3, false, {0xD1, 0, 0xE2, 0, 0, 0, 0, N}, "D1 E2", "shl edx, 1"},
        // Displacements.
        {"[EBX+0]", 4, 0, 7, false, {0x8B, 0, 0x83, 0, 0, kind_const, 0, N}, "8B 03", "mov eax, dword ptr [ebx]"},
        {"[EBP+0] keeps a byte", 4, 0, 7, false, {0x8B, 0, 0x85, 0, 0, kind_const, 0, N}, "8B 45 00",
         "mov eax, dword ptr [ebp]"},
        {"[ESP+0] through a SIB byte", 4, 0, 7, false, {0x8B, 0, 0x84, 0x24, 0, kind_const, 0, N}, "8B 04 24",
         "mov eax, dword ptr [esp]"},
        {"[EBP+ECX+0] through a SIB base of 5", 4, 0, 7, false, {0x8B, 0, 0x84, 0x0D, 0, kind_const, 0, N},
         "8B 44 0D 00", "mov eax, dword ptr [ebp + ecx]"},
        {"[EBX+0x40]", 4, 0, 7, false, {0x8B, 0, 0x83, 0, 0, kind_const, 0x40, N}, "8B 43 40",
         "mov eax, dword ptr [ebx + 0x40]"},
        {"[EBX+0x80]", 4, 0, 7, false, {0x8B, 0, 0x83, 0, 0, kind_const, 0x80, N}, "8B 83 80 00 00 00",
         "mov eax, dword ptr [ebx + 0x80]"},
        {"[BX-16] in 16 bits", 2, 0, 7, false, {0x8B, 0, 0x87, 0, 0, kind_const, 0xFFF0, N}, "8B 47 F0",
         "mov ax, word ptr [bx - 0x10]"},
        {"[BP+0] in 16 bits", 2, 0, 7, false, {0x8B, 0, 0x86, 0, 0, kind_const, 0, N}, "8B 46 00",
         "mov ax, word ptr [bp]"},
        // LEA that is a move.
        {"LEA EAX, [ECX]", 4, 0, 7, false, {0x8D, 0, 0x01, 0, 0, 0, 0, N}, "8B C1", "mov eax, ecx"},
        {"LEA AX, [SI] in 16 bits", 2, 0, 7, false, {0x8D, 0, 0x04, 0, 0, 0, 0, N}, "8B C6", "mov ax, si"},
        {"LEA AX, [BX] in 16 bits", 2, 0, 7, false, {0x8D, 0, 0x07, 0, 0, 0, 0, N}, "8B C3", "mov ax, bx"},
        {"LEA EAX, [EBP+0]", 4, 0, 7, false, {0x8D, 0, 0x45, 0, 0, kind_const, 0, N}, "8B C5", "mov eax, ebp"},
        // R13 and R15 without displacement.
        {"[R13]", 8, 0, 7, false, {0x8B, 0, 0x05, 0, REX_W | REX_B, 0, 0, N}, "49 8B 45 00",
         "mov rax, qword ptr [r13]"},
        {"[R15]", 8, 0, 7, false, {0x8B, 0, 0x07, 0, REX_W | REX_B, 0, 0, N}, "49 8B 47 00",
         "mov rax, qword ptr [r15]"},
    };
    for (const Case &k : cases)
        run(k);
}

// Besides the short PUSH, this covers the rules that look beyond one record: whether a jump can go
// depends on what follows it in the list or, for the last record, on the next block.
TEST_F(PeepholeTest, PushesAndJumpsToTheNextRecord)
{
    constexpr int64_t N = NO_IMM;
    // The byte form is sign-extended to the operand size. 0x80 becomes 0xFF80 as a word, so the
    // 16-bit push can be short; at 32 bits it would become 0xFFFFFF80, not 0x0000FF80, so the long
    // form stays.
    const Case pushes[] = {
        {"PUSH 0x10", 4, 0, 7, false, {0x68, 0, 0, 0, 0, 0, 0, 0x10}, "6A 10", "push 0x10"},
        {"PUSH 0x1000", 4, 0, 7, false, {0x68, 0, 0, 0, 0, 0, 0, 0x1000}, "68 00 10 00 00", "push 0x1000"},
        {"PUSH word 0xFF80", 4, 0, 7, false, {0x68, O, 0, 0, 0, 0, 0, 0xFF80}, "66 6A 80", "push -0x80"},
        {"PUSH 0xFF80 is not a byte", 4, 0, 7, false, {0x68, 0, 0, 0, 0, 0, 0, 0xFF80}, "68 80 FF 00 00",
         "push 0xff80"},
    };
    for (const Case &k : pushes)
        run(k);
    (void)N;

    // A jump to the next record disappears; one over a record stays.
    CodeItem *jmp = item(0xE9);
    CodeItem *jne = item(0x75);
    CodeItem *ret = item(0xC3);
    CodeItem *nop = item(0x90);
    // The list is jmp, jne, nop, ret. The jmp goes to the record right after it, while the jne
    // skips the one-byte nop, so only the first may disappear.
    jmp->next = jne;
    jne->next = nop;
    nop->next = ret;
    jmp->kind2 = kind_code;
    jmp->opnd2.code = jne;
    jne->kind2 = kind_code;
    jne->opnd2.code = ret;
    // Asks for the form with a 32-bit displacement, which is why the jne encodes as 0F 85 and not
    // as 75.
    jne->flags = ci_long_jump;
    ret->flags = ci_jump_target;
    cod_peephole(jmp, nullptr);
    EXPECT_EQ(jmp->opcode, op_nop);
    EXPECT_EQ(jne->opcode, 0x75u);
    // Displacements are worked out after the pass, because removing records changes the distances.
    cod_jump_displacements(jmp);
    // The removed jmp contributes no bytes; the 90 is the separate nop record. The displacement of
    // 1 is the length of that nop, counted from the end of the jne to the ret.
    EXPECT_EQ(hex_of(encode(jmp)), "0F 85 01 00 00 00 90 C3");
    code_list_free(jmp);

    // The last record's jump to the next block disappears; to another
    // block, or with no block to compare, it stays.
    BasicBlock b1{}, b2{}, b3{};
    // The chain is b1, b2, b3, so from b1 only b2 is reached by falling through.
    b1.next = &b2;
    b2.next = &b3;
    b3.code_offset = 0x20;
    // Of the four pairs of target and current block, only a jump to b2 from within b1 is
    // redundant. Without a current block the pass cannot tell what comes next and must keep the
    // jump.
    for (BasicBlock *to : {&b2, &b3}) {
        for (BasicBlock *in : {&b1, (BasicBlock *)nullptr}) {
            CodeItem *j = item(0xE9);
            j->kind2 = kind_block;
            j->opnd2.block = to;
            cod_peephole(j, in);
            // The two streamed values tell which pair failed: whether the target was b2, and
            // whether a block was given.
            EXPECT_EQ(j->opcode == op_nop, to == &b2 && in) << (to == &b2) << (in != nullptr);
            code_list_free(j);
        }
    }
    // The target is again the next block, but a ret now follows in the same block. Removing the
    // jump would run into that ret, so it must stay.
    CodeItem *j = item(0xE9);
    j->kind2 = kind_block;
    j->opnd2.block = &b2;
    CodeItem *after = item(0xC3);
    j->next = after;
    cod_peephole(j, &b1);
    EXPECT_EQ(j->opcode, 0xE9u);
    code_list_free(j);

    // A jump cannot have this kind of target, and the pass ends the process over it. EXPECT_EXIT
    // runs the call in a child process and matches its standard error, so standard output is sent
    // there first.
    CodeItem *bad = item(0xE9);
    bad->kind2 = kind_seg_offset;
    EXPECT_EXIT((stdout_to_stderr(), cod_peephole(bad, nullptr)), ::testing::ExitedWithCode(1),
                "Internal error: cod3 19");
}

// As a record is appended, an immediate that a register is known to hold
// becomes that register, when optimising.
TEST_F(PeepholeTest, KnownImmediatesBecomeRegistersOnAppend)
{
    // These cases run no peephole pass: the replacement happens while the record is appended. That
    // is why the refused ones keep a full-width immediate, as in 81 C1 05 00 00 00, where the pass
    // would choose the short form.
    struct Case {
        const char *what;
        int word_size;
        uint32_t opt;
        // It becomes the reg field of the new instruction: EDX is 2, giving 01 D1 for ADD ECX,
        // EDX. For a byte operation, 6 without a REX prefix would mean DH, so ESI can serve only
        // in 64-bit code, as SIL.
        unsigned reg;     // the register known to hold 5
        uint32_t opcode, flags;
        uint8_t modrm;
        const char *hex;
        const char *text;
    } cases[] = {
        {"ADD ECX, 5 with EDX", 4, SPEED, 2, 0x81, 0, 0xC1, "01 D1", "add ecx, edx"},
        {"CMP [EBX], 5 with ESI", 4, SPACE, 6, 0x81, 0, 0x3B, "39 33", "cmp dword ptr [ebx], esi"},
        {"ADD CL, 5 with DL", 4, SPEED, 2, 0x80, 0, 0xC1, "00 D1", "add cl, dl"},
        {"ADD CL, 5: SI has no byte form", 4, SPEED, 6, 0x80, 0, 0xC1, "80 C1 05", "add cl, 5"},
        {"ADD CL, 5 with SIL in 64 bits", 8, SPEED, 6, 0x80, 0, 0xC1, "40 00 F1", "add cl, sil"},
        {"ADD ECX, 5 with R9", 8, SPEED, 9, 0x81, 0, 0xC1, "44 01 C9", "add ecx, r9d"},
        {"not optimising", 4, 0, 2, 0x81, 0, 0xC1, "81 C1 05 00 00 00", "add ecx, 5"},
        {"a 32-bit operation in 16 bits", 2, SPEED, 2, 0x81, O, 0xC1, "66 81 C1 05 00 00 00", "add ecx, 5"},
        {"a 16-bit operation in 16 bits", 2, SPEED, 2, 0x81, 0, 0xC1, "01 D1", "add cx, dx"},
    };
    for (const Case &k : cases) {
        target(k.word_size);
        settings.flags4 = k.opt;
        // Clearing the state first leaves one register with a known value, so a register
        // remembered from the previous case cannot be picked instead.
        cg_reg_state = RegState{};
        // The value counts only while the register's bit is set in const_valid, so both have to be
        // filled in.
        cg_reg_state.const_valid = 1u << k.reg;
        cg_reg_state.const_value[k.reg] = 5;
        CodeItem t{};
        // A local template: the append makes its own record from it, and that record, not t, is
        // encoded and later freed.
        t.opcode = k.opcode;
        t.flags = k.flags;
        t.modrm = k.modrm;
        t.kind2 = kind_const;
        t.opnd2.value = 5;
        CodeItem *c = cgen_append_copy(nullptr, &t);
        std::vector<uint8_t> bytes = encode(c);
        EXPECT_EQ(hex_of(bytes), k.hex) << k.what;
        if (disasm_unavailable().empty()) {
            EXPECT_EQ(disasm(bytes, mode(k.word_size)).text, k.text) << k.what;
        }
        code_list_free(c);
    }
}

}  // namespace
