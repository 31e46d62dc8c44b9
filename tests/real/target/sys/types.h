/* sys/types.h for the 32-bit Windows target */
#ifndef _SYS_TYPES_H_TARGET
#define _SYS_TYPES_H_TARGET
typedef long off_t;
typedef long long time_t;
#endif
