/*
 * Resets file name and line before each pair of arrays, whose sizes show them: the last pair has 4
 * and 40 elements.
 */
#line 10 u"aa.h"
char f1[sizeof(__FILE__)], l1[__LINE__];
#line 20 U"bbb.h"
char f2[sizeof(__FILE__)], l2[__LINE__];
#line 30 L"cccc.h"
char f3[sizeof(__FILE__)], l3[__LINE__];
#line 40 "d.h"
char f4[sizeof(__FILE__)], l4[__LINE__];
