/* Converted to D from iter.h by quillan */
module iter;
//C     namespace core {
//C     template <class T> class list {
//C         struct Node { Node *Next; T Element; };
//C     public:
//C         class Iterator {
//C         public:
//C             Iterator() : Current(0) {}
//C             Iterator& operator++() { Current = Current->Next; return *this; }
//C             Node *Current;
//C         };
//C         Iterator begin() { return Iterator(); }
//C         Node *First;
//C     };
//C     }
//C     namespace gui {
//C         struct Holder {
//C             void f() { core::list<int>::Iterator it = Children.begin(); ++it; }
//C             core::list<int> Children;
struct Node_0_2_1list_0core_0H_0
{
    Node_0_2_1list_0core_0H_0 *Next;
    int Element;
}
class Iterator_0_2_1list_0core_0H_0
{
    Node_0_2_1list_0core_0H_0 *Current;
}
class _2_1list_0core_0H
{
  private:
    struct Node_0_2_1list_0core_0H_0
    {
        Node_0_2_1list_0core_0H_0 *Next;
        int Element;
    }
  public:
    class Iterator_0_2_1list_0core_0H_0
    {
        Node_0_2_1list_0core_0H_0 *Current;
    }
    Node_0_2_1list_0core_0H_0 *First;
}
//C         };
struct Holder
{
    _2_1list_0core_0H Children;
}
//C     }
