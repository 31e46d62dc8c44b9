// Prolog and epilog placement over a block list: the entry block carries
// the prolog, every returning block an epilog, and no block stays marked
// outside the prolog.
#include <gtest/gtest.h>

#include "codegen/cod5.h"
#include "include/block.h"
#include "repr/blockopt.h"

namespace {

TEST(PlacementTest, EntryGetsThePrologReturningBlocksAnEpilog)
{
    BasicBlock entry{}, ret1{}, cond{}, ret2{}, jump{};
    entry.kind = BK_goto;
    ret1.kind = BK_retexp;
    cond.kind = BK_cond;
    ret2.kind = BK_ret;
    jump.kind = BK_goto;
    entry.next = &ret1;
    ret1.next = &cond;
    cond.next = &ret2;
    ret2.next = &jump;
    // Marks an earlier pass left behind.
    cond.bflags = BF_epilog | BF_outside_prolog;
    jump.bflags = BF_outside_prolog | BF_keep;
    BasicBlock *saved = bblock_start;
    bblock_start = &entry;
    cod5_place_prolog_epilog();
    bblock_start = saved;
    EXPECT_EQ(entry.bflags, BF_prolog);
    EXPECT_EQ(ret1.bflags, BF_epilog);
    EXPECT_EQ(cond.bflags, 0);
    EXPECT_EQ(ret2.bflags, BF_epilog);
    EXPECT_EQ(jump.bflags, BF_keep);
}

}  // namespace
