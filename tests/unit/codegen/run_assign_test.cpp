// Assignments compiled by the code generator and run in the emulator,
// compared with the host compiler's build of the same text under each
// setting; the store forms by disassembly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/codegen/support/runcase.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
namespace assign {
#include "tests/cgrun/cases/assign.c"
}  // namespace assign
#pragma GCC diagnostic pop

namespace {

using runcase::Args;
using runcase::case_path;
using runcase::decimal;
using runcase::disassembly;
using runcase::have_harness;
using runcase::instructions_of;
using runcase::setting_sets;

class RunAssign : public runcase::RunTest {};

// Every width to locals, globals and through pointers, constants of one
// and two words, the value of an assignment used again, and an address
// stored as an immediate.
TEST_P(RunAssign, LocalsGlobalsAndConstants)
{
    check("assign.c",
          {
              {"local32", 1, [](const Args &a) { return decimal(assign::local32(ARG(0, int32_t))); }},
              {"local16", 1, [](const Args &a) { return decimal(assign::local16(ARG(0, int16_t))); }},
              {"local8", 1, [](const Args &a) { return decimal((int)assign::local8(ARG(0, int8_t))); }},
              {"local64", 1, [](const Args &a) { return decimal(assign::local64(ARG(0, int64_t))); }},
              {"swap_locals", 2, [](const Args &a) { return decimal(assign::swap_locals(ARG(0, int32_t), ARG(1, int32_t))); }},
              {"const_local", 1, [](const Args &a) { return decimal(assign::const_local(ARG(0, int32_t))); }},
              {"global32", 1, [](const Args &a) { return decimal(assign::global32(ARG(0, int32_t))); }},
              {"global16", 1, [](const Args &a) { return decimal(assign::global16(ARG(0, int16_t))); }},
              {"global8", 1, [](const Args &a) { return decimal((int)assign::global8(ARG(0, int8_t))); }},
              {"global_u8", 1, [](const Args &a) { return decimal((unsigned)assign::global_u8(ARG(0, uint8_t))); }},
              {"global64", 1, [](const Args &a) { return decimal(assign::global64(ARG(0, int64_t))); }},
              {"const64", 1, [](const Args &a) { return decimal(assign::const64(ARG(0, int32_t))); }},
              {"const64_zero", 1, [](const Args &a) { return decimal(assign::const64_zero(ARG(0, int32_t))); }},
              {"const64_negative", 1, [](const Args &a) { return decimal(assign::const64_negative(ARG(0, int32_t))); }},
              {"const_global", 1, [](const Args &a) { return decimal(assign::const_global(ARG(0, int32_t))); }},
              {"const16", 1, [](const Args &a) { return decimal(assign::const16(ARG(0, int32_t))); }},
              {"const8", 1, [](const Args &a) { return decimal((int)assign::const8(ARG(0, int32_t))); }},
              {"through_ptr32", 1, [](const Args &a) { return decimal(assign::through_ptr32(ARG(0, int32_t))); }},
              {"through_ptr16", 1, [](const Args &a) { return decimal(assign::through_ptr16(ARG(0, int16_t))); }},
              {"through_ptr8", 1, [](const Args &a) { return decimal((int)assign::through_ptr8(ARG(0, int8_t))); }},
              {"through_ptr64", 1, [](const Args &a) { return decimal(assign::through_ptr64(ARG(0, int64_t))); }},
              {"const_through_ptr", 1, [](const Args &a) { return decimal(assign::const_through_ptr(ARG(0, int32_t))); }},
              {"const64_through_ptr", 1, [](const Args &a) { return decimal(assign::const64_through_ptr(ARG(0, int32_t))); }},
              {"chain", 1, [](const Args &a) { return decimal(assign::chain(ARG(0, int32_t))); }},
              {"value_of_assign", 1, [](const Args &a) { return decimal(assign::value_of_assign(ARG(0, int32_t))); }},
              {"chain64", 1, [](const Args &a) { return decimal(assign::chain64(ARG(0, int64_t))); }},
              {"address_store", 1, [](const Args &a) { return decimal(assign::address_store(ARG(0, int32_t))); }},
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunAssign, ::testing::ValuesIn(setting_sets));

// A constant with no value wanted is stored as an immediate; on a Pentium
// optimising for speed, a store at a 32-bit displacement goes through a
// register instead. An address is stored as an immediate (its fixup
// unapplied in the listing).
TEST(RunAssignShapes, ImmediateStores)
{
    if (!have_harness)
        GTEST_SKIP() << "the execution harness is not built: unicorn or capstone is not installed";
    std::string plain = disassembly(case_path("assign.c"));
    std::vector<std::string> c = instructions_of(plain, "const_local");
    EXPECT_TRUE(std::any_of(c.begin(), c.end(), [](const std::string &i) {
        return i.rfind("mov dword ptr [", 0) == 0 && i.find("], 7") != std::string::npos;
    })) << plain;
    std::vector<std::string> addr = instructions_of(plain, "address_store");
    EXPECT_TRUE(std::any_of(addr.begin(), addr.end(), [](const std::string &i) {
        return i.rfind("mov dword ptr [", 0) == 0 && i.size() > 4 && i.compare(i.size() - 4, 4, "], 0") == 0;
    })) << plain;

    std::string pentium = disassembly(case_path("assign.c"), "-5 -o -fa");
    std::vector<std::string> p = instructions_of(pentium, "const_local");
    EXPECT_TRUE(std::any_of(p.begin(), p.end(), [](const std::string &i) { return i.rfind("mov e", 0) == 0 && i.find(", 7") != std::string::npos; }))
        << pentium;
    EXPECT_FALSE(std::any_of(p.begin(), p.end(), [](const std::string &i) { return i.find("], 7") != std::string::npos; }))
        << pentium;
}

}  // namespace
