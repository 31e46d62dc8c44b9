/* Consists of one object-like macro, X, with the value 1. */
#define X 1
