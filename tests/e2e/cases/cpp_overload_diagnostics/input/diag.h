// No candidate, two equal candidates, and a member against a non-member
// operator function that both match exactly.
extern int i;
extern double d;
char amb(long);
short amb(double);
enum { amb_int = sizeof(::amb(i)) };
char none(int *);
short none(char *);
enum { none_double = sizeof(::none(d)) };
struct M { int m; short operator+(const M &); };
extern M p, q;
char operator+(const M &, const M &);
enum { mixed = sizeof(p + q) };
