/* Defines the macro X as 1 and declares nothing. */
#define X 1
