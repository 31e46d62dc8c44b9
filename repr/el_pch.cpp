// Expression-tree relocation for a precompiled-header image. No switch of
// this tool loads an image, so there is never a load offset to apply.
#include "repr/el.h"

void expr_fix_pch_pointers(ExprNode **)
{
}
