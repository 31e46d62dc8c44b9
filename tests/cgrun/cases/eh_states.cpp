// Objects with destructors and a try block with a handler.
struct Guard {
    int *p;
    Guard(int *q) : p(q) { ++*p; }
    ~Guard() { --*p; }
};

int may_throw(int x);

int two_objects(int x)
{
    int n = 0;
    Guard a(&n);
    Guard b(&n);
    return x + n;
}

int guarded(int x)
{
    try {
        x = may_throw(x);
    } catch (int e) {
        x = e;
    }
    return x;
}
