/* Converted to D from x.h by quillan */
module x;
/* keep */
const A = 1;
/* c */
const B = 2;
