/* time.h for the 32-bit Windows target */
#ifndef _TIME_H_TARGET
#define _TIME_H_TARGET
#include <sys/types.h>
struct tm {
    int tm_sec;
    int tm_min;
    int tm_hour;
    int tm_mday;
    int tm_mon;
    int tm_year;
    int tm_wday;
    int tm_yday;
    int tm_isdst;
};
#endif
