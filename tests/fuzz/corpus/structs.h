/* Declares structs with self-reference, a union, a callback, bit-fields and an incomplete type,
   plus a function and data using them. */
typedef unsigned int size_t;
struct point { int x, y; };
typedef struct node {
    struct node *next;
    union { int i; float f; double d; } u;
    char name[32];
    const char *label;
    void (*cb)(struct node *, int);
} node_t;
struct flags {
    unsigned a : 3;
    unsigned b : 5;
    int c : 1;
    /* The unnamed zero-width field closes the current unit, so d starts in a new one. */
    unsigned : 0;
    unsigned long long d : 40;
};
struct incomplete;
extern struct point origin;
int area(const struct point *p, size_t n);
