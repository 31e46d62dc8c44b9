// Jumps whose target is another record of the same list get their
// displacement.
#include "codegen/cod3.h"
#include "iasm/cgen.h"

namespace {

bool resolvable(uint32_t op)
{
    return (op >= 0x70 && op <= 0x7F) || op == 0xE3 || op == 0xE8 || op == 0xE9 || op == 0xEB;
}

// Width of the displacement field the jump is encoded with.
int field_width(const CodeItem *c)
{
    uint32_t op = c->opcode;
    bool m16 = cod_model16();
    bool opsize = c->flags & ci_opsize;
    if (op >= 0x70 && op <= 0x7F)
        return c->flags & ci_long_jump ? (m16 ? 2 : 4) : 1;
    if (op == 0xE8 || op == 0xE9)
        return m16 ? (opsize ? 4 : 2) : (opsize ? 2 : 4);
    return 1;
}

uint64_t field_mask(int width)
{
    return width == 1 ? 0xFF : width == 2 ? 0xFFFF : 0xFFFFFFFF;
}

// A target before the jump: the displacement is measured back from the
// end of the jump over the records from the target on.
void resolve_backward(CodeItem *list, CodeItem *c)
{
    CodeItem *target = c->opnd2.code;
    CodeItem *p = list;
    while (p != c && p != target)
        p = p->next;
    if (p != target)
        cod3_assert(COD3_jump_target);
    int64_t distance = 0;
    for (; p != c; p = p->next)
        distance += cod_instr_size(p);
    distance += cod_instr_size(c);
    c->opnd2.value = (int64_t)((uint64_t)-distance & field_mask(field_width(c)));
    c->kind2 = kind_const;
}

}  // namespace

void cod_jump_displacements(CodeItem *list)
{
    for (CodeItem *c = list; c; c = c->next) {
        if (c->kind2 != kind_code || (c->flags & ci_vex))
            continue;
        uint32_t op = c->opcode;
        if (op == 0xE2) {
            resolve_backward(list, c);
            continue;
        }
        if (!resolvable(op) || !(cod_opcode_props[op] & PROP_imm))
            continue;
        CodeItem *target = c->opnd2.code;
        int64_t distance = 0;
        CodeItem *p = c->next;
        for (; p && p != target; p = p->next)
            distance += cod_instr_size(p);
        if (!p) {
            resolve_backward(list, c);
            continue;
        }
        if (cod_model16() && op >= 0x70 && op <= 0x7F && (c->flags & ci_long_jump)) {
            CodeItem *jmp = code_item_alloc();
            jmp->opcode = 0xE9;
            jmp->kind2 = kind_const;
            jmp->opnd2.value = distance;
            jmp->next = c->next;
            c->next = jmp;
            c->opcode ^= 1;
            c->flags &= ~ci_long_jump;
            c->opnd2.value = 3;
        } else {
            c->opnd2.value = distance;
        }
        c->kind2 = kind_const;
    }
}
