/* Converted to D from inl.h by quillan */
module inl;
/* Inline helpers */
//C     #define LIMIT 100
const LIMIT = 100;
//C     int clamp_count;
extern (C):
int clamp_count;
//C     static inline int clamp(int x)
//C     {
//C         int r = x * 2;
//C         switch (r) {
//C         case 0: return 0;
//C         default: break;
//C         }
//C         while (r > LIMIT)
//C             r -= LIMIT;
//C         __asm { nop ; padding
//C         }
//C         return r;
//C     }
//C     int after_clamp;
int  clamp(int x);
int after_clamp;
