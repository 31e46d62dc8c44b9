// A try block between plain code, outside the Win32 frame: the exception
// table's index maps code positions to states.
int may_throw(int x);

int guarded(int x)
{
    try {
        x = may_throw(x);
    } catch (int e) {
        x = e;
    }
    return x;
}
