/* The string and block-memory intrinsics, each checked through the memory
   it leaves. */
typedef int int32_t;
typedef unsigned int uint32_t;

void *_inline_memset(void *d, int32_t c, uint32_t n);
void *_inline_memcpy(void *d, const void *s, uint32_t n);
int32_t _inline_memcmp(const void *a, const void *b, uint32_t n);
uint32_t _inline_strlen(const char *s);
int32_t _inline_strcmp(const char *a, const char *b);
char *_inline_strcpy(char *d, const char *s);

char buf[128];
char text[32] = "hello, world";
char other[32] = "hello, there";
/* Holds 1 to 128, so no byte is zero and zeros written over a copy of it show up. */
char pattern[128] = {
#define P8(i) (char)(i + 1), (char)(i + 2), (char)(i + 3), (char)(i + 4), (char)(i + 5), (char)(i + 6), (char)(i + 7), (char)(i + 8)
    P8(0), P8(8), P8(16), P8(24), P8(32), P8(40), P8(48), P8(56),
    P8(64), P8(72), P8(80), P8(88), P8(96), P8(104), P8(112), P8(120)
};

/* Each byte of the buffer weighted by its position. */
#define H(i) buf[i] * (2 * i + 1)
/* Expands to a bare sum, so it may be joined with + but not multiplied. */
#define H8(i) H(i) + H(i + 1) + H(i + 2) + H(i + 3) + H(i + 4) + H(i + 5) + H(i + 6) + H(i + 7)
/* The weights differ from byte to byte, so the result depends on where a byte landed and not just
   on its value. */
int32_t sum(void)
{
    return H8(0) + H8(8) + H8(16) + H8(24) + H8(32) + H8(40) + H8(48) + H8(56) +
           H8(64) + H8(72) + H8(80) + H8(88) + H8(96) + H8(104) + H8(112) + H8(120);
}

/* Refills the buffer with the pattern rather than zeroing it. The tests that write to buf call it
   first, so none depends on what an earlier one left there. */
int32_t clear(void) { _inline_memcpy(buf, pattern, 128); return 0; }

/* x & 7 moves the start through eight alignments; the last byte written is at most buf[22]. */
int32_t set_zero16(int32_t x) { clear(); _inline_memset(buf + (x & 7), 0, 16); return sum(); }
int32_t set_ab7(int32_t x) { clear(); _inline_memset(buf + (x & 7), 0xAB, 7); return sum(); }
int32_t set_one(int32_t x) { clear(); _inline_memset(buf + (x & 7), 0x5A, 1); return sum(); }
int32_t set_two(int32_t x) { clear(); _inline_memset(buf + (x & 7), 0x5A, 2); return sum(); }
int32_t set_four(int32_t x) { clear(); _inline_memset(buf + (x & 7), 0x5A, 4); return sum(); }
int32_t set_100(int32_t x) { clear(); _inline_memset(buf + (x & 7), 0x33, 100); return sum(); }
int32_t set_103(int32_t x) { clear(); _inline_memset(buf + (x & 7), 0x33, 103); return sum(); }
/* x supplies both the fill value and the length: 0x45 writes five bytes of 0x45, and 64 writes
   none. */
int32_t set_var(int32_t x) { clear(); _inline_memset(buf + 3, x, (uint32_t)x & 63); return sum(); }
/* Checks the returned destination pointer instead of the contents, so the result is x & 7. */
int32_t set_value(int32_t x) { clear(); return (char *)_inline_memset(buf + (x & 7), 1, 30) - buf; }
/* Lengths 13 to 15 run past the twelve characters of text and copy zero bytes from the rest of the
   array. */
int32_t copy_var(int32_t x) { clear(); _inline_memcpy(buf + 5, text, (uint32_t)x & 15); return sum(); }
int32_t copy_value(int32_t x) { clear(); return (char *)_inline_memcpy(buf + (x & 7), text, 4) - buf; }
/* The result is 12 - (x & 7), from 5 to 12. */
int32_t length(int32_t x) { return (int32_t)_inline_strlen(text + (x & 7)); }
/* With x = 0 the strings first differ at index 7, 'w' against 't', so the result is positive. */
int32_t compare(int32_t x) { return _inline_strcmp(text + (x & 3), other + ((x >> 2) & 3)); }
int32_t compare_same(int32_t x) { return _inline_strcmp(text + (x & 7), text + (x & 7)); }
/* The low bits of x set both the offsets and the length; x = 0 compares no bytes and gives 0. */
int32_t mem_compare(int32_t x) { return _inline_memcmp(text + (x & 3), other + ((x >> 2) & 3), (uint32_t)x & 15); }
/* A length of zero gives 0 although the two strings differ. */
int32_t mem_compare_zero(int32_t x) { return _inline_memcmp(text + (x & 1), other + 1, 0); }
/* At most 13 bytes are written, the terminator included, so the pattern survives beyond them and
   counts in the sum. */
int32_t copy_string(int32_t x) { clear(); _inline_strcpy(buf + (x & 7), text + ((x >> 3) & 7)); return sum(); }
int32_t copy_string_value(int32_t x) { clear(); return _inline_strcpy(buf + (x & 7), text) - buf; }
