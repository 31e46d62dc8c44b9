/* Compares the type identities of int and a struct through typeid. */
struct B { int k; };
inline int same() { return typeid(int) == typeid(B); }
struct After { int x; };
