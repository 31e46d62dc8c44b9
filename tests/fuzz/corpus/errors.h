#define REC(x) REC(x) x
REC(1)
#include "x.h"
int a[sizeof(struct { int b : 4; }) + 1];
char *p = "unterminated
