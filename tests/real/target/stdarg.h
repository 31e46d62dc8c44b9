/* stdarg.h for the 32-bit Windows target */
#ifndef _STDARG_H_TARGET
#define _STDARG_H_TARGET
typedef char *va_list;
#endif
