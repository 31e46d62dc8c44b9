/* Structure copies of sizes below and above the unrolling limit. */
typedef int int32_t;

struct S12 { int32_t a, b, c; };
#pragma pack(1)
/* Packing to 1 gives 7 * 4 + 2 = 30 bytes; the default alignment would pad it to 32. */
struct S30 { int32_t a, b, c, d, e, f, g; char h, i; };
#pragma pack()
struct S12 g12 = {1, 2, 3};
struct S30 g30 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
int32_t copy12(int32_t x) { struct S12 t = g12; return t.a + t.b * 10 + t.c * 100 + x; }
/* Reads the fields as 1 + 70 + 400, so the result is 471 + x. */
int32_t copy30(int32_t x) { struct S30 t = g30; return t.a + t.g * 10 + t.d * 100 + x; }
struct S12 h12;
/* Reads a member of the assignment's value, giving 3 + x. */
int32_t copy_value(int32_t x) { return (h12 = g12).c + x; }
int32_t copy_chain(int32_t x) { struct S12 t; t = g12; h12 = t; return h12.b * 7 + t.c + x; }
