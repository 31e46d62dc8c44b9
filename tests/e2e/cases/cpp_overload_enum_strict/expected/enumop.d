/* Converted to D from enumop.h by quillan */
module enumop;
// Under -A- enum operands look for no operator function, and a non-member
// operator function needs a class parameter: the declaration is an error
// and "|" keeps its built-in meaning (int).
//C     enum E { e1, e2 };
enum E
{
    e1,
    e2,
}
//C     long long operator|(E, E);
//C     enum { or_e = sizeof(e1 | e2) };
enum : uint 
{
    or_e = 4,
}
