/* Converted to D from main.h by quillan */
module main;
//C     #include "a.h"
import a;
//C     #include <b.h>
import std.c.b;
