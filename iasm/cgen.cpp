// Instruction-record lists. The records and their pool come with the inline
// assembler; nothing in the front end builds a list before then.
#include "iasm/cgen.h"

#include "foundation/util.h"

[[noreturn]] static void cgen_assert(int line)
{
    fatal_internal_error("cgen", line);
}

CodeItem *cgen_append_copy(CodeItem *, const CodeItem *) { cgen_assert(__LINE__); }
CodeItem *cgen_append_op(CodeItem *, unsigned) { cgen_assert(__LINE__); }
CodeItem *cgen_append_op_ea_imm(CodeItem *, unsigned, unsigned, unsigned, void *) { cgen_assert(__LINE__); }
CodeItem *cgen_append_op_ea_val(CodeItem *, unsigned, unsigned, intptr_t) { cgen_assert(__LINE__); }
CodeItem *cgen_append_op_ea_fl(CodeItem *, unsigned, unsigned, unsigned, intptr_t) { cgen_assert(__LINE__); }
CodeItem *cgen_append_op_2ea(CodeItem *, unsigned, unsigned, unsigned, intptr_t, unsigned, intptr_t)
{
    cgen_assert(__LINE__);
}
CodeItem *cgen_append_special_value(CodeItem *, intptr_t) { cgen_assert(__LINE__); }
// Joining needs the records' links only when both lists hold records.
CodeItem *codelist_join(CodeItem *list1, CodeItem *list2)
{
    if (!list1)
        return list2;
    if (list2)
        cgen_assert(__LINE__);
    return list1;
}

CodeItem *codelist_join4(CodeItem *list1, CodeItem *list2, CodeItem *list3, CodeItem *list4)
{
    return codelist_join(codelist_join(list1, list2), codelist_join(list3, list4));
}
void code_list_free(CodeItem *list)
{
    if (list)
        cgen_assert(__LINE__);
}
