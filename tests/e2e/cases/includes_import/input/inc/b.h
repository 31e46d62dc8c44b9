/* Supplies a single macro, IN_B, to the file that includes it. */
#define IN_B 2
