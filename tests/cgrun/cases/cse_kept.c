/* Values shared as common subexpressions where their first use is a
   condition: the shared quotient, remainder or product is kept in a
   register for its later uses and still tested for the jump (division and
   multiplication leave no usable flags). And a shared int widened to a
   long long by sign extension: the pair takes over the int's register, so
   the int is kept for its later uses. And a shared constant found already
   in a register, inside code that keeps other registers. */
typedef int int32_t;
typedef short int16_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned int uint32_t;
typedef unsigned long long uint64_t;

int32_t quotient_tested(int32_t a, int32_t x) { return (a / 124) == 0 ? x : (x & 0xFFFF) % (a / 124); }
int32_t byte_quotient_tested(int32_t a, int32_t x) { return ((uint8_t)a / 124) == 0 ? x : x % ((uint8_t)a / 124); }
int32_t product_tested(int32_t a, int32_t x) { return (a * 124) == 0 ? x : x / (a * 124); }
int32_t remainder_tested(int32_t a, int32_t x) { return (a % 124) == 0 ? x : (x & 0xFFFF) % (a % 124); }

int32_t widened_compared(int16_t a, int64_t y)
{
    int32_t c = (int64_t)a != y;
    int64_t t = (int64_t)a + 1;
    uint64_t u = (uint64_t)a * (uint64_t)y;
    return (int32_t)(u + t) + c;
}
int32_t widened_then_narrow(int16_t a, int64_t y)
{
    int32_t c = (int64_t)a != y;
    uint32_t u = (uint32_t)a - 5;
    return (int32_t)u + c;
}
int32_t widened_sum(int16_t a, int64_t y)
{
    int64_t c = (int64_t)a + y;
    return (int32_t)c + (int32_t)((uint32_t)a - 32767u);
}

int32_t loop_from_shared_zero(int32_t a)
{
    uint8_t i = 0;
    int32_t n = 0;
    a <<= (a & 7);
    for (i = 0; i < 5; i++)
        n += a;
    return n + i;
}
int32_t shift_then_shared_zero(int32_t a)
{
    int64_t s = 4040154582147743729LL;
    s <<= (a & 63);
    {
        uint8_t i = 0;
        for (i = 0; i < 5; i++) {
        }
    }
    return (int32_t)s;
}
