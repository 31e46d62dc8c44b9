/* A character pointer becomes a path through a templated converting constructor, which hands it to
   a templated assignment. */
template <typename T> class str {
public:
    str() : p(0) {}
    template <class B> str(const B* const c) : p(0) { *this = c; }
    template <class B> str& operator=(const B* const c) { p = 0; return *this; }
    T *p;
};
typedef str<char> path;
struct FS {
    virtual bool add(const path& filename, bool x = true) = 0;
    /* Builds a temporary path from filename; x defaults to true. */
    bool addZip(const char* filename) { return add(filename); }
};
enum { SIZE_PATH = sizeof(path) };
