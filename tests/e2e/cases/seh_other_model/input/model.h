/* Increments its argument inside a __try block and returns it. */
static int guarded(int a) { __try { a++; } return a; }
struct Kept { int x; };
