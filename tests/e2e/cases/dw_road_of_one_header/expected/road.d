/* Converted to D from road.h by quillan */
module road;
//C     #define LIMIT 10
const LIMIT = 10;
//C     typedef struct tagRec { int count; unsigned flags : 3; } Rec;
struct tagRec
{
    int count;
    uint __bitfield1;
    uint flags() { return (__bitfield1 >> 0) & 0x7; }
    uint flags(uint value) { __bitfield1 = (__bitfield1 & 0xfffffff8) | ((value & 0x7) << 0); return value; }
}
extern (C):
alias tagRec Rec;
