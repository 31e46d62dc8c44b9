#include "tests/unit/codegen/support/function.h"

#include <vector>

#include "repr/symbol.h"

namespace testsupport {

void FunctionTest::enter_function(bool with_finfo)
{
    saved_function = sym_current_function;
    saved_table = sym_func_table;
    saved_cur_table = sym_cur_table;
    sym_func_table = SymbolTable{0, 0, nullptr};
    func = syms.make("f", 2);
    ftype.ty = ty_cfunc;
    func->type = &ftype;
    if (with_finfo)
        func->finfo = &finfo;
    sym_current_function = func;
}

void FunctionTest::leave_function()
{
    func->type = nullptr;
    func->finfo = nullptr;
    sym_current_function = saved_function;
    // A table the test grew through sym_table_add is the heap's; one it
    // pointed at the fixture's locals is the test's own.
    if (sym_func_table.items && sym_func_table.items != finfo.locals.items)
        sym_array_free(sym_func_table.items);
    sym_func_table = saved_table;
    sym_cur_table = saved_cur_table;
}

std::string FunctionTest::listing(CodeItem *list)
{
    cod_jump_displacements(list);
    return disasm_listing(encode(list, 0), DisasmMode::m32);
}

}  // namespace testsupport
