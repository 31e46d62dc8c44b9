/* Defines the macro Q as 1 for the text after it. */
#define Q 1
