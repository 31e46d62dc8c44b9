// Jump shortening: once the blocks have offsets, long jumps whose target
// is near become short ones, and jumps to the next instruction vanish.
#include "codegen/cod3.h"
#include "include/block.h"
#include "include/settings.h"
#include "include/symbol.h"

namespace {

// Walks the records of one block with a running code offset, measures how far each long jump goes,
// and rewrites it as a short jump or an empty record when the distance allows. Sizes come from
// cod_instr_size and distances to other blocks from their code_offset, so both must be current
// before a call. The result is the number of bytes saved. BF_jmp_done stays set after a non-final
// pass unless a measured jump had to stay long.
bool optimising() { return (settings.flags4 & 0x3) != 0; }
bool cond_jump(uint32_t op) { return op >= 0x70 && op <= 0x7F; }
bool fits_byte(int64_t d) { return d >= -128 && d <= 127; }

bool candidate(const CodeItem *c)
{
    // A VEX record can carry an opcode number such as 0x70 that names a vector instruction there,
    // not a jump.
    if (c->flags & ci_vex)
        return false;
    if (cond_jump(c->opcode))
        return (c->flags & ci_long_jump) != 0;
    return c->opcode == 0xE9 && !(c->flags & ci_keep_long);
}

bool same_kind(const CodeItem *jump, const CodeItem *t)
{
    if (t->flags & ci_vex)
        return false;
    if (t->opcode == jump->opcode)
        return true;
    // A long conditional jump that lands on an unconditional one may go straight to the latter's
    // target.
    return t->opcode == 0xE9 && (jump->opcode == 0xE9 || (jump->flags & ci_long_jump));
}

// Points the jump past empty records and line markers at its target, and
// lets it take over the target of a jump it lands on. Returns false when
// the jump no longer has a record as its target.
bool follow_target(CodeItem *c, unsigned bound)
{
    // The bound exceeds the number of records in the block, so jumps that lead to each other in a
    // ring cannot loop here forever.
    for (unsigned n = 0; n < bound && c->kind2 == kind_code; n++) {
        CodeItem *t = c->opnd2.code;
        while (t && t->next && !(t->flags & ci_vex) && (t->opcode == op_nop || t->opcode == ps_line))
            t = t->next;
        if (!t || t == c)
            return true;
        c->opnd2.code = t;
        t->flags |= ci_jump_target;
        if (!same_kind(c, t) || t->kind2 == kind_none)
            return true;
        // The target taken over may be a block, which ends the loop; the caller therefore tests
        // kind2 again before it measures.
        c->kind2 = t->kind2;
        c->opnd2 = t->opnd2;
    }
    return c->kind2 == kind_code;
}

// The displacement to a record target: the records between the jump and
// a target that follows, or minus those from the target up to and
// including the jump.
int64_t record_distance(CodeItem *head, CodeItem *c)
{
    CodeItem *t = c->opnd2.code;
    int64_t d = 0;
    for (CodeItem *p = c->next; p; p = p->next) {
        if (p == t)
            return d;
        d += cod_instr_size(p);
    }
    d = 0;
    bool found = false;
    for (CodeItem *p = head; p && p != c; p = p->next) {
        if (p == t)
            found = true;
        if (found)
            d += cod_instr_size(p);
    }
    if (!found)
        cod3_assert(COD3_shorten_missing);
    // The displacement counts from the end of the jump: with 10 bytes from the target up to a
    // 5-byte jump it is -15.
    return -(d + cod_instr_size(c));
}

// Looks for an aligned block after b, up to and including the target. A target that is not ahead
// gives false for both results.
bool ahead_and_aligned(const BasicBlock *b, const BasicBlock *target, bool *ahead)
{
    bool aligned = false;
    *ahead = false;
    for (const BasicBlock *p = b->next; p; p = p->next) {
        if (p->align)
            aligned = true;
        if (p == target) {
            *ahead = true;
            return aligned;
        }
    }
    return false;
}

bool points_at(const CodeItem *head, const CodeItem *t)
{
    for (const CodeItem *p = head; p; p = p->next)
        if (p->kind2 == kind_code && p->opnd2.code == t)
            return true;
    return false;
}

}  // namespace

unsigned cod_shorten_jumps(BasicBlock *b, int final)
{
    if (!b)
        return 0;
    if (!final)
        b->bflags |= BF_jmp_done;
    bool m16 = cod_model16();
    unsigned bound = 1;
    for (CodeItem *p = b->code; p; p = p->next)
        bound++;
    uint32_t offset = b->code_offset;
    unsigned saved = 0;
    for (CodeItem *c = b->code; c; c = c->next) {
        unsigned s = cod_instr_size(c);
        if (!candidate(c)) {
            offset += s;
            continue;
        }
        int64_t d;
        if (c->kind2 == kind_code) {
            CodeItem *t = c->opnd2.code;
            if (!t || !(t->flags & (ci_jump_target | ci_label)))
                cod3_assert(COD3_shorten_target);
            if (optimising() && !final)
                follow_target(c, bound);
        }
        if (c->kind2 == kind_code) {
            d = record_distance(b->code, c);
        } else if (c->kind2 == kind_block && !final && c->opnd2.block) {
            BasicBlock *target = c->opnd2.block;
            d = (int64_t)target->code_offset - offset - s;
            bool ahead;
            bool aligned = ahead_and_aligned(b, target, &ahead);
            // A forward jump across an alignment stays long from 123 bytes on, short of the 127
            // that a byte can hold, since the padding may change as code shrinks.
            if ((uint32_t)d >= 123 && ahead && aligned) {
                b->bflags &= ~BF_jmp_done;
                offset += s;
                continue;
            }
        } else {
            offset += s;
            continue;
        }

        // The jump would only reach the next instruction. An op_nop record has size 0, so the
        // offset stays where it is and all s bytes count as saved.
        if (d == 0) {
            c->opcode = op_nop;
            c->kind2 = kind_none;
            c->opnd2.value = 0;
            c->flags &= ~ci_long_jump;
            saved += s;
            continue;
        }
        // Both tests together admit -126 to 127.
        if (fits_byte(d) && fits_byte(d - 2)) {
            if (c->opcode == 0xE9) {
                c->opcode = 0xEB;
                saved += m16 ? 1 : 3;
            } else {
                c->flags &= ~ci_long_jump;
                // These are the bytes that cod_instr_size adds for ci_long_jump.
                saved += m16 ? 3 : 4;
                CodeItem *call = c->next;
                // A short jump over a call that does not return becomes one inverted conditional
                // jump to the callee: 0x74 over the call turns into 0x0F85. That takes 6 bytes
                // instead of 2 + 5, hence one more saved. The call must not be a jump target
                // itself, because whoever jumps there needs it unconditional.
                if (optimising() && settings.target_cpu >= 3 && d == (m16 ? 3 : 5) && call &&
                    !(call->flags & ci_vex) && call->opcode == 0xE8 && call->kind2 == kind_func &&
                    call->opnd2.s.sym && (call->opnd2.s.sym->flags & SFL_noreturn) &&
                    !(call->flags & (ci_jump_target | ci_label))) {
                    call->opcode = 0x0F80 + ((c->opcode & 0xF) ^ 1);
                    CodeItem *old = c->kind2 == kind_code ? c->opnd2.code : nullptr;
                    c->opcode = op_nop;
                    c->kind2 = kind_none;
                    c->opnd2.value = 0;
                    saved += 1;
                    // The jump was emptied above, so it no longer counts as pointing at its old
                    // target; the flag goes only if no other record in the block does.
                    if (final && old && !points_at(b->code, old))
                        old->flags &= ~ci_jump_target;
                }
            }
        } else {
            b->bflags &= ~BF_jmp_done;
        }
        offset += cod_instr_size(c);
    }
    return saved;
}
