/* Converted to D from ln.cpp by quillan */
module ln;
//C     #line 10 u"aa.h"
//C     char f1[sizeof(__FILE__)], l1[__LINE__];
//C     #line 20 U"bbb.h"
//C     char f2[sizeof(__FILE__)], l2[__LINE__];
//C     #line 30 L"cccc.h"
//C     char f3[sizeof(__FILE__)], l3[__LINE__];
//C     #line 40 "d.h"
//C     char f4[sizeof(__FILE__)], l4[__LINE__];
