// A register that an enclosing expression keeps, overwritten by a call in
// the code it encloses: before the 486 it is saved in a register that code
// leaves untouched and moved back, from the 486 on pushed and popped. The
// values are checked by the run tests of the same text under each setting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

namespace {

using runcase::has_instruction;
using runcase::has_instruction_prefix;
using runcase::instructions_of;

TEST(KeptRegisterSave, ByMoveBeforeThe486ByPushAfter)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "no execution harness";
    std::string p386 = runcase::disassembly(runcase::case_path("faults_call.c"), "-3");
    std::vector<std::string> code = instructions_of(p386, "live_wide_call");
    // EAX holds the low word of (a | b) ^ (a >> 3) across the call of
    // callee.
    EXPECT_FALSE(has_instruction(code, "push eax")) << p386;
    EXPECT_TRUE(has_instruction(code, "mov ebx, eax")) << p386;
    EXPECT_TRUE(has_instruction(code, "mov eax, ebx")) << p386;
    // No register is left for the high word: it is pushed.
    EXPECT_TRUE(has_instruction(code, "push edx") && has_instruction(code, "pop edx")) << p386;

    std::string p486 = runcase::disassembly(runcase::case_path("faults_call.c"), "-4");
    code = instructions_of(p486, "live_wide_call");
    EXPECT_TRUE(has_instruction(code, "push eax") && has_instruction(code, "pop eax")) << p486;
    EXPECT_FALSE(has_instruction_prefix(code, "mov eax, e")) << p486;
}

}  // namespace
