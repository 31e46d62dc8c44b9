/* Converted to D from x.h by quillan */
module x;
/* constants */
//C     #define MAX_LEN 260
const MAX_LEN = 260;
//C     #define WIDE 0x10UL
const WIDE = 0x10U;
//C     #define HANDLE_T PVOID
alias PVOID HANDLE_T;
//C     #define F(x) x

//C     #define BIG 10ULL
const BIG = 10UL;
//C     #define ONE 10L
const ONE = 10;
//C     #define NEG -1
const NEG = -1;
//C     #define PI 3.14f
const PI = 3.14f;
//C     #define BAD 10LLL
//C     #define EXPR (1)
//C     #define BIN 0b101
const BIN = 0b101;
//C     #define EMPTY
