/* string.h for the 32-bit Windows target */
#ifndef _STRING_H_TARGET
#define _STRING_H_TARGET
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Declares the memory and string functions with C linkage; memory.h includes this header for its
   own contents. The source and destination of memcpy must not overlap. */
void *memcpy(void *dest, const void *src, size_t n);
/* Handles overlap, as when elements shift within one array. */
void *memmove(void *dest, const void *src, size_t n);
void *memchr(const void *s, int c, size_t n);
int memcmp(const void *s1, const void *s2, size_t n);
void *memset(void *s, int c, size_t n);
char *strcpy(char *dest, const char *src);
/* Writes no terminator when src has n or more characters: copying "abcd" with n 4 leaves dest
   unterminated. */
char *strncpy(char *dest, const char *src, size_t n);
char *strcat(char *dest, const char *src);
char *strncat(char *dest, const char *src, size_t n);
int strcmp(const char *s1, const char *s2);
int strncmp(const char *s1, const char *s2, size_t n);
int strcoll(const char *s1, const char *s2);
size_t strxfrm(char *dest, const char *src, size_t n);
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);
size_t strcspn(const char *s1, const char *s2);
size_t strspn(const char *s1, const char *s2);
char *strpbrk(const char *s1, const char *s2);
char *strstr(const char *s1, const char *s2);
/* Writes zeros into s1 and keeps its place between calls, so s1 must be writable. */
char *strtok(char *s1, const char *s2);
char *strerror(int errnum);
size_t strlen(const char *s);
#ifdef __cplusplus
}
#endif
#endif
