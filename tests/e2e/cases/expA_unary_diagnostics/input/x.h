/* Declares arrays whose bounds contain address-of, assignment and cast syntax. */
int g[&3];
int h[sizeof(int) = 2];
int i[1 + (int)];
