/* Array elements and structure members addressed through scaled index
   registers, base plus index plus displacement, and addresses formed by
   LEA: read and written, indexed by parameters and by constants. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef signed char int8_t;
typedef long long int64_t;

int8_t g8[16];
int16_t g16[16];
int32_t g32[16];
int64_t g64[16];

struct fields { int8_t b; int32_t tag; int16_t half; int64_t wide; };
struct fields gfields;

/* Each function writes every element it reads, so that no result depends
   on an earlier call. */
int32_t at8(int32_t i, int32_t v) { g8[i & 15] = (int8_t)v; g8[(i ^ 1) & 15] = (int8_t)(v >> 8); return g8[(i ^ 1) & 15] + g8[i & 15]; }
int32_t at16(int32_t i, int32_t v) { g16[i & 15] = (int16_t)v; g16[(i ^ 1) & 15] = (int16_t)(v >> 16); return g16[(i ^ 1) & 15] + g16[i & 15]; }
int32_t at32(int32_t i, int32_t v) { g32[i & 15] = v; g32[(i ^ 1) & 15] = v >> 3; return (g32[(i ^ 1) & 15] >> 1) + (g32[i & 15] >> 1); }
int64_t at64(int32_t i, int64_t v) { g64[i & 15] = v; g64[(i ^ 1) & 15] = v >> 5; return (g64[(i ^ 1) & 15] >> 1) + (g64[i & 15] >> 1); }

int32_t const_idx(int32_t v) { g32[3] = v >> 1; g16[5] = (int16_t)v; g8[7] = (int8_t)v; return g32[3] + g16[5] + g8[7]; }

int32_t local_arr(int32_t i, int32_t v)
{
    int32_t a[8];
    int16_t h[8];
    int32_t k;
    for (k = 0; k < 8; k++) { a[k] = k * 3; h[k] = (int16_t)(k - 4); }
    a[i & 7] = v >> 2;
    h[(i ^ 2) & 7] = (int16_t)v;
    return a[(i ^ 1) & 7] + a[i & 7] + h[(i ^ 2) & 7] + h[i & 7];
}

int32_t ptr_idx(int32_t i, int32_t v)
{
    int32_t *p = g32;
    *(p + (i & 3)) = v >> 4;
    p[i & 15] = v;
    p[(i & 7) + 2] = v >> 2;
    return (p[i & 15] >> 2) + p[(i & 7) + 2] + (*(p + (i & 3)) >> 2);
}

int64_t gmember(int32_t v)
{
    gfields.tag = v >> 1;
    gfields.half = (int16_t)(v ^ 1);
    gfields.wide = (int64_t)v * 3;
    return gfields.tag + gfields.half + gfields.wide;
}
