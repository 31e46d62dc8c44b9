// Without x87 code a floating post-increment or post-decrement keeps the
// old value on the stack while the run-time add or subtract helper makes
// the new one: load, push, the increment into the helper's second operand,
// the call, the store, and the old value popped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

namespace {

TEST(FloatPostHelper, OldValueGoesThroughTheStack)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
    std::string text = runcase::disassembly(runcase::case_path("float_post.c"), "-mp -f-");
    // 1.0f is 0x3f800000; 1.0 is 0x3ff00000 in its high word, 0 below.
    std::vector<std::string> f = {"push ebx",
                                  "mov eax, dword ptr [0]",
                                  "push eax",
                                  "mov edx, 0x3f800000",
                                  "call 0x11",
                                  "mov dword ptr [0], eax",
                                  "pop eax",
                                  "mov dword ptr [0], eax",
                                  "pop ebx",
                                  "ret "};
    EXPECT_EQ(runcase::instructions_of(text, "postf"), f) << text;
    std::vector<std::string> d = {"push ebx",
                                  "mov edx, dword ptr [0]",
                                  "mov eax, dword ptr [0]",
                                  "push edx",
                                  "push eax",
                                  "mov ecx, 0x3ff00000",
                                  "xor ebx, ebx",
                                  "call 0x38",
                                  "mov dword ptr [0], edx",
                                  "mov dword ptr [0], eax",
                                  "pop eax",
                                  "pop edx",
                                  "mov dword ptr [0], eax",
                                  "mov dword ptr [0], edx",
                                  "pop ebx",
                                  "ret "};
    EXPECT_EQ(runcase::instructions_of(text, "postd"), d) << text;
}

}  // namespace
