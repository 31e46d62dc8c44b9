/* C++ functions returning structures: a four-word one through the
   caller's object, the local it returns built there (the return-value
   optimisation); a two-word one in registers; and a member of the result
   of a call looked up through its argument's type. */
struct four { int w0, w1, w2, w3; };
struct two { int a, b; };
four make_four(int x, int y)
{
    four f;
    f.w0 = x;
    f.w1 = y;
    f.w2 = (x >> 1) - (y >> 1);
    f.w3 = 9;
    return f;
}
two flip(two t)
{
    two r;
    r.a = t.b;
    r.b = t.a;
    return r;
}

int ret_four_rvo(int x, int y)
{
    four f = make_four(x, y);
    return (f.w0 >> 2) + (f.w1 >> 3) + (f.w2 >> 4) + f.w3 + (make_four(y, x).w0 >> 2);
}
int ret_two_adl(int x, int y)
{
    two t;
    t.a = x;
    t.b = y;
    return (flip(t).a >> 2) - (flip(flip(t)).a >> 3);
}
