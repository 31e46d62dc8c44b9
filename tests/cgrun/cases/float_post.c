/* Floating post-increment and post-decrement whose old value is kept. */
float f, g;
double d, e;

void postf(void) { g = f++; }
void postd(void) { e = d--; }
