/* stddef.h for the 32-bit Windows target */
#ifndef _STDDEF_H_TARGET
#define _STDDEF_H_TARGET
typedef unsigned int size_t;
typedef int ptrdiff_t;
#ifndef __cplusplus
typedef unsigned short wchar_t;
#endif
#ifndef NULL
#define NULL ((void *)0)
#endif
#define offsetof(s, m) ((size_t)&(((s *)0)->m))
#endif
