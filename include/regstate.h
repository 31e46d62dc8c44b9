// The code generator's register-contents state.
#pragma once
#include <cstdint>

struct ExprNode;

enum : int { REG_COUNT = 29 };   // register numbers 0-28

struct RegState {
    ExprNode *cse_value[REG_COUNT];   // the CSE each register holds
    uint32_t cse_valid;               // registers holding a CSE value
    uint32_t cse_needed;              // of those, values still needed later
    uint32_t const_value[REG_COUNT];  // the constant each register is known to hold
    uint32_t const_valid;             // registers whose const_value is valid
    uint32_t regvar_regs;             // registers holding register variables
    uint32_t regparam_regs;           // of those, register parameters
    uint32_t index_regs_plenty;
    uint32_t used_regs;               // registers written in the function so far
    uint32_t param_regs;              // registers still holding a register parameter
};
