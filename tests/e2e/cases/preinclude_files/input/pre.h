/* Defines the macro P as 1 for the text after it. */
#define P 1
