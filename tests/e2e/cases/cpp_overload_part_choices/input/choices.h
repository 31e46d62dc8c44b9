// Calls where these rules choose differently from standard C++.
//
// The implicit object argument is rated as a pointer: binding a non-const
// object to a const member function is a qualification adjustment (249),
// so the non-member operator function (exact) is chosen; standard C++
// finds the two equally good and the call ambiguous.
struct M { int m; short operator+(const M &) const; };
extern M p, q;
char operator+(const M &, const M &);
enum { const_member = sizeof(p + q) };

// Binding to a reference is rated by type alone: int& is exact for the
// constant 1 and beats const int& (254), and binding the constant to it is
// then reported; standard C++ chooses const int&.
char ref(int &);
short ref(const int &);
enum { ref_constant = sizeof(::ref(1)) };
