/* wchar.h for the 32-bit Windows target */
#ifndef _WCHAR_H_TARGET
#define _WCHAR_H_TARGET
#include <stddef.h>
#include <stdarg.h>
#include <stdio.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Declares the wide-character counterparts of the stdio, stdlib and string functions, and the
   conversions between multibyte and wide text. Characters are 16 bits, and FILE, va_list and
   size_t come from the included headers. The restartable conversions carry their progress in an
   mbstate_t that the caller passes from call to call. */
typedef unsigned short wint_t;
/* Set it to all zeros before the first conversion of a string, as that is the initial state. */
typedef struct { unsigned long _wchar; unsigned short _byte; unsigned short _state; } mbstate_t;
/* Declared at file scope so that wcsftime below refers to the same type as time.h; first named
   inside the parameter list, it would be a separate type local to that prototype. */
struct tm;
#define WCHAR_MIN 0x0000
#define WCHAR_MAX 0xffff
/* Has the same 16 bits as WCHAR_MAX, because wint_t is no wider than wchar_t. */
#define WEOF ((wint_t)0xffff)
int fwprintf(FILE *stream, const wchar_t *format, ...);
/* n counts wide characters, not bytes: a wchar_t[20] buffer is 20, although its sizeof is 40. */
int swprintf_s(wchar_t *s, size_t n, const wchar_t *format, ...);
int wprintf(const wchar_t *format, ...);
int vfwprintf(FILE *stream, const wchar_t *format, va_list arg);
int vwprintf(const wchar_t *format, va_list arg);
int fwscanf(FILE *stream, const wchar_t *format, ...);
int swscanf(const wchar_t *s, const wchar_t *format, ...);
int wscanf(const wchar_t *format, ...);
wint_t fgetwc(FILE *stream);
wchar_t *fgetws(wchar_t *s, int n, FILE *stream);
wint_t fputwc(wchar_t c, FILE *stream);
int fputws(const wchar_t *s, FILE *stream);
wint_t getwc(FILE *stream);
wint_t getwchar(void);
wint_t putwc(wchar_t c, FILE *stream);
wint_t putwchar(wchar_t c);
wint_t ungetwc(wint_t c, FILE *stream);
int fwide(FILE *stream, int mode);
double wcstod(const wchar_t *nptr, wchar_t **endptr);
long wcstol(const wchar_t *nptr, wchar_t **endptr, int base);
unsigned long wcstoul(const wchar_t *nptr, wchar_t **endptr, int base);
wchar_t *wcscpy(wchar_t *s1, const wchar_t *s2);
wchar_t *wcsncpy(wchar_t *s1, const wchar_t *s2, size_t n);
wchar_t *wcscat(wchar_t *s1, const wchar_t *s2);
wchar_t *wcsncat(wchar_t *s1, const wchar_t *s2, size_t n);
int wcscmp(const wchar_t *s1, const wchar_t *s2);
int wcscoll(const wchar_t *s1, const wchar_t *s2);
int wcsncmp(const wchar_t *s1, const wchar_t *s2, size_t n);
size_t wcsxfrm(wchar_t *s1, const wchar_t *s2, size_t n);
wchar_t *wcschr(const wchar_t *s, wchar_t c);
size_t wcscspn(const wchar_t *s1, const wchar_t *s2);
size_t wcslen(const wchar_t *s);
wchar_t *wcspbrk(const wchar_t *s1, const wchar_t *s2);
wchar_t *wcsrchr(const wchar_t *s, wchar_t c);
size_t wcsspn(const wchar_t *s1, const wchar_t *s2);
wchar_t *wcsstr(const wchar_t *s1, const wchar_t *s2);
/* Keeps its place in *ptr instead of hidden state, so two strings can be split in turn, each with
   its own pointer. */
wchar_t *wcstok(wchar_t *s1, const wchar_t *s2, wchar_t **ptr);
wchar_t *wmemchr(const wchar_t *s, wchar_t c, size_t n);
int wmemcmp(const wchar_t *s1, const wchar_t *s2, size_t n);
/* n counts wide characters, so 10 copies 20 bytes. */
wchar_t *wmemcpy(wchar_t *s1, const wchar_t *s2, size_t n);
wchar_t *wmemmove(wchar_t *s1, const wchar_t *s2, size_t n);
wchar_t *wmemset(wchar_t *s, wchar_t c, size_t n);
size_t wcsftime(wchar_t *s, size_t maxsize, const wchar_t *format, const struct tm *timeptr);
wint_t btowc(int c);
int wctob(wint_t c);
int mbsinit(const mbstate_t *ps);
size_t mbrlen(const char *s, size_t n, mbstate_t *ps);
/* Errors come back as (size_t)-1 and an incomplete character as (size_t)-2. Both are huge unsigned
   values, so test for them before adding the result to a pointer. */
size_t mbrtowc(wchar_t *pwc, const char *s, size_t n, mbstate_t *ps);
size_t wcrtomb(char *s, wchar_t wc, mbstate_t *ps);
size_t mbsrtowcs(wchar_t *dst, const char **src, size_t len, mbstate_t *ps);
size_t wcsrtombs(char *dst, const wchar_t **src, size_t len, mbstate_t *ps);
#ifdef __cplusplus
}
#endif
#endif
