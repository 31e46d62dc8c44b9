// Building code lists: joins and the builders that append one record.
#include <cstring>

#include "codegen/cod3.h"
#include "foundation/tk.h"
#include "iasm/cgen.h"

// Builds singly linked lists of instruction records by linking whole lists or adding one record to
// a list. Records come zeroed from code_item_alloc, so a builder sets only the fields it needs.
// Some builders fill a pool record directly; others fill a local template and pass it to
// cgen_append_copy, which checks REX and may rewrite immediates. A null pointer is an empty list,
// so callers must keep the returned head. There is no tail pointer: an append walks the list to
// its end.
CodeItem *cgen_code_last(CodeItem *list)
{
    if (!list)
        return nullptr;
    while (list->next)
        list = list->next;
    return list;
}

// Links c2 in place without copying, so its records then belong to the result. The two lists must
// not share records, or the chain would loop back on itself.
CodeItem *codelist_join(CodeItem *c1, CodeItem *c2)
{
    if (!c1)
        return c2;
    cgen_code_last(c1)->next = c2;
    return c1;
}

CodeItem *codelist_join3(CodeItem *c1, CodeItem *c2, CodeItem *c3)
{
    return codelist_join(codelist_join(c1, c2), c3);
}

CodeItem *codelist_join4(CodeItem *c1, CodeItem *c2, CodeItem *c3, CodeItem *c4)
{
    return codelist_join(codelist_join3(c1, c2, c3), c4);
}

CodeItem *codelist_join6(CodeItem *c1, CodeItem *c2, CodeItem *c3, CodeItem *c4, CodeItem *c5,
                         CodeItem *c6)
{
    // Joining c5 and c6 first means the records of the first four lists are walked once for this
    // step, not twice.
    return codelist_join(codelist_join4(c1, c2, c3, c4), codelist_join(c5, c6));
}

// Changes the last record only, normally the one just appended; an empty list is left alone.
void cgen_code_orflags(CodeItem *list, uint32_t bits)
{
    if (list && bits)
        cgen_code_last(list)->flags |= bits;
}

void cgen_code_orrex(CodeItem *list, unsigned bits)
{
    if (list && bits)
        cgen_code_last(list)->rex |= (uint8_t)bits;
}

static CodeItem *append(CodeItem *list, CodeItem *c)
{
    return codelist_join(list, c);
}

// Overwrites all four bytes, including any REX set earlier. For example, 0x00482444 gives ModRM
// 0x44, SIB 0x24 and REX 0x48.
static void set_ea(CodeItem *c, uint32_t ea)
{
    c->modrm = (uint8_t)ea;
    c->sib = (uint8_t)(ea >> 8);
    c->rex = (uint8_t)(ea >> 16);
    c->spare = (uint8_t)(ea >> 24);
}

// Copies every field of the template and applies the rewrite of
// immediates into registers known to hold them.
CodeItem *cgen_append_copy(CodeItem *list, const CodeItem *tmpl)
{
    if (tmpl->rex && !cod_model64())
        cgen_assert(CGEN_copy_rex);
    CodeItem *c = code_item_alloc();
    *c = *tmpl;
    // The template may itself sit in a list; keeping its link would pull its followers into this
    // one.
    c->next = nullptr;
    cod_imm_to_known_reg(c);
    return append(list, c);
}

CodeItem *cgen_append_op(CodeItem *list, uint32_t opcode)
{
    // LEA computes an address, so a record without an addressing operand cannot encode it.
    if (opcode == 0x8D)
        cgen_assert(CGEN_lea_without_ea);
    CodeItem *c = code_item_alloc();
    c->opcode = opcode;
    return append(list, c);
}

CodeItem *cgen_append_op_ea(CodeItem *list, uint32_t opcode, uint32_t ea)
{
    CodeItem *c = code_item_alloc();
    c->opcode = opcode;
    set_ea(c, ea);
    return append(list, c);
}

CodeItem *cgen_append_op_modrm_sib(CodeItem *list, uint32_t opcode, uint32_t modrm, uint32_t sib)
{
    CodeItem *c = code_item_alloc();
    c->opcode = opcode;
    c->modrm = (uint8_t)modrm;
    c->sib = (uint8_t)sib;
    // REX comes from bits 16-23 of modrm, while bit 16 of sib adds REX bit 0. With modrm 0x480004
    // and sib 0x50024 this gives 0x49, and bit 18 of sib then adds REX_X.
    c->rex = (uint8_t)((modrm | (sib & 0x10000)) >> 16);
    if (sib & 0x40000)
        c->rex |= REX_X;
    return append(list, c);
}

CodeItem *cgen_append_op_ea_imm(CodeItem *list, uint32_t opcode, uint32_t ea, unsigned kind2, void *sym)
{
    // Filled completely before the copy, so that cod_imm_to_known_reg sees the second operand
    // along with the opcode.
    CodeItem t{};
    t.opcode = opcode;
    set_ea(&t, ea);
    t.kind2 = (uint8_t)kind2;
    t.opnd2.s.offset = 0;
    t.opnd2.s.sym = (Symbol *)sym;
    return cgen_append_copy(list, &t);
}

CodeItem *cgen_append_op_ea_val(CodeItem *list, uint32_t opcode, uint32_t ea, int64_t value)
{
    CodeItem t{};
    t.flags = ci_fix_off;
    t.opcode = opcode;
    set_ea(&t, ea);
    t.kind2 = kind_const;
    t.opnd2.value = value;
    return cgen_append_copy(list, &t);
}

// A fixed-offset instruction with its effective address and a first
// operand of `kind1`.
static CodeItem fixed_ea_item(uint32_t opcode, uint32_t ea, unsigned kind1, intptr_t value1)
{
    // Tested before the narrowing to uint8_t, which would turn 0x103 into kind 3.
    if (kind1 > kind_last)
        cgen_assert(CGEN_bad_kind1);
    CodeItem t{};
    t.flags = ci_fix_off;
    t.opcode = opcode;
    set_ea(&t, ea);
    t.kind1 = (uint8_t)kind1;
    t.opnd1.value = value1;
    return t;
}

CodeItem *cgen_append_op_ea_fl(CodeItem *list, uint32_t opcode, uint32_t ea, unsigned kind1, intptr_t value1)
{
    CodeItem t = fixed_ea_item(opcode, ea, kind1, value1);
    return cgen_append_copy(list, &t);
}

CodeItem *cgen_append_op_2ea(CodeItem *list, uint32_t opcode, uint32_t ea, unsigned kind1, intptr_t value1,
                             unsigned kind2, intptr_t value2)
{
    CodeItem t = fixed_ea_item(opcode, ea, kind1, value1);
    if (kind2 > kind_last)
        cgen_assert(CGEN_bad_kind2);
    t.kind2 = (uint8_t)kind2;
    t.opnd2.value = value2;
    return cgen_append_copy(list, &t);
}

// The record keeps a private copy of the bytes.
CodeItem *cgen_append_bytes(CodeItem *list, const void *bytes, size_t n)
{
    CodeItem *c = code_item_alloc();
    c->opcode = op_data;
    c->kind1 = kind_bytes;
    c->opnd1.b.length = (uint32_t)n;
    // With no bytes the pointer stays null from the zeroed record. Otherwise the record owns the
    // copy until code_list_free releases it.
    if (n) {
        c->opnd1.b.bytes = (uint8_t *)mem_alloc_bytes(n);
        memcpy(c->opnd1.b.bytes, bytes, n);
    }
    return append(list, c);
}

CodeItem *cgen_append_linnum(CodeItem *list, SourcePos pos)
{
    CodeItem t{};
    t.opcode = ps_line;
    t.opnd1.pos = pos;
    return cgen_append_copy(list, &t);
}

void cgen_append_linnum_at(CodeItem **list, SourcePos pos)
{
    *list = cgen_append_linnum(*list, pos);
}

// Puts the line record in front, so it becomes the new head, unlike cgen_append_linnum_at, which
// adds it at the end.
void cgen_append_linnum_to(CodeItem **list, SourcePos pos)
{
    *list = codelist_join(cgen_append_linnum(nullptr, pos), *list);
}

static CodeItem *special(CodeItem *list, uint32_t opcode, int32_t n)
{
    // A zero value or the 16-bit model adds no record, so the result can still be null.
    if (n == 0 || cod_model16())
        return list;
    CodeItem t{};
    t.opcode = opcode;
    t.opnd1.value = n;
    return cgen_append_copy(list, &t);
}

CodeItem *cgen_append_special_value(CodeItem *list, int32_t n)
{
    return special(list, ps_stack_adjust, n);
}

CodeItem *cgen_append_special_value2(CodeItem *list, int32_t n)
{
    return special(list, ps_x87_result, n);
}

CodeItem *cgen_append_fixed_op(CodeItem *list)
{
    CodeItem *c = code_item_alloc();
    c->opcode = op_nop;
    return append(list, c);
}
