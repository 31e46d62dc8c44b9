/* stdio.h for the 32-bit Windows target */
#ifndef _STDIO_H_TARGET
#define _STDIO_H_TARGET
#include <stddef.h>
#include <stdarg.h>
/* Declares the C stream library around FILE, a structure whose buffer pointer, count and flags are
   laid out in view of the including code. The functions have C linkage and take FILE by pointer. */
struct _iobuf {
    char *_ptr;
    int _cnt;
    char *_base;
    int _flag;
    int _file;
    int _charbuf;
    int _bufsiz;
    char *_tmpfname;
};
typedef struct _iobuf FILE;
/* Wider than the 32-bit long of fseek and ftell, so a position past 2147483647 fits here but not
   there. */
typedef long long fpos_t;
/* Lies outside 0 to 255, so a result of fgetc must be kept in an int before it is compared; in a
   signed char, byte 0xFF would look the same. */
#define EOF (-1)
#ifndef SEEK_SET
/* unistd.h defines the same three names with the same values. The guard tests SEEK_SET alone, so
   whoever defines it first must define the other two as well. */
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif
#ifdef __cplusplus
extern "C" {
#endif
#define BUFSIZ 512
#define FILENAME_MAX 260
#define FOPEN_MAX 20
#define L_tmpnam 14
#define TMP_MAX 32767
#define _IOFBF 0x0000
#define _IOLBF 0x0040
#define _IONBF 0x0004
int remove(const char *filename);
int rename(const char *old, const char *new_name);
FILE *tmpfile(void);
char *tmpnam(char *s);
int fclose(FILE *stream);
int fflush(FILE *stream);
FILE *fopen(const char *filename, const char *mode);
FILE *freopen(const char *filename, const char *mode, FILE *stream);
void setbuf(FILE *stream, char *buf);
int setvbuf(FILE *stream, char *buf, int mode, size_t size);
int fprintf(FILE *stream, const char *format, ...);
int fscanf(FILE *stream, const char *format, ...);
int printf(const char *format, ...);
int scanf(const char *format, ...);
int sprintf(char *s, const char *format, ...);
/* Takes the size of the buffer as n, which sprintf has no way to know. */
int sprintf_s(char *s, size_t n, const char *format, ...);
int sscanf(const char *s, const char *format, ...);
int vfprintf(FILE *stream, const char *format, va_list arg);
int vprintf(const char *format, va_list arg);
int vsprintf(char *s, const char *format, va_list arg);
int fgetc(FILE *stream);
char *fgets(char *s, int n, FILE *stream);
int fputc(int c, FILE *stream);
int fputs(const char *s, FILE *stream);
int getc(FILE *stream);
int getchar(void);
int putc(int c, FILE *stream);
int putchar(int c);
int puts(const char *s);
int ungetc(int c, FILE *stream);
size_t fread(void *ptr, size_t size, size_t nmemb, FILE *stream);
size_t fwrite(const void *ptr, size_t size, size_t nmemb, FILE *stream);
int fgetpos(FILE *stream, fpos_t *pos);
int fseek(FILE *stream, long offset, int whence);
int fsetpos(FILE *stream, const fpos_t *pos);
long ftell(FILE *stream);
void rewind(FILE *stream);
void clearerr(FILE *stream);
int feof(FILE *stream);
int ferror(FILE *stream);
void perror(const char *s);
#ifdef __cplusplus
}
#endif
#endif
