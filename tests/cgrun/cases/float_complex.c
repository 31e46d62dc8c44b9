/* Complex values on the x87 stack. A complex value is built from two
   floating parameters as re + im * __imaginary; a result is stored into a
   global and the bits of one of its parts come back (part & 1: 0 the real
   part, 1 the imaginary part). Floating parameters receive the bit
   patterns of the arguments. */
double _Complex cd;
float _Complex cf;
double _Imaginary id;
double dd;
#define BITS64(x) ((long long *)&(x))
#define BITS32(x) ((int *)&(x))

#define MK(re, im) ((re) + (im) * __imaginary)
#define CD_RETURN(value) cd = (value); return BITS64(cd)[part & 1]
#define CF_RETURN(value) cf = (value); return BITS32(cf)[part & 1]

long long c_copy(double a, double b, int part) { CD_RETURN(MK(a, b)); }
long long c_neg(double a, double b, int part) { double _Complex z = MK(a, b); CD_RETURN(-z); }
long long c_add(double a, double b, double c, double d, int part)
{
    double _Complex z = MK(a, b), w = MK(c, d);
    CD_RETURN(z + w);
}
long long c_sub(double a, double b, double c, double d, int part)
{
    double _Complex z = MK(a, b), w = MK(c, d);
    CD_RETURN(z - w);
}
long long c_add_r(double a, double b, double c, int part) { double _Complex z = MK(a, b); CD_RETURN(z + c); }
long long r_sub_c(double a, double b, double c, int part) { double _Complex z = MK(a, b); CD_RETURN(c - z); }
long long c_sub_i(double a, double b, double c, int part)
{
    double _Complex z = MK(a, b);
    double _Imaginary y = c * __imaginary;
    CD_RETURN(z - y);
}
long long i_sub_c(double a, double b, double c, int part)
{
    double _Complex z = MK(a, b);
    double _Imaginary y = c * __imaginary;
    CD_RETURN(y - z);
}
long long i_sub_r(double a, double c, int part)
{
    double _Imaginary y = c * __imaginary;
    CD_RETURN(y - a);
}
long long c_mul_r(double a, double b, double c, int part) { double _Complex z = MK(a, b); CD_RETURN(z * c); }
long long c_div_r(double a, double b, double c, int part) { double _Complex z = MK(a, b); CD_RETURN(z / c); }
long long r_mul_c(double a, double b, double c, int part) { double _Complex z = MK(a, b); CD_RETURN(c * z); }
long long i_mul_c(double a, double b, double c, int part)
{
    double _Complex z = MK(a, b);
    double _Imaginary y = c * __imaginary;
    CD_RETURN(y * z);
}
long long c_mul_i(double a, double b, double c, int part)
{
    double _Complex z = MK(a, b);
    double _Imaginary y = c * __imaginary;
    CD_RETURN(z * y);
}
long long c_times_i(double a, double b, int part) { double _Complex z = MK(a, b); CD_RETURN(z * __imaginary); }
long long c_div_i(double a, double b, double c, int part)
{
    double _Complex z = MK(a, b);
    double _Imaginary y = c * __imaginary;
    CD_RETURN(z / y);
}
long long c_twice(double a, double b, int part) { double _Complex z = MK(a, b); CD_RETURN(z * 2.0); }

/* The parts, and the conversions between precisions and from real and
   imaginary values. */
long long c_real(double a, double b) { double _Complex z = MK(a, b); dd = (double)z; return *BITS64(dd); }
long long c_imag(double a, double b) { double _Complex z = MK(a, b); id = (double _Imaginary)z; return *BITS64(id); }
long long r_to_c(double a, int part) { double _Complex z = a; CD_RETURN(z); }
long long i_to_c(double b, int part)
{
    double _Imaginary y = b * __imaginary;
    double _Complex z = y;
    CD_RETURN(z);
}
long long f_to_c(float a, float b, int part) { float _Complex z = MK(a, b); CD_RETURN(z); }
int c_to_f(double a, double b, int part) { double _Complex z = MK(a, b); CF_RETURN(z); }
int f_add(float a, float b, float c, float d, int part)
{
    float _Complex z = MK(a, b), w = MK(c, d);
    CF_RETURN(z + w);
}
long long l_sub(double a, double b, double c, double d, int part)
{
    long double _Complex z = MK((long double)a, (long double)b), w = MK((long double)c, (long double)d), t;
    CD_RETURN(t = z - w);
}

/* Assignments whose value is used, and through a pointer. */
long long c_chain(double a, double b, double c, double d, int part)
{
    double _Complex z = MK(a, b), w = MK(c, d), t;
    cd = t = z + w;
    return BITS64(cd)[part & 1] ^ BITS64(t)[part & 1] << 1;
}
long long c_neg_ptr(double a, double b, int part)
{
    double _Complex *p = &cd;
    *p = MK(a, b);
    *p = -*p;
    return BITS64(cd)[part & 1];
}

/* A complex value as a condition: both parts compared with zero. */
int c_true(double a, double b) { double _Complex z = MK(a, b); return z ? 1 : 0; }
int c_not(double a, double b) { double _Complex z = MK(a, b); return !z; }
int c_bool(double a, double b)
{
    double _Complex z = MK(a, b);
    _Bool t = z;
    return t;
}
int c_set_true(double a, double b, double c, double d)
{
    double _Complex z = MK(a, b), w = MK(c, d);
    cd = z - w;
    return cd ? 1 : 0;
}

/* Seven, eight and ten values live: each pending left operand holds a
   pair. */
long long live7(double a, double b, double c, double d, int part)
{
    double _Complex z1 = MK(a, b), z2 = MK(c, d), z3 = MK(b, c);
    CD_RETURN(z1 - (z2 - z3 * a));
}
long long live8(double a, double b, double c, double d, int part)
{
    double _Complex z1 = MK(a, b), z2 = MK(c, d), z3 = MK(b, c), z4 = MK(d, a);
    CD_RETURN(z1 - (z2 - (z3 - z4)));
}
long long live10(double a, double b, double c, double d, int part)
{
    double _Complex z1 = MK(a, b), z2 = MK(c, d), z3 = MK(b, c), z4 = MK(d, a), z5 = MK(a, c);
    CD_RETURN(z1 - (z2 - (z3 - (z4 - z5))));
}

/* Floating values read through pointers and members of a structure
   parameter. */
struct B { double d; int i; };
int nan_or(struct B b) { return b.d != b.d ? 1 : b.i; }
long long neg_through(double d)
{
    double x = d, *p = &x;
    *p = -*p;
    return *BITS64(x);
}

/* Operator-assignments on complex lvalues, by the right operand's kind. */
long long oa_add(double a, double b, double c, double d, int part)
{
    double _Complex z = MK(a, b), w = MK(c, d);
    z += w;
    CD_RETURN(z);
}
long long oa_sub_r(double a, double b, double c, int part)
{
    double _Complex z = MK(a, b);
    z -= c;
    CD_RETURN(z);
}
long long oa_mul_r(double a, double b, double c, int part)
{
    double _Complex z = MK(a, b);
    z *= c;
    CD_RETURN(z);
}
long long oa_div_r(double a, double b, double c, int part)
{
    double _Complex z = MK(a, b);
    z /= c;
    CD_RETURN(z);
}
long long oa_add_i(double a, double b, double c, int part)
{
    double _Complex z = MK(a, b);
    double _Imaginary y = c * __imaginary;
    z += y;
    CD_RETURN(z);
}
long long oa_mul_i(double a, double b, double c, int part)
{
    double _Complex z = MK(a, b);
    double _Imaginary y = c * __imaginary;
    z *= y;
    CD_RETURN(z);
}
long long oa_div_i(double a, double b, double c, int part)
{
    double _Complex z = MK(a, b);
    double _Imaginary y = c * __imaginary;
    z /= y;
    CD_RETURN(z);
}
/* The value of the operator-assignment used, and kept in a variable. */
long long oa_used(double a, double b, double c, double d, int part)
{
    double _Complex z = MK(a, b), w = MK(c, d), t;
    t = (z -= w) + w;
    return BITS64(z)[part & 1] ^ BITS64(t)[part & 1] << 1;
}
int f_oa_mul(float a, float b, float c, int part)
{
    float _Complex z = MK(a, b);
    z *= c;
    CF_RETURN(z);
}
long long l_oa(double a, double b, double c, double d, int part)
{
    long double _Complex z = MK((long double)a, (long double)b), w = MK((long double)c, (long double)d);
    long double y = d;
    long double _Imaginary i = c * __imaginary;
    z -= w;
    z *= y;
    CD_RETURN((double _Complex)(z /= i));
}

/* Products, quotients and comparisons of two complex values call the
   run-time helpers with both pairs on the stack. */
long long c_mul(double a, double b, double c, double d, int part)
{
    double _Complex z = MK(a, b), w = MK(c, d);
    CD_RETURN(z * w);
}
int c_eq(double a, double b, double c, double d)
{
    double _Complex z = MK(a, b), w = MK(c, d);
    return z == w;
}
long long oa_div_c(double a, double b, double c, double d, int part)
{
    double _Complex z = MK(a, b), w = MK(c, d);
    z /= w;
    CD_RETURN(z);
}
long long c_div(double a, double b, double c, double d, int part)
{
    double _Complex z = MK(a, b), w = MK(c, d);
    CD_RETURN(z / w);
}
long long r_div_c(double a, double c, double d, int part)
{
    double _Complex w = MK(c, d);
    CD_RETURN(a / w);
}
long long oa_mul_c(double a, double b, double c, double d, int part)
{
    double _Complex z = MK(a, b), w = MK(c, d);
    z *= w;
    CD_RETURN(z);
}
int c_eq_same(double a, double b)
{
    double _Complex z = MK(a, b), w = MK(a, b);
    return z == w;
}
int c_ne(double a, double b, double c, double d)
{
    double _Complex z = MK(a, b), w = MK(c, d);
    return z != w ? 3 : 5;
}
int f_mul(float a, float b, float c, float d, int part)
{
    float _Complex z = MK(a, b), w = MK(c, d);
    CF_RETURN(z * w);
}

/* Complex arguments and results cross a call on the pair; a pair pending
   across the call is spilled before it and brought back after it. */
double _Complex twice(double _Complex z) { return z + z; }
long long call_twice(double a, double b, int part) { CD_RETURN(twice(MK(a, b))); }
long long call_pending(double a, double b, double c, double d, int part)
{
    double _Complex z = MK(a, b), w = MK(c, d);
    CD_RETURN(z - twice(w));
}
float _Complex f_twice(float _Complex z) { return z + z; }
int call_f_twice(float a, float b, int part) { CF_RETURN(f_twice(MK(a, b))); }

/* Post-increment and post-decrement: the old value is the result, and
   the lvalue changes by one; a complex lvalue in its real part alone. */
#define OLD_NEW(old, lv, part) (BITS64(old)[(part) & 1] ^ BITS64(lv)[(part) & 1] << 1)
long long c_postinc(double a, double b, int part)
{
    double _Complex z = MK(a, b);
    cd = z++;
    return OLD_NEW(cd, z, part);
}
long long c_postdec(double a, double b, int part)
{
    double _Complex z = MK(a, b);
    cd = z--;
    return OLD_NEW(cd, z, part);
}
long long l_postdec(double a, double b, int part)
{
    long double _Complex z = MK((long double)a, (long double)b), w;
    w = z--;
    CD_RETURN(w + z);
}
long long d_postinc(double a)
{
    double x = a;
    dd = x++;
    return OLD_NEW(dd, x, 0);
}
long long d_postdec(double a)
{
    double x = a;
    dd = x--;
    return OLD_NEW(dd, x, 0);
}
long long ld_postinc(double a)
{
    long double x = a, y;
    y = x++;
    dd = (double)(y - x);
    return *BITS64(dd);
}
int f_postdec(float a)
{
    float x = a, y;
    y = x--;
    return *BITS32(y) ^ *BITS32(x) << 1;
}
int d_post_test(double a)
{
    double x = a;
    if (x--)
        return 2 + (x < a);
    return 4;
}
