/* Declares operator members and a destructor, then defines the operators outside the class. */
struct C {
    int operator+(int);
    int operator[](int);
    operator int();
    ~C();
};
int C::operator+(int) { }
int C::operator[](int) { }
C::operator int() { }
int C::operator+(int) { return 1; }
