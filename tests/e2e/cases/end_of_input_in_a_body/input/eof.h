static void f(void)
{
    int a;
