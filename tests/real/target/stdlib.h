/* stdlib.h for the 32-bit Windows target */
#ifndef _STDLIB_H_TARGET
#define _STDLIB_H_TARGET
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Declares conversion, allocation, process, search, sort and multibyte functions with C linkage,
   together with the result structures that div and ldiv return by value. */
#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
/* A result of rand has 15 bits, so a range above 32768 values needs more than one call. */
#define RAND_MAX 0x7fff
#define MB_CUR_MAX 1
typedef struct { int quot; int rem; } div_t;
typedef struct { long quot; long rem; } ldiv_t;
double atof(const char *nptr);
int atoi(const char *nptr);
long atol(const char *nptr);
double strtod(const char *nptr, char **endptr);
long strtol(const char *nptr, char **endptr, int base);
unsigned long strtoul(const char *nptr, char **endptr, int base);
int rand(void);
void srand(unsigned seed);
void *calloc(size_t nmemb, size_t size);
void free(void *ptr);
void *malloc(size_t size);
/* On failure the old block stays allocated, so keep the old pointer until the result has been
   tested. */
void *realloc(void *ptr, size_t size);
void abort(void);
int atexit(void (*func)(void));
void exit(int status);
char *getenv(const char *name);
int system(const char *string);
void *bsearch(const void *key, const void *base, size_t nmemb, size_t size,
              int (*compar)(const void *, const void *));
/* compar gets pointers to elements, not elements: for an array of char * it receives char **. */
void qsort(void *base, size_t nmemb, size_t size, int (*compar)(const void *, const void *));
int abs(int j);
long labs(long j);
div_t div(int numer, int denom);
ldiv_t ldiv(long numer, long denom);
int mblen(const char *s, size_t n);
int mbtowc(wchar_t *pwc, const char *s, size_t n);
int wctomb(char *s, wchar_t wc);
size_t mbstowcs(wchar_t *pwcs, const char *s, size_t n);
size_t wcstombs(char *s, const wchar_t *pwcs, size_t n);
#ifdef __cplusplus
}
#endif
#endif
