/* Converted to D from over.h by quillan */
module over;
// Each call's choice shows in the D output as the size of its result: the
// candidates return types of different sizes. Calls name the functions
// with "::", which asks for no argument-dependent lookup.
//C     typedef char R1;
//C     typedef short R2;
//C     typedef int R4;
//C     typedef long long R8;
//C     extern char c;
//C     extern short sh;
//C     extern int i;
//C     extern float fl;
//C     extern char *pc;

// exact beats promotion; promotion beats a standard conversion
//C     R1 exact(int);
//C     R2 exact(char);
//C     enum { exact_char = sizeof(::exact(c)), exact_short = sizeof(::exact(sh)) };
enum : uint 
{
    exact_char = 2,
    exact_short = 1,
}
//C     R1 prom(int);
//C     R2 prom(long);
//C     enum { prom_char = sizeof(::prom(c)) };
enum : uint 
{
    prom_char = 1,
}
//C     R1 fp(double);
//C     R2 fp(int);
//C     enum { fp_float = sizeof(::fp(fl)) };
enum : uint 
{
    fp_float = 1,
}

// a string literal's characters are const
//C     R1 lit(char *);
//C     R2 lit(const char *);
//C     enum { lit_string = sizeof(::lit("abc")), lit_pointer = sizeof(::lit(pc)) };
enum : uint 
{
    lit_string = 2,
    lit_pointer = 1,
}

// the ellipsis matches last
//C     R1 ell(int);
//C     R2 ell(...);
//C     enum { ell_int = sizeof(::ell(i)), ell_two = sizeof(::ell(i, i)) };
enum : uint 
{
    ell_int = 1,
    ell_two,
}

// a pointer to void beats a pointer converted to bool
//C     R1 tv(bool);
//C     R2 tv(void *);
//C     enum { tv_pointer = sizeof(::tv(pc)) };
enum : uint 
{
    tv_pointer = 2,
}

// non-member operator functions of a class operand; == has no built-in
// candidate for a class without conversion functions
//C     struct B { int v; };
struct B
{
    int v;
}
//C     extern B b;
//C     R4 operator+(const B &, int);
//C     R2 operator-(const B &);
//C     R4 operator==(const B &, int);
//C     enum { plus_b = sizeof(b + 1), neg_b = sizeof(-b), eq_b = sizeof(b == 0) };
enum : uint 
{
    plus_b = 4,
    neg_b = 2,
    eq_b = 4,
}

// an operator function of enum operands (-Av is the default)
//C     enum E { e1, e2 };
enum E
{
    e1,
    e2,
}
//C     R8 operator|(E, E);
//C     enum { or_e = sizeof(e1 | e2) };
enum : uint 
{
    or_e = 8,
}

// the address of an overloaded function names the overload of the
// parameter's type, after the candidate that is chosen
//C     void g(int);
//C     void g(char);
//C     R1 take(void (*)(int));
//C     R2 take(void (*)(char), char);
//C     R4 one(void (*)(char));
//C     enum { take_g = sizeof(::take(g)), one_g = sizeof(::one(g)) };
enum : uint 
{
    take_g = 1,
    one_g = 4,
}

// 18 arguments fit the ratings kept on the stack, 19 take the heap
//C     R1 many(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int);
//C     R2 many(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, char);
//C     R4 many(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int);
//C     R8 many(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, char);
//C     enum {
//C         many18 = sizeof(::many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, c)),
//C         many18_int = sizeof(::many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18)),
//C         many19 = sizeof(::many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19)),
//C         many19_char = sizeof(::many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, c))
//C     };
enum : uint 
{
    many18 = 2,
    many18_int = 1,
    many19 = 4,
    many19_char = 8,
}

// a member operator against a non-member, and a conversion function
//C     struct MO { int v; R1 operator+(int); };
struct MO
{
    int v;
}
//C     R2 operator+(MO &, long);
//C     extern MO mo;
//C     struct CV { int v; operator char(); };
struct CV
{
    int v;
}
//C     extern CV cv;
//C     enum { member_op = sizeof(mo + 1), conv_fn = sizeof(cv + 1) };
enum : uint 
{
    member_op = 1,
    conv_fn = 4,
}
