/* Converted to D from nested.h by quillan */
module nested;
//C     namespace core {
//C         template<class T> class list {
//C         private:
//C             struct Node {
//C                 Node(const T& e) : Next(0), Element(e) {}
//C                 Node *Next;
//C                 T Element;
//C             };
//C         public:
//C             list() : First(0) {}
//C             void push(const T& e) { Node *n = new Node(e); n->Next = First; First = n; }
//C             Node *First;
//C         };
//C     }
//C     namespace gui {
//C         struct Holder {
//C             void add(int e) { Children.push(e); }
//C             core::list<int> Children;
struct Node_0_2_1list_0core_0H_0
{
    Node_0_2_1list_0core_0H_0 *Next;
    int Element;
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
    Node_0_2_1list_0core_0H_0 *First;
}
//C         };
struct Holder
{
    _2_1list_0core_0H Children;
}
//C     }
