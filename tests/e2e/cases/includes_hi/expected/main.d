/* Converted to D from main.h by quillan */
module main;
//C     #include "a.h"
//C     #include "c.h"
/* c */
//C     #define IN_A 1
const IN_A = 1;
//C     #include <b.h>
import std.c.b;
