/* A small header to try the converter on. */
#ifndef SAMPLE_H
#define SAMPLE_H

#define SAMPLE_VERSION 3
#define SAMPLE_LIMIT 100U

typedef struct Point {
    int x;
    int y;
    unsigned flags : 3;
} Point;

enum Color { RED, GREEN, BLUE = 4 };

extern int sample_count;
int sample_distance(const Point *a, const Point *b);

#endif
