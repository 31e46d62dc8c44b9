int x y;
void v;
int n; long n;
}
extern int e = 1;
static int s = 1;
int s;
