/* Sibling nested classes read each other's private pointers through mutual friendship; Host and
   Guest grant access one way. */
class list {
public:
    class CI;
    class It {
    public:
        bool eq(const CI& o) const;
    private:
        int *Cur;
        friend class CI;
    };
    class CI {
    public:
        bool eq(const It& o) const { return Cur == o.Cur; }
    private:
        int *Cur;
        friend class It;
    };
};
/* Placed here because reading o.Cur needs CI complete. */
inline bool list::It::eq(const CI& o) const { return Cur == o.Cur; }
namespace N {
    class Host {
        int secret;
        friend class Guest;
    };
    class Guest {
    public:
        int peek(const Host& h) const { return h.secret; }
    };
}
