// Least bodies of the exception-registration routines that the frame code
// calls; each ends the run as an internal error of module "nteh".
#include "codegen/pending_stubs_b.h"

#include "foundation/util.h"

enum : int {
    PENDING_seh_gen_prolog = 1,
    PENDING_seh_gen_epilog = 2,
    PENDING_seh_frame_size = 3,
};

CodeItem *seh_gen_prolog() { fatal_internal_error("nteh", PENDING_seh_gen_prolog); }
CodeItem *seh_gen_epilog() { fatal_internal_error("nteh", PENDING_seh_gen_epilog); }
int32_t seh_frame_size() { fatal_internal_error("nteh", PENDING_seh_frame_size); }
