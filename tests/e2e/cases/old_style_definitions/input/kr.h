/* Defines functions in the old style, with parameter types between the list and the body. */
int h(a, b) int a; int b; { return a + b; }
static float g(x, y) float x; char y; { return x; }
