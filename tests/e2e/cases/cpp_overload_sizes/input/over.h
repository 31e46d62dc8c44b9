// Each call's choice shows in the D output as the size of its result: the
// candidates return types of different sizes. Calls name the functions
// with "::", which asks for no argument-dependent lookup.
typedef char R1;
typedef short R2;
typedef int R4;
typedef long long R8;
extern char c;
extern short sh;
extern int i;
extern float fl;
extern char *pc;

// exact beats promotion; promotion beats a standard conversion
R1 exact(int);
R2 exact(char);
enum { exact_char = sizeof(::exact(c)), exact_short = sizeof(::exact(sh)) };
R1 prom(int);
R2 prom(long);
enum { prom_char = sizeof(::prom(c)) };
R1 fp(double);
R2 fp(int);
enum { fp_float = sizeof(::fp(fl)) };

// a string literal's characters are const
R1 lit(char *);
R2 lit(const char *);
enum { lit_string = sizeof(::lit("abc")), lit_pointer = sizeof(::lit(pc)) };

// the ellipsis matches last
R1 ell(int);
R2 ell(...);
enum { ell_int = sizeof(::ell(i)), ell_two = sizeof(::ell(i, i)) };

// a pointer to void beats a pointer converted to bool
R1 tv(bool);
R2 tv(void *);
enum { tv_pointer = sizeof(::tv(pc)) };

// non-member operator functions of a class operand; == has no built-in
// candidate for a class without conversion functions
struct B { int v; };
extern B b;
R4 operator+(const B &, int);
R2 operator-(const B &);
R4 operator==(const B &, int);
enum { plus_b = sizeof(b + 1), neg_b = sizeof(-b), eq_b = sizeof(b == 0) };

// an operator function of enum operands (-Av is the default)
enum E { e1, e2 };
R8 operator|(E, E);
enum { or_e = sizeof(e1 | e2) };

// the address of an overloaded function names the overload of the
// parameter's type, after the candidate that is chosen
void g(int);
void g(char);
R1 take(void (*)(int));
R2 take(void (*)(char), char);
R4 one(void (*)(char));
enum { take_g = sizeof(::take(g)), one_g = sizeof(::one(g)) };

// 18 arguments fit the ratings kept on the stack, 19 take the heap
R1 many(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int);
R2 many(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, char);
R4 many(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int);
R8 many(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, char);
enum {
    many18 = sizeof(::many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, c)),
    many18_int = sizeof(::many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18)),
    many19 = sizeof(::many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19)),
    many19_char = sizeof(::many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, c))
};

// a member operator against a non-member, and a conversion function
struct MO { int v; R1 operator+(int); };
R2 operator+(MO &, long);
extern MO mo;
struct CV { int v; operator char(); };
extern CV cv;
enum { member_op = sizeof(mo + 1), conv_fn = sizeof(cv + 1) };
