/* Converted to D from nested.h by quillan */
module nested;
//C     template<class T> struct Box { struct Item { T x; }; Item item; typedef T value_type; };
//C     struct Base { int b; };
struct Base
{
    int b;
}
//C     template<class T> struct Derived : Base { typedef T value_type; value_type v; };
//C     extern "C" {
//C     struct Pair { Box<int> i; Box<char> c; };
struct Item_0_2_1Box_0H_0
{
    int x;
}
struct _2_1Box_0H
{
    struct Item_0_2_1Box_0H_0
    {
        int x;
    }
    Item_0_2_1Box_0H_0 item;
    alias int  value_type;
}
struct Item_0_2_1Box_0D_0
{
    char x;
}
struct _2_1Box_0D
{
    struct Item_0_2_1Box_0D_0
    {
        char x;
    }
    Item_0_2_1Box_0D_0 item;
    alias char  value_type;
}
struct Pair
{
    _2_1Box_0H i;
    _2_1Box_0D c;
}
//C     Derived<short>::value_type d;
struct _2_1Derived_0F;
extern (C):
short d;
//C     Box<long>::value_type l;
struct Item_0_2_1Box_0J_0
{
    int x;
}
struct _2_1Box_0J
{
    struct Item_0_2_1Box_0J_0
    {
        int x;
    }
    Item_0_2_1Box_0J_0 item;
    alias int  value_type;
}
int l;
//C     }
