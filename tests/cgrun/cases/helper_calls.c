/* Floating values through the run-time helpers (compiled without x87 code). */
float g;
double d;
int i;

void fromint(void) { d = i; }
void incf(void) { g++; }
