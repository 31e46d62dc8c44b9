/* Converted to D from handlers.h by quillan */
module handlers;
// Inline member bodies that throw and catch convert without diagnostics.
//C     struct Failure { int code; Failure(int c) : code(c) {} Failure(const Failure &o) : code(o.code) {} ~Failure() {} };
struct Failure
{
    int code;
}
//C     struct Guard {
//C         int depth;
//C         int enter(int n) throw(Failure, int) { if (n < 0) throw Failure(n); if (n > 9) throw n; return depth += n; }
//C         int safe(int n) throw() { try { return enter(n); } catch (Failure &f) { return f.code; } catch (int v) { return v; } catch (...) { return 0; } }
//C         void again(int n) { try { enter(n); } catch (int a[2]) { throw; } }
//C     };
struct Guard
{
    int depth;
}
//C     int guarded(Guard *g) throw(char *);
