/* Converted to D from members.h by quillan */
module members;
//C     template<class T> struct B { template<class U> struct In; T base; };
//C     template<class T> template<class U> struct B<T>::In { T t; U u; };
//C     template<> template<class U> struct B<int>::In { U u; double d; };
//C     struct D : B<char> { double own; };
struct _2_1B_0D
{
    char base;
}
struct D;
//C     extern "C" {
//C     struct Record {
//C         B<short>::In<char> each;
struct _2_1B_0F
{
    short base;
}
struct _2_1In_0_2_1B_0F_0D
{
    short t;
    char u;
}
//C         B<int>::In<char> one;
struct _2_1B_0H
{
    int base;
}
struct _2_1In_0_2_1B_0H_0D
{
    char u;
    double d;
}
//C     };
struct Record
{
    _2_1In_0_2_1B_0F_0D each;
    _2_1In_0_2_1B_0H_0D one;
}
//C     int record_size(struct Record *r);
extern (C):
int  record_size(Record *r);
//C     extern D *pd;
extern D *pd;
//C     extern char by_base[sizeof(pd->B::base)];
extern char [1]by_base;
//C     extern char by_instance[sizeof(pd->B<char>::base) + sizeof(pd->own)];
extern char [9]by_instance;
//C     }
