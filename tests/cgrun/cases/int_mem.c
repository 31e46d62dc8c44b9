/* Indirection of one- and two-word values, post-increment and
   post-decrement. */
typedef int int32_t;
typedef unsigned int uint32_t;
typedef long long int64_t;

int32_t table[4] = {10, -20, 30, 0};
int64_t wide[2] = {0x1122334455667788LL, 0};

int32_t read_ind(int32_t i) { return *(table + (i & 3)); }
int32_t read_two(int32_t i) { return table[i & 3] - table[(i >> 2) & 3]; }
int64_t read_wide(int32_t i) { return wide[i & 1]; }
/* Gives a byte offset, not an index: i = 3 yields 12. */
uint32_t sym_offset(int32_t i) { return (uint32_t)(unsigned long)(table + (i & 3)) - (uint32_t)(unsigned long)table; }
int32_t test_ind(int32_t i) { return table[i & 3] ? 1 : 2; }
int32_t test_wide(int32_t i) { return wide[i & 1] ? 3 : 4; }
/* The old x is tested and the new one returned: 7 gives 100, 8 gives 9. */
int32_t post_inc(int32_t x) { return (x++ - 7) ? x : 100; }
int32_t post_dec(int32_t x) { return (x-- + 3) ? x : 100; }
/* For x = -1 the test passes and the incremented value, 0, is returned. */
int32_t post_flags(int32_t x) { return x++ ? x : -5; }
/* 0x80000000 gives 5; 0 passes the test and wraps to 0xFFFFFFFF. */
uint32_t post_unsigned(uint32_t x) { return (x-- ^ 0x80000000u) ? x : 5; }
