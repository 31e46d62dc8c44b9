// Whole functions with frames of several shapes, run in the emulator
// against the host's build of the same text, and the shapes read from the
// disassembly: pages of locals probed one by one, saved registers restored
// in the reverse order, a callee-pops function returning with RET n.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#define __stdcall
#pragma GCC push_options
#pragma GCC optimize("wrapv")
namespace fr {
#include "tests/cgrun/cases/frames.c"
}  // namespace fr
#pragma GCC pop_options
#undef __stdcall

namespace {

using runcase::Args;
using runcase::decimal;
using runcase::has_instruction;
using runcase::instructions_of;

class RunFrame : public runcase::RunTest {};

TEST_P(RunFrame, FramesOfEachShape)
{
    check("frames.c",
          {
              {"pages", 2, [](const Args &a) { return decimal(fr::pages(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"many", 4,
               [](const Args &a) {
                   return decimal(fr::many(ARG(0, int32_t), ARG(1, int32_t), ARG(2, int32_t), ARG(3, int32_t)));
               }},
              {"call_pops6", 2, [](const Args &a) { return decimal(fr::call_pops6(ARG(0, int32_t), ARG(1, int32_t))); }},
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunFrame, ::testing::ValuesIn(runcase::setting_sets));

// The pushes of the prolog, in order, and the pops of the first epilog.
void saved_order(const std::vector<std::string> &code, std::vector<std::string> *pushed,
                 std::vector<std::string> *popped)
{
    size_t i = 0;
    for (; i < code.size() && code[i].rfind("ret", 0) != 0; i++) {
        if (code[i].rfind("push e", 0) == 0 && code[i] != "push ebp")
            pushed->push_back(code[i].substr(5));
        if (code[i].rfind("pop e", 0) == 0 && code[i] != "pop ebp")
            popped->push_back(code[i].substr(4));
    }
}

TEST(FrameShapes, ProbeSavedRegistersAndCalleePops)
{
    if (!runcase::have_harness)
        GTEST_SKIP() << "no execution harness";
    for (const char *sw : {"", "-o -fa"}) {
        std::string text = runcase::disassembly(runcase::case_path("frames.c"), sw);
        std::vector<std::string> pages = instructions_of(text, "pages");
        EXPECT_TRUE(has_instruction(pages, "mov edx, 3")) << sw << "\n" << text;
        EXPECT_TRUE(has_instruction(pages, "sub esp, 0x1000")) << sw << "\n" << text;
        EXPECT_TRUE(has_instruction(pages, "test dword ptr [esp], esp")) << sw << "\n" << text;
        EXPECT_TRUE(has_instruction(pages, "dec edx")) << sw << "\n" << text;
        EXPECT_TRUE(has_instruction(pages, "sub esp, 0x64") || has_instruction(pages, "sub esp, 0x68")) << sw;
        for (const char *f : {"pages", "many"}) {
            std::vector<std::string> pushed, popped;
            saved_order(instructions_of(text, f), &pushed, &popped);
            EXPECT_GE(pushed.size(), 2u) << f << " " << sw << "\n" << text;
            EXPECT_EQ(std::vector<std::string>(pushed.rbegin(), pushed.rend()), popped) << f << " " << sw;
        }
        std::vector<std::string> pops6 = instructions_of(text, "pops6");
        ASSERT_FALSE(pops6.empty());
        EXPECT_TRUE(has_instruction(pops6, "ret 8")) << sw << "\n" << text;
    }
}

}  // namespace
