// The string and memory intrinsics run in the emulator against the host's
// C library over the same text: each call's effect is read back as a
// position-weighted sum of the buffer it wrote, or as its result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace str {
#include "tests/cgrun/cases/int_string.c"

// The intrinsics on the host; the compares give -1, 0 or 1 as the
// generated code does.
void *_inline_memset(void *d, int32_t c, uint32_t n) { return memset(d, c, n); }
void *_inline_memcpy(void *d, const void *s, uint32_t n) { return memcpy(d, s, n); }
int32_t _inline_memcmp(const void *a, const void *b, uint32_t n)
{
    int r = memcmp(a, b, n);
    return (r > 0) - (r < 0);
}
uint32_t _inline_strlen(const char *s) { return (uint32_t)strlen(s); }
int32_t _inline_strcmp(const char *a, const char *b)
{
    int r = strcmp(a, b);
    return (r > 0) - (r < 0);
}
char *_inline_strcpy(char *d, const char *s) { return strcpy(d, s); }
}  // namespace str
#pragma GCC pop_options
#undef H
#undef H8
#undef P8

namespace {

using runcase::Args;
using runcase::decimal;

#define CASE1(f) {#f, 1, [](const Args &a) { return decimal(str::f(ARG(0, int32_t))); }}

class RunIntString : public runcase::RunTest {};

TEST_P(RunIntString, MemoryLeftAndResults)
{
    check("int_string.c",
          {
              CASE1(set_zero16), CASE1(set_ab7), CASE1(set_one), CASE1(set_two), CASE1(set_four),
              CASE1(set_100), CASE1(set_103), CASE1(set_var), CASE1(set_value), CASE1(copy_var),
              CASE1(copy_value), CASE1(length), CASE1(compare), CASE1(compare_same), CASE1(mem_compare),
              CASE1(mem_compare_zero), CASE1(copy_string), CASE1(copy_string_value),
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunIntString, ::testing::ValuesIn(runcase::setting_sets));

}  // namespace
