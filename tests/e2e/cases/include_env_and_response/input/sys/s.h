/* Defines S as 1 for the files that include this header. */
#define S 1
