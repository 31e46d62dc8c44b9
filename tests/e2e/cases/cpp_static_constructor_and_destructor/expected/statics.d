/* Converted to D from statics.h by quillan */
module statics;
//C     class File {
//C     public:
//C         static File() {}
//C         static ~File() {}
//C         int fd;
//C     };
class File
{
    int fd;
}
//C     struct G { static G() : x(1) {} int x; };
struct G
{
    int x;
}
//C     extern "C" int use(File *f);
extern (C):
int  use(File *f);
