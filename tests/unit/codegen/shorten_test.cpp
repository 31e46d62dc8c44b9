// Jump shortening on small block fixtures: long jumps to near blocks and
// records become short, jumps to the next instruction vanish, and a
// conditional jump over a call that does not return becomes one jump.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "include/block.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;
using testsupport::stdout_to_stderr;

// Builds short block lists of code records by hand, runs cod_shorten_jumps on the first block and
// checks the bytes saved, the done flag and the resulting encoding. The helpers allocate records
// whose operand points at a block, a record or a symbol; list_of chains them, and the test frees
// the list itself. Block offsets are assigned by hand and describe the layout before shortening,
// with long jumps counted at full length. Listings compare as disassembly when capstone is there
// and as hex otherwise, so a test gives both forms.
class ShortenTest : public BackEndTest {
protected:
    testsupport::OwnedSymbols syms;
    BasicBlock a{}, b{}, c{};

    void SetUp() override
    {
        BackEndTest::SetUp();
        a.next = &b;
        b.next = &c;
    }

    static CodeItem *list_of(std::initializer_list<CodeItem *> items)
    {
        CodeItem *head = nullptr;
        for (CodeItem *i : items)
            head = codelist_join(head, i);
        return head;
    }
    static CodeItem *mov() { return item(0x89, 0, 0xD8); }   // MOV EAX, EBX: 2 bytes
    static CodeItem *to_block(uint32_t op, BasicBlock *t, uint32_t flags = 0)
    {
        CodeItem *j = item(op, flags);
        j->kind2 = kind_block;
        j->opnd2.block = t;
        return j;
    }
    static CodeItem *to_code(uint32_t op, CodeItem *t, uint32_t flags = 0)
    {
        CodeItem *j = item(op, flags);
        j->kind2 = kind_code;
        j->opnd2.code = t;
        // The mark on the target is a precondition of shortening: a jump to a record with neither
        // this flag nor ci_label ends in internal error cod3 30.
        t->flags |= ci_jump_target;
        return j;
    }
    CodeItem *call(Symbol *f)
    {
        CodeItem *k = item(0xE8, ci_self_rel);
        k->kind2 = kind_func;
        k->opnd2.s.sym = f;
        return k;
    }

    std::string listing(CodeItem *list, uint32_t at)
    {
        // Jumps to records need their displacements filled in before encoding. Jumps to blocks
        // take theirs from code_offset, so the tests with only those call encode directly.
        cod_jump_displacements(list);
        std::vector<uint8_t> bytes = encode(list, at);
        if (!disasm_unavailable().empty())
            return hex_of(bytes);
        std::string out;
        size_t pos = 0;
        while (pos < bytes.size()) {
            Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (long)pos, bytes.end()), DisasmMode::m32, at + pos);
            if (!d.count)
                return out + "; (undecodable)";
            out += (out.empty() ? "" : "; ") + d.text;
            pos += d.length;
        }
        return out;
    }
    // Must choose by the same condition as listing, so that both sides of a comparison are text or
    // both are hex.
    std::string expect(const char *text, const char *hex) { return disasm_unavailable().empty() ? text : hex; }
};

TEST_F(ShortenTest, TwoBlocksJumpsToTheNextBlock)
{
    // The MOV takes 2 bytes and a long JMP 5, so d = target - 7 in the 32-bit JMP rows: 0x10 gives
    // 9, 0x84 gives 125, and 0x200 gives 0x1F9, too far for a signed byte. A target at 7 gives 0
    // and the jump goes, saving its 5 bytes. A long JNE takes 6 bytes and shrinks to 2. In 16 bits
    // the long forms take 3 and 5 bytes, so target 0x10 gives 11 and 9.
    struct Case {
        const char *what;
        uint32_t op, flags;
        uint32_t target_offset;
        int word_size;
        unsigned saved;
        bool done;
        const char *hex;
    } cases[] = {
        {"JMP near", 0xE9, 0, 0x10, 4, 3, true, "89 D8 EB 09"},
        {"JMP just past itself", 0xE9, 0, 7, 4, 5, true, "89 D8"},
        {"JMP far away", 0xE9, 0, 0x200, 4, 0, false, "89 D8 E9 F9 01 00 00"},
        {"JMP kept long", 0xE9, ci_keep_long, 0x10, 4, 0, true, "89 D8 E9 09 00 00 00"},
        {"JNE long", 0x75, ci_long_jump, 0x10, 4, 4, true, "89 D8 75 08"},
        {"JNE short already", 0x75, 0, 0x10, 4, 0, true, "89 D8 75 0C"},
        {"JMP at 125 bytes", 0xE9, 0, 0x84, 4, 3, true, "89 D8 EB 7D"},
        {"JMP in 16 bits", 0xE9, 0, 0x10, 2, 1, true, "89 D8 EB 0B"},
        {"JNE long in 16 bits", 0x75, ci_long_jump, 0x10, 2, 3, true, "89 D8 75 09"},
    };
    for (const Case &k : cases) {
        target(k.word_size);
        b.code_offset = k.target_offset;
        a.code = list_of({mov(), to_block(k.op, &b, k.flags)});
        a.bflags = 0;
        EXPECT_EQ(cod_shorten_jumps(&a, 0), k.saved) << k.what;
        // Only the jump out of reach leaves the flag clear; one kept long by its own flag counts
        // as done.
        EXPECT_EQ((a.bflags & BF_jmp_done) != 0, k.done) << k.what;
        // The block ahead moves up by what was saved.
        b.code_offset -= k.saved;
        // Jump end and target move together, so the displacement survives shortening: 0x10 - 7 = 9
        // before, 0xD - 4 = 9 after.
        EXPECT_EQ(hex_of(encode(a.code)), k.hex) << k.what;
        code_list_free(a.code);
    }
    // The final pass leaves jumps to blocks alone; a missing block list is
    // nothing to shorten.
    b.code_offset = 0x10;
    a.code = list_of({mov(), to_block(0xE9, &b)});
    EXPECT_EQ(cod_shorten_jumps(&a, 1), 0u);
    EXPECT_EQ(a.code->next->opcode, 0xE9u);
    code_list_free(a.code);
    EXPECT_EQ(cod_shorten_jumps(nullptr, 0), 0u);
}

// A near-limit jump forward over an aligned block stays long: the padding
// could push the target out of reach.
TEST_F(ShortenTest, ThreeBlocksAlignmentOnTheWayKeepsTheJumpLong)
{
    c.code_offset = 0x84;   // d = 125
    for (int align : {16, 0}) {
        // Block b lies between the jump and c. Without alignment 0x84 - 7 = 125 fits a short jump;
        // with 16 the same distance is refused and the block is not marked done.
        b.align = (uint8_t)align;
        a.code = list_of({mov(), to_block(0xE9, &c)});
        a.bflags = 0;
        unsigned saved = cod_shorten_jumps(&a, 0);
        EXPECT_EQ(saved, align ? 0u : 3u);
        EXPECT_EQ((a.bflags & BF_jmp_done) != 0, !align);
        EXPECT_EQ(a.code->next->opcode, align ? 0xE9u : 0xEBu);
        code_list_free(a.code);
    }
}

TEST_F(ShortenTest, JumpsToRecords)
{
    // Backward: from the target up to and including the jump.
    CodeItem *top = mov();
    a.code = list_of({top, mov(), nullptr});
    codelist_join(a.code, to_code(0xE9, top));
    EXPECT_EQ(cod_shorten_jumps(&a, 0), 3u);
    EXPECT_EQ(listing(a.code, 0), expect("mov eax, ebx; mov eax, ebx; jmp 0", "89 D8 89 D8 EB FA"));
    code_list_free(a.code);

    // Forward to the next record: gone.
    CodeItem *next = mov();
    a.code = list_of({to_code(0xE9, next), next});
    EXPECT_EQ(cod_shorten_jumps(&a, 0), 5u);
    EXPECT_EQ(a.code->opcode, op_nop);
    code_list_free(a.code);

    // Optimising, the jump skips empty records and line markers and takes
    // over the target of the jump it lands on.
    settings.flags4 = 0x1;
    CodeItem *ret = item(0xC3);
    CodeItem *nop = item(op_nop);
    CodeItem *line = item(ps_line);
    // ci_keep_long pins the second jump at 5 bytes, so the 3 saved come from the first alone. That
    // one then ends at 2 and ret stands at 2 + 2 + 5 + 2 = 11, hence EB 09.
    CodeItem *second = to_code(0xE9, ret, ci_keep_long);
    CodeItem *first = to_code(0xE9, nop);
    a.code = list_of({first, mov(), nop, line, second, mov(), ret});
    unsigned saved = cod_shorten_jumps(&a, 0);
    EXPECT_EQ(first->opnd2.code, ret);
    EXPECT_EQ(saved, 3u);
    EXPECT_EQ(listing(a.code, 0),
              expect("jmp 0xb; mov eax, ebx; jmp 0xb; mov eax, ebx; ret", "EB 09 89 D8 E9 02 00 00 00 89 D8 C3"));
    code_list_free(a.code);

    CodeItem *plain = mov();
    CodeItem *bad = item(0xE9);
    bad->kind2 = kind_code;
    bad->opnd2.code = plain;
    a.code = list_of({bad, mov(), plain});
    // The exit test runs the call in a child process, so the list is intact for the next check. It
    // matches stderr, hence the redirection.
    EXPECT_EXIT((stdout_to_stderr(), cod_shorten_jumps(&a, 0)), ::testing::ExitedWithCode(1),
                "Internal error: cod3 30");
    CodeItem *elsewhere = mov();
    // The label flag gets past the first check, but the record is not in the list, so the outcome
    // is error 31. It also has to be freed on its own.
    elsewhere->flags = ci_label;
    bad->opnd2.code = elsewhere;
    EXPECT_EXIT((stdout_to_stderr(), cod_shorten_jumps(&a, 0)), ::testing::ExitedWithCode(1),
                "Internal error: cod3 31");
    code_list_free(a.code);
    code_list_free(elsewhere);
}

// JNE over CALL abort, where abort does not return, is JE abort.
TEST_F(ShortenTest, AConditionalJumpOverANonReturningCall)
{
    Symbol *abort_fn = syms.make("abort", sc_global);
    abort_fn->flags = SFL_noreturn;
    abort_fn->segment = SEG_code;
    abort_fn->offset = 0x400;
    Symbol *puts_fn = syms.make("puts", sc_global);
    puts_fn->segment = SEG_code;
    puts_fn->offset = 0x400;

    // Fusing turns a 6-byte JNE and a 5-byte CALL into one 6-byte JE, saving 5; otherwise only the
    // JNE shrinks, from 6 to 2, saving 4. Either optimisation bit enables it. The 80286 row does
    // not fuse: near conditional jumps came with the 80386.
    struct Case {
        const char *what;
        uint32_t opt;
        int cpu;
        Symbol *callee;
        bool to_block;
        int final;
        unsigned saved;
        const char *text;
        const char *hex;
    } cases[] = {
        {"to a block", 0x1, 7, abort_fn, true, 0, 5, "test eax, eax; je 0x400", "85 C0 0F 84 F8 03 00 00"},
        {"to a record", 0x2, 7, abort_fn, false, 0, 5, "test eax, eax; je 0x400; ret",
         "85 C0 0F 84 F8 03 00 00 C3"},
        {"to a record, final", 0x1, 7, abort_fn, false, 1, 5, "test eax, eax; je 0x400; ret",
         "85 C0 0F 84 F8 03 00 00 C3"},
        {"a call that returns", 0x1, 7, puts_fn, false, 0, 4, "test eax, eax; jne 9; call 0x400; ret",
         "85 C0 75 05 E8 F7 03 00 00 C3"},
        {"not optimising", 0, 7, abort_fn, false, 0, 4, "test eax, eax; jne 9; call 0x400; ret",
         "85 C0 75 05 E8 F7 03 00 00 C3"},
        {"an 80286", 0x1, 2, abort_fn, false, 0, 4, "test eax, eax; jne 9; call 0x400; ret",
         "85 C0 75 05 E8 F7 03 00 00 C3"},
    };
    for (const Case &k : cases) {
        settings.flags4 = k.opt;
        settings.target_cpu = (uint8_t)k.cpu;
        CodeItem *ret = item(0xC3);
        CodeItem *jne = k.to_block ? to_block(0x75, &c, ci_long_jump) : to_code(0x75, ret, ci_long_jump);
        a.code = list_of({item(0x85, 0, 0xC0), jne, call(k.callee)});
        if (!k.to_block)
            codelist_join(a.code, ret);
        // The empty block b lies between the call and block c.
        b.code_offset = c.code_offset = 2 + 6 + 5;
        EXPECT_EQ(cod_shorten_jumps(&a, k.final), k.saved) << k.what;
        if (!k.to_block) {
            // The target mark on ret goes only when the final pass fuses the pair; a pass before
            // that leaves it.
            EXPECT_EQ((ret->flags & ci_jump_target) != 0, !(k.final && k.saved == 5)) << k.what;
        }
        EXPECT_EQ(listing(a.code, 0), expect(k.text, k.hex)) << k.what;
        code_list_free(a.code);
    }
}

}  // namespace
