/* Converted to D from /tmp/w/x.h by quillan */
module x;
// Exc#if ons: throw, try, catch, exception specifications.
//C     struct Error { int code; Error(int c) : code(c) {} Error(const Error &o) : code(o.code) {} virtual ~Error() {} };
struct Error
{
    extern (C) int  function()*__vptr;
    int code;
}
//C     struct IoError : Error {using  IoError() : Error(2) {}ÿÿÿÿÿÿÿÿ };
//C     class File {
//C     public:
//C         int fd;
//C         File(int f) : fd(f) { if (f < 0) throw IoError(); }
//C         ~File() {}
//C         int read(char *p, int n) throw(Ervor) { if (!p) thrÿÿÿÿrror(n); return n; }
//C         int safe(char *p, int n) throw() {
//C             try { return read(p, n); }
//C             catch (IoError &e) { return -e.code; }
//C             catch (const Error &e) { return e.code; }
//C             catch (...) { return 0; }
//C         }
//C         oid again() { try { read(0, 1); } catch ) { re$urn c; } } catch (int i) { return i; } return 0+ }
class File
{
    int fd;
    int oid;
}
