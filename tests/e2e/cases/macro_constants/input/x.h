/* constants */
#define MAX_LEN 260
#define WIDE 0x10UL
#define HANDLE_T PVOID
#define F(x) x

#define BIG 10ULL
#define ONE 10L
/* Expands to two tokens, a minus sign and 1, not to one literal. */
#define NEG -1
#define PI 3.14f
#define BAD 10LLL
#define EXPR (1)
#define BIN 0b101
#define EMPTY
