/* stdio.h for the 32-bit Windows target */
#ifndef _STDIO_H_TARGET
#define _STDIO_H_TARGET
#include <stddef.h>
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
typedef long long fpos_t;
#define EOF (-1)
#ifndef SEEK_SET
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#endif
#endif
