// asm statements read through function bodies: the records they build and
// the bytes the encoder makes of them, the addressing forms, sizes, labels,
// prefixes, data pseudo-ops, alignment, C names as operands and the
// diagnostics with the statement that follows them.
#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "iasm/cgen.h"
#include "iasm/iasm_int.h"
#include "include/block.h"
#include "include/code.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/nwc.h"
#include "repr/scope.h"
#include "tests/unit/codegen/support/recorder.h"
#include "tests/unit/iasm/iasm_support.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::AsmTest;

// Feeds short asm bodies through the whole front end and checks what comes out. The fixture wraps
// each text in a function f and parses it; the tests then either search the diagnostics or walk
// the records left on f's blocks, encoding them one at a time into bytes. Whatever reads records
// sees the function parsed last, so a parse must come before each look at them. A body that gives
// a diagnostic makes bytes_of return that text instead of bytes, so an unexpected warning also
// fails a byte comparison. Opcode, flag and operand checks cover what bytes alone would hide.
TEST_F(AsmTest, AddressingFormsGiveTheirModRMAndSIB)
{
    // In 8B 44 B3 08 the ModRM byte 44 asks for a SIB byte and an 8-bit displacement, and B3 is
    // scale 4, index esi, base ebx. Some registers force a longer form: [ebp] needs a zero
    // displacement byte because its short slot means a bare 32-bit address, [esp] needs the SIB
    // byte 24, and an index without a base takes four displacement bytes. esp cannot be an index,
    // so it becomes the base in whichever order the sum is written. An ss: override on [ebp] adds
    // no prefix, since that is already the default segment.
    struct Case {
        const char *text;
        const char *bytes;
    } cases[] = {
        {"mov eax, [ebx+esi*4+8]", "8B 44 B3 08"},
        {"mov eax, [esi*4+ebx]", "8B 04 B3"},
        {"mov eax, [4*esi+ebx]", "8B 04 B3"},
        {"mov eax, [esp+eax]", "8B 04 04"},
        {"mov eax, [eax+esp]", "8B 04 04"},
        {"mov eax, [ebp]", "8B 45 00"},
        {"mov eax, [esp]", "8B 04 24"},
        {"mov eax, [eax*4]", "8B 04 85 00 00 00 00"},
        {"mov eax, [ebx+1000]", "8B 83 E8 03 00 00"},
        {"mov eax, [ebx][esi]", "8B 04 33"},
        {"mov eax, [ebx-8]", "8B 43 F8"},
        {"mov eax, es:[ebx]", "26 8B 03"},
        {"mov eax, ss:[ebp]", "8B 45 00"},
        {"mov eax, fs:[0]", "64 8B 05 00 00 00 00"},
        {"lea eax, [ebx+ecx*8+12]", "8D 44 CB 0C"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bytes_of(c.text), c.bytes) << c.text;
}

TEST_F(AsmTest, ImpossibleAddressesAreRefused)
{
    // The reasons differ: three registers, esp as a scaled index, a scale of 3, which SIB has no
    // bits for, an explicit scale of 1, and two segment overrides. The scale of 1 is refused even
    // though [ebx+eax] is expressible.
    for (const char *text : {"mov eax, [eax+ebx+ecx]", "mov eax, [ebx+esp*2]", "mov eax, [eax*3]",
                             "mov eax, [eax*1+ebx]", "mov eax, es:fs:[ebx]"}) {
        std::string out = diagnostics_of(text);
        EXPECT_NE(out.find("Illegal addressing mode"), std::string::npos) << text << "\n" << out;
    }
}

// Patterns are tried in list order, so the order decides between encodings of equal meaning. The
// sign-extended byte form of add comes before the eax form with a full immediate: 1 and -1 fit it
// and give 83 C0, while 200 would be read back as -56, so eax falls through to 05 and ebx to 81.
TEST_F(AsmTest, SizesImmediatesAndTheFirstFittingPattern)
{
    // Where nothing gives a size, as in inc [ebx], the byte form FE is taken; dword ptr turns it
    // into FF. Both movd directions end in C8 because the xmm register stays in the reg field and
    // eax in r/m, and only the opcode tells them apart. The two-operand imul eax, 10 repeats eax
    // in both ModRM fields. A bare fadd becomes the popping form DE C1, and aad supplies its own
    // operand 0A.
    struct Case {
        const char *text;
        const char *bytes;
    } cases[] = {
        {"mov al, 5", "B0 05"},
        {"mov eax, 300", "B8 2C 01 00 00"},
        {"mov ax, 1", "66 B8 01 00"},
        {"add eax, 1", "83 C0 01"},
        {"add eax, 200", "05 C8 00 00 00"},
        {"add eax, -1", "83 C0 FF"},
        {"add ebx, 200", "81 C3 C8 00 00 00"},
        {"push 1000", "68 E8 03 00 00"},
        {"push 1", "6A 01"},
        {"int 3", "CC"},
        {"int 21h", "CD 21"},
        {"ret", "C3"},
        {"ret 8", "C2 08 00"},
        {"inc dword ptr [ebx]", "FF 03"},
        {"inc [ebx]", "FE 03"},
        {"mov byte ptr [ebx], 1", "C6 03 01"},
        {"mov word ptr [ebx], 1", "66 C7 03 01 00"},
        {"imul eax, 10", "6B C0 0A"},
        {"imul eax, ebx, 1000", "69 C3 E8 03 00 00"},
        {"imul ecx", "F7 E9"},
        {"shl eax, cl", "D3 E0"},
        {"shl eax, 3", "C1 E0 03"},
        {"xchg eax, ecx", "91"},
        {"movzx eax, byte ptr [ebx]", "0F B6 03"},
        {"fld st(3)", "D9 C3"},
        {"fld ST(0)", "D9 C0"},
        {"fld qword ptr [ebx]", "DD 03"},
        {"fld dword ptr [ebx]", "D9 03"},
        {"fld tbyte ptr [ebx]", "DB 2B"},
        {"fadd st, st(2)", "D8 C2"},
        {"fadd", "DE C1"},
        {"fstsw ax", "9B DF E0"},
        {"fnstsw ax", "DF E0"},
        {"movd xmm1, eax", "66 0F 6E C8"},
        {"movd eax, xmm1", "66 0F 7E C8"},
        {"paddb mm1, mm2", "0F FC CA"},
        {"paddb xmm1, [ebx]", "66 0F FC 0B"},
        {"cpuid", "0F A2"},
        {"aad", "D5 0A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bytes_of(c.text), c.bytes) << c.text;
}

TEST_F(AsmTest, ConstantArithmeticFoldsAndWraps)
{
    // Arithmetic is on signed 32-bit values that wrap. The shift count is taken modulo 32, so
    // 1<<33 shifts by 1 and gives 2; -16>>2 keeps the sign and gives -4; -7%2 gives -1. Dividing
    // the smallest integer by -1 must yield that integer again, and its remainder 0: done directly
    // in C++ the division overflows, and the x86 divide instruction traps on it.
    struct Case {
        const char *text;
        const char *bytes;
    } cases[] = {
        {"mov eax, (4+4)*2", "B8 10 00 00 00"},
        {"mov eax, 7/2", "B8 03 00 00 00"},
        {"mov eax, -7%2", "B8 FF FF FF FF"},
        {"mov eax, 1<<33", "B8 02 00 00 00"},
        {"mov eax, -16>>2", "B8 FC FF FF FF"},
        // A constant that folds to zero is a constant.
        {"mov eax, 4*0", "B8 00 00 00 00"},
        {"mov eax, 0 || 1", "B8 01 00 00 00"},
        {"mov eax, !0", "B8 01 00 00 00"},
        {"mov eax, ~0", "B8 FF FF FF FF"},
        {"mov eax, 80000000h*2", "B8 00 00 00 00"},
        {"mov eax, (-2147483647-1)/-1", "B8 00 00 00 80"},
        {"mov eax, (-2147483647-1)%-1", "B8 00 00 00 00"},
        {"mov eax, 3 > 2 ? 5 : 6", "B8 05 00 00 00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bytes_of(c.text), c.bytes) << c.text;
    // Division or remainder by zero has no value to fold to, and a scaled register has meaning
    // only inside brackets, so all three end as a bad operand.
    for (const char *text : {"mov eax, 1/0", "mov eax, 1%0", "mov eax, ebx*2"})
        EXPECT_NE(diagnostics_of(text).find("Illegal operand"), std::string::npos) << text;
}

TEST_F(AsmTest, TheSizeRelaxedSecondSearchWarns)
{
    // No mov pattern takes a byte register with a 4-byte int, so only the search that ignores the
    // size of the memory operand finds one. That earns a warning, not an error.
    std::string out = diagnostics_of("mov al, v", "int v;\n");
    EXPECT_NE(out.find("Warning 13: Illegal type/size of operands for the mov instruction"), std::string::npos)
        << out;
    // The record is built in spite of the warning. 8A is the byte load, so the width came from al
    // and not from the declared type of v.
    EXPECT_EQ(bytes_at(0), "8A 05 00 00 00 00");
    // Two registers of different sizes cannot be reconciled by relaxing a memory size, so this
    // stays an error.
    out = diagnostics_of("mov eax, bl");
    EXPECT_NE(out.find("Error: Illegal type/size of operands for the mov instruction"), std::string::npos) << out;
    // A byte form passed over for a large immediate does not warn.
    out = diagnostics_of("add ebx, 200");
    EXPECT_EQ(out, "");
}

TEST_F(AsmTest, EveryFourOperandVectorInstructionReportsTheOperandCount)
{
    int n = 0;
    // The instructions are taken from the table itself, so a four-operand entry added later is
    // tested without a change here, apart from the total below.
    for (int i = 0; i < ASM_OPCODE_COUNT; i++) {
        const AsmOpcode *op = &asm_opcodes[i];
        if (asm_opcode_kind(op) != ASMK_ordinary || asm_opcode_count(op) != 4)
            continue;
        n++;
        // The same three registers serve for each instruction, because the count is reported
        // whatever operand types the instruction would accept.
        std::string text = std::string(asm_opcode_names[i]) + " xmm0, xmm1, xmm2";
        std::string want = std::string("4 operands expected for the ") + asm_opcode_names[i] + " instruction, had 3";
        EXPECT_NE(diagnostics_of(text.c_str()).find(want), std::string::npos) << text;
    }
    // Keeps the loop from passing by matching nothing. The table tests expect the same 26 among
    // the ordinary four-operand opcodes, so the two numbers must change together.
    EXPECT_EQ(n, 26);
    EXPECT_NE(diagnostics_of("mov eax").find("2 operands expected for the mov instruction, had 1"),
              std::string::npos);
}

TEST_F(AsmTest, LabelsForwardAndBackward)
{
    // Labels leave no record of their own, so the four records are jmp, nop, jne and jmp short, in
    // that order.
    diagnostics_of("jmp fwd\nback: nop\nfwd: jne back\njmp short back");
    std::vector<CodeItem *> v = records();
    ASSERT_EQ(v.size(), 4u);
    // The distance to fwd is unknown when the jump is read, so it takes the near form E9; only the
    // explicit short below gives EB.
    EXPECT_EQ(v[0]->opcode, 0xe9u);
    EXPECT_EQ(v[0]->kind2, kind_block);
    EXPECT_EQ(v[2]->opcode, 0x75u);
    // The conditional jump keeps its short opcode 75 in the record and asks for the long form
    // through this flag, so code that reads the opcode alone would misjudge its length.
    EXPECT_TRUE(v[2]->flags & ci_long_jump);
    EXPECT_EQ(v[2]->kind2, kind_block);
    EXPECT_EQ(v[3]->opcode, 0xebu);
    // Checks that both backward jumps name one block. If they do, the forward jump's block is
    // compared with itself; if they don't, it is compared with null and the test fails for any
    // real target.
    EXPECT_EQ(v[0]->opnd2.block, v[2]->opnd2.block == v[3]->opnd2.block ? v[0]->opnd2.block : nullptr);
    // The forward jump's target block starts at the instruction after fwd:.
    BasicBlock *fwd = v[0]->opnd2.block;
    ASSERT_NE(fwd, nullptr);
    EXPECT_EQ(fwd->code, v[2]);
    BasicBlock *back = v[2]->opnd2.block;
    ASSERT_NE(back, nullptr);
    // A label opens a new block, so the block's first record is the nop that follows back:, the
    // very object found in the list and not a copy.
    EXPECT_EQ(back->code, v[1]);
    EXPECT_EQ(v[3]->opnd2.block, back);
}

// The VEX forms and the 0F 38 and 0F 3A maps become records that the
// encoder reads: the operands in ModRM reg, r/m and VEX.vvvv by the form,
// the two-byte VEX form for the 0F map, the three-byte maps unsplit.
// Expected bytes from GNU as.
TEST_F(AsmTest, VectorAndThreeByteMapForms)
{
    struct Case {
        const char *text, *bytes;
    };
    // Take C5 E8 58 CB: E8 holds the second operand inverted, 1101 for xmm2, and CB puts xmm1 in
    // reg and xmm3 in r/m. The shift by a constant differs: D9 holds the destination xmm4, and D6
    // carries the opcode extension 2 beside the source xmm6. A store such as vmaskmovps has its
    // memory operand first but still in r/m. Segment and address-size prefixes must come before
    // the VEX bytes.
    const Case cases[] = {
        {"vaddps xmm1, xmm2, xmm3", "C5 E8 58 CB"},
        {"vaddpd xmm1, xmm2, [ebx+8]", "C5 E9 58 4B 08"},
        {"vpsrlq xmm4, xmm6, 3", "C5 D9 73 D6 03"},
        {"vmaskmovps [eax], xmm2, xmm5", "C4 E2 69 2E 28"},
        {"vpextrb esi, xmm3, 1", "C4 E3 79 14 DE 01"},
        {"vmovss xmm0, xmm1, xmm2", "C5 F2 10 C2"},
        {"vbroadcastss xmm1, dword ptr [esi]", "C4 E2 79 18 0E"},
        {"vpermilps xmm2, xmm5, 9", "C4 E3 79 04 D5 09"},
        {"vzeroupper", "C5 F8 77"},
        {"vaddps xmm1, xmm2, es:[ebx]", "26 C5 E8 58 0B"},
        {"vaddps xmm1, xmm2, [bx+si]", "67 C5 E8 58 08"},
        {"pshufb mm1, mm3", "0F 38 00 CB"},
        {"pinsrb xmm1, esi, 2", "66 0F 3A 20 CE 02"},
        {"crc32 eax, byte ptr [ecx]", "F2 0F 38 F0 01"},
        {"pextrw word ptr [ebx], xmm2, 1", "66 0F 3A 15 13 01"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bytes_of(c.text), c.bytes) << c.text;
    // Also leaves both records in place for the flag and size checks that follow.
    ASSERT_EQ(bytes_of("vbroadcastss xmm1, dword ptr [esi]\nvaddps xmm1, xmm2, xmm3"), "C4 E2 79 18 0E C5 E8 58 CB");
    std::vector<CodeItem *> v = records();
    ASSERT_EQ(v.size(), 2u);
    // The two-byte prefix C5 can only express the 0F map. vbroadcastss lies in the 0F 38 map, so
    // it needs the three-byte form and both flags; vaddps has ci_vex alone.
    EXPECT_EQ(v[0]->flags & (ci_vex | ci_vex3), (uint32_t)(ci_vex | ci_vex3));
    EXPECT_EQ(v[1]->flags & (ci_vex | ci_vex3), (uint32_t)ci_vex);
    // The sizes must agree with the bytes encoded above: C4 E2 79 18 0E is five, C5 E8 58 CB is
    // four.
    EXPECT_EQ(cod_instr_size(v[0]), 5);
    EXPECT_EQ(cod_instr_size(v[1]), 4);
}

TEST_F(AsmTest, PrefixesAndDataPseudoOps)
{
    EXPECT_EQ(bytes_of("rep movsb"), "F3 A4");
    EXPECT_EQ(bytes_of("lock add [ebx], eax"), "F0 01 03");
    EXPECT_NE(diagnostics_of("rep 5").find("Prefix opcode must be followed by an assembler opcode"),
              std::string::npos);
    // db is found in the same table as the instructions, so a successful lookup is not enough: a
    // prefix before a data pseudo-op is refused just as it is before a number.
    EXPECT_NE(diagnostics_of("rep db 1").find("Prefix opcode must be followed by an assembler opcode"),
              std::string::npos);
    // Values are stored low byte first. A string gives its characters and no terminating zero. dd
    // 1.0 is the float 3F800000, while dq 1 stays an integer. dt stores the 80-bit format even for
    // an integer: 2 becomes the mantissa 8000000000000000 with the exponent word 4000.
    struct Case {
        const char *text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"db 1, 2, \"ab\"", {1, 2, 0x61, 0x62}},
        {"_emit 0x90", {0x90}},
        {"dw 300", {0x2c, 0x01}},
        {"dd 1.0", {0, 0, 0x80, 0x3f}},
        {"dq 1", {1, 0, 0, 0, 0, 0, 0, 0}},
        {"dt 1.5", {0, 0, 0, 0, 0, 0, 0, 0xc0, 0xff, 0x3f}},
        {"dt 2", {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40}},
    };
    for (const Case &c : cases) {
        diagnostics_of(c.text);
        std::vector<CodeItem *> v = records();
        // All items of a statement share one record, so the length belongs to the statement and
        // not to a single item.
        ASSERT_EQ(v.size(), 1u) << c.text;
        EXPECT_EQ(v[0]->opcode, (uint32_t)op_data) << c.text;
        EXPECT_EQ(std::vector<uint8_t>(v[0]->opnd1.b.bytes, v[0]->opnd1.b.bytes + v[0]->opnd1.b.length), c.bytes)
            << c.text;
    }
    // A long string grows the buffer by what it needs.
    std::string longtext = "db \"" + std::string(300, 'x') + "\", 7";
    diagnostics_of(longtext.c_str());
    std::vector<CodeItem *> v = records();
    ASSERT_EQ(v.size(), 1u);
    // 300 characters and the byte 7, again with no terminator between them. Checking the bytes on
    // both sides of the seam shows that the item after the string lands right behind it.
    ASSERT_EQ(v[0]->opnd1.b.length, 301u);
    EXPECT_EQ(v[0]->opnd1.b.bytes[299], 'x');
    EXPECT_EQ(v[0]->opnd1.b.bytes[300], 7);
}

TEST_F(AsmTest, AlignAndEven)
{
    diagnostics_of("nop\nALIGN 16\nnop\nEVEN\nnop");
    // An alignment directive adds no record; it opens a new block and sets that block's align
    // field. Two directives therefore split the three nops into three blocks, and EVEN counts as
    // an alignment of 2.
    std::vector<BasicBlock *> b = code_blocks();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0]->align, 0);
    EXPECT_EQ(b[1]->align, 16);
    EXPECT_EQ(b[2]->align, 2);
    // 256 is a power of 2 and still refused, so the accepted range ends below it; zero is refused
    // with the same message.
    for (const char *text : {"align 3", "align 256", "align 0"})
        EXPECT_NE(diagnostics_of(text).find("alignment must be a power of 2"), std::string::npos) << text;
}

TEST_F(AsmTest, CNamesAsOperands)
{
    const char *decls = "struct S { int a; int b; struct { int c; } in; };\nstruct S s;\nint arr[10];\n";
    // In S, b lies at offset 4 and the nested c at 8 + 0. [ebx].b names a member without its
    // struct and adds just the offset, giving a displacement of 4.
    diagnostics_of("mov eax, s.b\nmov eax, s.in.c\nmov eax, [ebx].b\nmov eax, x\nmov eax, __LOCAL_SIZE\n"
                   "mov eax, LENGTH arr\nmov eax, SIZE arr\nmov eax, TYPE arr\npush offset s",
                   decls, "int x");
    std::vector<CodeItem *> v = records();
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[0]->opnd1.s.offset, 4u);
    EXPECT_STREQ(v[0]->opnd1.s.sym->name, "s");
    EXPECT_TRUE(v[0]->flags & ci_fix_off);
    EXPECT_EQ(v[1]->opnd1.s.offset, 8u);
    EXPECT_EQ(encoded(v[2]), "8B 43 04");
    // The memory operand sits in opnd1 although it is written second: opnd1 follows the r/m side
    // of the instruction, and immediates go to opnd2.
    EXPECT_EQ(v[3]->kind1, kind_param);
    EXPECT_STREQ(v[3]->opnd1.s.sym->name, "x");
    // The size of the locals is recorded as a kind to be resolved later, not as a number.
    EXPECT_EQ(v[4]->kind2, kind_local_size);
    // LENGTH counts elements, SIZE is the whole array at 10 * 4 = 40 bytes, and TYPE is one
    // element.
    EXPECT_EQ(v[5]->opnd2.value, 10);
    EXPECT_EQ(v[6]->opnd2.value, 40);
    EXPECT_EQ(v[7]->opnd2.value, 4);
    EXPECT_EQ(v[8]->opcode, 0x68u);
    EXPECT_TRUE(v[8]->flags & ci_fix_off);
    EXPECT_STREQ(v[8]->opnd2.s.sym->name, "s");
}

TEST_F(AsmTest, SymbolsWithDisplacements)
{
    EXPECT_EQ(diagnostics_of("mov eax, v+4\nmov eax, v-8\nmov eax, LENGTH v\nmov eax, offset v",
                             "int v;\n"),
              "");
    std::vector<CodeItem *> v = records();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_STREQ(v[0]->opnd1.s.sym->name, "v");
    EXPECT_EQ((int32_t)v[0]->opnd1.s.offset, 4);
    // The offset field is unsigned, so a negative displacement is stored wrapped and has to be
    // cast back.
    EXPECT_EQ((int32_t)v[1]->opnd1.s.offset, -8);
    // LENGTH of something that is not an array is 1.
    EXPECT_EQ(v[2]->opnd2.value, 1);
    // offset v is the address as an immediate, so the opcode is B8 and the symbol moves to opnd2;
    // without offset the same name is a load.
    EXPECT_EQ(v[3]->opcode, 0xb8u);
    EXPECT_STREQ(v[3]->opnd2.s.sym->name, "v");
    EXPECT_TRUE(v[3]->flags & ci_fix_off);
}

TEST_F(AsmTest, ChangedRegistersAndTheReturnValue)
{
    diagnostics_of("rep movsd");
    EXPECT_EQ(code_blocks().at(0)->asm_regs, 0xc2u);   // CX, SI, DI
    diagnostics_of("rdtsc");
    // Bit n of the mask stands for register number n, so 5 is eax and edx, the pair that rdtsc
    // writes without naming it.
    EXPECT_EQ(code_blocks().at(0)->asm_regs, 0x5u);
    EXPECT_EQ(diagnostics_of("mov eax, 1", "", "void", "int"), "");
    // In C++ a function that returns int without a return statement is accepted quietly only if
    // its asm changes the return register. nop does not; cpuid below does, though its text names
    // no register.
    std::string out = diagnostics_of("nop", "", "void", "int", true);
    EXPECT_NE(out.find("implied return"), std::string::npos) << out;
    EXPECT_EQ(diagnostics_of("cpuid", "", "void", "int", true), "");
}

TEST_F(AsmTest, StatementSyntaxAndRecovery)
{
    // In a __asm block ';' starts a comment; in an asm block it ends a
    // statement.
    diagnostics_of("mov eax, 1 ; mov ebx, 2");
    EXPECT_EQ(records().size(), 1u);
    // The semicolon separates statements here, so the same text that gave one record above gives
    // two.
    EXPECT_EQ(parse_function("void f(void) { asm { mov eax, 1; mov ebx, 2 } }"), "");
    EXPECT_EQ(records().size(), 2u);
    // A label followed by an instruction, and alone on its line.
    diagnostics_of("lab: nop\nlab2:\nnop");
    EXPECT_EQ(records().size(), 2u);
    // Statements outside braces end at the end of their line.
    EXPECT_EQ(parse_function("void f(void) { __asm mov eax, 1\n __asm nop ;\n }"), "");
    EXPECT_EQ(records().size(), 2u);
    // Each bad statement is reported, and reading resumes with the next one.
    std::string out = diagnostics_of("nop\nfoo eax\nmov eax, [eax+ebx+ecx]\nnop\nmov eax, 1 2");
    EXPECT_EQ(out, "Error: Assembler opcode expected\nError: Illegal addressing mode\nError: end of line expected\n");
    // Two nops and the last mov. The surplus 2 is noticed only after the mov has been built, so
    // that statement is reported and still leaves its record, unlike the other two bad ones.
    EXPECT_EQ(records().size(), 3u);
    // Outside a block, the line after a label is no instruction.
    out = parse_function("void f(void) { __asm lab:\n }");
    EXPECT_NE(out.find("Assembler opcode expected"), std::string::npos) << out;
    // An error inside brackets does not change the next operand.
    diagnostics_of("mov eax, [ebx+\nmov eax, 5");
    // The unfinished statement leaves no record, and the 5 after it must be read as a plain
    // immediate, not as part of an address.
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(encoded(records()[0]), "B8 05 00 00 00");
    // An end of file inside a block ends the call after its error; the
    // body's parser then ends the run.
    EXPECT_EXIT(
        {
            testsupport::stdout_to_stderr();
            parse_function("void f(void) { __asm { nop\n", false, false);
            exit(0);
        },
        testing::ExitedWithCode(1), "Error: Assembler opcode expected");
}

TEST_F(AsmTest, FunctionsSegmentsAndAddressData)
{
    std::string out = diagnostics_of("call ext\nmov eax, es:1234\nda l1, l2\nl1: nop\nl2: nop\nmov eax, a\n"
                                     "fld st(8)",
                                     "void ext(void);\nstruct T { int a; };\nint a;\n");
    // The report does not stop the statement: the mov is still built, as the last record shows.
    EXPECT_NE(out.find("ambiguous reference to 'a'"), std::string::npos) << out;
    EXPECT_NE(out.find("Illegal operand"), std::string::npos) << out;
    std::vector<CodeItem *> v = records();
    // da gives one record per label, and the refused fld gives none: call, mov, two addresses, two
    // nops, mov.
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[0]->opcode, 0xe8u);
    EXPECT_EQ(v[0]->kind2, kind_func);
    EXPECT_TRUE(v[0]->flags & ci_fix_off);
    EXPECT_STREQ(v[0]->opnd2.s.sym->name, "ext");
    // A segment override turns the bare number into an address, 4D2 in hex, where a plain 1234
    // would be an immediate.
    EXPECT_EQ(encoded(v[1]), "26 8B 05 D2 04 00 00");
    for (int i : {2, 3}) {
        EXPECT_EQ(v[i]->opcode, (uint32_t)op_data);
        EXPECT_EQ(v[i]->flags, 0x100u);
        EXPECT_EQ(v[i]->kind1, kind_block_addr);
        // These blocks are reached through a stored address and not through a jump, so they carry
        // BF_keep.
        EXPECT_TRUE(v[i]->opnd1.block->bflags & BF_keep);
    }
    EXPECT_EQ(v[2]->opnd1.block->code, v[4]);
    EXPECT_EQ(v[3]->opnd1.block->code, v[5]);
    // The global is taken beside the member of the same name.
    EXPECT_STREQ(v[6]->opnd1.s.sym->name, "a");
}

TEST_F(AsmTest, MemberChainsThroughARegisterPointer)
{
    // A register variable of the function (storage class 5).
    std::string text = "struct S { int a; int b; struct S *n; };\n"
                       "void f(void) { register struct S *p; __asm {\nmov eax, p->b\nmov eax, p->n->b\n} }\n";
    // p->b is one access: the register plus 4. p->n->b would first have to load n, which a single
    // operand cannot do, so it is refused and only the first mov leaves a record.
    std::string out = parse_function(text);
    EXPECT_NE(out.find("Illegal operand"), std::string::npos) << out;
    std::vector<CodeItem *> v = records();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->opnd1.s.offset, 4u);
    EXPECT_STREQ(v[0]->opnd1.s.sym->name, "p");
}

TEST_F(AsmTest, TheSixteenBitModel)
{
    // The near pointer size selects the model. The fixture has already set up the encoder for 32
    // bits, so these cases read the fields of the record and not encoded bytes.
    ty_size_table[ty_near_ptr] = 2;
    // The 16-bit forms have their own ModRM meanings: 03 is [bp+di], and [bp] alone needs the 46
    // form with a displacement. The operand-size flag is reversed as well: here eax needs it and
    // ax does not.
    struct Case {
        const char *text;
        uint8_t modrm;
        uint32_t flags;   // of ci_opsize and ci_addrsize
    } cases[] = {
        {"mov ax, [bp+di]", 0x03, 0},
        {"mov ax, [bp]", 0x46, 0},
        {"mov ax, [bx+si+4]", 0x40, 0},
        {"mov eax, 1", 0x00, ci_opsize},
        {"mov ax, 1", 0x00, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(diagnostics_of(c.text), "") << c.text;
        std::vector<CodeItem *> v = records();
        ASSERT_EQ(v.size(), 1u) << c.text;
        EXPECT_EQ(v[0]->modrm, c.modrm) << c.text;
        EXPECT_EQ(v[0]->flags & (ci_opsize | ci_addrsize), c.flags) << c.text;
    }
    diagnostics_of("jecxz lab\nlab: nop");
    // jecxz tests ecx, which in this model takes an address-size override.
    EXPECT_TRUE(records().at(0)->flags & ci_addrsize);
    // A 386 instruction that names a symbol warns under a lower processor.
    std::string text = "int v;\nvoid f(void) { __asm { movzx eax, word ptr v } }\n";
    start_unit(0);
    settings.target_env = 0x100;
    push(text);
    // parse_function would set the processor to 7, so the unit is started by hand to keep the
    // lower value.
    settings.target_cpu = 2;
    std::string out = testsupport::output_of([] {
        token_next();
        nwc_extdecl_loop(0);
    });
    EXPECT_NE(out.find("Warning 14: Reference to 'v' caused a 386 instruction to be generated"), std::string::npos)
        << out;
}

TEST_F(AsmTest, WaitPrefixesFollowTheProcessor)
{
    diagnostics_of("fstsw ax\nfnstsw ax\nfld st(1)\nfninit");
    std::vector<CodeItem *> v = records();
    ASSERT_EQ(v.size(), 4u);
    // The wait belongs to fstsw itself, so it is present even on the newer processor, where fld
    // goes without.
    EXPECT_EQ(v[0]->flags & ci_wait, (uint32_t)ci_wait);
    EXPECT_EQ(v[1]->flags & ci_wait, 0u);
    EXPECT_EQ(v[2]->flags & ci_wait, 0u);
    std::string text = "void f(void) { __asm {\nfstsw ax\nfnstsw ax\nfld st(1)\nfninit\n} }\n";
    start_unit(0);
    settings.target_env = 0x100;
    push(text);
    settings.target_cpu = 2;
    testsupport::output_of([] {
        token_next();
        nwc_extdecl_loop(0);
    });
    v = records();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0]->flags & ci_wait, (uint32_t)ci_wait);
    EXPECT_EQ(v[1]->flags & ci_wait, 0u);
    // On the older processor an ordinary floating-point instruction gets a wait too, while the fn
    // spellings still do without.
    EXPECT_EQ(v[2]->flags & ci_wait, (uint32_t)ci_wait);
    EXPECT_EQ(v[3]->flags & ci_wait, 0u);
}

}  // namespace
