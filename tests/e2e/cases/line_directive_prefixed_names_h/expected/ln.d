/* Converted to D from ln.h by quillan */
module ln;
//C     #line 10 u"aa.h"
//C     char f1[sizeof(__FILE__)], l1[__LINE__];
extern (C):
char [5]f1;
char [10]l1;
//C     #line 20 U"bbb.h"
//C     char f2[sizeof(__FILE__)], l2[__LINE__];
char [6]f2;
char [20]l2;
//C     #line 30 L"cccc.h"
//C     char f3[sizeof(__FILE__)], l3[__LINE__];
char [7]f3;
char [30]l3;
//C     #line 40 "d.h"
//C     char f4[sizeof(__FILE__)], l4[__LINE__];
char [4]f4;
char [40]l4;
