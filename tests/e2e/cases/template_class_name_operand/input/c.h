struct C { int secret; };
struct A { [ f(C *c) { return c->secret; } };
