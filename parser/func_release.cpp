// Releasing compiled bodies. This tool turns no body into code, so once a
// function has passed the output step nothing reads its blocks again, and
// a header full of inline functions would otherwise keep every body it
// has read until the end of the run.
#include "parser/func.h"

#include "include/symbol.h"
#include "repr/symbol.h"

bool func_keep_bodies = false;

void func_release_body(Symbol *func)
{
    if (!func_keep_bodies)
        sym_release_body(func);
}
