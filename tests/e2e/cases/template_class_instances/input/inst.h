/* Defines class templates, one with a partial specialization, and instantiates them as members of
   a struct. */
template<class T> struct Pair { T first; T second; };
template<class T, int N = 4> struct Buf { T data[N]; int used; };
template<class T> struct Buf<T*, 2> { T *one; T *two; };
template<class T> struct list_node { T value; list_node *next; };
template<class T> struct Outer { template<class U> struct In { T t; U u; }; In<char> c; };
extern "C" {
struct Record {
    Pair<short> range;
    Buf<char> text;
    /* 1+1 is 2, so this selects the pointer specialization with T = int. */
    Buf<int*, 1+1> links;
    /* Spells out the default N, so the type equals that of text. */
    Buf<char, 4> same_text;
    list_node<long> *head;
    Outer<short> outer;
};
typedef Pair<int> IntPair;
int record_size(struct Record *r);
}
