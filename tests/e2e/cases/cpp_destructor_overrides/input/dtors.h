/* Derived classes take destructors implicitly, by declaration or inline, over virtual and
   non-virtual bases. */
struct P { virtual ~P() {} };
struct Q : P { int w; };
struct R : Q { char c; };
struct S : P { virtual ~S(); };
struct T : P { ~T() {} int t; };
struct N { ~N(); };
struct M : N { int m; };
