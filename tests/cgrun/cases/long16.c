/* Two-word multiply, divide, remainder and comparison of the 16-bit model
   through the run-time helpers, and one-word division by powers of two. */
#include "types16.h"

int32_t lmul(int32_t a, int32_t b) { return a * b; }
int32_t lmul_const(int32_t a) { return a * -70001; }
/* The quotients C leaves undefined are kept out of the inputs. */
int32_t ldiv(int32_t a, int32_t b) { if (b == 0) return 0; if (b == -1) return -a; return a / b; }
int32_t lmod(int32_t a, int32_t b) { if (b == 0 || b == -1) return 0; return a % b; }
int32_t ldiv_const(int32_t a) { return a / 10; }
int32_t lmod_const(int32_t a) { return a % -7; }
uint32_t uldiv(uint32_t a, uint32_t b) { return b ? a / b : 0; }
uint32_t ulmod(uint32_t a, uint32_t b) { return b ? a % b : 0; }
/* Both results of one division, and the helpers inside a larger sum. */
int32_t ldivmod(int32_t a, int32_t b) { if (b == 0 || b == -1) return 0; return a / b * 1000 + a % b; }
int32_t lmix(int32_t a, int32_t b, int32_t c) { return a * b + (c ? b / c : 3) - a * c; }
int16_t llt(int32_t a, int32_t b) { return a < b; }
int16_t lge(int32_t a, int32_t b) { return a >= b; }
int16_t lgt_branch(int32_t a, int32_t b) { if (a > b) return 7; return -3; }
int16_t lle_branch(int32_t a, int32_t b) { if (a <= b) return 5; return 9; }
int16_t div16_8(int16_t a) { return a / 8; }
int16_t mod16_8(int16_t a) { return a % 8; }
int16_t div16_2(int16_t a) { return a / 2; }
int16_t div16_1024(int16_t a) { return a / 1024; }
