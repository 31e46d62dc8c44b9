/* unistd.h for the 32-bit Windows target */
#ifndef _UNISTD_H_TARGET
#define _UNISTD_H_TARGET
#include <sys/types.h>
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif
