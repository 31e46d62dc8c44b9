/* Converted to D from fields.h by quillan */
module fields;
//C     struct S {
//C         int e() : 3;
//C         int f;
//C         int g(int k = 2);
//C     };
struct S
{
    int __bitfield1;
    int e() { return cast(int)(__bitfield1 << 29) >> 29; }
    int e(int value) { __bitfield1 = (__bitfield1 & 0xfffffff8) | ((value & 0x7) << 0); return value; }
    int f;
}
