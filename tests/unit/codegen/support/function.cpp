#include "tests/unit/codegen/support/function.h"

#include <vector>

#include "repr/symbol.h"

namespace testsupport {

void FunctionTest::enter_function(bool with_finfo)
{
    saved_function = sym_current_function;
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
}

std::string FunctionTest::listing(CodeItem *list)
{
    cod_jump_displacements(list);
    return disasm_listing(encode(list, 0), DisasmMode::m32);
}

}  // namespace testsupport
