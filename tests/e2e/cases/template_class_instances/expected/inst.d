/* Converted to D from inst.h by quillan */
module inst;
//C     template<class T> struct Pair { T first; T second; };
//C     template<class T, int N = 4> struct Buf { T data[N]; int used; };
//C     template<class T> struct Buf<T*, 2> { T *one; T *two; };
//C     template<class T> struct list_node { T value; list_node *next; };
//C     template<class T> struct Outer { template<class U> struct In { T t; U u; }; In<char> c; };
//C     extern "C" {
//C     struct Record {
//C         Pair<short> range;
struct _2_1Pair_0F
{
    short first;
    short second;
}
//C         Buf<char> text;
struct _2_1Buf_0D_103
{
    char [4]data;
    int used;
}
//C         Buf<int*, 1+1> links;
struct _2_1Buf_0PAH_101
{
    int *one;
    int *two;
}
//C         Buf<char, 4> same_text;
//C         list_node<long> *head;
//C         Outer<short> outer;
struct _2_1In_0_2_1Outer_0F_0D
{
    short t;
    char u;
}
struct _2_1Outer_0F
{
    _2_1In_0_2_1Outer_0F_0D c;
}
//C     };
struct Record
{
    _2_1Pair_0F range;
    _2_1Buf_0D_103 text;
    _2_1Buf_0PAH_101 links;
    _2_1Buf_0D_103 same_text;
    _2_1list__node_0J *head;
    _2_1Outer_0F outer;
}
//C     typedef Pair<int> IntPair;
extern (C):
alias _2_1Pair_0H IntPair;
//C     int record_size(struct Record *r);
int  record_size(Record *r);
//C     }
struct _2_1list__node_0J;
struct _2_1Pair_0H;
