/* One member function declarator carries a width, another a default argument. */
struct S {
    int e() : 3;
    int f;
    int g(int k = 2);
};
