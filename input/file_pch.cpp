// File-table pointer relocation for a precompiled-header image. No switch
// of this tool loads an image, so there is never a load offset to apply.
#include "input/file.h"

void filetab_relocate_ptr(void **)
{
}
