/*
 * Defines member functions both inside their classes and later in the same namespace.
 */
namespace N {
    union U {
        U(float f1 = 0.0f) : f(f1) {}
        bool sign() const { return (i >> 31) != 0; }
        int i;
        float f;
    };
    namespace M {
        struct S { int get(); int twice() { return x + x; } int x; };
        int S::get() { return x; }
    }
}
