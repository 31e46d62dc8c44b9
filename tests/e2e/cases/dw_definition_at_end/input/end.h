/*
 * Guards one external declaration and one static function, so a second inclusion adds nothing.
 */
#ifndef END_H
#define END_H
int first(void);
static int last(int a) { return a + 1; }
#endif
