/* Places a macro definition on each side of an error directive. */
#define A 1
#error stop here
#define B 2
