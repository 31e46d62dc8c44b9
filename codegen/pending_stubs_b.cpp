// Least bodies of the exception-registration routines that the frame code
// calls; each ends the run as an internal error of module "nteh".
#include "codegen/pending_stubs_b.h"

#include "foundation/util.h"

// Gives each exception-registration routine its own fixed number, which its body passes to the
// fatal error together with the module name, so a report tells which routine was reached. The
// values are written out so that adding or reordering entries does not renumber the others.
enum : int {
    PENDING_seh_gen_prolog = 1,
    PENDING_seh_gen_epilog = 2,
    PENDING_seh_frame_size = 3,
    PENDING_seh_pin_context_locals = 4,
    PENDING_seh_gen_sindex = 5,
    PENDING_seh_gen_except_entry = 6,
    PENDING_seh_gen_set_trylevel = 7,
    PENDING_seh_gen_local_unwind = 8,
};

CodeItem *seh_gen_prolog() { fatal_internal_error("nteh", PENDING_seh_gen_prolog); }
CodeItem *seh_gen_epilog() { fatal_internal_error("nteh", PENDING_seh_gen_epilog); }
// Even this size query does not return, so frame layout cannot call it to learn that no
// registration is needed.
int32_t seh_frame_size() { fatal_internal_error("nteh", PENDING_seh_frame_size); }
void seh_pin_context_locals() { fatal_internal_error("nteh", PENDING_seh_pin_context_locals); }
CodeItem *seh_gen_sindex(uint32_t) { fatal_internal_error("nteh", PENDING_seh_gen_sindex); }
CodeItem *seh_gen_except_entry(BasicBlock *) { fatal_internal_error("nteh", PENDING_seh_gen_except_entry); }
CodeItem *seh_gen_set_trylevel(intptr_t) { fatal_internal_error("nteh", PENDING_seh_gen_set_trylevel); }
CodeItem *seh_gen_local_unwind(BasicBlock *, intptr_t) { fatal_internal_error("nteh", PENDING_seh_gen_local_unwind); }
