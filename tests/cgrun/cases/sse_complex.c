/* Complex values under the SSE setting. A complex value is built from two
   floating parameters as re + im * __imaginary; stored into a global, the
   bits of one part come back (part & 1: 0 the real part, 1 the imaginary
   part); converted to int, its real part goes through an XMM register;
   tested for truth, a value is true when either part is nonzero, a NaN
   part included. Floating parameters receive the bit patterns of the
   arguments. */
double _Complex scd;
float _Complex scf;
#define MK(re, im) ((re) + (im) * __imaginary)
#define in_range(x) ((x) > -2147483649.0 && (x) < 2147483648.0)

long long cd_part(double a, double b, int part) { scd = MK(a, b); return ((long long *)&scd)[part & 1]; }
int cf_part(float a, float b, int part) { scf = MK(a, b); return ((int *)&scf)[part & 1]; }
long long cd_neg_part(double a, double b, int part) { scd = -MK(a, b); return ((long long *)&scd)[part & 1]; }
long long cd_scale_part(double a, double b, double c, int part)
{
    scd = MK(a, b) * c;
    return ((long long *)&scd)[part & 1];
}
long long cd_sum_part(double a, double b, double c, double d, int part)
{
    scd = MK(a, b) + MK(c, d);
    return ((long long *)&scd)[part & 1];
}

int cd_to_int(double a, double b) { return in_range(a) ? (int)MK(a, b) : 7; }
int cf_to_int(float a, float b) { return in_range(a) ? (int)MK(a, b) : 7; }
int cd_sum_to_int(double a, double b, double c, double d)
{
    scd = MK(a, b) + MK(c, d);
    double s = ((double *)&scd)[0];
    return in_range(s) ? (int)(MK(a, b) + MK(c, d)) : 7;
}

int cd_truth(double a, double b)
{
    double _Complex z = MK(a, b);
    if (z)
        return 1;
    return 0;
}
int cd_not(double a, double b) { return !MK(a, b); }
int cf_truth(float a, float b) { return MK(a, b) ? 3 : 4; }
int id_truth(double b)
{
    double _Imaginary y = b * __imaginary;
    return y ? 5 : 6;
}
int cd_and(double a, double b, double c) { return MK(a, b) && c; }
