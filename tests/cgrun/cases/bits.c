/* Bit scans and the bit-string tests with constant and register bit
   numbers, their 0/1 results and their use as conditions. */
typedef int int32_t;
typedef unsigned int uint32_t;

int32_t _inline_bsf(uint32_t v);
int32_t _inline_bsr(uint32_t v);
int32_t _inline_bt(uint32_t *p, int32_t n);
int32_t _inline_btc(uint32_t *p, int32_t n);
int32_t _inline_btr(uint32_t *p, int32_t n);
int32_t _inline_bts(uint32_t *p, int32_t n);

uint32_t words[4];

/* The OR keeps the operand non-zero, since BSF leaves its destination undefined for 0. With a = 0
   the lowest set bit is 31, with a = 8 it is 3. */
int32_t scan_forward(uint32_t a) { return _inline_bsf(a | 0x80000000u); }
int32_t scan_reverse(uint32_t a) { return _inline_bsr(a | 1); }
int32_t test_reg(uint32_t a, int32_t n) { words[0] = a; words[1] = ~a; return _inline_bt(words, n & 63); }
/* Bit 37 is bit 5 of words[1], which holds ~a, so exactly one test succeeds: 1 if bit 5 of a is
   set, 2 if it is clear. */
int32_t test_const(uint32_t a) { words[0] = a; words[1] = ~a; return _inline_bt(words, 5) + _inline_bt(words, 37) * 2; }
int32_t test_cond(uint32_t a, int32_t n) { words[0] = a; if (_inline_bt(words, n & 31)) return 7; return 9; }
int32_t set_reg(uint32_t a, int32_t n) { int32_t was, now, next; words[0] = a; words[1] = a; was = _inline_bts(words, n & 63); now = _inline_bt(words, n & 63); next = _inline_bt(words, (n + 1) & 63); return was * 4 + now * 2 + next; }
/* Bits 37 and 36 are bits 5 and 4 of words[1]. With a = 0x10, was is 0, now is 1 and the neighbour
   adds 4, giving 5. */
int32_t set_const(uint32_t a) { int32_t was, now; words[1] = a; was = _inline_bts(words, 37); now = _inline_bt(words, 37); return was * 2 + now + _inline_bt(words, 36) * 4; }
int32_t clear_const(uint32_t a) { int32_t was, now; words[1] = a; was = _inline_btr(words, 33); now = _inline_bt(words, 33); return was * 2 + now + _inline_bt(words, 32) * 4; }
int32_t flip_reg(uint32_t a, int32_t n) { int32_t was, now; words[0] = a; was = _inline_btc(words, n & 31); now = _inline_bt(words, n & 31); return was * 2 + now; }
int32_t old_bit(uint32_t a, int32_t n) { int32_t s, r; words[0] = a; s = _inline_bts(words, n & 31); r = _inline_btr(words, n & 31); return s * 10 + r; }
/* -33 is -2 * 32 + 31, so the bit is number 31 of words[0]. Rounding towards zero would land in
   words[1], which is 0. */
int32_t below_unit(uint32_t a) { words[0] = a; words[1] = 0; return _inline_bt(words + 2, -33); }
