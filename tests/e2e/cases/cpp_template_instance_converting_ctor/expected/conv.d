/* Converted to D from conv.h by quillan */
module conv;
//C     template <typename T> class str {
//C     public:
//C         str() : p(0) {}
//C         template <class B> str(const B* const c) : p(0) { *this = c; }
//C         template <class B> str& operator=(const B* const c) { p = 0; return *this; }
//C         T *p;
//C     };
//C     typedef str<char> path;
//C     struct FS {
//C         virtual bool add(const path& filename, bool x = true) = 0;
//C         bool addZip(const char* filename) { return add(filename); }
//C     };
class _2_1str_0D
{
    char *p;
}
struct FS
{
    extern (C) int  function()*__vptr;
}
//C     enum { SIZE_PATH = sizeof(path) };
enum : uint 
{
    SIZE_PATH = 4,
}
