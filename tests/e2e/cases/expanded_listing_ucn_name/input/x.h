/*
 * Defines A only if a macro named with a universal character name exists.
 */
#ifdef \u00e9A
#define A 1
#endif
