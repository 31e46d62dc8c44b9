// The scheduling window: the instructions of a code list are gathered into
// windows of at most 120; an instruction waits on the pending list until a
// later one depends on it and is then placed in the earliest slot that its
// own dependencies allow. A window is written back in slot order, with
// FXCH instructions where x87 instructions were moved past each other.
#include <cstring>

#include "codegen/cgsched.h"
#include "codegen/cod3.h"
#include "foundation/tk.h"
#include "iasm/cgen.h"
#include "include/settings.h"

namespace {

// Selects the slot layout used throughout: when true, slots form groups of three that decode
// together and a delay counts in groups; when false, they form even/odd pairs and a delay counts
// in pairs.
bool p6_rules() { return settings.target_cpu >= 7; }

// Copies the operand's first four bytes whatever kind it holds, so the result means a displacement
// only where the caller has checked the kind.
int32_t first_word(const OperandValue &v)
{
    int32_t w;
    memcpy(&w, &v, sizeof w);
    return w;
}

unsigned opcode_byte(const CodeItem *c)
{
    // 0x100 lies outside the byte range, so a VEX instruction can never match one of the one-byte
    // opcodes tested below.
    return (c->flags & ci_vex) ? 0x100 : c->opcode;
}

bool is_push(const CodeItem *c)
{
    // Covers PUSH reg, PUSH imm32, PUSH imm8 and PUSH r/m. The last shares 0xFF with other
    // instructions, so the middle ModRM field must be 6: for ModRM 0x75, (0x75 >> 3) & 7 = 6.
    unsigned op = opcode_byte(c);
    return (op >= 0x50 && op <= 0x57) || op == 0x68 || op == 0x6A || (op == 0xFF && ((c->modrm >> 3) & 7) == 6);
}

bool is_fxch(const CodeItem *c)
{
    return opcode_byte(c) == 0xD9 && c->modrm >= 0xC8 && c->modrm <= 0xCF;
}

bool is_fld_reg(const CodeItem *c)
{
    return opcode_byte(c) == 0xD9 && c->modrm >= 0xC0 && c->modrm <= 0xC7;
}

// True when [a, a + sa) and [b, b + sb) share a byte.
bool ranges_overlap(int32_t a, int sa, int32_t b, int sb)
{
    // The sums are made in 64 bits so that a displacement near the 32-bit limit cannot wrap.
    // Ranges that merely touch do not overlap: for [4, 8) and [8, 12) the second test is 8 < 8,
    // which is false.
    return (int64_t)a < (int64_t)b + sb && (int64_t)b < (int64_t)a + sa;
}

// The ESP load that an insertion may move in front of pushes: a 32-bit MOV
// r,[ESP+d] with an 8-bit displacement of at least the word size.
bool esp_load(const SchedInfo *r)
{
    const CodeItem *c = r->code;
    // The mask 0xC7 drops the register field of ModRM, so any destination matches; 0x44 with SIB
    // 0x24 is base ESP without an index and with an 8-bit displacement. The REX test excludes R12
    // as base and an extended index.
    return opcode_byte(c) == 0x8B && (c->modrm & 0xC7) == 0x44 && c->sib == 0x24 && c->kind1 == kind_const &&
           !(c->rex & (REX_B | REX_X)) && r->opsize == 4 &&
           (int8_t)(c->opnd1.value & 0xFF) >= cod_word_size();
}

int32_t esp_disp(const CodeItem *c) { return (int8_t)(c->opnd1.value & 0xFF); }

// Appends a record with its unit behind tail; returns the new tail.
CodeItem **append_unit(CodeItem **tail, CodeItem *c)
{
    *tail = c;
    for (;;) {
        // A record linked to itself would keep this loop running forever.
        if (c->next == c)
            sched_assert(CGSCHED_IE_self_link);
        if (!c->next)
            return &c->next;
        c = c->next;
    }
}

CodeItem **append_fxch(CodeItem **tail, unsigned n)
{
    // Encodes FXCH ST(n) as D9 C8+n. The old tail link is overwritten, so it must be the open end
    // of the list.
    CodeItem *f = cgen_append_op_ea(nullptr, 0xD9, 0xC8 + n);
    *tail = f;
    return &f->next;
}

// Whether the two masks name the x87 status word or top in common.
bool share_x87(const SchedInfo *e, const SchedInfo *l)
{
    // Reads count as much as writes here, so two instructions that merely read the status word
    // also share it.
    return ((e->reads | e->writes) & (l->reads | l->writes) & (sm_x87_sw | sm_x87_top)) != 0;
}

}  // namespace

// Empties the window for reuse. The pending list is dropped, not released, so sched_flush must
// have run on a used state first. The depth is the x87 stack depth at the window's start.
void sched_state_init(SchedState *s, int depth)
{
    memset(s->slots, 0, sizeof s->slots);
    s->slot_count = 0;
    s->info_count = 0;
    s->pending = nullptr;
    s->x87_depth = depth;
}

// Cuts the unit that starts at c off the list and returns what follows. NOPs and line markers stay
// with the instruction before them, and a run of barrier records stays whole if c is one. A label
// or jump target ends the unit, since it must be able to begin a window.
CodeItem *sched_split_unit(CodeItem *c)
{
    bool barrier = c->flags & ci_sched_barrier;
    CodeItem *last = c;
    CodeItem *next = c->next;
    while (next && !(next->flags & (ci_label | ci_jump_target))) {
        bool glued = next->opcode == op_nop || (next->opcode == ps_line && !(next->flags & ci_vex));
        if (!glued && !(barrier && (next->flags & ci_sched_barrier)))
            break;
        last = next;
        next = next->next;
    }
    last->next = nullptr;
    return next;
}

// Tells whether l, later in program order, must stay behind e: 0 if not, otherwise 0x100 plus a
// delay, so that a dependency without delay is still nonzero. Mode 0 is the plain test. For two
// x87 instructions, modes 1 and 2 also count the exchanges needed to run l first; mode 1 changes
// only l's counts, while mode 2 may also change e's.
int sched_conflict(SchedInfo *e, SchedInfo *l, int mode)
{
    const CodeItem *ec = e->code, *lc = l->code;
    uint32_t er = e->reads, ew = e->writes, lr = l->reads, lw = l->writes;
    int32_t ed = first_word(ec->opnd1), ld = first_word(lc->opnd1);
    bool independent = false;

    if (mode != 0 && !(e->x87_kind && l->x87_kind))
        mode = 0;
    if ((ec->flags | lc->flags) & ci_volatile)
        goto dependent;
    if (mode != 0) {
        // Nearly all x87 instructions would collide on the stack top and status word. They are
        // masked out here because the exchange rules below decide whether the stack order can be
        // repaired.
        const uint32_t x87 = ~(sm_x87_sw | sm_x87_top);
        er &= x87;
        ew &= x87;
        lr &= x87;
        lw &= x87;
    }
    if ((er | lr | ew | lw) & sm_any)
        goto dependent;
    // Independent when l neither reads what e writes nor writes what e reads or writes. Two reads
    // of the same thing impose no order.
    if (!(ew & lr) && !(lw & (er | ew)))
        goto found_independent;
    // Two instructions that both only set the flags, with nobody reading
    // them, do not order each other through the flags.
    if ((ew & lw & sm_flags) && ew != sm_flags && lw != sm_flags && !((er | lr) & sm_flags) &&
        !((ec->flags | lc->flags) & ci_flags_used)) {
        // An instruction whose whole write mask is the flags does not get here. For the others the
        // flag bit is dropped and the remaining masks are tested again.
        ew &= ~sm_flags;
        lw &= ~sm_flags;
        if (!(ew & lr) && !(lw & (er | ew)))
            goto found_independent;
    }
    // A clash in anything but memory settles the matter; addresses are compared only when memory
    // is the sole conflict.
    if ((ew & lr & ~sm_mem) || (lw & (er | ew) & ~sm_mem))
        goto dependent;

    // A memory overlap remains. A push writes below SP, where no other
    // address that is not formed from SP or below BP points.
    if (is_push(ec) && (l->info & si_memory) && !(l->addr_regs & 0x10) && (!(l->addr_regs & 0x20) || ld >= 0)) {
        // PUSH r/m also reads memory through its own operand, so against an instruction that
        // writes memory the question stays open.
        if (opcode_byte(ec) != 0xFF || !(lw & sm_mem))
            goto found_independent;
    }
    if (is_push(lc) && (e->info & si_memory) && !(e->addr_regs & 0x10) && (!(e->addr_regs & 0x20) || ed >= 0)) {
        if (opcode_byte(lc) != 0xFF || !(ew & sm_mem))
            goto found_independent;
    }
    // Without a memory operand on both sides there are no two addresses to compare, so the
    // conflict stands.
    if (!((e->info & l->info) & si_memory))
        goto dependent;
    if (e->mem_key == l->mem_key) {
        if (ec->kind1 != lc->kind1)
            goto found_independent;
        if (ec->kind1 == kind_const) {
            // Equal displacements stay in conflict whatever the sizes. With four-byte operands,
            // displacements 8 and 12 give [8, 12) and [12, 16), which are independent; 8 and 10
            // overlap and go on to the tests below.
            if (ed != ld && !ranges_overlap(ed, e->opsize, ld, l->opsize))
                goto found_independent;
        } else if (ec->kind1 == kind_seg_offset) {
            if (ec->opnd1.seg.seg != lc->opnd1.seg.seg)
                goto found_independent;
            if (!ranges_overlap((int32_t)ec->opnd1.seg.offset, e->opsize, (int32_t)lc->opnd1.seg.offset, l->opsize))
                goto found_independent;
        }
    }
    if (!((ec->flags | lc->flags) & ci_frame_slot))
        goto dependent;
    if (ec->kind1 == lc->kind1 && e->mem_key == l->mem_key) {
        if (ed == ld || ranges_overlap(ed, e->opsize, ld, l->opsize))
            goto dependent;
        goto found_independent;
    }
    // If the two addresses together use both SP and BP, they may reach the same stack byte by
    // different displacements that cannot be compared here.
    if (((e->addr_regs | l->addr_regs) & 0x30) == 0x30)
        goto dependent;

found_independent:
    independent = true;
    if (mode == 0)
        return 0;
    {
        uint8_t &eb = e->fxch_before, &ea = e->fxch_after, &lb = l->fxch_before, &la = l->fxch_after;
        uint8_t ek = e->x87_kind, lk = l->x87_kind;
        // Load moved ahead of stores. For FSTP a, FSTP b, FLD c the callers visit b first, giving
        // an exchange of 1 after the load, then a, giving 1 before and 2 after: FXCH 1, FLD c,
        // FXCH 2, FSTP a, FSTP b. A third store is refused.
        if (ek == x87_store && lk == x87_load) {
            if (eb || ea || lb)
                goto dependent;
            if (la == 0)
                la = 1;
            else if (la == 1) {
                lb = 1;
                la = 2;
            } else
                goto dependent;
        } else if (ek == x87_store && lk == x87_arith) {
            if (eb || ea)
                goto dependent;
            // Each store passed puts the arithmetic's operand one register deeper. It is brought
            // to the top, worked on and put back: FSTP a, FADD x becomes FXCH 1, FADD x, FXCH 1,
            // FSTP a.
            lb++;
            la++;
        } else if (ek == x87_arith && lk == x87_arith) {
            // Two arithmetic instructions can change places only if an exchange already makes them
            // work on different registers; otherwise both use the same top and the order stands.
            if (eb == 0 && ea == 1 && lb == 0 && la == 0)
                lb = la = 1;
            else if (!(eb == 0 && ea == 0 && lb == 1 && la == 1))
                goto dependent;
        } else if (ek == x87_arith && lk == x87_load) {
            if (eb || ea || lb)
                goto dependent;
            // FADD x, FLD y becomes FLD y, FXCH 1, FADD x, FXCH 1. The second exchange belongs to
            // e, so it is recorded only in mode 2, when the placement is really made.
            if (la == 0) {
                if (mode == 2)
                    ea = 1;
                la = 1;
            }
        } else {
            goto dependent;
        }
        return 0;
    }

dependent:
    (void)independent;
    {
        int delay = 0;
        if (!p6_rules() && sched_agi(e, l))
            delay = 1;
        uint8_t ek = e->x87_kind, lk = l->x87_kind;
        // These waits replace the address delay set above. They apply when an x87 pair has a real
        // conflict or needs an exchange pattern that is not supported.
        if (mode != 0) {
            if (ek == x87_load && lk == x87_store)
                delay = 1;
            else if (ek == x87_arith && lk == x87_store)
                delay = 3;
            else if (ek == x87_arith && lk == x87_arith)
                delay = 2;
        } else if (p6_rules()) {
            // The later instruction reads a wider register than the earlier one wrote, such as EAX
            // after a write to AL, which stalls P6 processors; hence the long distance.
            if ((l->reads & e->writes & cod_alloc_regs & sm_regs) && e->opsize < l->opsize)
                delay = 7;
        } else if (share_x87(e, l) && ek != x87_load && !is_fld_reg(ec) && !is_fxch(ec) && !is_fxch(lc)) {
            delay = 3;
        }
        return 0x100 + delay;
    }
}

namespace {

// Places r at slot b: the x87 depth test, the exchange bookkeeping and the
// displacement of an ESP load. False when the depth test fails; the slot
// is then cleared again and the caller undoes what it moved.
bool place(SchedState *s, SchedInfo *r, int b, int last_dep, bool load)
{
    if (b >= SCHED_SLOTS)
        sched_assert(CGSCHED_IE_place_slot);
    if (s->slot_count > SCHED_SLOTS)
        sched_assert(CGSCHED_IE_place_count);
    s->slots[b] = r;
    // The slot may lie beyond the current count, which is raised only after success, so a failed
    // placement leaves the count alone.
    int top = s->slot_count > b ? s->slot_count : b + 1;
    if (r->x87_kind) {
        r->fxch_before = r->fxch_after = 0;
        // Replays the stack depth in slot order with r included, since moving a load forward can
        // raise the depth at instructions it passes. Starting from 7, a load that adds 1 reaches 8
        // and is refused.
        int depth = s->x87_depth;
        for (int i = 0; i < top; i++) {
            if (!s->slots[i])
                continue;
            depth += s->slots[i]->x87_depth;
            if (depth >= 8) {
                s->slots[b] = nullptr;
                return false;
            }
        }
        // The recount below can change the exchange counts of records already placed, so their old
        // values are kept in case the placement is refused.
        uint8_t saved[SCHED_SLOTS][2];
        // Every record behind b was passed by r. They are visited from the last to the first, as
        // in sched_insert's search, because the exchange counts build up in that order.
        for (int i = top - 1; i > b; i--) {
            if (!s->slots[i])
                continue;
            saved[i][0] = s->slots[i]->fxch_before;
            saved[i][1] = s->slots[i]->fxch_after;
            sched_conflict(s->slots[i], r, 2);
        }
        // An exchange cannot go in front of the window's first record, which
        // is where the jumps to the window arrive: such a placement fails.
        if (b == 0 && r->fxch_before) {
            for (int i = top - 1; i > b; i--) {
                if (!s->slots[i])
                    continue;
                s->slots[i]->fxch_before = saved[i][0];
                s->slots[i]->fxch_after = saved[i][1];
            }
            r->fxch_before = r->fxch_after = 0;
            s->slots[b] = nullptr;
            return false;
        }
    }
    if (load) {
        // On entry the displacement is the one valid just behind last_dep; each stack change left
        // in front of b is now put back. For PUSH, PUSH, MOV r,[ESP+12] the search leaves 4;
        // placed behind the first push, with an adjustment of -4, it becomes 8.
        int32_t d = esp_disp(r->code);
        for (int i = last_dep + 1; i < b; i++)
            if (s->slots[i])
                d -= s->slots[i]->stack_adjust;
        r->code->opnd1.value = d;
        if (s->slot_count > SCHED_SLOTS)
            sched_assert(CGSCHED_IE_esp_load_count);
    }
    if (s->slot_count <= b)
        s->slot_count = b + 1;
    return true;
}

}  // namespace

// Puts r into the window and returns 1, or returns 0 with the slots and r's displacement as they
// were. It searches back for the nearest record r depends on, derives the earliest slot from it,
// then looks forward for a free slot that suits the processor's grouping.
int sched_insert(SchedState *s, SchedInfo *r)
{
    if (s->slot_count > SCHED_SLOTS)
        sched_assert(CGSCHED_IE_insert_count);
    if (s->slot_count == SCHED_SLOTS)
        return 0;
    if (s->slot_count == 0)
        return place(s, r, 0, -1, false) ? 1 : 0;
    // A label can only be the first record of a window, so refusing it here makes the caller close
    // this window and start another.
    if (r->code->flags & (ci_label | ci_jump_target))
        return 0;

    CodeItem *rc = r->code;
    bool load = esp_load(r);
    unsigned load_reg = (rc->modrm >> 3) & 7;
    // The search rewrites the displacement in the instruction itself, so each failing exit has to
    // restore it.
    int64_t saved_disp = rc->opnd1.value;
    auto fail = [&] {
        if (load)
            rc->opnd1.value = saved_disp;
        return 0;
    };
    bool p6 = p6_rules();

    int last_dep = -1, earliest = 0;
    for (int i = s->slot_count - 1; i >= 0; i--) {
        SchedInfo *occ = s->slots[i];
        if (!occ)
            continue;
        if (load) {
            const CodeItem *oc = occ->code;
            unsigned op = opcode_byte(oc);
            int32_t d = esp_disp(rc);
            // Passing a push raises ESP for the load, so [ESP+8] becomes [ESP+4]. A push of the
            // register being loaded must not be passed, as it would then push the new value, nor
            // may the load read the word this push writes.
            if (op >= 0x50 && op <= 0x57 && op - 0x50 != load_reg && d >= -occ->stack_adjust) {
                rc->opnd1.value = d + occ->stack_adjust;
                continue;
            }
            // This is SUB ESP,imm8. The load may pass it only if it reads at or above the space
            // being reserved; its displacement then shrinks by that amount.
            if (op == 0x83 && oc->modrm == 0xEC && !(oc->rex & REX_B) && oc->kind2 == kind_const) {
                int32_t imm = (int8_t)(oc->opnd2.value & 0xFF);
                if (d >= imm) {
                    rc->opnd1.value = d - imm;
                    continue;
                }
            }
        }
        int res = sched_conflict(occ, r, 1);
        if (!res)
            continue;
        last_dep = i;
        int delay = res & 0xFF;
        if (delay == 0) {
            earliest = i + 1;
        } else if (p6) {
            // Moves to the start of the next group and then on by one group per delay: a
            // dependency in slot 4 with delay 1 gives 6 + 3 = 9.
            earliest = 3 * ((i + 3) / 3) + 3 * delay;
        } else {
            // The target is the next pair plus one pair per delay: slot 3 with delay 1 gives 4 + 2
            // = 6. Records met on the way may supply r's address and push it further, leaving a
            // whole pair between: from slot 4 to slot 8.
            int t = ((i + 2) & ~1) + 2 * delay;
            int e = i + 1;
            while (e < t) {
                if (e >= SCHED_SLOTS)
                    return fail();
                if (s->slots[e] && sched_agi(s->slots[e], r))
                    e = ((e + 2) & ~1) + 2;
                else
                    e++;
            }
            earliest = e;
        }
        if (earliest >= SCHED_SLOTS)
            return fail();
        break;
    }

    // Jumps arrive at a labelled first record: nothing may be swapped or
    // rotated in front of it.
    if (earliest == 0 && s->slots[0] && (s->slots[0]->code->flags & (ci_label | ci_jump_target)))
        earliest = 1;

    for (int b = earliest; b < SCHED_SLOTS;) {
        if (s->slots[b]) {
            if (!p6 && sched_agi(s->slots[b], r)) {
                b = ((b + 2) & ~1) + 2;
                if (b >= SCHED_SLOTS)
                    return fail();
            } else {
                b++;
            }
            continue;
        }
        int saved_count = s->slot_count;
        if (p6) {
            int g = 3 * (b / 3);
            SchedInfo *d = s->slots[g];
            // The first slot of a group accepts any instruction. If the depth test refuses it, no
            // later slot is tried.
            if (b == g) {
                if (place(s, r, b, last_dep, load))
                    return 1;
                return fail();
            }
            if (!d) {
                b++;
                continue;
            }
            if (b == g + 1) {
                if (r->uops > 1) {
                    // An instruction of several micro-ops must lead its group. A leader of one
                    // micro-op can step back to make room, but only if the leading slot is not
                    // before the earliest one allowed to r.
                    if (g >= earliest && d->uops == 1) {
                        s->slots[g + 1] = d;
                        s->slots[g] = nullptr;
                        if (s->slot_count < g + 2)
                            s->slot_count = g + 2;
                        if (place(s, r, g, last_dep, load))
                            return 1;
                        // place has emptied the leading slot again, but the shift made here is
                        // this function's own to undo.
                        s->slots[g] = d;
                        s->slots[g + 1] = nullptr;
                        s->slot_count = saved_count;
                        return fail();
                    }
                    b = g + 3;
                    continue;
                }
                if (sched_decode_ok(d, r, s->slots[g + 2])) {
                    if (place(s, r, b, last_dep, load))
                        return 1;
                    return fail();
                }
                b++;
                continue;
            }
            if (b == g + 2) {
                if (r->uops > 1) {
                    SchedInfo *mid = s->slots[g + 1];
                    // Same rotation with two records to shift: slots 6 and 7 move to 7 and 8,
                    // keeping their order, and r takes slot 6.
                    if (g >= earliest && d->uops == 1 && mid) {
                        s->slots[g + 2] = mid;
                        s->slots[g + 1] = d;
                        s->slots[g] = nullptr;
                        if (s->slot_count < b + 1)
                            s->slot_count = b + 1;
                        if (place(s, r, g, last_dep, load))
                            return 1;
                        s->slots[g] = d;
                        s->slots[g + 1] = mid;
                        s->slots[g + 2] = nullptr;
                        s->slot_count = saved_count;
                        return fail();
                    }
                    b++;
                    continue;
                }
                if (sched_decode_ok(d, s->slots[g + 1], r)) {
                    if (place(s, r, b, last_dep, load))
                        return 1;
                    return fail();
                }
                b++;
                continue;
            }
            sched_assert(CGSCHED_IE_group_slot);
        }
        if (b & 1) {
            SchedInfo *u = s->slots[b - 1];
            if (u && sched_can_pair(u, r)) {
                if (place(s, r, b, last_dep, load))
                    return 1;
                return fail();
            }
            // If r cannot follow u in the pair it may still go in front of it. The test on
            // earliest keeps r behind its dependency and behind a labelled first record.
            if (u && b > earliest && sched_can_pair(r, u)) {
                s->slots[b] = u;
                s->slots[b - 1] = nullptr;
                if (s->slot_count < b + 1)
                    s->slot_count = b + 1;
                if (place(s, r, b - 1, last_dep, load))
                    return 1;
                s->slots[b - 1] = u;
                s->slots[b] = nullptr;
                s->slot_count = saved_count;
                return fail();
            }
            b++;
            continue;
        }
        // An odd slot is filled only beside an occupied even one, so a free even slot implies that
        // its partner is free too.
        if (b + 1 < SCHED_SLOTS && s->slots[b + 1])
            sched_assert(CGSCHED_IE_v_slot_taken);
        if (place(s, r, b, last_dep, load))
            return 1;
        return fail();
    }
    return fail();
}

// Takes the unit at c into the window, or returns 0 with c in neither the slots nor the pending
// list, so the caller can offer it to the next window. c is still linked to its successors here;
// the caller splits it off after success.
int sched_stage(SchedState *s, CodeItem *c)
{
    // Each unit uses up one info record, which bounds the pending list as well, so the arrays
    // below cannot overflow. Slots and pending cells point into this array.
    if (s->info_count == SCHED_SLOTS)
        return 0;
    SchedInfo *r = &s->infos[s->info_count++];
    sched_get_info(r, c);

    // The pending instructions in program order, so that they can be
    // removed from the list while it is walked.
    SchedInfo *pend[SCHED_SLOTS];
    int n = 0;
    for (ListCell *l = s->pending; l; l = l->next)
        pend[n++] = (SchedInfo *)l->data;
    bool placed[SCHED_SLOTS] = {};
    auto insert = [&](int i) {
        if (!sched_insert(s, pend[i]))
            return false;
        list_remove_data(pend[i], &s->pending);
        placed[i] = true;
        return true;
    };

    // Nothing may wait across a label or a volatile instruction, so all pending instructions are
    // placed first, in program order.
    if (c->flags & (ci_label | ci_jump_target | ci_volatile)) {
        for (int i = 0; i < n; i++)
            if (!insert(i))
                return 0;
        return sched_insert(s, r);
    }
    bool moved = false;
    for (int i = 0; i < n; i++) {
        // Instructions that supply an address register of r go in first, which gives other
        // instructions a chance to fill the distance before r.
        if (sched_agi(pend[i], r)) {
            if (!insert(i))
                return 0;
            moved = true;
        }
    }
    for (int i = 0; i < n; i++) {
        if (placed[i])
            continue;
        SchedInfo *p = pend[i];
        // Two register pushes conflict through the stack pointer, but the earlier one is left
        // waiting; its order is secured when a later stack change is placed.
        if (!sched_conflict(p, r, 0) || ((p->info & r->info) & si_push_reg))
            continue;
        if (p->stack_adjust) {
            // Because pushes may be left waiting, an earlier one can still be pending here. It has
            // to go in first, or the stack changes would come out reversed.
            for (int k = 0; k < i; k++)
                if (!placed[k] && pend[k]->stack_adjust && !insert(k))
                    return 0;
        }
        if (!insert(i))
            return 0;
    }
    // An x87 register instruction goes straight into the window unless an address supplier was
    // just placed for it; then it waits like the others.
    if (!moved && (r->info & si_x87_reg))
        return sched_insert(s, r) ? 1 : 0;
    list_add_last(r, &s->pending);
    return 1;
}

CodeItem **sched_flush(SchedState *s, CodeItem **tail)
{
    if (*tail)
        sched_assert(CGSCHED_IE_flush_tail);
    ListCell *rest = s->pending;
    // Stops at the first refusal: a later pending instruction may depend on the refused one, so
    // the remainder is written behind the window in its existing order.
    for (; rest; rest = rest->next)
        if (!sched_insert(s, (SchedInfo *)rest->data))
            break;
    if (s->slot_count > SCHED_SLOTS)
        sched_assert(CGSCHED_IE_flush_count);
    for (int i = 0; i < s->slot_count; i++) {
        SchedInfo *occ = s->slots[i];
        if (!occ)
            continue;
        // The running depth carries over to the next window, whose depth test starts from it.
        s->x87_depth += occ->x87_depth;
        if (i == 0)
            occ->code->flags |= ci_jump_target;
        else
            occ->code->flags &= ~ci_jump_target;
        if (occ->fxch_before) {
            if (i == 0)
                sched_assert(CGSCHED_IE_fxch_slot0);
            tail = append_fxch(tail, occ->fxch_before);
        }
        tail = append_unit(tail, occ->code);
        if (occ->fxch_after) {
            SchedInfo *next = nullptr;
            // Empty slots produce no code, so the neighbour is the next occupied one. FXCH n
            // directly followed by FXCH n cancels out: neither is written, and the neighbour's
            // count is cleared so that its turn does not write it.
            for (int k = i + 1; k < s->slot_count && !next; k++)
                next = s->slots[k];
            if (next && next->fxch_before == occ->fxch_after)
                next->fxch_before = 0;
            else
                tail = append_fxch(tail, occ->fxch_after);
        }
    }
    for (; rest; rest = rest->next) {
        SchedInfo *p = (SchedInfo *)rest->data;
        s->x87_depth += p->x87_depth;
        tail = append_unit(tail, p->code);
    }
    list_release(&s->pending);
    return tail;
}

// Rebuilds the list window by window and returns the new head, null for an empty list. A window
// ends when sched_stage refuses a unit; that unit then opens the next one.
CodeItem *sched_list(CodeItem *list)
{
    // The window is large; it lives in one block for the whole list.
    SchedState *s = (SchedState *)mem_alloc_bytes(sizeof(SchedState));
    sched_state_init(s, 0);
    CodeItem *out = nullptr;
    CodeItem **tail = &out;
    CodeItem *r = list;
    while (r) {
        bool labelled = r->flags & (ci_label | ci_jump_target);
        bool passed = r->opcode == op_nop || (code_is_marker(r) && r->opcode != ps_x87_result) ||
                      (r->flags & ci_sched_barrier);
        // Unlabelled NOPs, markers and barriers found between windows are copied through
        // unscheduled. The link is cut before appending because sched_flush demands that the tail
        // be open.
        if (passed && !labelled) {
            CodeItem *next = r->next;
            r->next = nullptr;
            *tail = r;
            tail = &r->next;
            r = next;
            continue;
        }
        sched_state_init(s, s->x87_depth);
        bool took = false;
        while (r && sched_stage(s, r)) {
            took = true;
            r = sched_split_unit(r);
        }
        tail = sched_flush(s, tail);
        // Without this branch the same unit would be offered to an empty window again and again,
        // and the loop would not end.
        if (!took && r) {
            // Nothing could be taken into an empty window (its x87 depth
            // test fails): the unit keeps its place.
            SchedInfo info;
            sched_get_info(&info, r);
            s->x87_depth += info.x87_depth;
            CodeItem *next = sched_split_unit(r);
            tail = append_unit(tail, r);
            r = next;
        }
    }
    mem_release(s);
    return out;
}
