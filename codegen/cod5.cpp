// Prolog and epilog placement: the prolog at the entry block, an epilog at
// every block that returns.
#include "codegen/cod5.h"

#include "include/block.h"
#include "repr/blockopt.h"

void cod5_place_prolog_epilog()
{
    cod5_plain_placement();
}

// An empty block list has nothing to mark.
void cod5_plain_placement()
{
    if (!bblock_start)
        return;
    bblock_start->bflags |= BF_prolog;
    for (BasicBlock *b = bblock_start; b; b = b->next) {
        b->bflags &= (uint16_t)~BF_outside_prolog;
        if (b->kind == BK_ret || b->kind == BK_retexp)
            b->bflags |= BF_epilog;
        else
            b->bflags &= (uint16_t)~BF_epilog;
    }
}
