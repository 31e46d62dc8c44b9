// Outside the Win32 frame a C++ function's exception table carries an index
// of code positions: the driver gives the entries made for a try block, and
// for a block that enters or leaves a try block, that block's offset from
// the function's start.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "parser/eh.h"
#include "tests/unit/codegen/support/runcase.h"
#ifdef QUILLAN_HAVE_UNICORN
#include "tests/cgrun/harness.h"
#endif

namespace {

#ifdef QUILLAN_HAVE_UNICORN
// In a child process: compiles the case outside the Win32 frame and
// reports "position state;" per index entry of guarded, then the
// disassembly; or the error.
std::string index_report()
{
    return runcase::in_child([&] {
        cgrun::Program p;
        std::string err = cgrun::compile(runcase::case_path("eh_index.cpp"), {"-Ae", "-mx"}, &p);
        std::string text = err;
        if (err.empty()) {
            // guarded is the last function compiled: the index still holds
            // its entries, whose positions its table records.
            for (int i = 0; i < eh_index.entry_count; i++)
                text += std::to_string(eh_index.entries[i].position) + " " +
                        std::to_string(eh_index.entries[i].state) + ";";
            text += "\n" + cgrun::disassemble(p);
        }
        return text;
    }, 3);
}
#endif

TEST(DriverEhIndex, TryBlocksAndTheBlocksThatLeaveThemArePatched)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
#ifdef QUILLAN_HAVE_UNICORN
    std::string text = index_report();
    EXPECT_EQ(text.find("Internal error"), std::string::npos) << text;
    std::string index = text.substr(0, text.find('\n'));
    // The prolog (ENTER, three pushes) is 7 bytes: the try block starts
    // there and enters state 0; the block after the try body (its JMP at
    // 0x16) leaves it; the handler's own state starts at 0x1A.
    EXPECT_EQ(index, "7 0;22 -1;26 1;") << text;
    EXPECT_NE(text.find("\n  0007  mov eax, dword ptr [ebp + 8]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  0016  jmp "), std::string::npos) << text;
#endif
}

}  // namespace
