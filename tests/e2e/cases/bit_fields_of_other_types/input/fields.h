/* Puts bit-field widths on a function declarator and a float. */
struct V {
    int c(void) : 3;
    float g : 2;
    int d;
};
static int use(struct V *v) { return v->c + v->g + v->d; }
int after;
