/* Declares enumerations with implicit, explicit and computed values, then data using designated
   initializers. */
enum color { red, green = 5, blue, black = -1, white = 'w' };
typedef enum { A = 1 << 0, B = 1 << 1, C = A | B, D = sizeof(int) * 8 } bits;
enum forward;
enum color paint(enum color c);
/* Elements 0 to 2 get 0, 5 and 6; the designator skips 3 and 4, which become 0. */
static const int tab[] = { red, green, blue, [5] = 7 };
struct init { int a; char b[4]; } v = { .a = 1, .b = "abc" };
