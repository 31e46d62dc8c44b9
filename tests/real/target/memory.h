/* memory.h for the 32-bit Windows target: the memory routines of string.h */
#ifndef _MEMORY_H_TARGET
#define _MEMORY_H_TARGET
#include <string.h>
#endif
