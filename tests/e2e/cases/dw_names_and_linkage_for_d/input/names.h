/* Names and linkage for D */
typedef int (__stdcall *CB)(int);
typedef void (*PLAIN)(void);
/* The header leaves opaque_t incomplete, so users can pass a HANDLE but cannot dereference it. */
typedef struct opaque_t *HANDLE;
struct declared_only;
struct later;
struct later { int x; };
int version(int in, int out);
extern int debug;
struct S { int function; CB cb; int (__stdcall *raw)(int); void (*plain)(void); char c : 3; short s : 5; };
/* The first enumerator has no value and so starts at 0. */
enum E { alias, body = 3 };
int __stdcall wcall(CB cb);
typedef void (*PLAIN2)(void);
void use(struct module *p, HANDLE h);
