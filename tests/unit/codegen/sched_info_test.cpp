// The scheduler's description of single instructions: a table of forms
// with what each reads and writes, its address registers, stack and x87
// effects, pairing class and micro-operations; a sweep over the opcode
// tables that checks every described effect against capstone's detail
// mode on the bytes the encoder writes for the same record; and the three
// placement predicates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/cgsched.h"
#include "include/settings.h"
#include "tests/unit/codegen/support/backend.h"

#ifdef QUILLAN_HAVE_CAPSTONE
#include <capstone.h>
#endif

namespace {

using testsupport::BackEndTest;
using testsupport::stdout_to_stderr;

// The register bits follow the x86 register numbers, so register n is bit 1 << n: BX is number 3
// and has 0x08, DI is number 7 and has 0x80. The other names are the scheduler's own bits, so
// expected masks compare directly with what sched_get_info fills in.
enum : uint32_t {
    AX = 0x01, CX = 0x02, DX = 0x04, BX = 0x08, SP = 0x10, BP = 0x20, SI = 0x40, DI = 0x80,
    MEM = sm_mem, FL = sm_flags, SW = sm_x87_sw, TOP = sm_x87_top, ANY = sm_any,
};
// Marks a form without an immediate. Zero cannot serve, because the CALL rows carry a real second
// operand of 0.
constexpr int64_t NO_IMM = 0x7FFFFFFFFFFF;

// A record in compact form, filled by position in the tables. The opcode, flags and encoding bytes
// go to item(); kind1 and v1 become the first operand, which holds the displacement or the direct
// address, and imm becomes a constant second operand.
struct Form {
    uint32_t opcode, flags;
    uint8_t modrm, sib, rex;
    uint8_t kind1;
    int64_t v1;
    int64_t imm;
};

// Expected values for one form, also filled by position. All but uops are compared with the
// description made at processor level 5; uops is compared with a second description made at level
// 7.
struct Expect {
    uint32_t reads, writes, addr;
    int pair;      // pairing class at processor level 5
    int uops;      // micro-operations at processor level 7
    int opsize;
    // Identifies the addressing form without the ModRM reg field, with the SIB byte in the next
    // higher byte. Both displacement sizes and a plain base share a key: [EBX] (ModRM 03) and
    // [EBX+8] (ModRM 7B) give 0x83. [ESP+8] has ModRM 44 and SIB 24 and gives 0x2484; base R11
    // adds 0x10000 to the key of EBX.
    uint32_t key;
    // Both are signed changes. The stack one is in bytes, so PUSH EBX gives -4 with 32-bit words;
    // the depth one counts x87 stack entries, so FLD gives 1 and FCOMPP gives -2.
    int stack, depth;
    uint8_t info;
};

// One row of the table. The word size is part of it because the same bytes mean different things:
// opcode 53 moves SP by 2, 4 or 8 bytes.
struct Case {
    const char *what;
    int word_size;
    Form form;
    Expect want;
};

#ifdef QUILLAN_HAVE_CAPSTONE
// What capstone's detail mode says an instruction reads and writes, in
// the scheduler's effect bits.
struct Oracle {
    // Stays false unless capstone opened and decoded exactly the given bytes as one instruction;
    // the two masks mean nothing until it is true.
    bool ok = false;
    uint32_t reads = 0, writes = 0;
};

// Folds all widths and halves of a register into one bit, so AH, AL and EAX count as the same
// resource. Registers without an effect bit, such as the segment registers, give 0 and therefore
// drop out of the comparison.
uint32_t reg_effect(unsigned r)
{
    switch (r) {
    case X86_REG_AL: case X86_REG_AH: case X86_REG_AX: case X86_REG_EAX: case X86_REG_RAX: return AX;
    case X86_REG_CL: case X86_REG_CH: case X86_REG_CX: case X86_REG_ECX: case X86_REG_RCX: return CX;
    case X86_REG_DL: case X86_REG_DH: case X86_REG_DX: case X86_REG_EDX: case X86_REG_RDX: return DX;
    case X86_REG_BL: case X86_REG_BH: case X86_REG_BX: case X86_REG_EBX: case X86_REG_RBX: return BX;
    case X86_REG_SPL: case X86_REG_SP: case X86_REG_ESP: case X86_REG_RSP: return SP;
    case X86_REG_BPL: case X86_REG_BP: case X86_REG_EBP: case X86_REG_RBP: return BP;
    case X86_REG_SIL: case X86_REG_SI: case X86_REG_ESI: case X86_REG_RSI: return SI;
    case X86_REG_DIL: case X86_REG_DI: case X86_REG_EDI: case X86_REG_RDI: return DI;
    case X86_REG_EFLAGS: return FL;
    case X86_REG_FPSW: return SW;
    default:
        // The x87 registers are not told apart: any of the eight counts as the stack top. The
        // range test relies on capstone numbering ST0 to ST7 in sequence.
        if (r >= X86_REG_ST0 && r <= X86_REG_ST7)
            return TOP;
        return 0;
    }
}

// Collects effects from three places: the register lists, the explicit memory operands and the
// flag masks. The x87 argument has to be right, since it decides whether the flag masks are read
// at all.
Oracle oracle(const std::vector<uint8_t> &bytes, bool x87)
{
    Oracle o;
    csh h;
    // The decoder is fixed to 32-bit mode, so callers may pass only bytes encoded for a 4-byte
    // word size; Forms leaves its 16-bit and 64-bit rows out for this reason.
    if (cs_open(CS_ARCH_X86, CS_MODE_32, &h) != CS_ERR_OK)
        return o;
    // Without this option capstone fills in no detail, and both the register query and the operand
    // loop below depend on it.
    cs_option(h, CS_OPT_DETAIL, CS_OPT_ON);
    cs_insn *insn = nullptr;
    // The size test rejects a decode that stops early, where the effects would belong to a shorter
    // instruction than the one encoded.
    if (cs_disasm(h, bytes.data(), bytes.size(), 0, 1, &insn) == 1 && insn[0].size == bytes.size()) {
        o.ok = true;
        cs_regs rd, wr;
        uint8_t nr = 0, nw = 0;
        // This query covers implicit registers as well as the written operands, so SP in a PUSH or
        // DX in a MUL is reported although no operand names it. EFLAGS and the x87 status word can
        // also arrive this way.
        if (cs_regs_access(h, &insn[0], rd, &nr, wr, &nw) == CS_ERR_OK) {
            for (unsigned i = 0; i < nr; i++)
                o.reads |= reg_effect(rd[i]);
            for (unsigned i = 0; i < nw; i++)
                o.writes |= reg_effect(wr[i]);
        }
        const cs_x86 &x = insn[0].detail->x86;
        // Only operands of memory type are looked at, so the implicit stack access of a PUSH of a
        // register is not demanded of the scheduler here; the Forms table checks that one by its
        // expected masks.
        for (unsigned i = 0; i < x.op_count; i++) {
            if (x.operands[i].type != X86_OP_MEM)
                continue;
            if (x.operands[i].access & CS_AC_READ)
                o.reads |= MEM;
            if (x.operands[i].access & CS_AC_WRITE)
                o.writes |= MEM;
        }
        // For x87 instructions capstone keeps the x87 condition flags in the same storage as
        // eflags, so testing these masks there would misread them as processor flags.
        if (!x87) {
            const uint64_t tested = X86_EFLAGS_TEST_OF | X86_EFLAGS_TEST_SF | X86_EFLAGS_TEST_ZF |
                                    X86_EFLAGS_TEST_PF | X86_EFLAGS_TEST_CF | X86_EFLAGS_TEST_AF;
            // A flag that is forced to 0 or 1 counts as written just like one that is computed, so
            // the set and reset bits are listed here too.
            const uint64_t changed = 0x3FULL | (0x3FULL << 40) | X86_EFLAGS_RESET_OF | X86_EFLAGS_RESET_CF |
                                     X86_EFLAGS_RESET_SF | X86_EFLAGS_RESET_AF | X86_EFLAGS_RESET_PF |
                                     X86_EFLAGS_RESET_ZF | X86_EFLAGS_SET_CF | X86_EFLAGS_SET_OF |
                                     X86_EFLAGS_SET_SF | X86_EFLAGS_SET_ZF | X86_EFLAGS_SET_AF | X86_EFLAGS_SET_PF;
            if (x.eflags & tested)
                o.reads |= FL;
            if (x.eflags & changed)
                o.writes |= FL;
        }
        cs_free(insn, 1);
    }
    // Reached after a failed decode as well, so the handle is closed on that path too, with ok
    // still false.
    cs_close(&h);
    return o;
}
#endif

// Helpers for the usual sequence: make a record, describe it, then encode it for the check against
// capstone. Describing changes both the record and the global settings, so the order of these
// calls matters.
class SchedInfoTest : public BackEndTest {
protected:
    // The record returned belongs to the caller, and the tests free it with code_list_free.
    static CodeItem *make(const Form &f)
    {
        CodeItem *c = item(f.opcode, f.flags, f.modrm, f.sib, f.rex);
        c->kind1 = f.kind1;
        c->opnd1.value = f.v1;
        // Forms without an immediate keep the second operand as item() left it. RecordChanges uses
        // this to set an operand kind of its own.
        if (f.imm != NO_IMM)
            with2(c, kind_const, f.imm);
        return c;
    }

    // Returns the description by value but also rewrites the record passed in, so a second
    // description at another level needs a fresh record. The word size is not set here; a caller
    // that needs a particular one calls target() beforehand.
    static SchedInfo describe(CodeItem *c, int cpu)
    {
        // Must come before sched_get_info, which works for the current processor level. The
        // setting is global and stays in force after the call.
        settings.target_cpu = (uint8_t)cpu;
        SchedInfo si;
        sched_get_info(&si, c);
        return si;
    }

    // Every effect capstone reports for the encoded record is among the
    // described ones. A flag read is also covered by a flag write on a
    // record that keeps its flags (ci_flags_used): that orders it against
    // every other flag writer.
    void cross_check(const char *what, CodeItem *c, const SchedInfo &si, bool x87)
    {
#ifdef QUILLAN_HAVE_CAPSTONE
        // A record described as touching everything already conflicts with whatever capstone could
        // report, so there is nothing left to miss.
        if (si.reads & ANY)
            return;
        // The record has been described by now, so these are the bytes of the rewritten form;
        // RecordChanges checks on sample forms that the rewriting does not alter them.
        std::vector<uint8_t> bytes = encode(c);
        Oracle o = oracle(bytes, x87);
        // A failed assertion returns from this helper only. The calling loop goes on, still frees
        // its record and tries the next form.
        ASSERT_TRUE(o.ok) << what << ": " << hex_of(bytes);
        // Where capstone's detail mode is wrong: LEA reads no memory, TEST
        // writes neither its operand nor the accumulator, CDQ leaves EAX
        // alone and an x87 store reads no memory.
        unsigned op = c->opcode, reg = (c->modrm >> 3) & 7;
        // A described memory write is what marks an x87 record as a store. An x87 load or
        // arithmetic form keeps its memory read, which must then be described.
        if (op == 0x8D || (x87 && (si.writes & MEM)))
            o.reads &= ~MEM;
        if (op == 0xA8 || op == 0xA9 || op == 0x99)
            o.writes &= ~AX;
        // Only reg field 0 is TEST. The same opcodes with 2 and 3 are NOT and NEG, which do write
        // their operand, so the bit must remain for them.
        if ((op == 0xF6 || op == 0xF7) && reg == 0)
            o.writes &= ~MEM;
        uint32_t reads = si.reads;
        // RCL EDX,1 shows the need: it is described as reading only DX, while capstone also
        // reports a read of the carry. The record is marked as using its flags and described as
        // writing them, so the read is accepted.
        if ((si.writes & FL) && (c->flags & ci_flags_used))
            reads |= FL;
        // The two x87 bits are taken out of the bit-by-bit comparison, because the two sides
        // divide x87 state differently. The last check asks only that some x87 effect is described
        // when capstone reports one.
        uint32_t x87_state = x87 ? SW | TOP : 0;
        // The comparison goes one way: describing too much passes, describing too little fails.
        // ADD ESP,8 is described as writing memory, which capstone does not report, and that is
        // accepted because it only restricts movement.
        EXPECT_EQ(o.reads & ~reads & ~x87_state, 0u) << what << ": " << hex_of(bytes);
        EXPECT_EQ(o.writes & ~si.writes & ~x87_state, 0u) << what << ": " << hex_of(bytes);
        if (x87 && ((o.reads | o.writes) & (SW | TOP))) {
            EXPECT_NE((si.reads | si.writes) & (SW | TOP), 0u) << what;
        }
#else
        (void)what, (void)c, (void)si, (void)x87;
#endif
    }
};

TEST_F(SchedInfoTest, Forms)
{
    // How a row reads, with LEA EAX,[EBX+ECX*4+8]: ModRM 44 means a SIB byte and an 8-bit
    // displacement, and SIB 8B is base EBX, index ECX, scale 4. Hence BX and CX are both read and
    // address registers, AX is written, and the key is 8B84. Memory is absent from the reads since
    // LEA only computes the address.
    const Case cases[] = {
        {"PUSH EBX", 4, {0x53, 0, 0, 0, 0, 0, 0, NO_IMM},
         {BX | SP, SP | MEM, SP, 7, 3, 4, 0, -4, 0, si_push_reg}},
        {"PUSH ESP", 4, {0x54, 0, 0, 0, 0, 0, 0, NO_IMM}, {SP, SP | MEM, SP, 7, 3, 4, 0, -4, 0, 0}},
        {"POP ECX", 4, {0x59, 0, 0, 0, 0, 0, 0, NO_IMM}, {SP | MEM, CX | SP | MEM, SP, 7, 2, 4, 0, 4, 0, 0}},
        {"PUSH DWORD [ESI]", 4, {0xFF, 0, 0x36, 0, 0, 0, 0, NO_IMM},
         {SP | SI | MEM, SP | MEM, SP | SI, 0, 4, 4, 0x86, -4, 0, si_memory}},
        {"PUSH imm8", 4, {0x6A, 0, 0, 0, 0, 0, 0, 7}, {SP, SP | MEM, SP, 7, 5, 4, 0, -4, 0, 0}},
        {"MOV EAX,[EBX]", 4, {0x8B, 0, 0x03, 0, 0, 0, 0, NO_IMM},
         {BX | MEM, AX, BX, 3, 1, 4, 0x83, 0, 0, si_memory}},
        {"MOV EAX,[EBP-4]", 4, {0x8B, 0, 0x45, 0, 0, kind_const, 0xFC, NO_IMM},
         {BP | MEM, AX, BP, 3, 1, 4, 0x85, 0, 0, si_memory}},
        {"MOV EAX,[ESP+8]", 4, {0x8B, 0, 0x44, 0x24, 0, kind_const, 8, NO_IMM},
         {SP | MEM, AX, SP, 3, 1, 4, 0x2484, 0, 0, si_memory}},
        {"MOV EAX,[1000h]", 4, {0x8B, 0, 0x05, 0, 0, kind_const, 0x1000, NO_IMM},
         {MEM, AX, 0, 3, 1, 4, 0x05, 0, 0, si_memory}},
        {"MOV EAX,[ECX*4+10h]", 4, {0x8B, 0, 0x04, 0x8D, 0, kind_const, 0x10, NO_IMM},
         {CX | MEM, AX, CX, 3, 1, 4, 0x8D04, 0, 0, si_memory}},
        {"MOV EAX,[moffs]", 4, {0xA1, 0, 0, 0, 0, kind_const, 0x2000, NO_IMM},
         {MEM, AX, 0, 3, 1, 4, 0x05, 0, 0, si_memory}},
        {"MOV [EDI+8],CL", 4, {0x88, 0, 0x4F, 0, 0, kind_const, 8, NO_IMM},
         {CX | DI, MEM, DI, 3, 2, 1, 0x87, 0, 0, si_memory}},
        {"MOV DH,[ESI]", 4, {0x8A, 0, 0x36, 0, 0, 0, 0, NO_IMM}, {SI | MEM, DX, SI, 3, 1, 1, 0x86, 0, 0, si_memory}},
        {"LEA EAX,[EBX+ECX*4+8]", 4, {0x8D, 0, 0x44, 0x8B, 0, kind_const, 8, NO_IMM},
         {BX | CX, AX, BX | CX, 3, 1, 4, 0x8B84, 0, 0, si_memory}},
        {"TEST AH,AH", 4, {0x84, 0, 0xE4, 0, 0, 0, 0, NO_IMM}, {AX, FL, 0, 3, 1, 1, 0, 0, 0, 0}},
        {"TEST [EBX],EAX", 4, {0x85, 0, 0x03, 0, 0, 0, 0, NO_IMM}, {AX | BX | MEM, FL, BX, 0, 2, 4, 0x83, 0, 0, si_memory}},
        {"ADD ESP,8", 4, {0x83, 0, 0xC4, 0, 0, 0, 0, 8}, {SP, SP | FL | MEM, 0, 3, 1, 4, 0, 8, 0, 0}},
        {"SUB ESP,100h", 4, {0x81, 0, 0xEC, 0, 0, 0, 0, 0x100}, {SP, SP | FL | MEM, 0, 3, 1, 4, 0, -0x100, 0, 0}},
        {"ADC EAX,ECX imm", 4, {0x83, 0, 0xD0, 0, 0, 0, 0, 1}, {AX | FL, AX | FL, 0, 1, 2, 4, 0, 0, 0, 0}},
        {"CMP DWORD [EBX+8],5", 4, {0x83, 0, 0x7B, 0, 0, kind_const, 8, 5},
         {BX | MEM, FL, BX, 0, 2, 4, 0x83, 0, 0, si_memory}},
        {"CMP DWORD [EBX],5", 4, {0x83, 0, 0x3B, 0, 0, 0, 0, 5}, {BX | MEM, FL, BX, 3, 2, 4, 0x83, 0, 0, si_memory}},
        {"MOV AX,[EBX]", 4, {0x8B, ci_opsize, 0x03, 0, 0, 0, 0, NO_IMM},
         {BX | MEM, AX, BX, 1, 1, 2, 0x83, 0, 0, si_memory}},
        {"MUL ECX", 4, {0xF7, 0, 0xE1, 0, 0, 0, 0, NO_IMM}, {AX | CX, AX | DX | FL, 0, 0, 3, 4, 0, 0, 0, 0}},
        {"SHL EDX,3", 4, {0xC1, 0, 0xE2, 0, 0, 0, 0, 3}, {DX, DX | FL, 0, 1, 1, 4, 0, 0, 0, 0}},
        {"RCL EDX,1", 4, {0xD1, 0, 0xD2, 0, 0, 0, 0, NO_IMM}, {DX, DX | FL, 0, 1, 2, 4, 0, 0, 0, 0}},
        {"XCHG EAX,ESI", 4, {0x96, 0, 0, 0, 0, 0, 0, NO_IMM}, {AX | SI, AX | SI, 0, 0, 3, 4, 0, 0, 0, 0}},
        {"XLAT", 4, {0xD7, 0, 0, 0, 0, 0, 0, NO_IMM}, {AX | BX | MEM, AX, AX | BX, 0, 2, 4, 0, 0, 0, 0}},
        {"RET", 4, {0xC3, 0, 0, 0, 0, 0, 0, NO_IMM}, {ANY | SP, ANY, SP, 0, 4, 4, 0, 0, 0, 0}},
        {"JNE near", 4, {0x0F85, 0, 0, 0, 0, 0, 0, NO_IMM}, {ANY | FL, ANY, 0, 10, 1, 4, 0, 0, 0, 0}},
        {"JE short", 4, {0x74, 0, 0, 0, 0, 0, 0, NO_IMM}, {ANY | FL, ANY, 0, 10, 1, 4, 0, 0, 0, 0}},
        {"CALL", 4, {0xE8, 0, 0, 0, 0, 0, 0, 0}, {ANY, ANY | FL, 0, 6, 4, 4, 0, 0, 0, 0}},
        {"CALL, barrier", 4, {0xE8, ci_sched_barrier, 0, 0, 0, 0, 0, 0}, {0, FL, 0, 0, 4, 4, 0, 0, 0, 0}},
        {"MOVZX", 4, {0x0FB6, 0, 0xC1, 0, 0, 0, 0, NO_IMM}, {ANY, ANY, 0, 0, 1, 4, 0, 0, 0, 0}},
        {"16-bit MOV AX,[BX+SI]", 2, {0x8B, 0, 0x00, 0, 0, 0, 0, NO_IMM},
         {BX | SI | MEM, AX, BX | SI, 3, 1, 2, 0x80, 0, 0, si_memory}},
        {"16-bit MOV AX,[disp]", 2, {0x8B, 0, 0x06, 0, 0, kind_const, 0x40, NO_IMM},
         {MEM, AX, 0, 3, 1, 2, 0x06, 0, 0, si_memory}},
        {"16-bit PUSH BX", 2, {0x53, 0, 0, 0, 0, 0, 0, NO_IMM}, {BX | SP, SP | MEM, SP, 7, 3, 2, 0, -2, 0, si_push_reg}},
        {"64-bit MOV RAX,[RBX]", 8, {0x8B, 0, 0x03, 0, REX_W, 0, 0, NO_IMM},
         {BX | MEM, AX, BX, 3, 1, 8, 0x83, 0, 0, si_memory}},
        {"64-bit MOV EAX,[R11]", 8, {0x8B, 0, 0x03, 0, REX_B, 0, 0, NO_IMM},
         {BX | MEM, AX, BX, 3, 1, 4, 0x10083, 0, 0, si_memory}},
        {"64-bit PUSH RBX", 8, {0x53, 0, 0, 0, 0, 0, 0, NO_IMM}, {BX | SP, SP | MEM, SP, 7, 3, 8, 0, -8, 0, si_push_reg}},
        {"64-bit ADD R12,8 does not move SP", 8, {0x83, 0, 0xC4, 0, REX_B, 0, 0, 8},
         {SP, SP | FL | MEM, 0, 3, 1, 4, 0, 0, 0, 0}},
        {"64-bit MOV SIL,AL", 8, {0x88, 0, 0xC6, 0, REX_plain, 0, 0, NO_IMM}, {AX, SI, 0, 3, 1, 1, 0, 0, 0, 0}},
        // x87 forms.
        {"FLD DWORD [EBX]", 4, {0xD9, 0, 0x03, 0, 0, 0, 0, NO_IMM},
         {BX | MEM, SW | TOP, BX, 16, 1, 4, 0x83, 0, 1, si_memory}},
        {"FLD QWORD [EBX+8]", 4, {0xDD, 0, 0x43, 0, 0, kind_const, 8, NO_IMM},
         {BX | MEM, SW | TOP, BX, 16, 1, 8, 0x83, 0, 1, si_memory}},
        {"FSTP QWORD [EBX]", 4, {0xDD, 0, 0x1B, 0, 0, 0, 0, NO_IMM},
         {BX | TOP, MEM | SW | TOP, BX, 0, 2, 8, 0x83, 0, -1, si_memory}},
        {"FST DWORD [EBX]", 4, {0xD9, 0, 0x13, 0, 0, 0, 0, NO_IMM},
         {BX | TOP, MEM | SW, BX, 0, 2, 4, 0x83, 0, 0, si_memory}},
        {"FSTP TBYTE [EBX]", 4, {0xDB, 0, 0x3B, 0, 0, 0, 0, NO_IMM},
         {BX | TOP, MEM | SW | TOP, BX, 16, 5, 10, 0x83, 0, -1, si_memory}},
        {"FADD QWORD [ESI]", 4, {0xDC, 0, 0x06, 0, 0, 0, 0, NO_IMM},
         {SI | MEM | TOP, SW | TOP, SI, 0, 2, 8, 0x86, 0, 0, si_memory}},
        {"FCOMP DWORD [ESI]", 4, {0xD8, 0, 0x1E, 0, 0, 0, 0, NO_IMM},
         {SI | MEM | TOP, SW | TOP, SI, 16, 2, 4, 0x86, 0, -1, si_memory}},
        {"FILD WORD [ESI]", 4, {0xDF, 0, 0x06, 0, 0, 0, 0, NO_IMM},
         {SI | MEM, SW | TOP, SI, 16, 4, 2, 0x86, 0, 1, si_memory}},
        {"FISTTP DWORD [ESI]", 4, {0xDB, 0, 0x0E, 0, 0, 0, 0, NO_IMM},
         {SI | TOP, MEM | SW | TOP, SI, 16, 5, 4, 0x86, 0, -1, si_memory}},
        {"FNSTCW [ESI]", 4, {0xD9, 0, 0x3E, 0, 0, 0, 0, NO_IMM}, {ANY, ANY, 0, 0, 5, 2, 0, 0, 0, 0}},
        {"FADDP ST(1),ST", 4, {0xDE, 0, 0xC1, 0, 0, 0, 0, NO_IMM}, {TOP, SW | TOP, 0, 16, 1, 4, 0, 0, -1, si_x87_reg}},
        {"FCOMPP", 4, {0xDE, 0, 0xD9, 0, 0, 0, 0, NO_IMM}, {ANY, ANY, 0, 16, 2, 4, 0, 0, -2, si_x87_reg}},
        {"FUCOMPP", 4, {0xDA, 0, 0xE9, 0, 0, 0, 0, NO_IMM}, {TOP, SW | TOP, 0, 16, 2, 4, 0, 0, -2, si_x87_reg}},
        {"FLD ST(1)", 4, {0xD9, 0, 0xC1, 0, 0, 0, 0, NO_IMM}, {TOP, SW | TOP, 0, 16, 1, 4, 0, 0, 1, 0}},
        {"FLDZ", 4, {0xD9, 0, 0xEE, 0, 0, 0, 0, NO_IMM}, {TOP, SW | TOP, 0, 0, 1, 4, 0, 0, 1, si_x87_reg}},
        {"FSTP ST(1)", 4, {0xDD, 0, 0xD9, 0, 0, 0, 0, NO_IMM}, {TOP, SW | TOP, 0, 0, 1, 4, 0, 0, -1, si_x87_reg}},
        {"FCOMP ST(2)", 4, {0xD8, 0, 0xDA, 0, 0, 0, 0, NO_IMM}, {TOP, SW | TOP, 0, 16, 1, 4, 0, 0, -1, si_x87_reg}},
        {"FUCOMP ST(1)", 4, {0xDD, 0, 0xE9, 0, 0, 0, 0, NO_IMM}, {TOP, SW | TOP, 0, 16, 1, 4, 0, 0, -1, si_x87_reg}},
        {"FCOMIP ST(1)", 4, {0xDF, 0, 0xF1, 0, 0, 0, 0, NO_IMM}, {ANY, ANY, 0, 0, 5, 4, 0, 0, -1, si_x87_reg}},
        {"FXCH ST(1)", 4, {0xD9, 0, 0xC9, 0, 0, 0, 0, NO_IMM}, {TOP, SW | TOP, 0, 2, 1, 4, 0, 0, 0, si_x87_reg}},
        {"FCHS", 4, {0xD9, 0, 0xE0, 0, 0, 0, 0, NO_IMM}, {TOP, SW | TOP, 0, 16, 3, 4, 0, 0, 0, si_x87_reg}},
        {"FNSTSW AX", 4, {0xDF, 0, 0xE0, 0, 0, 0, 0, NO_IMM}, {SW, AX, 0, 0, 5, 4, 0, 0, 0, si_x87_reg}},
        {"FNCLEX", 4, {0xDB, 0, 0xE2, 0, 0, 0, 0, NO_IMM}, {0, SW, 0, 16, 5, 4, 0, 0, 0, si_x87_reg}},
        {"x87 result marker", 4, {ps_x87_result, 0, 0, 0, 0, kind_const, 2, NO_IMM}, {ANY, ANY, 0, 0, 5, 4, 0, 0, 2, 0}},
    };
    for (const Case &k : cases) {
        // Has to precede making and describing the record, because operand size, stack change and
        // key depend on the word size.
        target(k.word_size);
        CodeItem *c = make(k.form);
        SchedInfo p5 = describe(c, 5);
        // A fresh record is needed for level 7, since the description at level 5 has already
        // rewritten the first one.
        CodeItem *c7 = make(k.form);
        SchedInfo p7 = describe(c7, 7);
        const Expect &w = k.want;
        EXPECT_EQ(p5.reads, w.reads) << k.what;
        EXPECT_EQ(p5.writes, w.writes) << k.what;
        EXPECT_EQ(p5.addr_regs, w.addr) << k.what;
        EXPECT_EQ(p5.pair_class, w.pair) << k.what;
        EXPECT_EQ(p7.uops, w.uops) << k.what;
        // The length has no column in the table. It is compared with the encoder's own size for
        // the record, taken after the description has rewritten it.
        EXPECT_EQ(p7.length, cod_instr_size(c7)) << k.what;
        EXPECT_EQ(p5.opsize, w.opsize) << k.what;
        EXPECT_EQ(p5.mem_key, w.key) << k.what;
        EXPECT_EQ(p5.stack_adjust, w.stack) << k.what;
        EXPECT_EQ(p5.x87_depth, w.depth) << k.what;
        EXPECT_EQ(p5.info, w.info) << k.what;
        // A CALL marked as a barrier is described as touching nothing but
        // the flags on purpose: such records are never moved.
        if (k.word_size == 4 && k.form.opcode != ps_x87_result && !(k.form.flags & ci_sched_barrier))
            cross_check(k.what, c, p5, (k.form.opcode & 0xF8) == 0xD8);
        // Freed only here because the cross-check still encodes this record.
        code_list_free(c);
        code_list_free(c7);
    }
}

// The description also rewrites the record: a displacement becomes its
// 32-bit value (zero for the forms without one), compares and rotates
// through carry are marked as using their flags, and the encoded bytes
// stay the same.
TEST_F(SchedInfoTest, RecordChanges)
{
    // The form is the input; kind1, v1 and flags_used are the state expected in the record after
    // it has been described.
    struct Change {
        const char *what;
        Form form;
        uint8_t kind1;
        int64_t v1;
        bool flags_used;
    };
    // The [EBP-4] row shows the widening: the displacement enters as the byte value FC, which is
    // 252, and must come out as the signed value -4. Forms without a memory operand keep kind 0
    // and value 0. SHR and RCR by CL differ only in the reg field, yet only RCR takes the carry in
    // and is marked.
    const Change changes[] = {
        {"[EBX] gets a zero displacement", {0x8B, 0, 0x03, 0, 0, kind_none, 0, NO_IMM}, kind_const, 0, false},
        {"[EBP-4] gets its 32-bit value", {0x8B, 0, 0x45, 0, 0, kind_const, 0xFC, NO_IMM}, kind_const, -4, false},
        {"[disp32] stays", {0x8B, 0, 0x05, 0, 0, kind_const, 0x1234, NO_IMM}, kind_const, 0x1234, false},
        {"CMP EAX,ECX", {0x39, 0, 0xC8, 0, 0, 0, 0, NO_IMM}, 0, 0, true},
        {"CMP AL,1", {0x3C, 0, 0, 0, 0, 0, 0, 1}, 0, 0, true},
        {"CMP BYTE [EBX],1", {0x80, 0, 0x3B, 0, 0, 0, 0, 1}, kind_const, 0, true},
        {"RCR EAX,CL", {0xD3, 0, 0xD8, 0, 0, 0, 0, NO_IMM}, 0, 0, true},
        {"SHR EAX,CL", {0xD3, 0, 0xE8, 0, 0, 0, 0, NO_IMM}, 0, 0, false},
        {"ADD EAX,ECX", {0x01, 0, 0xC8, 0, 0, 0, 0, NO_IMM}, 0, 0, false},
    };
    for (const Change &k : changes) {
        // This copy is never described, so its encoding is the reference for the last check in the
        // loop.
        CodeItem *before = make(k.form);
        CodeItem *c = make(k.form);
        describe(c, 5);
        EXPECT_EQ(c->kind1, k.kind1) << k.what;
        EXPECT_EQ(c->opnd1.value, k.v1) << k.what;
        EXPECT_EQ((c->flags & ci_flags_used) != 0, k.flags_used) << k.what;
        // The zero displacement added to [EBX] must not produce a displacement byte, and the -4 of
        // [EBP-4] must still be written as one byte.
        EXPECT_EQ(hex_of(encode(c)), hex_of(encode(before))) << k.what;
        code_list_free(before);
        code_list_free(c);
    }
    // An ADD to ESP whose amount is not a constant: the change of the stack pointer cannot be
    // stated, and the description must end in an internal error instead of giving a wrong one.
    CodeItem *c = make({0x83, 0, 0xC4, 0, 0, 0, 0, NO_IMM});
    c->kind2 = kind_data;
    // The exit is observed in a child process, so this process keeps its record and can use it
    // again below. The message is matched on standard error, so standard output has to be
    // redirected before the call that fails.
    EXPECT_EXIT((stdout_to_stderr(), describe(c, 5)), ::testing::ExitedWithCode(1), "Internal error: cgsched 1274");
    // Changes the reg field from 0 to 5, which turns ADD ESP into SUB ESP; that path has an
    // internal error of its own.
    c->modrm = 0xEC;
    EXPECT_EXIT((stdout_to_stderr(), describe(c, 5)), ::testing::ExitedWithCode(1), "Internal error: cgsched 1279");
    code_list_free(c);
}

// Every one-byte opcode the tables describe, in register and memory forms
// and under each reg field of the groups: what capstone reports for the
// encoded record is among what the scheduler sees.
TEST_F(SchedInfoTest, TablesCoverWhatCapstoneReports)
{
    if (!disasm_unavailable().empty())
        GTEST_SKIP() << disasm_unavailable();
    // Only the mod and rm fields of these bytes count, as the reg field is replaced below. They
    // give two registers (numbers 1 and 6), [EBX], [ESI] with an 8-bit displacement, and a form
    // with a SIB byte.
    const uint8_t rm_forms[] = {0xC1, 0xE6, 0x03, 0x46, 0x04};
    // Counts the forms really compared, so that the test cannot pass merely because nearly
    // everything was skipped.
    int checked = 0;
    for (unsigned op = 0; op < 256; op++) {
        // Left out are the escape to the two-byte opcodes, the relative jumps, loops and calls,
        // the far call and jump with a direct address, and a few single opcodes.
        if (op == 0x0F || op == 0x62 || op == 0xC4 || op == 0xC5 || op == 0xC8 || op == 0x9A || op == 0xEA ||
            (op >= 0x70 && op <= 0x7F) || op == 0xE8 || op == 0xE9 || op == 0xEB || (op >= 0xE0 && op <= 0xE3))
            continue;
        uint8_t prop = cod_opcode_props[op];
        bool x87 = op >= 0xD8 && op <= 0xDF;
        std::vector<uint8_t> modrms;
        if (prop & PROP_modrm) {
            // Five addressing forms under eight reg values give 40 bytes. An x87 opcode gets
            // another 64, as with mod 3 the whole ModRM byte selects the operation and the stack
            // register.
            for (unsigned reg = 0; reg < 8; reg++)
                for (uint8_t f : rm_forms)
                    modrms.push_back((uint8_t)((f & 0xC7) | reg << 3));
            if (x87)
                for (unsigned m = 0xC0; m < 0x100; m++)
                    modrms.push_back((uint8_t)m);
        } else {
            // An opcode without a ModRM byte still needs one pass through the loop; the zero is a
            // placeholder.
            modrms.push_back(0);
        }
        for (uint8_t m : modrms) {
            // The forms that are no instruction, or need a particular
            // register field.
            if ((op == 0x8C || op == 0x8E) && ((m >> 3) & 7) > 5)
                continue;
            if ((op == 0xC6 || op == 0xC7 || op == 0x8F) && ((m >> 3) & 7) != 0)
                continue;
            // LEA takes only a memory operand, and so do the far call and far jump under FF (reg 3
            // and 5). The other FF forms, such as a call through a register, stay in with mod 3.
            if ((op == 0x8D || op == 0xC4 || op == 0xC5 || op == 0xFF) && (m >> 6) == 3 &&
                (op != 0xFF || ((m >> 3) & 7) == 3 || ((m >> 3) & 7) == 5))
                continue;
            if ((op == 0xFE && ((m >> 3) & 7) > 1) || (op == 0xFF && ((m >> 3) & 7) == 7))
                continue;
            // The SIB byte 8E, [ESI+ECX*4], is supplied only for mod 0 with rm 4, the one form in
            // the list that has a SIB byte. Forms with mod 1 get a displacement of 8.
            Form f{op, 0, m, (uint8_t)(((m & 0xC7) == 0x04) ? 0x8E : 0), 0,
                   (uint8_t)((m >> 6) == 1 ? kind_const : kind_none), (m >> 6) == 1 ? 8 : 0, NO_IMM};
            // F6 and F7 need the extra test because the property table has one entry per opcode,
            // while only their TEST forms (reg 0 and 1) have an immediate; MUL or NEG under the
            // same opcode has none.
            if ((prop & PROP_imm) || ((op == 0xF6 || op == 0xF7) && ((m >> 3) & 7) <= 1))
                f.imm = 5;
            // These moves between the accumulator and a direct address have no ModRM byte, so the
            // address must be given as the first operand by hand.
            if (op >= 0xA0 && op <= 0xA3) {
                f.kind1 = kind_const;
                f.v1 = 0x4000;
            }
            CodeItem *c = make(f);
            SchedInfo si = describe(c, 5);
            char what[40];
            snprintf(what, sizeof what, "opcode %02X ModRM %02X", op, m);
            // The same condition makes cross_check return at once; testing it here keeps such
            // records out of the count.
            if (!(si.reads & ANY)) {
                std::vector<uint8_t> bytes = encode(c);
                Oracle o = oracle(bytes, x87);
                // Bytes that capstone does not accept, which the x87 sweep may produce, are passed
                // over here; cross_check would report them as failures.
                if (o.ok) {
                    checked++;
                    cross_check(what, c, si, x87);
                }
            }
            code_list_free(c);
        }
    }
    EXPECT_GT(checked, 500);
}

// Checks sched_can_pair and sched_agi on descriptions of real records, then sched_decode_ok on
// descriptions filled in by hand, where the lengths and micro-operation counts can be set exactly
// at the limits.
TEST_F(SchedInfoTest, Predicates)
{
    settings.target_cpu = 5;
    struct Pair {
        const char *what;
        // The order is significant: first is the earlier instruction, and both predicates are
        // asked about the second one following it.
        Form first, second;
        int can_pair, agi;
    };
    // Two rows show how the stack pointer is treated. A push followed by a push pairs without an
    // address conflict, although the second uses the SP the first has changed. A push followed by
    // a load from [ESP+8] gives a conflict and no pair. Likewise, two adds that both write the
    // flags may pair, but ADC after ADD may not, because it reads them.
    const Pair pairs[] = {
        {"two pushes share only SP", {0x50, 0, 0, 0, 0, 0, 0, NO_IMM}, {0x51, 0, 0, 0, 0, 0, 0, NO_IMM}, 1, 0},
        {"push then pop", {0x50, 0, 0, 0, 0, 0, 0, NO_IMM}, {0x59, 0, 0, 0, 0, 0, 0, NO_IMM}, 1, 0},
        {"loads of two registers", {0x8B, 0, 0x06, 0, 0, 0, 0, NO_IMM}, {0x8B, 0, 0x1F, 0, 0, 0, 0, NO_IMM}, 1, 0},
        {"a load and the use of its register", {0x8B, 0, 0x06, 0, 0, 0, 0, NO_IMM},
         {0x83, 0, 0xC0, 0, 0, 0, 0, 4}, 0, 0},
        {"two adds write the flags", {0x83, 0, 0xC0, 0, 0, 0, 0, 4}, {0x83, 0, 0xC3, 0, 0, 0, 0, 4}, 1, 0},
        {"CMP and the conditional jump", {0x39, 0, 0xC8, 0, 0, 0, 0, NO_IMM}, {0x74, 0, 0, 0, 0, 0, 0, NO_IMM}, 1, 0},
        {"ADD and ADC read of the flags", {0x01, 0, 0xC8, 0, 0, 0, 0, NO_IMM}, {0x11, 0, 0xD3, 0, 0, 0, 0, NO_IMM}, 0, 0},
        {"a shift pairs only in U", {0x8B, 0, 0x06, 0, 0, 0, 0, NO_IMM}, {0xC1, 0, 0xE3, 0, 0, 0, 0, 2}, 0, 0},
        {"FLD and FXCH", {0xD9, 0, 0x06, 0, 0, 0, 0, NO_IMM}, {0xD9, 0, 0xC9, 0, 0, 0, 0, NO_IMM}, 1, 0},
        {"FLD and FADD", {0xD9, 0, 0x06, 0, 0, 0, 0, NO_IMM}, {0xDC, 0, 0x07, 0, 0, 0, 0, NO_IMM}, 0, 0},
        {"ESI computed, then the address", {0x83, 0, 0xC6, 0, 0, 0, 0, 4}, {0x8B, 0, 0x06, 0, 0, 0, 0, NO_IMM}, 0, 1},
        {"push, then an SP load", {0x50, 0, 0, 0, 0, 0, 0, NO_IMM},
         {0x8B, 0, 0x44, 0x24, 0, kind_const, 8, NO_IMM}, 0, 1},
        {"push, then a push of memory, not of a pairing kind", {0x50, 0, 0, 0, 0, 0, 0, NO_IMM},
         {0xFF, 0, 0x36, 0, 0, 0, 0, NO_IMM}, 0, 1},
    };
    for (const Pair &k : pairs) {
        CodeItem *a = make(k.first), *b = make(k.second);
        SchedInfo x = describe(a, 5), y = describe(b, 5);
        EXPECT_EQ(sched_can_pair(&x, &y), k.can_pair) << k.what;
        EXPECT_EQ(sched_agi(&x, &y), k.agi) << k.what;
        code_list_free(a);
        code_list_free(b);
    }

    // Zeroed descriptions in the order first, second, third. Only length and uops are set, so the
    // results below turn on these two alone.
    SchedInfo z{}, y{}, x{};
    z.length = 7, y.length = 7, x.length = 3;
    z.uops = y.uops = x.uops = 1;
    EXPECT_EQ(sched_decode_ok(&z, &y, &x), 0) << "17 bytes";
    x.length = 2;
    EXPECT_EQ(sched_decode_ok(&z, &y, &x), 1) << "16 bytes";
    EXPECT_EQ(sched_decode_ok(&z, &y, nullptr), 1);
    // A group of one is refused even though it is within both limits, while a missing third
    // instruction is accepted.
    EXPECT_EQ(sched_decode_ok(&z, nullptr, nullptr), 0);
    // The total is 7 + 8 = 15 bytes, below the 16 accepted above, so the refusal comes from the
    // length of the second instruction itself.
    y.length = 8;
    EXPECT_EQ(sched_decode_ok(&z, &y, nullptr), 0) << "an 8-byte second";
    // Shortening the second brings the total to 7 + 2 + 2 = 11 bytes, so only the micro-operation
    // counts are in question from here on.
    y.length = 2, z.uops = 4;
    EXPECT_EQ(sched_decode_ok(&z, &y, &x), 1) << "the first decoder takes several micro-operations";
    x.uops = 2;
    EXPECT_EQ(sched_decode_ok(&z, &y, &x), 0) << "the third does not";
    // The first instruction is required: null there is an internal error, unlike null for the
    // second or third.
    EXPECT_EXIT((stdout_to_stderr(), sched_decode_ok(nullptr, &y, nullptr)), ::testing::ExitedWithCode(1),
                "Internal error: cgsched 1751");
}

}  // namespace
