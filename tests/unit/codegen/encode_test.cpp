// The encoder's references, jumps inside one list, data and marker
// records, NOP fill, alignment and its internal errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/block.h"
#include "include/symbol.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;
using testsupport::stdout_to_stderr;

// Builds short lists of code records by hand, encodes them and compares the bytes, the recorded
// object-writer references and the segment offset with values worked out from the instruction
// layout. Jumps between records of one list pass through cod_jump_displacements first, which turns
// the target record into a constant that the encoder can write. Settings, output segments and the
// recorder are shared state, so a test that calls cod_emit_nops or cod_align_code16 directly
// resets them itself. Where capstone is available it reads some of the bytes back as a second
// opinion.
class EncodeTest : public BackEndTest {
protected:
    // Owns the symbols a test makes; records and recorded references hold plain pointers to them,
    // so they have to last for the whole test.
    testsupport::OwnedSymbols syms;

    // Points the second operand at another record, the form a jump has before
    // cod_jump_displacements replaces it with a number. It is static because the captureless
    // lambdas of the internal-error table call it without a fixture object.
    static CodeItem *to_code(CodeItem *c, CodeItem *target)
    {
        c->kind2 = kind_code;
        c->opnd2.code = target;
        return c;
    }
    // Joins the records in argument order, so the offset of each one is the sum of the sizes
    // before it. Displacements worked out in the tests rely on that order.
    static CodeItem *list_of(std::initializer_list<CodeItem *> items)
    {
        CodeItem *head = nullptr;
        for (CodeItem *c : items)
            head = codelist_join(head, c);
        return head;
    }
    // MOV EAX, EAX: two bytes.
    static CodeItem *two() { return item(0x89, 0, 0xC0); }
    // ADD EAX, 1 in its byte form: three bytes.
    static CodeItem *three() { return with2(item(0x83, 0, 0xC0), kind_const, 1); }

    // Disassembles from the given offset to the end of the bytes and passes that offset as the
    // address, so jump targets read as offsets from the start of the list. Without capstone it
    // returns an empty string, which callers must allow for.
    std::string text_at(const std::vector<uint8_t> &bytes, size_t at, DisasmMode mode = DisasmMode::m32)
    {
        if (!disasm_unavailable().empty())
            return "";
        return disasm(std::vector<uint8_t>(bytes.begin() + (long)at, bytes.end()), mode, at).text;
    }
};

TEST_F(EncodeTest, SizesAfterTheThirtyTwoBitSetUp)
{
    // Opcode, ModRM and a four-byte immediate make 6. With ci_opsize the prefix adds one byte but
    // the immediate shrinks to two, giving 1 + 1 + 1 + 2 = 5.
    EXPECT_EQ(cod_instr_size(with2(item(0x81, 0, 0xC1), kind_const, 1)), 6u);
    EXPECT_EQ(cod_instr_size(with2(item(0x81, ci_opsize, 0xC1), kind_const, 1)), 5u);
    EXPECT_EQ(cod_instr_size(item(0x0F84)), 6u);
    // The long flag makes the short opcode 0x74 as large as 0x0F84: two opcode bytes and a
    // four-byte displacement.
    EXPECT_EQ(cod_instr_size(item(0x74, ci_long_jump)), 6u);
    // These moves have no ModRM byte; a full address follows the opcode, so 1 + 4 here and 1 + 2
    // in 16-bit code.
    for (uint32_t op = 0xA0; op <= 0xA3; op++)
        EXPECT_EQ(cod_instr_size(item(op)), 5u);
    EXPECT_EQ(cod_instr_size(item(op_nop)), 0u);
    EXPECT_EQ(cod_instr_size(item(ps_line)), 0u);
    // With the jump-table flags a data record is one four-byte address; without them its size is
    // the length stored in the operand.
    EXPECT_EQ(cod_instr_size(item(op_data, op_jump_table_flags)), 4u);
    CodeItem *data = item(op_data);
    data->opnd1.b.length = 7;
    EXPECT_EQ(cod_instr_size(data), 7u);
    // 2 + 3 + 7 + 0: the line marker takes part in the list but adds no bytes.
    EXPECT_EQ(cod_code_size(list_of({two(), three(), data, item(ps_line)})), 12u);
    EXPECT_EQ(cod_code_size(nullptr), 0u);
    // Which records take a ModRM byte, by the table of their form.
    EXPECT_EQ(cod_opcode_prop_80(item(0x8B)), 0x80);
    EXPECT_EQ(cod_opcode_prop_80(item(0x50)), 0);
    EXPECT_EQ(cod_opcode_prop_80(item(0x0FAF)), 0x80);
    EXPECT_EQ(cod_opcode_prop_80(item(0x0FA2)), 0);
    EXPECT_EQ(cod_opcode_prop_80(item(0x660F3800)), 0x80);
    EXPECT_EQ(cod_opcode_prop_80(item(ps_frame_addr)), 0);
    target(2);
    EXPECT_EQ(cod_instr_size(item(0xA1)), 3u);
    EXPECT_EQ(cod_instr_size(item(0x0F84)), 4u);
    // One byte more than 0x0F84, because the jump is split into an inverted short jump (2 bytes)
    // over a near JMP (3 bytes).
    EXPECT_EQ(cod_instr_size(item(0x74, ci_long_jump)), 5u);
    target(8);
    // REX prefix, opcode and an eight-byte field: 1 + 1 + 8.
    EXPECT_EQ(cod_instr_size(item(0xA1, 0, 0, 0, REX_W)), 10u);
    EXPECT_EQ(cod_instr_size(item(0xB8, 0, 0, 0, REX_W)), 10u);
    EXPECT_EQ(cod_instr_size(item(0x50, 0, 0, 0, REX_B)), 2u);
    EXPECT_EQ(hex_of(encode(item(0x50, 0, 0, 0, REX_B))), "41 50");
}

TEST_F(EncodeTest, CallsToFunctionsAreRelativeOrReferenced)
{
    Symbol *placed = syms.make("placed", sc_global);
    // A segment and an offset are what let the encoder compute the displacement itself; the extern
    // symbol below has neither set.
    placed->segment = SEG_code;
    placed->offset = 0x100;
    Symbol *ext = syms.make("ext", sc_extern);

    // The call starts at 0x10 and ends at 0x15, so the displacement is 0x100 - 0x15 = 0xEB and no
    // reference is made.
    std::vector<uint8_t> b = encode(sym2(item(0xE8), kind_func, placed), 0x10);
    EXPECT_EQ(hex_of(b), "E8 EB 00 00 00");
    EXPECT_TRUE(rec.refs.empty());
    if (disasm_unavailable().empty()) {
        EXPECT_EQ(disasm(b, DisasmMode::m32, 0x10).text, "call 0x100");
    }

    b = encode(sym2(item(0xE8), kind_func, ext), 0x10);
    EXPECT_EQ(hex_of(b), "E8 00 00 00 00");
    ASSERT_EQ(rec.refs.size(), 1u);
    // The reference stands at 0x11, one past the opcode, and ci_self_rel tells the writer that the
    // field is relative. The field itself stays zero.
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::symbol, SEG_code, 0x11, 0, 0, ext, ci_self_rel}));
    EXPECT_EQ(out_segments[SEG_code].offset, 0x15u);

    // A placed function whose record is known to the object writer is
    // referenced too.
    placed->objnum = 3;
    // Segment and offset are still set, so the nonzero objnum alone switches this jump from a
    // computed displacement to a reference.
    encode(sym2(item(0xE9), kind_func, placed));
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0].ptr, placed);
}

TEST_F(EncodeTest, DataReferencesCarryTheOffsetAndTheFixupFlags)
{
    Symbol *ext = syms.make("table", sc_extern);
    // MOV EAX, [table + 8]
    std::vector<uint8_t> b = encode(sym1(item(0x8B, 0, 0x05), kind_extern, ext, 8));
    EXPECT_EQ(hex_of(b), "8B 05 00 00 00 00");
    ASSERT_EQ(rec.refs.size(), 1u);
    // The record has no flags of its own, yet the address field is reported with ci_fix_off. The
    // addend 8 travels in the reference and not in the bytes.
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::symbol, SEG_code, 2, 8, 0, ext, ci_fix_off}));
    // MOV ECX, offset table + 4: the immediate's flags are the record's.
    encode(sym2(item(0xC7, ci_fix_off | ci_opsize | ci_flags_used, 0xC1), kind_extern, ext, 4));
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::symbol, SEG_code, 3, 4, 0, ext, ci_fix_off}));
    // A far call through a segment and offset: ptr16:32 keeps its six
    // bytes; one to a symbol advances by what the writer answers.
    CodeItem *far = item(0x9A);
    far->kind2 = kind_seg_offset;
    far->opnd2.seg.offset = 0x1234;
    far->opnd2.seg.seg = 3;
    encode(far);
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::segment, SEG_code, 1, 0x1234, 3, nullptr, 0}));
    EXPECT_EQ(out_segments[SEG_code].offset, 7u);
    // From here the recorder answers 5 bytes written. cod_emit_code is called directly, so the
    // offset goes on from the 7 left by the previous call: 7 + 1 opcode byte + 5 = 13.
    rec.reference_result = 5;
    CodeItem *far_sym = sym2(item(0x9A), kind_func, ext);
    cod_emit_code(far_sym);
    EXPECT_EQ(out_segments[SEG_code].offset, 7u + 1 + 5);
}

// In the 64-bit model a direct address is relative to the next
// instruction: the immediate's size rides in the fixup flags.
TEST_F(EncodeTest, SixtyFourBitReferences)
{
    target(8);
    Symbol *ext = syms.make("var", sc_extern);
    // CMP DWORD PTR [RIP + var + 0x10], 5
    CodeItem *cmp = with2(sym1(item(0x83, 0, 0x3D), kind_extern, ext, 0x10), kind_const, 5);
    EXPECT_EQ(hex_of(encode(cmp)), "83 3D 00 00 00 00 05");
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::symbol, SEG_code, 2, 0x10, 0, ext, 0x80010 | 1u << 24}));
    // MOV DWORD PTR [RIP + var], imm32
    CodeItem *mov = with2(sym1(item(0xC7, 0, 0x05), kind_extern, ext), kind_const, 1);
    encode(mov);
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0].flags, 0x80010 | 4u << 24);
    // MOV RAX, imm64 of a function's address.
    CodeItem *movabs = sym2(item(0xB8, ci_fix_off, 0, 0, REX_W), kind_func, ext);
    // REX and opcode come first, so the eight-byte field starts at offset 2.
    EXPECT_EQ(hex_of(encode(movabs)), "48 B8 00 00 00 00 00 00 00 00");
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::symbol, SEG_code, 2, 0, 0, ext, ci_fix_off | 0x40000}));
}

TEST_F(EncodeTest, BlocksAreReachedByDisplacementOrByAddress)
{
    BasicBlock block{};
    // Where the block's code starts; the displacements below are measured to it.
    block.code_offset = 0x40;
    auto to_block = [&](CodeItem *c) {
        c->kind2 = kind_block;
        c->opnd2.block = &block;
        return c;
    };
    std::vector<uint8_t> b = encode(to_block(item(0xE9)));
    // The jump ends at 5, so 0x40 - 5 = 0x3B. The short jump below starts at 0x30 and ends at
    // 0x32, so 0x40 - 0x32 = 0x0E.
    EXPECT_EQ(hex_of(b), "E9 3B 00 00 00");
    EXPECT_EQ(text_at(b, 0), disasm_unavailable().empty() ? "jmp 0x40" : "");
    b = encode(to_block(item(0x75)), 0x30);
    EXPECT_EQ(hex_of(b), "75 0E");
    // PUSH of a block's address is a code-address reference.
    b = encode(to_block(item(0x68)));
    EXPECT_EQ(hex_of(b), "68 00 00 00 00");
    ASSERT_EQ(rec.refs.size(), 1u);
    // PUSH needs the address itself and not a distance, so 0x40 goes out unchanged as the
    // reference's value.
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::code_address, SEG_code, 1, 0x40, 0, nullptr, 0}));
    // A jump-table entry.
    CodeItem *entry = item(op_data, op_jump_table_flags);
    entry->opnd1.block = &block;
    // The NOP in front moves the entry to offset 1, which shows that the reference follows the
    // record's position.
    b = encode(list_of({item(0x90), entry}));
    EXPECT_EQ(hex_of(b), "90 00 00 00 00");
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::code_address, SEG_code, 1, 0x40, 0, nullptr, 0}));
}

// The two-byte jump ends at 2 and 0x1000 - 2 = 4094, beyond a signed byte. EXPECT_EXIT matches its
// pattern against stderr only, so stdout_to_stderr() has to run first in the child process.
TEST_F(EncodeTest, AShortJumpToAFarBlockEndsTheRun)
{
    BasicBlock block{};
    block.code_offset = 0x1000;
    CodeItem *jne = item(0x75);
    jne->kind2 = kind_block;
    jne->opnd2.block = &block;
    EXPECT_EXIT((stdout_to_stderr(), encode(jne)), ::testing::ExitedWithCode(1),
                "block displacement of 4094 exceeds the maximum offset of -128 to 127.");
}

TEST_F(EncodeTest, SwitchTablesPositionsLinesAndData)
{
    BasicBlock block{};
    block.switch_offset = 0x80;
    // JMP [table + EAX*4]
    CodeItem *jmp = item(0xFF, 0, 0x24, 0x85);
    jmp->kind1 = kind_switch;
    jmp->opnd1.block = &block;
    std::vector<uint8_t> b = encode(jmp);
    EXPECT_EQ(hex_of(b), "FF 24 85 00 00 00 00");
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::segment, SEG_code, 3, 0x80, SEG_data, nullptr, ci_fix_off}));
    // The same record is encoded again with only this setting changed: the reference turns from a
    // data-segment one into a code address without fixup flags.
    settings.flags1 |= 0x100;   // tables in the code segment
    encode(jmp);
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::code_address, SEG_code, 3, 0x80, 0, nullptr, 0}));

    // A position operand remembers where its field stands.
    CodeItem *push = item(0x68);
    push->kind2 = kind_position;
    b = encode(list_of({item(0x90), push}), 0x20);
    EXPECT_EQ(hex_of(b), "90 68 00 00 00 00");
    // The NOP takes 0x20 and the PUSH opcode 0x21, so the field stands at 0x22.
    EXPECT_EQ(cod3_state.position, 0x22u);

    // Lines go to the writer with the offset they stand at; data bytes are
    // written as they are; other markers and deleted records write nothing.
    static SourceFile *file_slot = nullptr;
    CodeItem *line = item(ps_line);
    // Only the address of the file slot is compared, so the slot itself may stay null.
    line->opnd1.pos = SourcePos{42, &file_slot};
    const uint8_t data[] = {0xDE, 0xAD};
    CodeItem *list = list_of({item(0x90), line, item(op_nop), item(ps_stack_adjust), item(ps_ctor)});
    list = cgen_append_bytes(list, data, sizeof data);
    b = encode(list);
    EXPECT_EQ(hex_of(b), "90 DE AD");
    ASSERT_EQ(rec.refs.size(), 1u);
    // The line record comes after the one-byte NOP, hence offset 1; the value 42 is the line
    // number.
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::line, SEG_code, 1, 0, 42, &file_slot, 0}));
}

// Forty records of eleven bytes make 440 bytes, which must arrive complete and in order although
// they are handed over in several writes.
TEST_F(EncodeTest, TheBufferIsHandedOverInPiecesThatFit)
{
    CodeItem *list = nullptr;
    std::string expected;
    for (int i = 0; i < 40; i++) {
        // MOV DWORD PTR ES:[EBX + ESI*8 + disp32], imm32: eleven bytes.
        CodeItem *c = item(0xC7, ci_seg_es, 0x84, 0xF3);
        // Multiplying by 0x01010101 repeats i in all four displacement bytes, so the expected text
        // needs no byte-order handling, and a lost or swapped record shows up. The largest value,
        // 0x27272727, still fits an int.
        with1(c, kind_const, 0x01010101 * i);
        with2(c, kind_const, 0x7F7F7F7F);
        list = codelist_join(list, c);
        char buf[64];
        snprintf(buf, sizeof buf, "%s26 C7 84 F3 %02X %02X %02X %02X 7F 7F 7F 7F", expected.empty() ? "" : " ", i,
                 i, i, i);
        expected += buf;
    }
    std::vector<uint8_t> b = encode(list);
    EXPECT_EQ(hex_of(b), expected);
    // Guards the test itself: with a single write, the split between buffers would not have been
    // exercised.
    EXPECT_GT(rec.byte_writes.size(), 1u);
    for (unsigned n : rec.byte_writes)
        EXPECT_LE(n, (unsigned)COD_BUFFER_SIZE);
}

// Jumps to records of the same list.
TEST_F(EncodeTest, ForwardAndBackwardJumpsInsideAList)
{
    CodeItem *target = item(0x90);
    CodeItem *je = to_code(item(0x74), target);
    CodeItem *list = list_of({je, two(), two(), target});
    cod_jump_displacements(list);
    EXPECT_EQ(je->kind2, kind_const);
    // The target stands at 2 + 2 + 2 = 6 and the jump ends at 2, so the displacement is 4.
    EXPECT_EQ(je->opnd2.value, 4);
    std::vector<uint8_t> b = encode(list);
    EXPECT_EQ(hex_of(b), "74 04 89 C0 89 C0 90");

    CodeItem *back = three();
    CodeItem *jmp = to_code(item(0xEB), back);
    cod_jump_displacements(list_of({two(), back, jmp}));
    // The target is at 2 and the jump ends at 2 + 3 + 2 = 7. The result, -5, is kept as the single
    // byte 0xFB and is not sign-extended in the operand.
    EXPECT_EQ(jmp->opnd2.value, 0xFB);
}

// A jump over VEX records measures them with their prefixes: the 16-bit
// address under 0x67 with its two-byte displacement, the segment override,
// and a REP prefix, which is a record of its own.
TEST_F(EncodeTest, JumpsOverVexRecordsWithPrefixes)
{
    CodeItem *target = item(0x90);
    CodeItem *jmp = to_code(item(0xEB), target);
    CodeItem *vaddps = with1(item(0xE16858, ci_vex | ci_seg_es | ci_addrsize, 0x88), kind_const, 0x1234);
    CodeItem *vpshufb = with1(item(0xE27100, ci_vex | ci_vex3 | ci_seg_fs, 0x45), kind_const, 8);
    CodeItem *list = list_of({jmp, vaddps, item(0xF3), vpshufb, target});
    // 2 for the jump, 8 for vaddps, 1 for the REP prefix, 7 for vpshufb and 1 for the NOP. The
    // jump passes over the middle three: 8 + 1 + 7 = 0x10.
    EXPECT_EQ(cod_code_size(list), 19u);
    cod_jump_displacements(list);
    std::vector<uint8_t> b = encode(list);
    EXPECT_EQ(hex_of(b), "EB 10 26 67 C5 E8 58 88 34 12 F3 64 C4 E2 71 00 45 08 90");
    EXPECT_EQ(b.size(), cod_code_size(list));
}

// A backward jump is measured with its own size and field width.
TEST_F(EncodeTest, BackwardLongJumpsCountTheirOwnLength)
{
    // Each jump starts at 3 and goes back to 0, so its displacement is minus its end: -8 for the
    // five-byte forms, -9 for the six-byte conditional jump and -5 for the two-byte forms.
    struct Case {
        uint32_t opcode, flags;
        const char *hex;
        const char *text;
    } cases[] = {
        {0xE9, 0, "83 C0 01 E9 F8 FF FF FF", "jmp 0"},
        {0x75, ci_long_jump, "83 C0 01 0F 85 F7 FF FF FF", "jne 0"},
        {0xEB, 0, "83 C0 01 EB FB", "jmp 0"},
        {0xE2, 0, "83 C0 01 E2 FB", "loop 0"},
        {0xE8, 0, "83 C0 01 E8 F8 FF FF FF", "call 0"},
    };
    for (const Case &k : cases) {
        CodeItem *back = three();
        CodeItem *list = list_of({back, to_code(item(k.opcode, k.flags), back)});
        cod_jump_displacements(list);
        std::vector<uint8_t> b = encode(list);
        EXPECT_EQ(hex_of(b), k.hex);
        if (disasm_unavailable().empty()) {
            EXPECT_EQ(text_at(b, 3), k.text) << k.hex;
        }
    }
    // A jump to itself.
    CodeItem *self = item(0xE9);
    to_code(self, self);
    cod_jump_displacements(self);
    EXPECT_EQ(hex_of(encode(self)), "E9 FB FF FF FF");
}

TEST_F(EncodeTest, SixteenBitLongConditionalJumpsAreSplit)
{
    target(2);
    CodeItem *target_rec = item(0x90);
    CodeItem *je = to_code(item(0x74, ci_long_jump), target_rec);
    CodeItem *list = list_of({je, two(), two(), target_rec});
    cod_jump_displacements(list);
    // The record itself becomes the inverted short jump and loses its long flag. JNE skips the
    // three bytes of the near JMP that follows it, and that JMP, ending at 5, adds 4 to reach the
    // target at 9.
    EXPECT_EQ(je->opcode, 0x75u);
    EXPECT_EQ(je->flags & ci_long_jump, 0u);
    std::vector<uint8_t> b = encode(list);
    EXPECT_EQ(hex_of(b), "75 03 E9 04 00 89 C0 89 C0 90");
    if (disasm_unavailable().empty()) {
        EXPECT_EQ(text_at(b, 2, DisasmMode::m16), "jmp 9");
    }

    // The encoder splits a long conditional jump to a block the same way.
    BasicBlock block{};
    block.code_offset = 0x100;
    CodeItem *jb = item(0x72, ci_long_jump);
    jb->kind2 = kind_block;
    jb->opnd2.block = &block;
    b = encode(jb);
    // JB turns into JAE over the JMP, which ends at 5: 0x100 - 5 = 0xFB.
    EXPECT_EQ(hex_of(b), "73 03 E9 FB 00");
}

TEST_F(EncodeTest, AJumpTargetOutsideTheListIsAnInternalError)
{
    CodeItem *stray = item(0x90);
    // The stray record is never joined to the list, so the walk that looks for the jump's target
    // cannot find it.
    CodeItem *list = list_of({two(), to_code(item(0xEB), stray)});
    EXPECT_EXIT((stdout_to_stderr(), cod_jump_displacements(list)), ::testing::ExitedWithCode(1),
                "Internal error: cod3 8");
}

// NOP fill.
TEST_F(EncodeTest, NopFillOfEachLength)
{
    // With this set the fill uses long NOP instructions of up to nine bytes; cleared, it uses runs
    // of 0x90.
    settings.sse = 1;
    for (unsigned n = 1; n <= 20; n++) {
        rec.clear();
        // cod_emit_nops writes at the segment's current offset, so offset and recorder are both
        // reset before each run.
        out_segments[SEG_code].offset = 0;
        cod_emit_nops(n);
        std::vector<uint8_t> &b = rec.bytes[SEG_code];
        ASSERT_EQ(b.size(), n);
        EXPECT_EQ(out_segments[SEG_code].offset, n);
        unsigned longest = 0;
        for (unsigned piece : rec.appended)
            longest = std::max(longest, piece);
        EXPECT_LE(longest, 9u);
        if (disasm_unavailable().empty()) {
            // Every piece is one no-operation instruction.
            size_t at = 0;
            for (unsigned piece : rec.appended) {
                Decoded d = disasm(std::vector<uint8_t>(b.begin() + (long)at, b.begin() + (long)(at + piece)));
                EXPECT_EQ(d.count, 1u) << n;
                EXPECT_EQ(d.length, piece) << n;
                EXPECT_EQ(d.text.substr(0, 3), "nop") << n << ": " << d.text;
                at += piece;
            }
        }
    }
    rec.clear();
    out_segments[SEG_code].offset = 0;
    cod_emit_nops(12);
    // The longest form is used first and the remainder goes into a second piece: 12 = 9 + 3.
    EXPECT_EQ(rec.appended, (std::vector<unsigned>{9, 3}));
    EXPECT_EQ(hex_of(rec.bytes[SEG_code]), "66 0F 1F 84 00 00 00 00 00 0F 1F 00");

    settings.sse = 0;   // plain NOPs, up to fifteen at a time
    rec.clear();
    out_segments[SEG_code].offset = 0;
    cod_emit_nops(20);
    EXPECT_EQ(rec.appended, (std::vector<unsigned>{15, 5}));
    EXPECT_EQ(rec.bytes[SEG_code], std::vector<uint8_t>(20, 0x90));
    // The sse setting is still 0 here, so the long forms come from the 64-bit model alone.
    target(8);   // the 64-bit model always takes the long forms
    rec.clear();
    out_segments[SEG_code].offset = 0;
    cod_emit_nops(12);
    EXPECT_EQ(rec.appended, (std::vector<unsigned>{9, 3}));
}

TEST_F(EncodeTest, CodeIsAlignedToSixteenOnlyWhenCheap)
{
    // Padding depends on the flag, the CPU and the gap. CPU 7 at 0x1A pads 6 and CPU 4 at 0x19
    // pads 7, both reaching 0x20. At 0x13 the gap of 13 is too wide, and 0x20 is already aligned.
    // CPUs 5 and 6 get no padding even for gaps of 6 and 1, nor does flag value 0x2.
    struct Case {
        uint32_t flags4;
        uint8_t cpu;
        uint32_t offset;
        unsigned padding;
    } cases[] = {
        {0x1, 7, 0x1A, 6}, {0x1, 4, 0x19, 7}, {0x1, 7, 0x13, 0}, {0x1, 7, 0x20, 0},
        {0x1, 5, 0x1A, 0}, {0x2, 7, 0x1A, 0}, {0x1, 6, 0x1F, 0},
    };
    for (const Case &k : cases) {
        rec.clear();
        settings.flags4 = k.flags4;
        settings.target_cpu = k.cpu;
        out_segments[SEG_code].offset = k.offset;
        cod_align_code16();
        EXPECT_EQ(out_segments[SEG_code].offset, k.offset + k.padding) << k.offset;
        // The recorder's buffer is indexed by segment offset, so after padding its size includes
        // the unwritten space before the start. Without padding nothing is written and it stays
        // empty.
        EXPECT_EQ(rec.bytes[SEG_code].size(), k.padding ? k.offset + k.padding : 0u);
    }
}

TEST_F(EncodeTest, InternalErrorsOfTheEncoder)
{
    // The lambdas capture nothing, so they convert to plain function pointers.
    struct Case {
        const char *what;
        void (*run)();
        const char *message;
    } cases[] = {
        {"VEX property of a plain record", [] { cod_vex_prop(item(0x58)); }, "Internal error: cod3 1"},
        {"unknown VEX map", [] { cod_vex_prop(item(0xE47158, ci_vex | ci_vex3)); }, "Internal error: cod3 2"},
        {"a record target in a 4-byte field",
         [] { cod_emit_code(to_code(item(0xC7, 0, 0xC0), nullptr)); }, "Internal error: cod3 4"},
        {"a frame operand left unresolved",
         [] { cod_emit_code(with1(item(0x8B, 0, 0x45), kind_auto, 0)); }, "Internal error: cod3 4"},
        {"the 8-byte writer in 32-bit code",
         [] {
             OperandValue v{};
             cod_write_opnd64(kind_const, &v, 0);
         },
         "Internal error: cod3 7"},
        {"a code segment record of another segment",
         [] {
             // EXPECT_EXIT runs the statement in a child process, so this change does not reach
             // the cases after it.
             out_segments[SEG_code].segnum = 2;
             cod_emit_nops(1);
         },
         "Internal error: cod3 9"},
    };
    for (const Case &k : cases)
        EXPECT_EXIT((stdout_to_stderr(), k.run()), ::testing::ExitedWithCode(1), k.message) << k.what;
    // Switched only after the table, whose eight-byte writer case needs the 32-bit model to fail.
    target(8);
    EXPECT_EXIT((stdout_to_stderr(), cod_instr_size(item(0x8B, 0, 0x05, 0, REX_B))), ::testing::ExitedWithCode(1),
                "Internal error: cod3 3");
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            OperandValue v{};
            cod_write_opnd32(kind_extern, &v, 0x80000, -6);
        },
        ::testing::ExitedWithCode(1), "Internal error: cod3 6");
}

}  // namespace
