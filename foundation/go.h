// The optimizer switches and the optimizer flag word.
#pragma once
#include <cstdint>

// Bits of the optimizer flag word; read only by the expression optimizer
// and the code generator.
enum : uint32_t {
    GO_dc = 0x1,
    GO_da = 0x2,
    GO_dv = 0x4,
    GO_reg = 0x8,
    GO_cse = 0x10,
    GO_vbe = 0x20,
    GO_time = 0x40,      // prefer speed ("speed", "time"; cleared by "+space")
    GO_li = 0x80,
    GO_liv = 0x100,
    GO_cp = 0x200,
    GO_cnp = 0x400,
    GO_loop = 0x800,
    GO_tree = 0x1000,
    GO_local = 0x2000,
    GO_all = 0xFFFFFFFF,
    GO_default = GO_all & ~GO_vbe,   // "-o", "-O", "-none" and the first switch
};

extern uint32_t &go_flags;   // the optimizer flag word, 0 until a switch is read
void go_reset();

// One optimizer switch: the argument with its prefix '-' or '+'. Returns 1
// when the text after the prefix names an optimizer switch (it is then
// applied), else 0.
int go_parse_switch(const char *arg);
