/* Converted to D from choices.h by quillan */
module choices;
// Calls where these rules choose differently from standard C++.
//
// The implicit object argument is rated as a pointer: binding a non-const
// object to a const member function is a qualification adjustment (249),
// so the non-member operator function (exact) is chosen; standard C++
// finds the two equally good and the call ambiguous.
//C     struct M { int m; short operator+(const M &) const; };
struct M
{
    int m;
}
//C     extern M p, q;
//C     char operator+(const M &, const M &);
//C     enum { const_member = sizeof(p + q) };
enum : uint 
{
    const_member = 1,
}

// Binding to a reference is rated by type alone: int& is exact for the
// constant 1 and beats const int& (254), and binding the constant to it is
// then reported; standard C++ chooses const int&.
//C     char ref(int &);
//C     short ref(const int &);
//C     enum { ref_constant = sizeof(::ref(1)) };
enum : uint 
{
    ref_constant = 1,
}
