/* The static keyword precedes constructors and a destructor. */
class File {
public:
    static File() {}
    static ~File() {}
    int fd;
};
struct G { static G() : x(1) {} int x; };
extern "C" int use(File *f);
