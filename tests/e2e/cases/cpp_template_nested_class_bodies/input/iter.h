/*
 * A list template holds a nested iterator that another namespace uses through an instance.
 */
namespace core {
template <class T> class list {
    struct Node { Node *Next; T Element; };
public:
    class Iterator {
    public:
        Iterator() : Current(0) {}
        /* Follows Next, so Current must not be null. */
        Iterator& operator++() { Current = Current->Next; return *this; }
        Node *Current;
    };
    Iterator begin() { return Iterator(); }
    Node *First;
};
}
namespace gui {
    struct Holder {
        void f() { core::list<int>::Iterator it = Children.begin(); ++it; }
        core::list<int> Children;
    };
}
