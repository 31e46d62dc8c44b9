/* Neither derived class overrides kind, so Base's version serves all three. */
struct Base { virtual int kind() const { return 0; } int id; };
struct Derived : Base { Derived() { id = 1; } };
struct Deeper : Derived { Deeper() {} };
