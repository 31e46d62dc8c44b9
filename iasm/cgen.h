// Instruction records: the record pool, code-list building and joining,
// and the fixup flush.
#pragma once
#include <cstddef>
#include <cstdint>

#include "include/code.h"

struct AssocArray;

// The module's state: the free list of records and the fixup table.
struct CgenState {
    CodeItem *free_list;      // records returned by code_list_free, head first
    AssocArray *fixups;       // Symbol -> first Fixup; no operation creates it
    int keep_fixups;          // 1: a flush keeps the symbol's entry
};
extern CgenState cgen_state;
void cgen_reset();

// Internal errors of this module, by fixed number.
enum : int {
    CGEN_copy_rex = 1,          // a REX byte outside the 64-bit model
    CGEN_lea_without_ea = 2,    // LEA needs an addressing operand
    CGEN_bad_kind1 = 3,         // first operand kind above kind_last
    CGEN_bad_kind2 = 4,         // second operand kind above kind_last
    CGEN_pending_cleanup = 5,   // an expression left a stack clean-up pending
};
[[noreturn]] void cgen_assert(int number);

// The record pool.
CodeItem *code_item_alloc();
void code_list_free(CodeItem *list);

// Joins and list helpers.
CodeItem *cgen_code_last(CodeItem *list);
CodeItem *codelist_join(CodeItem *c1, CodeItem *c2);
CodeItem *codelist_join3(CodeItem *c1, CodeItem *c2, CodeItem *c3);
CodeItem *codelist_join4(CodeItem *c1, CodeItem *c2, CodeItem *c3, CodeItem *c4);
CodeItem *codelist_join6(CodeItem *c1, CodeItem *c2, CodeItem *c3, CodeItem *c4, CodeItem *c5,
                         CodeItem *c6);
void cgen_code_orflags(CodeItem *list, uint32_t bits);
void cgen_code_orrex(CodeItem *list, unsigned bits);

// Builders: each appends one record and returns the head of the list. The
// addressing word holds ModRM in bits 0-7, SIB in 8-15 and REX in 16-23.
CodeItem *cgen_append_copy(CodeItem *list, const CodeItem *tmpl);
CodeItem *cgen_append_op(CodeItem *list, uint32_t opcode);
CodeItem *cgen_append_op_ea(CodeItem *list, uint32_t opcode, uint32_t ea);
CodeItem *cgen_append_op_modrm_sib(CodeItem *list, uint32_t opcode, uint32_t modrm, uint32_t sib);
CodeItem *cgen_append_op_ea_imm(CodeItem *list, uint32_t opcode, uint32_t ea, unsigned kind2, void *sym);
CodeItem *cgen_append_op_ea_val(CodeItem *list, uint32_t opcode, uint32_t ea, int64_t value);
CodeItem *cgen_append_op_ea_fl(CodeItem *list, uint32_t opcode, uint32_t ea, unsigned kind1, intptr_t value1);
CodeItem *cgen_append_op_2ea(CodeItem *list, uint32_t opcode, uint32_t ea, unsigned kind1, intptr_t value1,
                             unsigned kind2, intptr_t value2);
CodeItem *cgen_append_bytes(CodeItem *list, const void *bytes, size_t n);
CodeItem *cgen_append_linnum(CodeItem *list, SourcePos pos);
void cgen_append_linnum_at(CodeItem **list, SourcePos pos);
void cgen_append_linnum_to(CodeItem **list, SourcePos pos);
CodeItem *cgen_append_special_value(CodeItem *list, int32_t n);
CodeItem *cgen_append_special_value2(CodeItem *list, int32_t n);
CodeItem *cgen_append_fixed_op(CodeItem *list);

// Builders over the code generator's register state.
struct ExprNode;
CodeItem *cgen_append_elem_code(CodeItem *list, ExprNode *e, uint32_t *wanted, int flag);
bool cgen_reg_with_value(uint32_t mask, uint32_t value, unsigned *reg);
CodeItem *cgen_append_reg_value(CodeItem *list, uint32_t mask, uint32_t value, unsigned *reg, uint32_t flags);

// Settles the fixups recorded for a symbol that has been placed.
void cgen_fixups_flush(Symbol *s);
