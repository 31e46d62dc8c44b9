// Resolution of frame-relative operands and of the stack and frame
// markers against a fixed frame, with and without a frame pointer; each
// result is encoded and decoded.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "include/block.h"
#include "include/symbol.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;
using testsupport::stdout_to_stderr;

// Fixes a frame in the global cg_frame, builds single instructions whose operands still name a
// frame area, a symbol or a marker, and lets the resolver rewrite them in place. The result is
// then checked in the item itself, in the encoded bytes and, where a disassembler is available, as
// text. Since resolution reads cg_frame and a stack marker changes its depth, a test that switches
// the frame pointer, the depth or the target has to do so before it resolves. Instructions are
// built afresh for each resolution, encoded afterwards and then freed.
class PseudoTest : public BackEndTest {
protected:
    testsupport::OwnedSymbols syms;
    CseSpillEntry spill[3]{};
    Symbol *autov = nullptr, *param = nullptr, *home = nullptr, *bprel = nullptr, *stackrel = nullptr;

    void SetUp() override
    {
        BackEndTest::SetUp();
        cg_frame_reset();
        // Each area starts at its own offset, so an operand resolved against the wrong base comes
        // out with a different displacement.
        CgFrame &f = cg_frame;
        f.depth = 0x18;
        f.has_frame_pointer = 1;
        f.push_reserved = 8;
        f.auto_offset = -0x20;
        f.home_offset = -0x30;
        f.param_offset = 8;
        f.regsave_offset = -0x40;
        f.scratch_offset = -0x50;
        f.alloca_offset = -0x58;
        f.cse_offset = -0x60;
        f.x87_offset = -0x80;
        f.stack_area_size = 0x10;
        f.local_size = 0x70;
        // Only slot 2 counts as reloaded, so a load from it resolves to an address while one from
        // slot 1 is dropped.
        spill[2].flags = CSE_reloaded;
        // The global frame borrows the fixture's own array here; it does not own it.
        f.cse_spill = spill;
        f.cse_slots = 3;
        autov = var("a", kind_auto, -4);
        param = var("p", kind_param, 4);
        home = var("h", kind_regvar_frame, 0);
        bprel = var("b", kind_bp_rel, -8);
        stackrel = var("s", kind_stack_rel, 0x14);
    }
    void TearDown() override
    {
        // cg_frame outlives the fixture while its cse_spill points into the fixture, so the frame
        // is reset before the object goes away.
        cg_frame_reset();
        BackEndTest::TearDown();
    }

    // The storage class is sc_auto whatever the location; the tests choose the addressing through
    // location and the operand kind. A negative offset is stored as its 32-bit pattern, -4 as
    // 0xFFFFFFFC, and has to act as signed again when added to a base.
    Symbol *var(const char *name, unsigned location, int32_t offset)
    {
        Symbol *s = syms.make(name, sc_auto);
        s->location = (uint8_t)location;
        s->offset = (uint32_t)offset;
        return s;
    }

    // MOV EAX, [EBP + operand].
    static CodeItem *load(unsigned kind, int64_t value, Symbol *s = nullptr, uint32_t opcode = 0x8B)
    {
        // ModRM 0x85 is mod 10, reg 000, r/m 101: EAX with EBP plus a 32-bit displacement. The
        // wide form leaves room for any resolved offset without changing the instruction's length.
        CodeItem *c = item(opcode, 0, 0x85);
        c->kind1 = (uint8_t)kind;
        // An operand with a symbol carries a 32-bit offset beside the symbol pointer; one without
        // uses the whole 64-bit value, which for slot kinds is a slot number or a byte offset
        // within the area.
        if (s) {
            c->opnd1.s.offset = (uint32_t)value;
            c->opnd1.s.sym = s;
        } else {
            c->opnd1.value = value;
        }
        return c;
    }

    // Returns an empty string when there is no disassembler or nothing was encoded, so callers
    // must check availability before they compare with real text. The decoding mode follows the
    // current target.
    std::string text(const std::vector<uint8_t> &bytes)
    {
        if (!disasm_unavailable().empty() || bytes.empty())
            return "";
        return disasm(bytes, cod_model64() ? DisasmMode::m64 : DisasmMode::m32).text;
    }
};

TEST_F(PseudoTest, FrameOperandsWithAndWithoutFramePointer)
{
    struct Case {
        const char *what;
        // A function rather than a finished item, because resolution rewrites the item and each
        // case runs twice, once per frame mode.
        std::function<CodeItem *()> make;
        // Area base plus symbol offset plus operand offset plus push_reserved: for the automatic,
        // -0x20 - 4 + 0 + 8 = -0x1c. Parameters leave out push_reserved: 8 + 4 = 0xc. Slot numbers
        // are scaled first, by 4 for a CSE (-0x60 + 2*4 + 8 = -0x50) and by 10 for an x87
        // temporary (-0x80 + 10 + 8 = -0x6e).
        const char *with_bp;
        // The same offset plus the depth 0x18, with ESP as base: -0x1c + 0x18 = -4. Local size,
        // plain displacements and fixed BP offsets get no such step and keep EBP.
        const char *without_bp;
    };
    const Case cases[] = {
        {"automatic", [&] { return load(kind_auto, 0, autov); }, "mov eax, dword ptr [ebp - 0x1c]",
         "mov eax, dword ptr [esp - 4]"},
        {"parameter: no push bytes", [&] { return load(kind_param, 0, param); }, "mov eax, dword ptr [ebp + 0xc]",
         "mov eax, dword ptr [esp + 0x24]"},
        {"register-parameter home", [&] { return load(kind_regvar_frame, 2, home); },
         "mov eax, dword ptr [ebp - 0x26]", "mov eax, dword ptr [esp - 0xe]"},
        {"CSE slot in use", [&] { return load(kind_cse, 2); }, "mov eax, dword ptr [ebp - 0x50]",
         "mov eax, dword ptr [esp - 0x38]"},
        {"floating save", [&] { return load(kind_float_save, 4); }, "mov eax, dword ptr [ebp - 0x44]",
         "mov eax, dword ptr [esp - 0x2c]"},
        {"alloca slot", [&] { return load(kind_alloca, 0); }, "mov eax, dword ptr [ebp - 0x50]",
         "mov eax, dword ptr [esp - 0x38]"},
        {"register save", [&] { return load(kind_reg_save, 4); }, "mov eax, dword ptr [ebp - 0x34]",
         "mov eax, dword ptr [esp - 0x1c]"},
        {"x87 temporary", [&] { return load(kind_x87_temp, 1); }, "mov eax, dword ptr [ebp - 0x6e]",
         "mov eax, dword ptr [esp - 0x56]"},
        {"local size: no frame step", [&] { return load(kind_local_size, -4); }, "mov eax, dword ptr [ebp + 0x6c]",
         "mov eax, dword ptr [ebp + 0x6c]"},
        {"plain displacement", [&] { return load(kind_disp, 0x10); }, "mov eax, dword ptr [ebp + 0x10]",
         "mov eax, dword ptr [ebp + 0x10]"},
        {"fixed BP offset", [&] { return load(kind_bp_rel, 2, bprel); }, "mov eax, dword ptr [ebp - 6]",
         "mov eax, dword ptr [ebp - 6]"},
        {"SP relative", [&] {
             CodeItem *c = load(kind_stack_rel, 0, stackrel);
             // ModRM 0x84 calls for a SIB byte, and SIB 0x24 means base ESP with no index. The
             // operand is relative to SP already, so both frame modes must give the same address.
             c->modrm = 0x84;
             c->sib = 0x24;
             return c;
         },
         "mov eax, dword ptr [esp + 4]", "mov eax, dword ptr [esp + 4]"},
        {"through a SIB byte", [&] {
             CodeItem *c = load(kind_auto, 0, autov);
             // Here the base sits in the SIB byte, so dropping the frame pointer must change the
             // base there and keep the index ECX*4.
             c->modrm = 0x84;
             c->sib = 0x8D;   // [EBP + ECX*4]
             return c;
         },
         "mov eax, dword ptr [ebp + ecx*4 - 0x1c]", "mov eax, dword ptr [esp + ecx*4 - 4]"},
    };
    for (int bp = 1; bp >= 0; bp--) {
        for (const Case &k : cases) {
            cg_frame.has_frame_pointer = bp;
            // The depth is part of every address without a frame pointer, so each case starts
            // again from 0x18.
            cg_frame.depth = 0x18;
            CodeItem *c = k.make();
            cod_resolve_pseudo_instrs(c);
            // Whatever kind went in, a resolved operand is a plain constant displacement.
            EXPECT_EQ(c->kind1, kind_const) << k.what;
            std::vector<uint8_t> bytes = encode(c);
            if (disasm_unavailable().empty()) {
                EXPECT_EQ(text(bytes), bp ? k.with_bp : k.without_bp) << k.what;
            }
            code_list_free(c);
        }
    }
    // Frame slots are marked as such, in use or reserved.
    CodeItem *c = load(kind_reg_save, 0);
    cod_resolve_pseudo_instrs(c);
    EXPECT_TRUE(c->flags & ci_frame_slot);
    code_list_free(c);
    // The alloca slot resolves to an address like the others but does not get the frame-slot flag.
    c = load(kind_alloca, 0);
    cod_resolve_pseudo_instrs(c);
    EXPECT_FALSE(c->flags & ci_frame_slot);
    code_list_free(c);
}

TEST_F(PseudoTest, UnusedSlotsAndSymbolsBecomeNops)
{
    CodeItem *c = load(kind_cse, 1);   // never reloaded
    cod_resolve_pseudo_instrs(c);
    EXPECT_EQ(c->opcode, op_nop);
    code_list_free(c);
    // The same load resolved to [ebp - 0x1c] with these flags clear; this bit alone turns it into
    // a no-op.
    autov->flags = 0x800;
    c = load(kind_auto, 0, autov);
    cod_resolve_pseudo_instrs(c);
    EXPECT_EQ(c->opcode, op_nop);
    code_list_free(c);
    // No pointer reaches it: unused, unless inline assembler may name it.
    autov->flags = 0x400;
    c = load(kind_auto, 0, autov);
    cod_resolve_pseudo_instrs(c);
    EXPECT_EQ(c->opcode, op_nop);
    code_list_free(c);
    // The symbol keeps flags 0x400 from the step before; only the inline assembler setting
    // differs, and the load now survives with displacement 0xFFFFFFE4, which is -0x1c.
    cg_frame.has_inline_asm = 1;
    c = load(kind_auto, 0, autov);
    cod_resolve_pseudo_instrs(c);
    EXPECT_EQ(hex_of(encode(c)), "8B 85 E4 FF FF FF");
    EXPECT_TRUE(c->flags & ci_frame_slot);
    code_list_free(c);
}

TEST_F(PseudoTest, StaticDataBecomesSegmentOffsetsOrExternals)
{
    Symbol *g = syms.make("g", sc_global);
    g->offset = 0x100;
    Symbol *shared = syms.make("c", sc_comdat);
    // ModRM 0x05 is mod 00, r/m 101: a bare 32-bit address with no base register, as static data
    // needs.
    CodeItem *c = item(0x8B, 0, 0x05);
    c->kind1 = kind_data;
    c->opnd1.s.offset = 4;
    c->opnd1.s.sym = g;
    cod_resolve_pseudo_instrs(c);
    EXPECT_EQ(c->kind1, kind_seg_offset);
    encode(c);
    ASSERT_EQ(rec.refs.size(), 1u);
    // The reference lies at code offset 2, behind the opcode and ModRM bytes, and its target is
    // the symbol's 0x100 plus the operand's 4.
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::segment, SEG_code, 2, 0x104, SEG_data, nullptr, ci_fix_off}));
    code_list_free(c);

    c = item(0x8B, 0, 0x05);
    c->kind1 = kind_udata;
    c->opnd1.s.sym = g;
    cod_resolve_pseudo_instrs(c);
    EXPECT_EQ(c->opnd1.seg.seg, SEG_udata);
    EXPECT_EQ(c->opnd1.seg.offset, 0x100u);
    // The item is used again, so its operand is filled in anew: the last resolution replaced
    // symbol and offset with a segment and offset.
    c->kind1 = kind_data;
    c->opnd1.s.offset = 0;
    c->opnd1.s.sym = shared;
    cod_resolve_pseudo_instrs(c);
    EXPECT_EQ(c->kind1, kind_extern);
    // An operand already in segment form is still rewritten: segment 7 comes out as SEG_data.
    c->kind1 = kind_seg_offset;
    c->opnd1.seg.seg = 7;
    cod_resolve_pseudo_instrs(c);
    EXPECT_EQ(c->opnd1.seg.seg, SEG_data);
    code_list_free(c);

    // For the 64-bit target the same global, which became an offset in SEG_udata above, is
    // referred to as an external.
    target(8);
    c = item(0x8B, 0, 0x05);
    c->kind1 = kind_udata;
    c->opnd1.s.sym = g;
    cod_resolve_pseudo_instrs(c);
    EXPECT_EQ(c->kind1, kind_extern);
    code_list_free(c);
}

TEST_F(PseudoTest, RegisterVariablesBecomeRegisterOperands)
{
    Symbol *r = var("r", kind_reg, 0);
    // The register number and the mask in regsave have to agree: number 3 goes with bit 3, 0x8.
    r->cg_word4 = 3;   // BX
    r->regsave = 0x8;
    CodeItem *c = load(kind_reg, 0, r);
    cod_resolve_pseudo_instrs(c);
    EXPECT_EQ(hex_of(encode(c)), "8B C3");
    code_list_free(c);
    // Offset 1 in a byte load selects the high half of BX, register code 7, hence ModRM 0xC7.
    c = load(kind_reg, 1, r, 0x8A);   // the second byte
    cod_resolve_pseudo_instrs(c);
    std::vector<uint8_t> bytes = encode(c);
    EXPECT_EQ(hex_of(bytes), "8A C7");
    EXPECT_EQ(text(bytes), disasm_unavailable().empty() ? "mov al, bh" : "");
    code_list_free(c);
    // Further in, the variable has its slot in the automatic area.
    c = load(kind_reg, 4, r);
    cod_resolve_pseudo_instrs(c);
    // Offset 4 lies past the 32-bit register, so memory is used: -0x20 + 0 + 4 + 8 = -0x14,
    // encoded as EC FF FF FF.
    EXPECT_EQ(hex_of(encode(c)), "8B 85 EC FF FF FF");
    code_list_free(c);

    target(8);
    r->cg_word4 = 9;
    r->regsave = 1u << 9;
    c = load(kind_reg, 0, r);
    c->rex = REX_W;
    cod_resolve_pseudo_instrs(c);
    bytes = encode(c);
    // R9 needs REX.B beside the REX.W already set, which makes 0x49, and its low three bits 001 go
    // into r/m.
    EXPECT_EQ(hex_of(bytes), "49 8B C1");
    EXPECT_EQ(text(bytes), disasm_unavailable().empty() ? "mov rax, r9" : "");
    code_list_free(c);
}

// Resolution walks the list in order, so a marker affects just the instructions behind it.
TEST_F(PseudoTest, MarkersTrackTheDepthAndLoadTheFrameAddress)
{
    // Four bytes pushed between two loads of the same variable: without a
    // frame pointer the second one is four bytes further from SP.
    cg_frame.has_frame_pointer = 0;
    CodeItem *first = load(kind_auto, 0, autov);
    CodeItem *push = item(ps_stack_adjust);
    push->opnd1.value = 4;
    CodeItem *second = load(kind_auto, 0, autov);
    CodeItem *addr = item(ps_frame_addr, 0, 2);   // into EDX
    CodeItem *rel = item(0x8B, 0, 0x84, 0x24);
    rel->kind1 = kind_stack_rel;
    rel->opnd1.s.sym = stackrel;
    first->next = push;
    push->next = second;
    second->next = addr;
    addr->next = rel;
    cod_resolve_pseudo_instrs(first);
    // The marker has done its work once the depth is raised; it stays in the list as a no-op and
    // adds no bytes to the encoding below.
    EXPECT_EQ(push->opcode, op_nop);
    // 0x18 + 4. The new depth remains in the global frame after the call, so later code in the
    // test sets it again where it matters.
    EXPECT_EQ(cg_frame.depth, 0x1C);
    // The displacements are -4 for the first load, 0 for the second, 0x1C for the frame address,
    // and 8 for the SP-relative load, which gave 4 at depth 0x18.
    EXPECT_EQ(hex_of(encode(first)),
              "8B 84 24 FC FF FF FF 8B 84 24 00 00 00 00 8D 94 24 1C 00 00 00 8B 84 24 08 00 00 00");
    if (disasm_unavailable().empty()) {
        EXPECT_EQ(disasm(encode(addr), DisasmMode::m32).text, "lea edx, [esp + 0x1c]");
    }
    code_list_free(first);

    cg_frame.has_frame_pointer = 1;
    addr = item(ps_frame_addr, 0, 2);
    cod_resolve_pseudo_instrs(addr);
    // With a frame pointer the address is already in EBP, so a register move replaces the LEA.
    EXPECT_EQ(hex_of(encode(addr)), "89 EA");
    code_list_free(addr);

    target(8);
    for (int bp = 1; bp >= 0; bp--) {
        cg_frame.has_frame_pointer = bp;
        cg_frame.depth = 0x18;
        addr = item(ps_frame_addr, 0, 9);   // into R9
        cod_resolve_pseudo_instrs(addr);
        std::vector<uint8_t> bytes = encode(addr);
        // The move has R9 in r/m and needs REX.B (0x49); the LEA has it in the reg field and needs
        // REX.R (0x4C).
        EXPECT_EQ(hex_of(bytes), bp ? "49 89 E9" : "4C 8D 8C 24 18 00 00 00");
        if (disasm_unavailable().empty()) {
            EXPECT_EQ(text(bytes), bp ? "mov r9, rbp" : "lea r9, [rsp + 0x18]");
        }
        code_list_free(addr);
    }
}

TEST_F(PseudoTest, ImmediateFrameOperands)
{
    struct Case {
        unsigned kind;
        Symbol *sym;
        int64_t value;
        int64_t result;
    } cases[] = {
        {kind_auto, autov, 0, -0x1C},        {kind_regvar_frame, home, 0, -0x28}, {kind_param, param, 0, 12},
        {kind_float_save, nullptr, 2, -0x46}, {kind_alloca, nullptr, 0, -0x50},  {kind_bp_rel, bprel, 0, -8},
        {kind_stack_rel, stackrel, 0, 0x14},  {kind_local_size, nullptr, 0, 0x70},
    };
    for (const Case &k : cases) {
        CodeItem *c = item(0xC7, 0, 0xC1);   // MOV ECX, imm
        // The pseudo kind goes into the second operand, the immediate, so the resolved offset
        // itself is the value and no base register is involved. The sums are those of the memory
        // form with a frame pointer, as in -0x50 + 2 + 8 = -0x46 for the floating save; the
        // SP-relative symbol gives its plain offset 0x14.
        c->kind2 = (uint8_t)k.kind;
        if (k.sym) {
            c->opnd2.s.offset = (uint32_t)k.value;
            c->opnd2.s.sym = k.sym;
        } else {
            c->opnd2.value = k.value;
        }
        cod_resolve_pseudo_instrs(c);
        EXPECT_EQ(c->kind2, kind_const) << (int)k.kind;
        EXPECT_EQ(c->opnd2.value, k.result) << (int)k.kind;
        encode(c);
        code_list_free(c);
    }
}

TEST_F(PseudoTest, BlocksOutsideThePrologAndFrameOffsets)
{
    BasicBlock b{};
    b.bflags = BF_outside_prolog;
    b.code = load(kind_auto, 0, autov);
    cod_resolve_block_pseudo(&b);
    // Depth minus the word size, no frame pointer: -0x1C - 4.
    EXPECT_EQ(hex_of(encode(b.code)), "8B 84 24 E0 FF FF FF");
    // The depth and frame pointer setting used for such a block hold for that block alone; left in
    // place, they would shift the operands of the blocks resolved after it.
    EXPECT_EQ(cg_frame.depth, 0x18);
    EXPECT_EQ(cg_frame.has_frame_pointer, 1);
    code_list_free(b.code);
    b.bflags = 0;
    b.code = load(kind_auto, 0, autov);
    cod_resolve_block_pseudo(&b);
    EXPECT_EQ(hex_of(encode(b.code)), "8B 85 E4 FF FF FF");
    code_list_free(b.code);
    // A null block is accepted and does nothing that the test could trip over.
    cod_resolve_block_pseudo(nullptr);

    // The helper gives the EBP-relative offset of a symbol as a number, with the same sums as the
    // operands: -0x20 - 4 + 8, -0x30 + 0 + 8 and 8 + 4.
    EXPECT_EQ(cod_local_frame_offset(autov), -0x1C);
    EXPECT_EQ(cod_local_frame_offset(home), -0x28);
    EXPECT_EQ(cod_local_frame_offset(param), 12);
}

TEST_F(PseudoTest, BrokenOperandsAreInternalErrors)
{
    Symbol *r = var("r", kind_reg, 0);
    r->cg_word4 = 6;   // SI
    r->regsave = 0x40;
    struct Case {
        const char *what;
        std::function<void()> run;
        const char *message;
    } cases[] = {
        {"a register as an immediate",
         [&] {
             CodeItem *c = item(0xC7, 0, 0xC1);
             c->kind2 = kind_reg;
             c->opnd2.s.sym = r;
             cod_resolve_pseudo_instrs(c);
         },
         "Internal error: cod3 20"},
        {"no frame pointer in 16 bits",
         [&] {
             target(2);
             cg_frame.has_frame_pointer = 0;
             CodeItem *c = load(kind_alloca, 0);
             // In 16-bit addressing r/m 110 with a displacement is BP, so the base is right and
             // the absent frame pointer alone is at fault.
             c->modrm = 0x86;
             cod_resolve_pseudo_instrs(c);
         },
         "Internal error: cod3 21"},
        {"a SIB base other than BP",
         [&] {
             cg_frame.has_frame_pointer = 0;
             CodeItem *c = load(kind_alloca, 0);
             // SIB 0x24 has ESP as base, and only a BP base can be exchanged for SP.
             c->modrm = 0x84;
             c->sib = 0x24;
             cod_resolve_pseudo_instrs(c);
         },
         "Internal error: cod3 22"},
        {"an r/m other than BP",
         [&] {
             cg_frame.has_frame_pointer = 0;
             CodeItem *c = load(kind_alloca, 0);
             // R/m 011 is EBX, which cannot stand for the frame.
             c->modrm = 0x83;
             cod_resolve_pseudo_instrs(c);
         },
         "Internal error: cod3 23"},
        {"the high byte of SI", [&] { cod_resolve_pseudo_instrs(load(kind_reg, 1, r, 0x8A)); },
         "Internal error: cod3 24"},
        {"R8 in 32 bits",
         [&] {
             r->cg_word4 = 8;
             r->regsave = 0x100;
             cod_resolve_pseudo_instrs(load(kind_reg, 0, r));
         },
         "Internal error: cod3 25"},
        {"a mask beyond the register",
         [&] {
             // 0xC0 names registers 6 and 7 while the variable's register is 6 alone.
             r->regsave = 0xC0;
             cod_resolve_pseudo_instrs(load(kind_reg, 0, r));
         },
         "Internal error: cod3 26"},
        {"LEA of a register variable", [&] { cod_resolve_pseudo_instrs(load(kind_reg, 0, r, 0x8D)); },
         "Internal error: cod3 27"},
        {"the frame offset of another kind", [&] { cod_local_frame_offset(bprel); }, "Internal error: cod3 28"},
        {"the frame offset without frame pointer",
         [&] {
             cg_frame.has_frame_pointer = 0;
             cod_local_frame_offset(autov);
         },
         "Internal error: cod3 29"},
    };
    // The exit assertion runs each case in a child process, so changes to r, the target or the
    // frame do not reach the next case. It matches the message against stderr, which is why stdout
    // is redirected there first.
    for (const Case &k : cases)
        EXPECT_EXIT((stdout_to_stderr(), k.run()), ::testing::ExitedWithCode(1), k.message) << k.what;
}

}  // namespace
