/* Declares function, variable and class templates with calls, specializations and an instantiation
   that put deduction and matching to work. */
template<class T> void two(T, T);
void a() { two(1, 2L); }
template<class T> void ptr(T *);
void b() { ptr(1); }
template<class T> T make();
void c() { make(); }
template<class T> void spec(T) { }
void d() { spec(1); }
template<> void spec<int>(int) { }
template<class T> void dup(T) { }
template<class T> void dup(T) { }
template<class T> int var;
struct C { template<class T> virtual void m(T); };
int g(int);
template int g(int);
template<class T> struct A { void m(); };
template<class T, class U> void A<U>::m() { }
template<class T> void r(T x) { r(&x); }
void e() { r(1); }
int after;
