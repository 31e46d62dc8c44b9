// The state shared by the files of the name-decoration module.
#pragma once
#include <cstddef>
#include "include/bytebuf.h"
#include "include/msgnum.h"

struct NewmanState {
    ByteBuffer result;       // the last decoration or display text, NUL-terminated
    int in_template_args;    // template arguments are being decorated
};
extern NewmanState newman_state;

// Numbers of the name-decoration module's internal errors, one set for all
// of its files: fixed, so that a report names its check whatever edits the
// files see.
enum : int {
    NEWMAN_IE_access = 583,
    NEWMAN_IE_no_template = 608,
    NEWMAN_IE_template_value = 738,
    NEWMAN_IE_argument_kind = 746,
    NEWMAN_IE_class_union = 916,
    NEWMAN_IE_type_kind = 1073,
    NEWMAN_IE_convention = 1300,
    NEWMAN_IE_static_virtual = 1485,
};

[[noreturn]] void newman_assert(int line);
// Copies the text into the result buffer and returns it there.
const char *newman_set_result(const char *text, size_t n);
