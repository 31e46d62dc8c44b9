// Strict UTF-8 decoding.
#pragma once
#include <cstddef>
#include <cstdint>

// The index must be below length; otherwise the process aborts.
const char *utf_decode_char(uint32_t *code_point, size_t *index, size_t length, const unsigned char *text);
bool utf_valid_code_point(uint32_t c);
