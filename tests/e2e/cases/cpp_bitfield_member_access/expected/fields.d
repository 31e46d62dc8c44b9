/* Converted to D from fields.h by quillan */
module fields;
//C     class L {
//C     public:
//C         int get() const { return wrap; }
//C     private:
//C         unsigned char wrap:4;
//C         unsigned char clamp:4;
//C     };
class L
{
  private:
    ubyte __bitfield1;
    ubyte wrap() { return (__bitfield1 >> 0) & 0xf; }
    ubyte wrap(ubyte value) { __bitfield1 = (__bitfield1 & 0xf0) | ((value & 0xf) << 0); return value; }
    ubyte clamp() { return (__bitfield1 >> 4) & 0xf; }
    ubyte clamp(ubyte value) { __bitfield1 = (__bitfield1 & 0xf) | ((value & 0xf) << 4); return value; }
}
