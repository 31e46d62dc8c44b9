/* Converted to D from main.h by quillan */
module main;
import first;
import pre;
//C     #define M 2
const M = 2;
