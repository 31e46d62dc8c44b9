// Symbol relocation for a precompiled-header image. No switch of this tool
// loads an image, so there is never a load offset to apply.
#include "repr/symbol.h"

void sym_fix_pch_pointers(Symbol **)
{
}
