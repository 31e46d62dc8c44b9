// Symbol references in 16-bit code: each operand field is left for the
// object writer with the fixup flags of its use, the bytes around it mean
// what the record says (capstone in 16-bit mode is the oracle), and the
// code offset moves by the size computed for the record, also for far
// fields the object writer writes nothing for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;

class EncodeRefs16Test : public BackEndTest {
protected:
    testsupport::OwnedSymbols syms;
    TypeNode far_func{};

    void SetUp() override
    {
        BackEndTest::SetUp();
        target(2);
        far_func.ty = ty_far_cfunc;
    }
};

TEST_F(EncodeRefs16Test, SymbolOperandsLeaveTheirFieldToTheObjectWriter)
{
    Symbol *ext = syms.make("ext", sc_extern);
    Symbol *far_data = syms.make("fd", sc_extern);
    Symbol *code_data = syms.make("cd", sc_static);
    Symbol *near_fn = syms.make("nf", sc_extern);
    Symbol *far_fn = syms.make("ff", sc_extern);
    far_fn->type = &far_func;
    Symbol *placed = syms.make("placed", sc_global);
    placed->segment = SEG_code;
    placed->offset = 0x100;

    struct Case {
        const char *what;
        CodeItem *record;
        const char *text;       // capstone, 16-bit mode, at offset 0x10
        bool ref;               // a symbol reference is made
        unsigned at;            // its offset from the record's start
        Symbol *sym;
        uint32_t value, flags;
    };
    const Case cases[] = {
        {"MOV AX, [ext + 6]", sym1(item(0x8B, 0, 0x06), kind_extern, ext, 6), "mov ax, word ptr [0]", true, 2, ext, 6,
         ci_fix_off},
        {"MOV AX, [BX + ext]", sym1(item(0x8B, 0, 0x87), kind_extern, ext), "mov ax, word ptr [bx]", true, 2, ext, 0,
         ci_fix_off},
        {"ADD [BP + SI + ext], 5 (word immediate after the field)",
         with2(sym1(item(0x81, 0, 0x82), kind_extern, ext, 2), kind_const, 5), "add word ptr [bp + si], 5", true, 2,
         ext, 2, ci_fix_off},
        {"MOV AX, ES:[fd]", sym1(item(0x8B, ci_seg_es, 0x06), kind_far_data, far_data, 4),
         "mov ax, word ptr es:[0]", true, 3, far_data, 4, ci_fix_off},
        {"MOV AX, CS:[cd]", sym1(item(0x8B, ci_seg_cs, 0x06), kind_cs_data, code_data),
         "mov ax, word ptr cs:[0]", true, 3, code_data, 0, ci_fix_off},
        {"MOV AX, [ext] in its accumulator form", sym1(item(0xA1, ci_fix_off), kind_extern, ext, 8),
         "mov ax, word ptr [0]", true, 1, ext, 8, ci_fix_off},
        {"MOV BX, offset ext", sym2(item(0xBB, ci_fix_off), kind_extern, ext, 2), "mov bx, 0", true, 1, ext, 2,
         ci_fix_off},
        {"MOV CX, seg ff", sym2(item(0xB9, ci_fix_seg), kind_func, far_fn), "mov cx, 0", true, 1, far_fn, 0,
         ci_fix_seg},
        {"CALL nf", sym2(item(0xE8, ci_fix_off), kind_func, near_fn), "call 0x13", true, 1, near_fn, 0,
         ci_fix_off | ci_self_rel},
        {"CALL placed", sym2(item(0xE8, ci_fix_off), kind_func, placed), "call 0x100", false, 0, nullptr, 0, 0},
        {"CALL far ff", sym2(item(0x9A, ci_fix_seg | ci_fix_off), kind_func, far_fn), "lcall 0:0", true, 1, far_fn, 0,
         ci_fix_seg | ci_fix_off},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unsigned size = cod_instr_size(c.record);
        std::vector<uint8_t> bytes = encode(c.record, 0x10);
        bytes.resize(size);   // a field left to the writer at the end is room, not bytes
        EXPECT_EQ(out_segments[SEG_code].offset, 0x10 + size);
        if (disasm_unavailable().empty()) {
            Decoded d = disasm(bytes, DisasmMode::m16, 0x10);
            EXPECT_EQ(d.text, c.text) << hex_of(bytes);
            EXPECT_EQ(d.length, size) << hex_of(bytes);
        }
        if (!c.ref) {
            EXPECT_TRUE(rec.refs.empty());
            continue;
        }
        ASSERT_EQ(rec.refs.size(), 1u);
        EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::symbol, SEG_code, 0x10 + c.at, c.value, 0, c.sym, c.flags}));
    }
}

// Static data of this module is addressed by a segment-relative reference.
TEST_F(EncodeRefs16Test, StaticDataTakesASegmentRelativeReference)
{
    CodeItem *load = item(0x8B, 0, 0x1E);   // MOV BX, [seg 2 + 0x40]
    load->kind1 = kind_seg_offset;
    load->opnd1.seg.offset = 0x40;
    load->opnd1.seg.seg = SEG_data;
    std::vector<uint8_t> b = encode(load);
    EXPECT_EQ(out_segments[SEG_code].offset, 4u);
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::segment, SEG_code, 2, 0x40, SEG_data, nullptr, ci_fix_off}));
    if (disasm_unavailable().empty()) {
        b.resize(4);
        EXPECT_EQ(disasm(b, DisasmMode::m16).text, "mov bx, word ptr [0]");
    }
}

// CALL and JMP ptr16:16 or ptr16:32: the pointer is the object writer's;
// when it writes none the field keeps its room (four bytes in 16-bit code,
// six in 32-bit code), when it does, the offset moves by what it wrote.
TEST_F(EncodeRefs16Test, FarPointersKeepTheSizeComputedForThem)
{
    Symbol *f = syms.make("f", sc_extern);
    f->type = &far_func;
    struct Case {
        int word_size;
        uint32_t opcode, flags;
        bool segment;   // through a segment and offset, not a symbol
        int written;    // what the symbol-reference entry answers
        unsigned size;
    };
    const Case cases[] = {
        {2, 0x9A, 0, false, 0, 5},        {2, 0xEA, 0, false, 0, 5},       {2, 0x9A, 0, true, 0, 5},
        {2, 0x9A, ci_opsize, false, 0, 8}, {2, 0x9A, 0, false, 7, 5},       {4, 0x9A, 0, false, 0, 7},
        {4, 0x9A, 0, true, 0, 7},          {4, 0xEA, ci_opsize, true, 0, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.word_size << " " << std::hex << c.opcode << " " << c.flags << " "
                                        << c.segment << " " << c.written);
        target(c.word_size);
        rec.clear();
        rec.reference_result = c.written;
        CodeItem *r = item(c.opcode, c.flags | ci_fix_seg | ci_fix_off);
        if (c.segment) {
            r->kind2 = kind_seg_offset;
            r->opnd2.seg.offset = 0x22;
            r->opnd2.seg.seg = 3;
        } else {
            sym2(r, kind_func, f);
        }
        CodeItem *after = item(0x90);
        r->next = after;
        unsigned prefix = (c.flags & ci_opsize) ? 1 : 0;
        EXPECT_EQ(cod_instr_size(r), c.size);
        out_segments[SEG_code].offset = 0x20;
        unsigned end = 0x20 + (c.written ? prefix + 1 + c.written : c.size);
        EXPECT_EQ(cod_emit_code(r), end + 1);
        ASSERT_EQ(rec.refs.size(), 1u);
        EXPECT_EQ(rec.refs[0].offset, 0x20 + prefix + 1);
        // The NOP that follows lands after the field.
        const std::vector<uint8_t> &b = rec.bytes[SEG_code];
        ASSERT_EQ(b.size(), end + 1);
        EXPECT_EQ(b.back(), 0x90);
    }
}

}  // namespace
