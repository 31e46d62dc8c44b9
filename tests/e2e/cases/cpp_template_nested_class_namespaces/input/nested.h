/*
 * A list template allocates nodes of its private nested class when a holder in another namespace
 * adds an element.
 */
namespace core {
    template<class T> class list {
    private:
        struct Node {
            Node(const T& e) : Next(0), Element(e) {}
            Node *Next;
            T Element;
        };
    public:
        list() : First(0) {}
        /* New nodes go to the front: pushing 1 then 2 leaves 2, 1. */
        void push(const T& e) { Node *n = new Node(e); n->Next = First; First = n; }
        Node *First;
    };
}
namespace gui {
    struct Holder {
        void add(int e) { Children.push(e); }
        core::list<int> Children;
    };
}
