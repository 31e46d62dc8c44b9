// The multipliers that one or two LEA or shift steps form, one row per
// multiplier; row 0 is unused so that a row number of 0 means none.
#include "codegen/cod1.h"

const LeaMultRow lea_mult_table[LEA_MULT_ROWS + 1] = {
    {0, 0, 0, 0},
    {3, 1, 0, LEA_fold | LEA_base},
    {5, 2, 0, LEA_fold | LEA_base},
    {9, 3, 0, LEA_fold | LEA_base},
    {6, 1, 1, LEA_index},
    {12, 1, 2, LEA_index},
    {24, 1, 3, LEA_index},
    {10, 2, 1, LEA_index},
    {20, 2, 2, LEA_index},
    {40, 2, 3, LEA_index},
    {18, 3, 1, LEA_index},
    {36, 3, 2, LEA_index},
    {72, 3, 3, LEA_index},
    {15, 2, 1, LEA_base},
    {25, 2, 2, LEA_base},
    {27, 3, 1, LEA_base},
    {45, 3, 2, LEA_base},
    {81, 3, 3, LEA_base},
    {16, 3, 1, LEA_scaled | LEA_index},
    {32, 3, 2, LEA_scaled | LEA_index},
    {64, 3, 3, LEA_scaled | LEA_index},
};
