/* Declares the name x twice at file scope, with different types. */
int x;
long x;
