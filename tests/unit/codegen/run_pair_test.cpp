// Two-word values held across calls: the value of the first call must
// survive the second one, wherever the allocator puts the pair.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/unit/codegen/support/runcase.h"

namespace pr {
#include "tests/cgrun/cases/pairs.c"
}  // namespace pr

namespace {

using runcase::Args;
using runcase::decimal;
using runcase::setting_sets;

class RunPair : public runcase::RunTest {};

TEST_P(RunPair, CallResultsKeptAcrossCalls)
{
    check("pairs.c",
          {
              {"pair_sum", 2, [](const Args &a) { return decimal(pr::pair_sum(ARG(0, uint64_t), ARG(1, uint64_t))); }},
              {"pair_diff", 2, [](const Args &a) { return decimal(pr::pair_diff(ARG(0, uint64_t), ARG(1, uint64_t))); }},
              {"pair_three", 2, [](const Args &a) { return decimal(pr::pair_three(ARG(0, uint64_t), ARG(1, uint64_t))); }},
              {"pair_or", 2, [](const Args &a) { return decimal(pr::pair_or(ARG(0, uint64_t), ARG(1, uint64_t))); }},
          });
}

INSTANTIATE_TEST_SUITE_P(Settings, RunPair, ::testing::ValuesIn(setting_sets));

}  // namespace
