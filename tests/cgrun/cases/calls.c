/* Calls: direct, through a pointer, variadic, and by each calling convention. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;

int32_t pick_second(int32_t a, int32_t b) { return b; }
int32_t swap_call(int32_t a, int32_t b) { return pick_second(b, a); }
int32_t const_args(int32_t a) { return pick_second(a, 100000); }
int32_t small_const_args(int32_t a) { return pick_second(a, 7); }
int64_t pick_wide(int32_t a, int64_t b) { return b; }
/* The wide argument arrives first and is passed on second, so both of its halves change position
   in the argument list. */
int64_t wide_call(int64_t b, int32_t a) { return pick_wide(a, b); }
int8_t pick_byte(int8_t a, int8_t b) { return b; }
int8_t byte_call(int8_t a, int8_t b) { return pick_byte(b, a); }
int32_t through_pointer(int32_t (*f)(int32_t, int32_t), int32_t a, int32_t b) { return f(a, b); }
int32_t pointer_call(int32_t a, int32_t b) { return through_pointer(pick_second, b, a); }
/* Reads only the named argument, so the extra ones passed by variadic_call do not affect the
   result, which is its b. */
int32_t variadic(int32_t n, ...) { return n; }
int32_t variadic_call(int32_t a, int32_t b) { return variadic(b, a, a, b); }
/* Under stdcall the callee removes its arguments from the stack; the caller must not adjust it
   again. */
int32_t __stdcall std_second(int32_t a, int32_t b) { return b; }
int32_t std_call(int32_t a, int32_t b) { return std_second(a, b); }
/* Pascal order pushes the leftmost argument first, so b lies nearest the return address, and the
   callee removes both. */
int32_t __pascal pascal_second(int32_t a, int32_t b) { return b; }
int32_t pascal_call(int32_t a, int32_t b) { return pascal_second(a, b); }
int32_t __cdecl cdecl_second(int32_t a, int32_t b) { return b; }
int32_t cdecl_call(int32_t a, int32_t b) { return cdecl_second(b, a); }
/* The inner calls give b and a, so the outer one returns a; the first result must survive the
   second call. */
int32_t nested_call(int32_t a, int32_t b, int32_t c) { return pick_second(pick_second(a, b), pick_second(c, a)); }
void nothing(int32_t a) { }
int32_t void_call(int32_t a) { nothing(a); return a; }
