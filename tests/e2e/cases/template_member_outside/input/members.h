/* Defines a member template outside its class template and gives it another body for B<int>. */
template<class T> struct B { template<class U> struct In; T base; };
template<class T> template<class U> struct B<T>::In { T t; U u; };
template<> template<class U> struct B<int>::In { U u; double d; };
struct D : B<char> { double own; };
extern "C" {
struct Record {
    B<short>::In<char> each;
    /* Selects the B<int> version of In, which holds a double and no t. */
    B<int>::In<char> one;
};
int record_size(struct Record *r);
extern D *pd;
/* B is found here as the injected name of the base, so it means B<char>. */
extern char by_base[sizeof(pd->B::base)];
extern char by_instance[sizeof(pd->B<char>::base) + sizeof(pd->own)];
}
