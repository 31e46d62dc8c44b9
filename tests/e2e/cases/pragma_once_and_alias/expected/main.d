/* Converted to D from main.h by quillan */
module main;
//C     #pragma include_alias("old.h", "new.h")
//C     #include "once.h"
//C     #pragma once
//C     #define ONCE 1
const ONCE = 1;
//C     #include "once.h"
//C     #include "old.h"
//C     #define NEW 2
const NEW = 2;
