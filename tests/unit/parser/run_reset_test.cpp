// The run reset puts back what a run of the back end leaves: the encoder's
// target parameters and opcode tables after a 32-bit set-up, the register
// allocator's use record and the driver's table of block constants. Each
// case changes one module's state the way a run does, resets, and checks
// the state a fresh process starts with; it runs in a child of its own, so
// the reset of the whole tool does not reach the other tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "codegen/cgcod.h"
#include "codegen/cgreg.h"
#include "codegen/cod3.h"
#include "foundation/tk.h"
#include "parser/nwc.h"
#include "tests/unit/support/fixtures.h"

namespace {

struct ResetCase {
    const char *what;
    void (*dirty)();
    bool (*at_start)();
};

const ResetCase reset_cases[] = {
    {"encoder target of a 32-bit run",
     [] {
         cod3_setup_target32();
         cod_alloc_regs = 0xFFCF;
         cod_byte_regs = 0xFFCF;
     },
     [] {
         // The 16-bit parameters and the property rows the set-up patches
         // (the accumulator moves A0-A3, the near conditional jumps 0F 80-8F).
         bool ok = cod_alloc_regs == 0xCF && cod_byte_regs == 0x0F && cod_frame_rm == 6 && cod_long_regs == 0x5 &&
                   cod_long2_regs == 0xA && cod_quad_regs == 0xF && cod_stack_align == 2;
         for (int op = 0xA0; op <= 0xA3; op++)
             ok = ok && cod_opcode_props[op] != 0x45 && cod_opcode_props[op] == cod_opcode_props_stored[op];
         for (int op = 0x80; op <= 0x8F; op++)
             ok = ok && cod_opcode_props_0f[op] != 0x46 && cod_opcode_props_0f[op] == cod_opcode_props_0f_stored[op];
         return ok && cod_opcode_props == cod_opcode_props_stored && cod_opcode_props_0f == cod_opcode_props_0f_stored;
     }},
    {"register-use record of a function left open",
     [] {
         cgreg.weights = (int32_t *)calloc(12, sizeof(int32_t));
         cgreg.reg_use[2] = bitvec_alloc(4);
         cgreg.nsyms = 3;
         cgreg.nblocks = 4;
         cgreg.return_blocks = 1;
     },
     [] {
         bool ok = !cgreg.weights && !cgreg.nsyms && !cgreg.nblocks && !cgreg.return_blocks;
         for (BitVector v : cgreg.reg_use)
             ok = ok && !v;
         return ok;
     }},
    {"block constants of a function left open",
     [] {
         cgcod.block_consts = (uint32_t *)calloc(3 * REG_COUNT, sizeof(uint32_t));
         cgcod.block_count = 3;
     },
     [] { return !cgcod.block_consts && !cgcod.block_count; }},
};

TEST(RunResetDeath, BackEndStateIsBackAtItsStart)
{
    for (const ResetCase &c : reset_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                testsupport::start_front_end();
                bitvec_init();
                nwc_reset_run();
                testsupport::start_front_end();
                bitvec_init();
                c.dirty();
                nwc_reset_run();
                _exit(c.at_start() ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
