// The fixture of the back-end tests that compile one function: a function
// "f" of type ty_cfunc made the function being compiled for the test, and
// the listing of the code lists it produces.
#pragma once
#include <string>

#include "include/symbol.h"
#include "include/type.h"
#include "tests/unit/codegen/support/backend.h"

namespace testsupport {

class FunctionTest : public BackEndTest {
public:
    // Public: table-driven tests change the function's type and record.
    OwnedSymbols syms;
    FuncInfo finfo{};
    TypeNode ftype{};
    Symbol *func = nullptr;

protected:
    // Makes "f" the current function, with `finfo` as its function record
    // when `with_finfo`, and an empty table of the function's symbols.
    void enter_function(bool with_finfo = true);
    // Detaches the fixture's type and record from "f" and puts back the
    // function that was current before, with its symbol table.
    void leave_function();

    // Lays out the jumps of `list`, encodes it at offset 0 and returns its
    // 32-bit disassembly, the instructions joined by "; ".
    std::string listing(CodeItem *list);

private:
    Symbol *saved_function = nullptr;
    SymbolTable saved_table{};
    SymbolTable *saved_cur_table = nullptr;
};

}  // namespace testsupport
