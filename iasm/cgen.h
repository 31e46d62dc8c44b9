// Building lists of machine-instruction records.
#pragma once
#include <cstdint>

struct CodeItem;
struct Symbol;

CodeItem *cgen_append_copy(CodeItem *list, const CodeItem *tmpl);
CodeItem *cgen_append_op(CodeItem *list, unsigned opcode);
CodeItem *cgen_append_op_ea_imm(CodeItem *list, unsigned opcode, unsigned ea, unsigned kind, void *value);
CodeItem *cgen_append_op_ea_val(CodeItem *list, unsigned opcode, unsigned ea, intptr_t value);
CodeItem *cgen_append_op_ea_fl(CodeItem *list, unsigned opcode, unsigned ea, unsigned kind, intptr_t value);
CodeItem *cgen_append_op_2ea(CodeItem *list, unsigned opcode, unsigned ea, unsigned kind1, intptr_t value1,
                             unsigned kind2, intptr_t value2);
CodeItem *cgen_append_special_value(CodeItem *list, intptr_t value);
CodeItem *codelist_join(CodeItem *list1, CodeItem *list2);
CodeItem *codelist_join4(CodeItem *list1, CodeItem *list2, CodeItem *list3, CodeItem *list4);
void code_list_free(CodeItem *list);
