/* Declares a void function and an inline one that names it in a conditional expression. */
void v();
inline int bad(int n) { return n ? n : v(); }
