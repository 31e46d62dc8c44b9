/* Converted to D from m.h by quillan */
module m;
//C     #include "nothere.h"
