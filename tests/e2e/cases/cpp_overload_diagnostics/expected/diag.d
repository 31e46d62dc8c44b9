/* Converted to D from diag.h by quillan */
module diag;
// No candidate, two equal candidates, and a member against a non-member
// operator function that both match exactly.
//C     extern int i;
//C     extern double d;
//C     char amb(long);
//C     short amb(double);
//C     enum { amb_int = sizeof(::amb(i)) };
enum : uint 
{
    amb_int = 1,
}
//C     char none(int *);
//C     short none(char *);
//C     enum { none_double = sizeof(::none(d)) };
enum : uint 
{
    none_double = 1,
}
//C     struct M { int m; short operator+(const M &); };
struct M
{
    int m;
}
//C     extern M p, q;
//C     char operator+(const M &, const M &);
//C     enum { mixed = sizeof(p + q) };
enum : uint 
{
    mixed = 4,
}
