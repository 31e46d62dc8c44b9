/* Converted to D from fn.h by quillan */
module fn;
//C     static int fg(int c)
//C     {
//C         switch (c) { case sizeof(__FUNC__): case 3: break; }
//C         switch (c) { case sizeof(__FUNCTION__): case 3: break; }
//C         switch (c) { case sizeof(__PRETTY_FUNCTION__): case 3: break; }
//C         return sizeof(__FUNC__) + sizeof(__FUNCTION__);
//C     }
extern (C):
int  fg(int c);
