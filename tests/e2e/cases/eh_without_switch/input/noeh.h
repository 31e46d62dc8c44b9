/* Rethrows the exception being handled when n is nonzero, so such a call belongs inside a handler. */
inline void rethrow(int n) { if (n) throw; n = 2; }
struct After { int x; };
