/* Declares one function and defines another built from break, switch and goto statements. */
int ok(int a);
int bad(int a)
{
    if (a)
        break;
    switch (a) {
    case 1:
    case 1:
        return 2;
    }
    a;
    goto nowhere;
}
