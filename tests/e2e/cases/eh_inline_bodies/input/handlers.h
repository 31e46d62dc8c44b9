// Inline member bodies that throw and catch convert without diagnostics.
struct Failure { int code; Failure(int c) : code(c) {} Failure(const Failure &o) : code(o.code) {} ~Failure() {} };
struct Guard {
    int depth;
    // Negative n throws a Failure and n above 9 throws the int itself; otherwise depth 2 with n =
    // 3 returns 5.
    int enter(int n) throw(Failure, int) { if (n < 0) throw Failure(n); if (n > 9) throw n; return depth += n; }
    // Both types that enter throws are caught here, which keeps the empty throw() promise.
    int safe(int n) throw() { try { return enter(n); } catch (Failure &f) { return f.code; } catch (int v) { return v; } catch (...) { return 0; } }
    void again(int n) { try { enter(n); } catch (int a[2]) { throw; } }
};
int guarded(Guard *g) throw(char *);
