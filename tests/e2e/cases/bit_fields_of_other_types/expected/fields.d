/* Converted to D from fields.h by quillan */
module fields;
//C     struct V {
//C         int c(void) : 3;
//C         float g : 2;
//C         int d;
//C     };
struct V
{
    int __bitfield1;
    int c() { return cast(int)(__bitfield1 << 29) >> 29; }
    int c(int value) { __bitfield1 = (__bitfield1 & 0xfffffff8) | ((value & 0x7) << 0); return value; }
    int g() { return cast(int)(__bitfield1 << 27) >> 30; }
    int g(int value) { __bitfield1 = (__bitfield1 & 0xffffffe7) | ((value & 0x3) << 3); return value; }
    int d;
}
//C     static int use(struct V *v) { return v->c + v->g + v->d; }
//C     int after;
extern (C):
int  use(V *v);
int after;
