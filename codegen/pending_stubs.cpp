// Least bodies of entry points whose modules are not built yet: setjmp
// under exception handling ends the run as an internal error of module
// "pending".
#include "codegen/pending_stubs.h"

#include "foundation/util.h"

namespace {

enum : int {
    PENDING_setjmp = 4,
};

}  // namespace

CodeItem *nteh_gen_setjmp(ExprNode *, uint32_t *) { fatal_internal_error("pending", PENDING_setjmp); }
