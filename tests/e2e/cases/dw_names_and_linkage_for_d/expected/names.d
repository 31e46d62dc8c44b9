/* Converted to D from names.h by quillan */
module names;
/* Names and linkage for D */
//C     typedef int (__stdcall *CB)(int);
extern (Windows):
alias int  function(int )CB;
//C     typedef void (*PLAIN)(void);
extern (C):
alias void  function()PLAIN;
//C     typedef struct opaque_t *HANDLE;
alias opaque_t *HANDLE;
//C     struct declared_only;
//C     struct later;
//C     struct later { int x; };
struct later
{
    int x;
}
//C     int version(int in, int out);
pragma(mangle, "version") int  version_(int in_, int out_);
//C     extern int debug;
pragma(mangle, "debug") extern int debug_;
//C     struct S { int function; CB cb; int (__stdcall *raw)(int); void (*plain)(void); char c : 3; short s : 5; };
struct S
{
    int function_;
    CB cb;
    extern (Windows) int  function(int )raw;
    void  function()plain;
    char __bitfield1;
    char c() { return cast(char)(cast(byte)(__bitfield1 << 5) >> 5); }
    char c(char value) { __bitfield1 = cast(char)((__bitfield1 & 0xf8) | ((value & 0x7) << 0)); return value; }
    short __bitfield2;
    short s() { return cast(short)(__bitfield2 << 11) >> 11; }
    short s(short value) { __bitfield2 = cast(short)((__bitfield2 & 0xffe0) | ((value & 0x1f) << 0)); return value; }
}
//C     enum E { alias, body = 3 };
enum E
{
    alias_,
    body_ = 3,
}
//C     int __stdcall wcall(CB cb);
extern (Windows):
int  wcall(CB cb);
//C     typedef void (*PLAIN2)(void);
extern (C):
alias void  function()PLAIN2;
//C     void use(struct module *p, HANDLE h);
void  use(module_ *p, HANDLE h);
struct opaque_t;
struct declared_only;
struct module_;
