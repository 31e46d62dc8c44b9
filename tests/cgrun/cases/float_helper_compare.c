/* Floating comparisons without the inline x87: each compares through the
   run-time comparison helpers, as a value or as a jump. Floating
   parameters receive the bit patterns of the arguments. */
int h_lt(double x, double y) { return x < y; }
int h_le(double x, double y) { return x <= y; }
int h_gt(double x, double y) { return x > y; }
int h_ge(double x, double y) { return x >= y; }
int h_eq(double x, double y) { return x == y; }
int h_ne(double x, double y) { return x != y; }
int h_jlt(double x, double y) { if (x < y) return 1; return 2; }
int h_jge(double x, double y) { if (x >= y) return 5; return 6; }
int h_jne(double x, double y) { if (x != y) return 7; return 8; }
int h_zlt(double x) { return x < 0.0; }
int h_zge(double x) { if (x >= 0.0) return 3; return 4; }
int h_zeq(double x) { return x == 0.0; }
int h_zne(double x) { return x != 0.0 ? 9 : 10; }
int h_flt(float x, float y) { return x < y; }
int h_fgt(float x, float y) { return x > y; }
int h_feq(float x, float y) { if (x == y) return 11; return 12; }
int h_fzle(float x) { return x <= 0.0f; }
int h_fzeq(float x) { return x == 0.0f; }
