/* math.h for the 32-bit Windows target */
#ifndef _MATH_H_TARGET
#define _MATH_H_TARGET
#ifdef __cplusplus
extern "C" {
#endif
/* Declares the double math functions with C linkage, and float versions of them except for the
   hyperbolic functions, frexp, ldexp and modf. HUGE_VAL is a product that overflows: 1e600 is far
   above the double limit of about 1.8e308, so it becomes infinity. */
#define HUGE_VAL (1e300 * 1e300)
double acos(double x);
double asin(double x);
double atan(double x);
/* The y coordinate comes first: atan2(1, 0) is pi/2, atan2(0, 1) is 0. */
double atan2(double y, double x);
double cos(double x);
double sin(double x);
double tan(double x);
double cosh(double x);
double sinh(double x);
double tanh(double x);
double exp(double x);
double frexp(double value, int *exp);
double ldexp(double x, int exp);
double log(double x);
double log10(double x);
/* Both parts keep the sign: -2.5 returns -0.5 and stores -2.0. */
double modf(double value, double *iptr);
double pow(double x, double y);
double sqrt(double x);
double ceil(double x);
double fabs(double x);
double floor(double x);
double fmod(double x, double y);
float acosf(float x);
float asinf(float x);
float atanf(float x);
float atan2f(float y, float x);
float cosf(float x);
float sinf(float x);
float tanf(float x);
float expf(float x);
float logf(float x);
float log10f(float x);
float powf(float x, float y);
float sqrtf(float x);
float ceilf(float x);
float fabsf(float x);
float floorf(float x);
float fmodf(float x, float y);
#ifdef __cplusplus
}
#endif
#endif
