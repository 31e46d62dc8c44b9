// The state shared by the files of the name-decoration module.
#pragma once
#include <cstddef>
#include "include/bytebuf.h"

struct NewmanState {
    ByteBuffer result;       // the last decoration or display text, NUL-terminated
    int in_template_args;    // template arguments are being decorated
};
extern NewmanState newman_state;

[[noreturn]] void newman_assert(int line);
// Copies the text into the result buffer and returns it there.
const char *newman_set_result(const char *text, size_t n);
